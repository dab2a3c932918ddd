/*
 * Drives a server object through a client's calls and records what comes back. start() calls
 * Inquire, gets the driver through the server's QueryInterface, sets its options and activates
 * serving. It then schedules startReceiver, which runs the receiver and emits opened; open()
 * blocks on that signal. Events and audio arrive either as callbacks on ClientSinks or through
 * poll() every 250 ms. Both paths end in the same deliver methods, which fill the public lists.
 */
#include "server/object/testkit/server_client.h"

#include "platform/com/com_object.h"
#include "drivers/host/ncb_event_rec.h"
#include "core/kivo4_common.h"
#include "tests/support/kivo_test_support.h"

#include <optional>

namespace kivo::server::testkit {

using com::HRESULT;

// The client's two sinks: the receiver's events and the server's audio.
class ClientSinks final : public com::ComImplements<drivers::IK4Receiver90Events, remote::IK4Server80Events> {
public:
    explicit ClientSinks(ServerClient* owner)
        : owner_(owner)
    {
    }
    // The sinks keep a raw pointer to their client. The destructor disconnects it, so later
    // callbacks from the server succeed and touch nothing.
    void disconnect() { owner_ = nullptr; }

    HRESULT Signal(std::int32_t Level) override
    {
        if (owner_)
            owner_->deliverSignal(Level);
        return com::S_OK;
    }
    HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override
    {
        if (owner_)
            owner_->deliverNotify(Kind, Id, Value);
        return com::S_OK;
    }
    HRESULT Message(std::int32_t, const QString& Text) override
    {
        if (owner_)
            owner_->deliverMessage(Text);
        return com::S_OK;
    }
    HRESULT OnAudio(const QByteArray& Value, std::int32_t Size) override
    {
        // A packet whose Size differs from its byte count is refused with E_INVALIDARG and is not
        // recorded.
        if (Value.size() != Size)
            return com::E_INVALIDARG;
        if (owner_)
            owner_->deliverAudio(Value);
        return com::S_OK;
    }
    HRESULT OnAlive(std::int32_t) override { return com::S_OK; }

private:
    ServerClient* owner_;
};

ServerClient::ServerClient(com::ComPtr<remote::IK4Server80> server, bool useCallbacks, QObject* parent)
    : QObject(parent)
    , server_(std::move(server))
    , sinks_(new ClientSinks(this))
    , useCallbacks_(useCallbacks)
{
    pollTimer_.setInterval(250);
    connect(&pollTimer_, &QTimer::timeout, this, &ServerClient::poll);
}

ServerClient::~ServerClient()
{
    pollTimer_.stop();
    sinks_->disconnect();
}

bool ServerClient::step(const char* what, HRESULT hr)
{
    if (com::succeeded(hr))
        return true;
    // failure_ reads "what: text", for example "Activate: …". A later failure overwrites an
    // earlier one.
    failure_ = QStringLiteral("%1: %2").arg(QLatin1String(what), com::hresultText(hr));
    return false;
}

bool ServerClient::open(const QString& user)
{
    std::optional<bool> done;
    // The signal is caught by a local lambda while waitUntil runs the loop. The connection is
    // removed before `done` goes out of scope. If start succeeded but opened never came, the
    // failure is a timeout.
    const QMetaObject::Connection watch = connect(this, &ServerClient::opened, this, [&done](bool ok) { done = ok; });
    const bool started = start(user) && kivo::test::waitUntil([&done] { return done.has_value(); });
    disconnect(watch);
    if (started && !done)
        failure_ = QStringLiteral("the receiver was not started in time");
    return started && done.value_or(false);
}

bool ServerClient::start(const QString& user)
{
    QByteArray format;
    if (!step("Inquire", server_->Inquire(&radioName, &platform, &loginNeeded, wantedFormat, useCallbacks_, &format)))
        return false;
    streamFormat = TWaveFormatRec::fromBytes(format).value_or(TWaveFormatRec{});
    // Any Platform but 1 stops here with "No receiver assigned", before the driver is asked for.
    if (platform != 1) {
        failure_ = QStringLiteral("No receiver assigned");
        return false;
    }
    if (!step("QueryInterface", server_.queryInterface(receiver_)) || !receiver_)
        return false;
    if (!step("SetInstanceName", receiver_->SetInstanceName(instanceName)))
        return false;
    // Only a callback client connects its sinks to the server and attaches them to the driver. A
    // polling client relies on poll() instead.
    if (useCallbacks_ && !step("ConnectServer", server_->ConnectServer(sinks_.get())))
        return false;
    // The options as the driver offers them (a window would show its dialog here).
    QString spec;
    if (!step("GetOptionsSpec", receiver_->GetOptionsSpec(&spec)))
        return false;
    if (!spec.isEmpty() && !step("SetOptions", receiver_->SetOptions(spec)))
        return false;
    if (useCallbacks_ && !step("Attach", receiver_->Attach(sinks_.get())))
        return false;
    if (!step("Activate", server_->Activate(1, user)))
        return false;
    // A true result only means that serving was activated; the receiver starts later, from the
    // event loop.
    QTimer::singleShot(kActivatePauseMs, this, &ServerClient::startReceiver);
    return true;
}

void ServerClient::startReceiver()
{
    QByteArray state;
    if (!receiver_ || !step("GetState", receiver_->GetState(&state)) || !step("Run", receiver_->Run(1))) {
        emit opened(false);
        return;
    }
    if (!useCallbacks_)
        pollTimer_.start();
    emit opened(true);
}

bool ServerClient::close()
{
    pollTimer_.stop();
    bool ok = true;
    if (receiver_) {
        // Each closing step is made even after an earlier one failed. ok ends false if any step
        // failed.
        ok = step("Command", receiver_->Command(0, 1, 0)) && ok;
        ok = step("Run", receiver_->Run(0)) && ok;
        if (useCallbacks_)
            ok = step("Detach", receiver_->Detach()) && ok;
        receiver_ = {};
    }
    ok = step("ActivateAudio", server_->ActivateAudio(0)) && ok;
    ok = step("Activate", server_->Activate(0, QString())) && ok;
    if (useCallbacks_)
        ok = step("DisconnectServer", server_->DisconnectServer()) && ok;
    return ok;
}

void ServerClient::poll()
{
    remote::TNCBResult ncb;
    // A failed NCB or an undecodable record is skipped. Otherwise the order is notifications, then
    // messages, then the signal level (only if positive), then each non-empty packet.
    if (com::failed(server_->NCB(&ncb)))
        return;
    const std::optional<TNCBEventRec> events = TNCBEventRec::decode(ncb.record);
    if (!events)
        return;
    for (int k = 0; k < events->NotifyCount; ++k) {
        const TNCBNotifyEntry& e = events->Notify[std::size_t(k)];
        deliverNotify(e.Kind, e.Id, e.Value);
    }
    for (int k = 0; k < events->MessageCount; ++k)
        deliverMessage(events->Messages[std::size_t(k)].Text);
    if (events->Level > 0)
        deliverSignal(events->Level);
    for (const QByteArray& packet : ncb.packets)
        if (!packet.isEmpty())
            deliverAudio(packet);
}

remote::IK4Server80Events* ServerClient::sinkForAudio() const
{
    return sinks_.get();
}

void ServerClient::deliverNotify(std::int32_t kind, std::int32_t id, std::int32_t value)
{
    notifications << Notification{kind, id, value};
    // The first contact: the echo, signal reports on, and the audio (after the call that
    // brought the event has returned).
    if (kind == 0 && id == drivers::snFirstContact && value == 1)
        QTimer::singleShot(0, this, [this] {
            // The receiver may have been closed before this runs; in that case nothing is sent.
            if (!receiver_)
                return;
            receiver_->Command(0, drivers::scEcho, 1);
            receiver_->Command(0, drivers::scSignalReports, 1);
            server_->ActivateAudio(1);
        });
}

void ServerClient::deliverSignal(std::int32_t level)
{
    levels << level;
}

void ServerClient::deliverMessage(const QString& text)
{
    messages << text;
}

void ServerClient::deliverAudio(const QByteArray& packet)
{
    packets << packet;
    // onAudio, when set, sees each packet after it has been stored.
    if (onAudio)
        onAudio(packet);
}

} // namespace kivo::server::testkit

#include "moc_server_client.cpp"
