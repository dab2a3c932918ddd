#pragma once

// TDriverObject: the class that a receiver driver's plug-in offers. It implements the
// receiver contract on top of one protocol object: it keeps the instance name and the options
// text, loads and saves the ".ctr" and ".usr" files, passes received data to the protocol, and
// runs every member inside an exception guard, so a failure comes back as a result code.
// Texts and byte arrays that it hands out own their characters (com::ownedCopy), so the host
// may keep them after the plug-in is unloaded.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"
#include "drivers/common/driver_protocol.h"
#include "receiver/serial_needs.h"

#include <QScopeGuard>

#include <memory>
#include <optional>
#include <utility>

namespace kivo::drivers {

class TDriverObject : public com::ComImplements<IK4Receiver90, IK4Serial90, IK4Receiver90Events, IK4Serial90Events,
                                                 com::IErrorText, IK4SerialNeeds90> {
public:
    explicit TDriverObject(DriverClock& clock = DriverClock::current());

    // ---- IK4Receiver90 ----
    HRESULT Attach(IK4Receiver90Events* Events) override;
    HRESULT Detach() override;
    HRESULT Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override;
    HRESULT GetState(QByteArray* Value) override; // also IK4Serial90::GetState
    HRESULT Run(std::int32_t Value) override;
    HRESULT GetModelName(QString* Value) override;
    HRESULT GetFrequency(std::int32_t* Value) override;
    HRESULT SetFrequency(std::int32_t Value) override;
    HRESULT GetModeIndex(std::int32_t* Value) override;
    HRESULT SetModeIndex(std::int32_t Value) override;
    HRESULT GetInstanceName(QString* Value) override;
    HRESULT SetInstanceName(const QString& Value) override;
    HRESULT GetAllMemories(QByteArray* Value) override;
    HRESULT SetAllMemories(const QByteArray& Value) override;
    HRESULT GetMemory(std::int32_t Index, QByteArray* Value) override;
    HRESULT SetMemory(std::int32_t Index, const QByteArray& Value) override;
    HRESULT GetOptionsSpec(QString* Value) override;
    HRESULT SetOptions(const QString& Value) override;
    HRESULT GetModelShortName(QString* Value) override;
    HRESULT GetAboutText(QString* Value) override;

    // ---- IK4Serial90 ----
    HRESULT AttachSerial(IK4Serial90Events* Events, std::int32_t* Mode) override;
    HRESULT ReceiveText(const QString& Text) override;
    HRESULT DetachSerial() override;
    HRESULT ReceiveBytes(std::int32_t Value, const QByteArray& Bytes, std::int32_t Count) override;

    // ---- The events interfaces: the class offers them; they do nothing ----
    HRESULT Signal(std::int32_t) override { return com::S_OK; }
    HRESULT Notify(std::int32_t, std::int32_t, std::int32_t) override { return com::S_OK; }
    HRESULT Message(std::int32_t, const QString&) override { return com::S_OK; }
    HRESULT SendText(const QString&, std::int32_t) override { return com::S_OK; }
    HRESULT SendBytes(std::int32_t, const QByteArray&, std::int32_t) override { return com::S_OK; }

    // ---- IErrorText ----
    HRESULT GetErrorText(QString* text) override;

    // ---- IK4SerialNeeds90: serialNeeds() ----
    HRESULT GetSerialNeeds(TSerialNeeds* Value) override;

    // The protocol object (none before Attach and after Run(0)).
    TDriverProtocol* protocol() const { return protocol_.get(); }
    // Whether the closing commands that Run(0) started are still being written.
    bool closing() const { return static_cast<bool>(closing_); }
    const QString& instanceName() const { return instanceName_; }
    const QString& options() const { return options_; }
    // The files of this instance (the name checked first; throws OperationError).
    QString controlTablePath() const;
    QString userSettingsPath() const;

protected:
    ~TDriverObject() override;

    // ---- What each driver provides ----
    virtual std::shared_ptr<TDriverProtocol> createProtocol() = 0;
    virtual QString modelName() const = 0;
    virtual QString modelShortName() const = 0;
    // What the receiver needs of its serial port beyond the table's line settings (the default:
    // nothing, the primary port as the user's setting chooses).
    virtual TSerialNeeds serialNeeds() const { return {}; }
    // The option description for the host's dialog; empty = no options (the default).
    virtual QString optionsSpec() { return {}; }
    // Keeps the options text (the default ignores it).
    virtual void storeOptions(const QString& text) {}
    // Applies the stored options to a new protocol object, before the table is loaded.
    virtual void applyOptions(TDriverProtocol& protocol) {}
    // Whether Command kind 2 is handled like kind 1 (the default) or ignored.
    virtual bool acceptsSettingsCommands() const { return true; }
    // Whether a control command updates the ActiveLink of the control's link owner.
    virtual bool keepsLinks() const { return false; }
    // Whether the setter of an item-value-by-label control gets the item's value (the default)
    // or the item number.
    virtual bool passesItemValues() const { return true; }
    // The memory members: by default the getters give an empty array, the setters do nothing.
    virtual QByteArray allMemories() { return {}; }
    virtual void setAllMemories(const QByteArray& channels) {}
    virtual QByteArray memory(std::int32_t index) { return {}; }
    virtual void setMemory(std::int32_t index, const QByteArray& record) {}
    // The driver's version text ("FileVersion" of its own file).
    virtual QString driverVersion() const;
    // The folder of the instance's files, with a trailing separator: the "User Folder" value
    // when it is an absolute path, else the suite's per-user data folder.
    virtual QString userFolder() const;

    DriverClock& clock() const { return clock_; }
    // The protocol object, or an error when Attach has not created it.
    TDriverProtocol& needProtocol() const;

    // Runs a member's body in the guard, keeping the object alive meanwhile.
    template <class Body>
    HRESULT member(const char* name, Body&& body);
    // A command or memory member: while the driver still writes a sequence (the connect's
    // status reads, a write-back), its body runs after that (it used to come only once the
    // sequence was over); a failure then goes to the host's log. (Tuning and the mode take
    // effect at once; only their bytes follow the sequence.)
    template <class Body>
    HRESULT changing(const char* name, Body body);

private:
    // Sets the instance's ".ctr" and ".usr" aside when the table holds other controls than
    // this driver's (another driver wrote it), and says so.
    void setAsideAnotherDriversFiles(TDriverProtocol& protocol);
    void loadOrBuildTable(TDriverProtocol& protocol);
    // The protocol object that takes received data: the attached one, or the one that is
    // writing its closing commands.
    TDriverProtocol& receivingProtocol() const;
    // Saves the ".ctr" and the ".usr" of `protocol`; with `onlyChanged` only what differs from
    // what Run(0) saved.
    void saveFiles(TDriverProtocol& protocol, bool onlyChanged);
    // The closing sequence ran out (`ran`) or is dropped (a new Attach, the object's end): what it changed is saved, the host told when DetachSerial waits for it (only when
    // it ran out), and the protocol object stops.
    void endClosing(bool ran);

    DriverClock& clock_;
    std::shared_ptr<TDriverProtocol> protocol_;
    // After Run(0): the protocol object while it writes its closing commands.
    std::shared_ptr<TDriverProtocol> closing_;
    QByteArray savedTable_;    // what Run(0) saved
    QByteArray savedSettings_;
    bool detachWaits_ = false; // DetachSerial returned S_FALSE: the host waits for the notice
    // While a host call that waited behind a running sequence runs: the protocol object it
    // came to (needProtocol() gives it, also after Run(0)).
    TDriverProtocol* deferredOn_ = nullptr;
    QString instanceName_;
    QString options_;
    QString lastError_;
};

template <class Body>
HRESULT TDriverObject::member(const char* name, Body&& body)
{
    // A host may release the driver from inside a call (during a wait, from an event); the
    // object and its protocol object stay alive until the call returns.
    const com::ComPtr<IK4Receiver90> keepObject(this);
    const std::shared_ptr<TDriverProtocol> keepProtocol = protocol_;
    std::optional<TDriverProtocol::HostCall> call;
    if (keepProtocol)
        call.emplace(*keepProtocol);
    return com::guarded(std::forward<Body>(body), [this, name](const std::exception& e) {
        const auto d = describeError(e);
        lastError_ = QStringLiteral("%1: %2: %3").arg(QLatin1String(name), d.className, d.message);
    });
}

template <class Body>
HRESULT TDriverObject::changing(const char* name, Body body)
{
    return member(name, [&] {
        TDriverProtocol& p = needProtocol();
        if (p.sequenceRunning() && !p.inStep()) {
            // The call belongs to the protocol object it came to, even when Run(0) has begun
            // its closing meanwhile (its commands then go out before the closing ones).
            p.then([this, body, &p] {
                TDriverProtocol* const before = std::exchange(deferredOn_, &p);
                const auto restore = qScopeGuard([&] { deferredOn_ = before; });
                body();
            });
            return;
        }
        body();
    });
}

} // namespace kivo::drivers
