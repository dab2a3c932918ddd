#pragma once

// A main program's radio window as the radio server sees it, for tests and benchmarks: the
// client's call order on a server object (in this process, or the proxy of one on another
// computer), its answer to the receiver's first contact, the events it collects (through its
// sinks with callbacks, or polled with NCB every 250 ms), and the audio packets it gets.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_ptr.h"
#include "platform/remote/kivo4server_TLB.h"
#include "core/kivo4_common.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

namespace kivo::server::testkit {

class ClientSinks;

class ServerClient : public QObject {
    Q_OBJECT
public:
    using Notification = std::array<std::int32_t, 3>;

    ServerClient(com::ComPtr<remote::IK4Server80> server, bool useCallbacks, QObject* parent = nullptr);
    ~ServerClient() override;

    // The client's format wish (a TWaveFormatRec), empty for the server's own.
    QByteArray wantedFormat;
    // The instance name the client gives the receiver.
    QString instanceName = QStringLiteral("Remote R8B");

    // Inquire, the receiver, its name and options, the sinks and Activate(1) at once; then,
    // after the pause a radio window makes there (through the event loop), GetState and Run(1),
    // and opened() tells how it went. False with failure() at a step that failed at once.
    bool start(const QString& user);
    // start() and the wait until opened() (a generous deadline): false with failure() at the
    // first step that failed.
    bool open(const QString& user);
    static constexpr int kActivatePauseMs = 200;
    // The client's closing: Command(0, 1, 0), Run(0), Detach, ActivateAudio(0), Activate(0),
    // DisconnectServer.
    bool close();
    QString failure() const { return failure_; }

    remote::IK4Server80* server() const { return server_.get(); }
    drivers::IK4Receiver90* receiver() const { return receiver_.get(); }
    // Inquire's answers.
    QString radioName;
    std::int32_t platform = 0;
    bool loginNeeded = false;
    TWaveFormatRec streamFormat;

    // What arrived.
    QList<Notification> notifications;
    QList<int> levels;
    QStringList messages;
    QList<QByteArray> packets;
    bool notified(std::int32_t kind, std::int32_t id, std::int32_t value) const
    {
        return notifications.contains(Notification{kind, id, value});
    }
    // The client's audio sink, for a client that sets up its audio itself.
    remote::IK4Server80Events* sinkForAudio() const;
    // Each audio packet as it comes.
    std::function<void(const QByteArray& packet)> onAudio;

    // The sinks call these.
    void deliverNotify(std::int32_t kind, std::int32_t id, std::int32_t value);
    void deliverSignal(std::int32_t level);
    void deliverMessage(const QString& text);
    void deliverAudio(const QByteArray& packet);

signals:
    void opened(bool ok);

private:
    bool step(const char* what, com::HRESULT hr);
    void startReceiver();
    void poll();

    com::ComPtr<remote::IK4Server80> server_;
    com::ComPtr<drivers::IK4Receiver90> receiver_;
    com::ComPtr<ClientSinks> sinks_;
    bool useCallbacks_;
    QTimer pollTimer_;
    QString failure_;
};

} // namespace kivo::server::testkit
