#pragma once

// TKivoRX320: the class that the kivo_rx320 plug-in offers hosts, the Ten-Tec RX320 behind the
// receiver contract. The protocol lives in TRX320 (rx320_base), its model table in rx320_support.

#include "drivers/common/driver_class.h"
#include "drivers/kivo_rx320/rx320_base.h"

namespace kivo::drivers::rx320 {

inline constexpr QUuid CLSID_KivoRX320 {0x13DBC297, 0x2589, 0x4E9C, 0x96, 0x83, 0x8A, 0xBD, 0xDF, 0x56, 0x63, 0xFE};

class TKivoRX320 final : public TDriverClass<TKivoRX320, TRX320> {
public:
    using TDriverClass::TDriverClass;

    static constexpr DriverClassInfo info {
        .clsid = CLSID_KivoRX320,
        .libid = {0x4FF5C86E, 0x50A2, 0x4E66, 0x8E, 0xDF, 0xF9, 0xE6, 0xDC, 0xDA, 0xB6, 0xB7},
        .library = "kivo_rx320",
        .coclass = "KivoRX320",
        .typeLibraryText = "kivo_rx320 Library",
        .classText = "KIVO RX320 Receiver Driver",
        .modelName = "Ten-Tec  RX320",
        .modelShortName = "RX320",
        // Settings controls arrive as kind 1; kind 2 is not the RX320's.
        .acceptsSettingsCommands = false,
        // The volume and BFO/PBS selectors follow the control last changed.
        .keepsLinks = true,
        // The protocol reads the filter, squelch and bandwidth items by their numbers.
        .passesItemValues = false,
    };
};

} // namespace kivo::drivers::rx320
