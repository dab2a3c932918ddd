#pragma once

// Routines that every receiver driver and every host of drivers share: byte arrays and their
// transport form, the control table as a byte array, link slots, the checked file names of a
// driver instance, the user folder and the driver's version text.

#include "drivers/common/control_table.h"
#include "drivers/common/receiver_name.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kivo::drivers {

// The buffer behind every byte array and every received frame.
using TDynByteArray = QByteArray;

// ---- The byte-array transport form -------------------------------------------------------
// N bytes travel as an array with bounds 0..N: N + 1 elements, the last one 0 and carrying
// nothing; the reader takes the upper bound as N. Inside one process the interfaces pass the
// N bytes themselves; these two convert at a transport boundary.
QByteArray toVariantArray(const QByteArray& bytes);
// The N bytes of an array of N + 1 elements; nothing for an empty array (no bounds at all).
std::optional<QByteArray> fromVariantArray(const QByteArray& array);

// The table as the byte array of GetState (310014 bytes).
QByteArray ControlTableToVariant(const TControlTable& table);
// The table from the byte array of GetState, which every host calls right after GetState. An
// array that is not exactly one table long is refused with OperationError saying so (a shorter
// one is never read beyond its end): the table may come from a radio server on another
// computer. The values are not checked: see TControlTable::problem().
TControlTable VariantToControlTable(const QByteArray& bytes);

// The last slot (1..6) of the block's Links that holds `control`; 1 when none does.
int FindLinkSlot(int control, const TControlBlock& block);

void AddBytes(TDynByteArray& array, const char* bytes, int count);
void AddBytes(TDynByteArray& array, const QByteArray& bytes);
void AddByte(TDynByteArray& array, std::uint8_t byte);
// Removes `count` bytes from `index` on; a negative index counts as 0, the count is cut at
// the end; nothing when the index lies beyond the last byte.
void DeleteBytes(TDynByteArray& array, int index, int count);
// The position where the whole pattern starts at the first byte equal to its first byte, else
// -1 (also for an empty pattern or an array too short).
int FindBytes(const QByteArray& pattern, const TDynByteArray& array);
// "[13] [10] " for a trace message.
QString ByteArrayToText(const QByteArray& bytes);

// ---- User folder and version texts -------------------------------------------------------

// The string value "User Folder" of the key Software\Halvex\Kivo4\Config of the current
// user; empty when the key or the value is missing or unreadable.
QString GetUserFolder();

// The names of the version items, indexed 1..10 (3 is "FileVersion").
inline constexpr int FileVersionIndex = 3;
QString versionKeyName(int index);
// Version item `index` (1..10) of a program or plug-in file; empty when the file carries no
// version block or no such item.
QString GetFileVersionInfoItem(const QString& fileName, int index);
// The file of the program or plug-in that holds this code.
QString ownModuleFile();

// ---- Instance names and files ------------------------------------------------------------

// Throws OperationError saying why when the name breaks the receiver-name rule
// (receiver_name.h), so that it cannot be the stem of the driver's files.
void checkInstanceName(const QString& name);

// "<user folder><instance name><extension>", the name checked first (throws OperationError).
QString instanceFilePath(const QString& userFolder, const QString& instanceName, const QString& extension);

} // namespace kivo::drivers
