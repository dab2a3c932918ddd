#include "server/object/server_state.h"

#include "server/object/server_object.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/activity_log.h"
#include "core/kivo4_common.h"
#include "drivers/host/radio_serial.h"

namespace kivo::server {

TServerState::TServerState(TServerServices services)
    : services_(std::move(services))
    , table_(std::make_unique<drivers::TControlTable>())
    , bridge_(
          [this]() -> std::optional<TServerSerialBridge::Target> {
              // What arrives while detached (between two clients) is the receiver's late
              // answer to the last one: nobody takes it.
              if (Detached || !DriverSerial)
                  return std::nullopt;
              return TServerSerialBridge::Target{DriverSerial, ByteSerialMode};
          },
          [this](const std::exception& error, const QString& where) { LogError(error, where); })
{
}

TServerState::~TServerState()
{
    // A client's closing that still waits for the driver's commands ends before the receiver
    // and the port it uses go.
    TK4Server80::FinishClosings(this);
    if (port_)
        port_->close();
}

bool TServerState::Claim(TK4Server80* object)
{
    if (!object)
        return false;
    if (!owner_)
        owner_ = object;
    return owner_ == object;
}

void TServerState::Release(TK4Server80* object)
{
    if (owner_ == object)
        owner_ = nullptr;
}

radio::TRadioSerial& TServerState::Port()
{
    if (!port_) {
        // The pauses of the port's opening hold the request being answered: another client's
        // request waits in its socket until this one is done.
        port_ = std::make_unique<radio::TRadioSerial>([](int ms) { PauseThread(ms); }, [this](const QString& line) { Log(line); });
        QObject::connect(port_.get(), &radio::TRadioSerial::received, port_.get(),
                         [this](const QByteArray& block) { bridge_.Arrive(block); });
        QObject::connect(port_.get(), &radio::TRadioSerial::failed, port_.get(), [this](const QString& error) {
            LogError(OperationError(error), QStringLiteral("Serial"));
        });
    }
    return *port_;
}

bool TServerState::PortOpen() const
{
    return port_ && port_->isOpen();
}

void TServerState::TransmitData(const char* data, int size)
{
    if (!data || size <= 0)
        return;
    try {
        const QByteArray packet(data, size);
        if (UseCallbacks) {
            if (!ClientSink)
                return;
            com::ComPtr<IK4Server80Events> sink = ClientSink;
            com::check(sink->OnAudio(packet, size), QStringLiteral("OnAudio"));
        } else {
            AudioQueue.push(packet);
        }
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("TransmitData"));
    }
}

void TServerState::Log(const QString& line) const
{
    if (services_.log)
        services_.log(line);
    else
        LogText(line);
}

void TServerState::LogError(const std::exception& error, const QString& where) const
{
    if (services_.logError)
        services_.logError(error, where);
    else
        kivo::LogError(error, where);
}

void TServerState::ShowStatus(bool serving, const QString& user) const
{
    if (services_.status)
        services_.status(serving, user);
}

} // namespace kivo::server
