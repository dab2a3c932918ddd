#pragma once

// TKivoStudio1: the class that the kivo_studio1 plug-in offers hosts, the Studio 1 SDR program
// behind the receiver contract. The protocol lives in TStudio1 (kivo_studio1_base), its model
// table in kivo_studio1_support.

#include "drivers/common/driver_class.h"
#include "drivers/kivo_studio1/kivo_studio1_base.h"

namespace kivo::drivers::studio1 {

inline constexpr QUuid CLSID_KivoStudio1 {0x50D72146, 0x8127, 0x4273, 0x85, 0x32, 0xE9, 0xED, 0xB2, 0xDA, 0x6C, 0x32};

class TKivoStudio1 final : public TDriverClass<TKivoStudio1, TStudio1> {
public:
    using TDriverClass::TDriverClass;

    static constexpr DriverClassInfo info {
        .clsid = CLSID_KivoStudio1,
        .libid = {0x582980EC, 0x9E02, 0x47D5, 0x87, 0xB0, 0x8A, 0x29, 0x67, 0x29, 0xC3, 0x68},
        .library = "kivo_studio1",
        .coclass = "KivoStudio1",
        .typeLibraryText = "Kivo Studio 1 Driver",
        .classText = "KivoStudio1 Object",
        .modelName = "Studio 1 SDR",
        .modelShortName = "Studio 1 SDR",
    };

    // Before Attach the table is not there yet: the call succeeds and leaves Value as it was.
    HRESULT GetState(QByteArray* Value) override
    {
        if (!protocol())
            return Value ? com::S_OK : com::E_POINTER;
        return TDriverObject::GetState(Value);
    }

protected:
    // The options text the host stored last.
    QString optionsSpec() override { return options(); }
};

} // namespace kivo::drivers::studio1
