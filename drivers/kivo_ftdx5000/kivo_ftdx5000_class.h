#pragma once

// TKivoFTDX5000: the class that the kivo_ftdx5000 plug-in offers hosts, the Yaesu FT-950,
// FT-2000, FTDX3000, FTDX5000 and FTDX9000 behind the receiver contract. The protocol lives in
// TFTDX5000 (kivo_ftdx5000_base).

#include "drivers/common/driver_object.h"

namespace kivo::drivers::ftdx5000 {

inline constexpr QUuid CLSID_KivoFTDX5000 {0xB3DFB572, 0xD141, 0x43F3, 0xB8, 0xC3, 0xA4, 0x10, 0x78, 0xBE, 0x90, 0xE7};
inline constexpr QUuid LIBID_kivo_ftdx5000 {0xE7F8F150, 0x15C4, 0x4EE1, 0x95, 0x80, 0x3A, 0x15, 0x8D, 0xDB, 0x30, 0x41};
inline constexpr char TypeLibraryHelpText[] = "kivo_ftdx5000 Library";
inline constexpr char ClassHelpText[] = "KivoFTDX5000 Object";
inline constexpr char ModelName[] = "Yaesu 950 2000 3000 5000 9000 Driver";
inline constexpr char ModelShortName[] = "Yaesu FTDX5000";

class TKivoFTDX5000 : public TDriverObject {
public:
    using TDriverObject::TDriverObject;
    static TKivoFTDX5000* make(DriverClock& clock = DriverClock::current()) { return new TKivoFTDX5000(clock); }

    // A generic mode these radios do not have (ISB) asks the radio for its mode, which it
    // answers and the driver reports.
    HRESULT SetModeIndex(std::int32_t Value) override;

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override;
    QString modelName() const override { return QLatin1String(ModelName); }
    QString modelShortName() const override { return QLatin1String(ModelShortName); }
};

} // namespace kivo::drivers::ftdx5000
