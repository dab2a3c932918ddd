#pragma once

// TKivoEK890: the class that the kivo_EK890 plug-in offers hosts, the Rohde & Schwarz EK890
// behind the receiver contract. The protocol lives in TEK890 (kivo_EK890_base), its model table
// in kivo_EK890_support.

#include "drivers/common/driver_class.h"
#include "drivers/kivo_EK890/kivo_EK890_base.h"

namespace kivo::drivers::ek890 {

inline constexpr QUuid CLSID_KivoEK890 {0xB288A917, 0xD610, 0x483C, 0xBF, 0x61, 0x7B, 0x82, 0x55, 0xB6, 0x1B, 0x57};

class TKivoEK890 final : public TDriverClass<TKivoEK890, TEK890> {
public:
    using TDriverClass::TDriverClass;

    static constexpr DriverClassInfo info {
        .clsid = CLSID_KivoEK890,
        .libid = {0xA10F0E6E, 0x5857, 0x4AAC, 0xAB, 0x84, 0x95, 0x19, 0x17, 0x4B, 0x3C, 0xF2},
        .library = "kivo_EK890",
        .coclass = "KivoEK890",
        .typeLibraryText = "kivo_EK890 Library",
        .classText = "KIVO EK890 Receiver Driver",
        .modelName = "Rhode & Schwarz EK890",
        .modelShortName = "EK890",
    };

    // An instance without its ".usr" is used for the first time: the table shows no controls
    // until the receiver has sent its bandwidth list.
    HRESULT Attach(IK4Receiver90Events* Events) override;
    // Asks the receiver for its bandwidths while the table shows no controls.
    HRESULT AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode) override;
};

} // namespace kivo::drivers::ek890
