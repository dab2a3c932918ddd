#pragma once

// TDriverClass: the driver class of a shipped plug-in, made from data. A plug-in names its
// class once (DriverClassInfo: class ids, registry texts, model names, how it takes the host's
// control commands) and its protocol object; the template does the rest: it creates the
// protocol object, answers the model names, and states the serial needs of the model that the
// protocol object talks to (the model table's `serialNeeds`). What a driver does beyond that
// stays a small override in its own class (the R8's options and memories, the EK890's first
// use); serverInfoOf() gives the plug-in's entry points what they register.
//
//     class TKivoRX320 final : public TDriverClass<TKivoRX320, TRX320> {
//     public:
//         using TDriverClass::TDriverClass;
//         static constexpr DriverClassInfo info{CLSID_KivoRX320, ...};
//     };
//
// The protocol class gives `model()`, the table of the model it talks to, and
// `startModel()`, the table a new protocol object starts with (what the class states before
// Attach); the table has `TSerialNeeds serialNeeds`.

#include "drivers/common/driver_object.h"
#include "drivers/common/driver_server.h"

#include <QUuid>

#include <memory>

namespace kivo::drivers {

struct DriverClassInfo {
    QUuid clsid;
    QUuid libid;
    const char* library;         // "kivo_r8ab": the plug-in, its type library, the program id's first part
    const char* coclass;         // "KivoR8AB": the program id's second part
    const char* typeLibraryText; // the type library's help text
    const char* classText;       // the class's help text; nullptr: the class has none
    const char* modelName;       // GetModelName
    const char* modelShortName;  // GetModelShortName
    // How the class takes the host's control commands (see TDriverObject).
    bool acceptsSettingsCommands = true;
    bool keepsLinks = false;
    bool passesItemValues = true;
};

template <class Self, class ProtocolClass>
class TDriverClass : public TDriverObject {
public:
    using Protocol = ProtocolClass;

    explicit TDriverClass(DriverClock& clock = DriverClock::current())
        : TDriverObject(clock)
    {
    }
    static Self* make(DriverClock& clock = DriverClock::current()) { return new Self(clock); }

protected:
    std::shared_ptr<TDriverProtocol> createProtocol() override
    {
        return std::make_shared<Protocol>(instanceName(), clock());
    }
    QString modelName() const override { return QLatin1String(Self::info.modelName); }
    QString modelShortName() const override { return QLatin1String(Self::info.modelShortName); }
    // The needs of the model the protocol object talks to.
    TSerialNeeds serialNeeds() const override
    {
        const auto* p = static_cast<const Protocol*>(protocol());
        return p ? p->model().serialNeeds : Protocol::startModel().serialNeeds;
    }
    bool acceptsSettingsCommands() const override { return Self::info.acceptsSettingsCommands; }
    bool keepsLinks() const override { return Self::info.keepsLinks; }
    bool passesItemValues() const override { return Self::info.passesItemValues; }

    // The protocol object, or an error when Attach has not created it.
    Protocol& ownProtocol() const { return static_cast<Protocol&>(needProtocol()); }
};

// What a plug-in of the driver class `Driver` registers and creates.
template <class Driver>
DriverServerInfo serverInfoOf()
{
    const DriverClassInfo& i = Driver::info;
    const QString library = QLatin1String(i.library);
    return {i.clsid,
            i.libid,
            library,
            library + u'.' + QLatin1String(i.coclass),
            i.classText ? QString::fromLatin1(i.classText) : QString(),
            [] { return static_cast<IK4Receiver90*>(Driver::make()); }};
}

} // namespace kivo::drivers
