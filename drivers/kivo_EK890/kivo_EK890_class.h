#pragma once

// TKivoEK890: the class that the kivo_EK890 plug-in offers hosts, the Rohde & Schwarz EK890
// behind the receiver contract. The protocol lives in TEK890 (kivo_EK890_base).

#include "drivers/common/driver_object.h"

namespace kivo::drivers::ek890 {

inline constexpr QUuid CLSID_KivoEK890 {0xB288A917, 0xD610, 0x483C, 0xBF, 0x61, 0x7B, 0x82, 0x55, 0xB6, 0x1B, 0x57};
inline constexpr QUuid LIBID_kivo_EK890 {0xA10F0E6E, 0x5857, 0x4AAC, 0xAB, 0x84, 0x95, 0x19, 0x17, 0x4B, 0x3C, 0xF2};
inline constexpr char TypeLibraryHelpText[] = "kivo_EK890 Library";
inline constexpr char ClassHelpText[] = "KIVO EK890 Receiver Driver";
inline constexpr char ModelName[] = "Rhode & Schwarz EK890";
inline constexpr char ModelShortName[] = "EK890";

class TEK890;

class TKivoEK890 : public TDriverObject {
public:
    using TDriverObject::TDriverObject;
    static TKivoEK890* make(DriverClock& clock = DriverClock::current()) { return new TKivoEK890(clock); }

    // An instance without its ".usr" is used for the first time: the table shows no controls
    // until the receiver has sent its bandwidth list.
    HRESULT Attach(IK4Receiver90Events* Events) override;
    // Asks the receiver for its bandwidths while the table shows no controls.
    HRESULT AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode) override;

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override;
    QString modelName() const override { return QLatin1String(ModelName); }
    QString modelShortName() const override { return QLatin1String(ModelShortName); }

private:
    TEK890& ek890() const;
};

} // namespace kivo::drivers::ek890
