#pragma once

// TKIVOFT100D: the class that the kivo_ft100d plug-in offers hosts, the Yaesu FT-100D used as
// a receiver behind the receiver contract. The protocol lives in TFT100D (kivo_ft100d_base).

#include "drivers/common/driver_object.h"

namespace kivo::drivers::ft100d {

inline constexpr QUuid CLSID_KIVOFT100D {0x3382E26B, 0x5088, 0x45A5, 0xB8, 0x2A, 0xC7, 0xC2, 0x7E, 0x8D, 0x99, 0x43};
inline constexpr QUuid LIBID_kivo_ft100d {0xEE639181, 0x62C9, 0x4418, 0xA4, 0x16, 0xA8, 0xF2, 0x27, 0x39, 0xAE, 0x56};
inline constexpr char TypeLibraryHelpText[] = "Kivo FT100D Receiver Driver";
inline constexpr char ModelName[] = "Yaesu FT-100D Receive Only";
inline constexpr char ModelShortName[] = "Yaesu FT100D";

class TKIVOFT100D : public TDriverObject {
public:
    using TDriverObject::TDriverObject;
    static TKIVOFT100D* make(DriverClock& clock = DriverClock::current()) { return new TKIVOFT100D(clock); }

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override;
    QString modelName() const override { return QLatin1String(ModelName); }
    QString modelShortName() const override { return QLatin1String(ModelShortName); }
    // Settings commands (kind 2) are not the FT-100D's; a control change keeps its link
    // owner's active slot.
    bool acceptsSettingsCommands() const override { return false; }
    bool keepsLinks() const override { return true; }
};

} // namespace kivo::drivers::ft100d
