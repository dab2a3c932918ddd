#pragma once

// TKivoFTDX5000: the class that the kivo_ftdx5000 plug-in offers hosts, the Yaesu FT-950,
// FT-2000, FTDX3000, FTDX5000 and FTDX9000 behind the receiver contract. The protocol lives in
// TFTDX5000 (kivo_ftdx5000_base), the model table in kivo_ftdx5000_support.

#include "drivers/common/driver_class.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_base.h"

namespace kivo::drivers::ftdx5000 {

inline constexpr QUuid CLSID_KivoFTDX5000 {0xB3DFB572, 0xD141, 0x43F3, 0xB8, 0xC3, 0xA4, 0x10, 0x78, 0xBE, 0x90, 0xE7};

class TKivoFTDX5000 final : public TDriverClass<TKivoFTDX5000, TFTDX5000> {
public:
    using TDriverClass::TDriverClass;

    static constexpr DriverClassInfo info {
        .clsid = CLSID_KivoFTDX5000,
        .libid = {0xE7F8F150, 0x15C4, 0x4EE1, 0x95, 0x80, 0x3A, 0x15, 0x8D, 0xDB, 0x30, 0x41},
        .library = "kivo_ftdx5000",
        .coclass = "KivoFTDX5000",
        .typeLibraryText = "kivo_ftdx5000 Library",
        .classText = "KivoFTDX5000 Object",
        .modelName = "Yaesu 950 2000 3000 5000 9000 Driver",
        .modelShortName = "Yaesu FTDX5000",
    };

    // A generic mode these radios do not have (ISB) asks the radio for its mode, which it
    // answers and the driver reports.
    HRESULT SetModeIndex(std::int32_t Value) override;
};

} // namespace kivo::drivers::ftdx5000
