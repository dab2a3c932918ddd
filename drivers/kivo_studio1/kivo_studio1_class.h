#pragma once

// TKivoStudio1: the class that the kivo_studio1 plug-in offers hosts, the Studio 1 SDR program
// behind the receiver contract. The protocol lives in TStudio1 (kivo_studio1_base).

#include "drivers/common/driver_object.h"

namespace kivo::drivers::studio1 {

inline constexpr QUuid CLSID_KivoStudio1 {0x50D72146, 0x8127, 0x4273, 0x85, 0x32, 0xE9, 0xED, 0xB2, 0xDA, 0x6C, 0x32};
inline constexpr QUuid LIBID_kivo_studio1 {0x582980EC, 0x9E02, 0x47D5, 0x87, 0xB0, 0x8A, 0x29, 0x67, 0x29, 0xC3, 0x68};
inline constexpr char TypeLibraryHelpText[] = "Kivo Studio 1 Driver";
inline constexpr char ClassHelpText[] = "KivoStudio1 Object";
inline constexpr char ModelName[] = "Studio 1 SDR";
inline constexpr char ModelShortName[] = "Studio 1 SDR";

class TKivoStudio1 : public TDriverObject {
public:
    using TDriverObject::TDriverObject;
    static TKivoStudio1* make(DriverClock& clock = DriverClock::current()) { return new TKivoStudio1(clock); }

    // Before Attach the table is not there yet: the call succeeds and leaves Value as it was.
    HRESULT GetState(QByteArray* Value) override;

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override;
    QString modelName() const override { return QLatin1String(ModelName); }
    QString modelShortName() const override { return QLatin1String(ModelShortName); }
    // The options text the host stored last.
    QString optionsSpec() override { return options(); }
};

} // namespace kivo::drivers::studio1
