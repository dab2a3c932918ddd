#pragma once

// TKIVOFT100D: the class that the kivo_ft100d plug-in offers hosts, the Yaesu FT-100D used as
// a receiver behind the receiver contract. The protocol lives in TFT100D (kivo_ft100d_base),
// its model table in kivo_ft100d_support.

#include "drivers/common/driver_class.h"
#include "drivers/kivo_ft100d/kivo_ft100d_base.h"

namespace kivo::drivers::ft100d {

inline constexpr QUuid CLSID_KIVOFT100D {0x3382E26B, 0x5088, 0x45A5, 0xB8, 0x2A, 0xC7, 0xC2, 0x7E, 0x8D, 0x99, 0x43};

class TKIVOFT100D final : public TDriverClass<TKIVOFT100D, TFT100D> {
public:
    using TDriverClass::TDriverClass;

    static constexpr DriverClassInfo info {
        .clsid = CLSID_KIVOFT100D,
        .libid = {0xEE639181, 0x62C9, 0x4418, 0xA4, 0x16, 0xA8, 0xF2, 0x27, 0x39, 0xAE, 0x56},
        .library = "kivo_ft100d",
        .coclass = "KIVOFT100D",
        .typeLibraryText = "Kivo FT100D Receiver Driver",
        .classText = nullptr, // the class carries no help text of its own
        .modelName = "Yaesu FT-100D Receive Only",
        .modelShortName = "Yaesu FT100D",
        // Settings commands (kind 2) are not the FT-100D's; a control change keeps its link
        // owner's active slot.
        .acceptsSettingsCommands = false,
        .keepsLinks = true,
    };
};

} // namespace kivo::drivers::ft100d
