#pragma once

// TKivoRX320: the class that the kivo_rx320 plug-in offers hosts, the Ten-Tec RX320 behind the
// receiver contract. The protocol lives in TRX320 (rx320_base).

#include "drivers/common/driver_object.h"

namespace kivo::drivers::rx320 {

inline constexpr QUuid CLSID_KivoRX320 {0x13DBC297, 0x2589, 0x4E9C, 0x96, 0x83, 0x8A, 0xBD, 0xDF, 0x56, 0x63, 0xFE};
inline constexpr QUuid LIBID_kivo_rx320 {0x4FF5C86E, 0x50A2, 0x4E66, 0x8E, 0xDF, 0xF9, 0xE6, 0xDC, 0xDA, 0xB6, 0xB7};
inline constexpr char TypeLibraryHelpText[] = "kivo_rx320 Library";
inline constexpr char ClassHelpText[] = "KIVO RX320 Receiver Driver";
inline constexpr char ModelName[] = "Ten-Tec  RX320";
inline constexpr char ModelShortName[] = "RX320";

class TKivoRX320 : public TDriverObject {
public:
    using TDriverObject::TDriverObject;
    static TKivoRX320* make(DriverClock& clock = DriverClock::current()) { return new TKivoRX320(clock); }

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override;
    QString modelName() const override { return QLatin1String(ModelName); }
    QString modelShortName() const override { return QLatin1String(ModelShortName); }
    // Settings controls arrive as kind 1; kind 2 is not the RX320's.
    bool acceptsSettingsCommands() const override { return false; }
    // The volume and BFO/PBS selectors follow the control last changed.
    bool keepsLinks() const override { return true; }
    // The protocol reads the filter, squelch and bandwidth items by their numbers.
    bool passesItemValues() const override { return false; }
};

} // namespace kivo::drivers::rx320
