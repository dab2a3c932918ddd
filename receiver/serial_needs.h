#pragma once

// What a receiver needs of its serial port beyond its table's line settings, as its driver
// states it: the alternate port's reading of the line settings, every byte written in a call of
// its own, and what the alternate port sets differently for it. A host opens the port from this
// data and never from the receiver's model name.
//
// A driver states its needs through IK4SerialNeeds90 (TDriverObject answers it from
// serialNeeds()). A driver that does not answer it predates the statement: for the models whose
// needs hosts have always known (by the driver's model short name), knownSerialNeeds() gives
// them; every other such driver needs nothing special. The drivers of this tree all state their
// needs; the fallback serves plug-ins built elsewhere, which any user may register.

#include "platform/com/com_base.h"
#include "platform/serial/serial_line.h"

#include <QString>

namespace kivo::drivers {

using com::HRESULT;

struct TSerialNeeds {
    bool AlternatePort = false; // the alternate port's reading, whatever the user's setting
    bool ByteByByte = false;    // one write call per byte
    // Applied whenever the alternate port is used (by this need or by the user's setting).
    serial::AlternateOverrides Overrides;

    friend bool operator==(const TSerialNeeds&, const TSerialNeeds&) = default;
};

// Implemented by a driver that states its serial needs.
struct IK4SerialNeeds90 : com::IUnknown {
    static constexpr QUuid IID{0xAA72E9A3, 0xF6E4, 0x47A9, 0xBE, 0x3F, 0x1D, 0x4F, 0x02, 0x73, 0xDD, 0xC9};

    // Fills `Value`; texts in it own their characters (the host may keep them after the
    // plug-in is unloaded).
    virtual HRESULT GetSerialNeeds(TSerialNeeds* Value) = 0;

protected:
    ~IK4SerialNeeds90() = default;
};

// The needs of a driver that states none, by its model short name.
TSerialNeeds knownSerialNeeds(const QString& modelShortName);

// What `driver` states through IK4SerialNeeds90; for a driver without it, or whose answer
// fails, knownSerialNeeds(modelShortName).
TSerialNeeds serialNeedsOf(com::IUnknown& driver, const QString& modelShortName);

} // namespace kivo::drivers
