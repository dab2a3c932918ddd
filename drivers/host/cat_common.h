#pragma once

// The host half of driver discovery and receiver assignment, shared by every program that hosts
// drivers (the main program, the radio server, the updater): the driver classes installed in the
// receiver category, the receiver records kept in the settings (installed receivers, the
// receivers assigned to the radio slots and to the radio server), the plug-in file of a class,
// and the control table a driver returns from GetState.
//
// Settings layout below Software\Halvex\Kivo4 (a record is a key with the values "Name",
// "ClassID" in registry form with braces, "Description" and "Port"):
//   Receivers\Installed\<Name>      one key per installed receiver, without a "Name" value
//   Receivers\Assigned\Radio 1, 2   the receiver of each radio slot; Name "*None" = none
//   Servers\DCOM Radio 1            the receiver the radio server lends (TCP Radio 1 likewise)

#include "drivers/common/recontr_common.h"
#include "platform/registry/registry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::com {
struct ICatInformation;
template <class T>
class ComPtr;
} // namespace kivo::com

namespace kivo::radio {

// One installed or assigned receiver.
struct TReceiverEntry {
    static constexpr int kNameCapacity = 32;
    static constexpr int kDescriptionCapacity = 128;

    // Chosen by the user (see drivers/common/receiver_name.h); also the driver's instance name.
    // Markers in it select a remote connection; "*None" marks an empty assignment.
    QString Name;
    QUuid ClassID;       // the driver class; nothing useful for a remote entry
    QString Description; // free text; the radio server's address for a remote entry
    std::int32_t Port = 0; // serial port number, 1 = the first port
    // A remote entry's connection to the radio server is encrypted ("Use TLS", written only
    // when on; the server's certificate must be one the system or the user trusts).
    bool UseTls = false;

    friend bool operator==(const TReceiverEntry&, const TReceiverEntry&) = default;
};

// The Name of an empty assignment.
inline constexpr char kNoReceiverName[] = "*None";

// One driver class found in the receiver category.
struct TReceiverClassEntry {
    QUuid CLSID;
    QString Description; // at most 128 characters; the driver's model name, filled by the caller

    friend bool operator==(const TReceiverClassEntry&, const TReceiverClassEntry&) = default;
};

// The unit of exchange: exactly 50 entries; entries past the count in use are empty.
inline constexpr int kReceiverClassTableSize = 50;
using TReceiverClassTable = std::array<TReceiverClassEntry, kReceiverClassTableSize>;

// ---- Keys ------------------------------------------------------------------------------------

// Receivers\Assigned\Radio 1 or Radio 2 (slot 1 or 2).
registry::KeyPath AssignedRadioKey(int slot);
// Servers\DCOM Radio 1 and Servers\TCP Radio 1: what the radio server lends.
registry::KeyPath ServerDCOMRadioKey();
registry::KeyPath ServerTCPRadioKey();
// Receivers\Installed\<name>; throws OperationError with the rule's reason when the name breaks
// the receiver-name rule (it would become a nested or odd settings key).
registry::KeyPath InstalledReceiverKey(const QString& name);

// ---- Driver classes ------------------------------------------------------------------------

// The system's component-categories manager; throws ComError when it cannot be made.
com::ComPtr<com::ICatInformation> CreateCategoryManager();

// Fills the class ids of the registered driver classes into `table` (descriptions are left to
// the caller) and returns how many there are, at most 50: a computer with more drivers shows the
// first 50 the category yields. With none the table is left as it was. A failure of the category
// manager raises ComError.
int EnumReceiverClasses(TReceiverClassTable& table);

// `dest` := the first `count` entries of `source` with a description, ordered by description
// (locale-aware, without regard to case; entries with one description by class id); the other
// entries of `dest` are empty. Returns the number of entries written. Each entry keeps its own
// class id, so two drivers with one description both stay reachable.
int SortReceiverClasses(const TReceiverClassTable& source, int count, TReceiverClassTable& dest);

// The plug-in file of the class; empty when the class has none.
QString GetInprocServerPath(const QUuid& classId);

// ---- Receiver records -----------------------------------------------------------------------

// Reads the record of the key `keyPath` (a full path below the current user's root, e.g.
// AssignedRadioKey(1)): "ClassID", "Name" (cut to 32 characters), "Description" (cut to 128),
// "Port", in this order. False when the key is missing, a value is missing or of another type,
// the class id is not an id in registry form, or the Name is "*None"; the fields read before a
// failure stay in `entry`. Never raises.
bool ReadReceiverEntry(const registry::KeyPath& keyPath, TReceiverEntry& entry);
// The receiver assigned to radio slot 1 or 2; nothing when none is (or its record is unusable).
std::optional<TReceiverEntry> ReadAssignedRadio(int slot);

// Writes the four values of a record to `keyPath`, creating the key. Nothing is written when
// the key cannot be made; a value that cannot be written raises RegistryWriteError.
void WriteReceiverEntry(const registry::KeyPath& keyPath, const TReceiverEntry& entry);

// The installed receivers (at most 50), their Name from the key's name, in the settings' order.
QList<TReceiverEntry> ReadInstalledReceivers();
QStringList InstalledReceiverNames();
// Writes one installed receiver ("ClassID", "Description", "Port" below its Name); its name must
// keep the receiver-name rule (OperationError with the reason otherwise). A value that cannot be
// written raises RegistryWriteError.
void WriteInstalledReceiver(const TReceiverEntry& entry);

// ---- Control table -----------------------------------------------------------------------------

// The table from the byte array of GetState (drivers/common/recontr_common.h): an array of
// another size than one table is refused with OperationError.
using drivers::VariantToControlTable;

} // namespace kivo::radio
