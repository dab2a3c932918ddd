#pragma once

// The served driver as the client sees it: every receiver member passes to the driver, but
//   - the instance name is always the served entry's name, whatever the client sets (the name
//     is the stem of the driver's files in the server's user folder: a client must not choose
//     where the server writes);
//   - the members answer only while the client holds the session (E_ACCESSDENIED otherwise);
//   - what the client left running is known (Run(1), an attached sink), so that a client that
//     vanishes can be stopped as it would have stopped itself.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_object.h"

#include <functional>

namespace kivo::server {

using com::HRESULT;

class TServedReceiver final : public com::ComImplements<drivers::IK4Receiver90> {
public:
    using Allowed = std::function<bool()>;
    using Log = std::function<void(const QString& line)>;

    TServedReceiver(com::ComPtr<drivers::IK4Receiver90> driver, QString servedName, Allowed allowed, Log log);

    // The client is gone: every later call is refused.
    void disconnect() { allowed_ = [] { return false; }; }
    bool running() const { return running_; }
    bool attached() const { return attached_; }
    drivers::IK4Receiver90* driver() const { return driver_.get(); }

    HRESULT Attach(drivers::IK4Receiver90Events* Events) override;
    HRESULT Detach() override;
    HRESULT Command(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override;
    HRESULT GetState(QByteArray* Value) override;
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

private:
    // Runs `body` on the driver (kept alive for the call) while the client may call.
    template <class Body>
    HRESULT pass(Body&& body);

    com::ComPtr<drivers::IK4Receiver90> driver_;
    QString servedName_;
    Allowed allowed_;
    Log log_;
    bool running_ = false;
    bool attached_ = false;
};

} // namespace kivo::server
