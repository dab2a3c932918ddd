#include "shell/radio/radio_closing.h"

#include "platform/com/com_object.h"
#include "platform/remote/link/remote_link.h"
#include "shell/radio/radio_connection.h"
#include "shell/radio/radio_sinks.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace kivo::radio {

namespace {

// What is left when the program ends goes with the application object.
QObject* closingParent()
{
    return QCoreApplication::instance();
}

// The radio server closings under way.
QList<QPointer<TRemoteClosing>>& remoteClosings()
{
    static QList<QPointer<TRemoteClosing>> list;
    return list;
}

void finishOnQuit(QObject* closing, const std::function<void()>& finish)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, closing, finish);
}

} // namespace

// ---- A local driver's closing commands ---------------------------------------------------------

TSerialDetachWait* TSerialDetachWait::start(TRadioSerial* port, com::ComPtr<drivers::IK4Receiver90> driver,
                                            com::ComPtr<TEventHandlerRx> rxSink, com::ComPtr<TEventHandlerSerial> serialSink,
                                            TClosingLog log)
{
    return new TSerialDetachWait(port, std::move(driver), std::move(rxSink), std::move(serialSink), std::move(log));
}

TSerialDetachWait::TSerialDetachWait(TRadioSerial* port, com::ComPtr<drivers::IK4Receiver90> driver,
                                     com::ComPtr<TEventHandlerRx> rxSink, com::ComPtr<TEventHandlerSerial> serialSink,
                                     TClosingLog log)
    : QObject(closingParent())
    , port_(port)
    , driver_(std::move(driver))
    , rxSink_(std::move(rxSink))
    , serialSink_(std::move(serialSink))
    , log_(std::move(log))
{
    if (port_) {
        port_->disconnect();
        port_->setParent(this);
    }
    if (serialSink_)
        serialSink_->writeTo(port_);
    finishOnQuit(this, [this] { finish(); });
    // The driver's notice comes inside one of its calls: the rest waits until that returned.
    const auto later = [this] { QTimer::singleShot(0, this, &TSerialDetachWait::finish); };
    if (!rxSink_ || rxSink_->serialDetached())
        later();
    else
        rxSink_->whenSerialDetached(later);
    QTimer::singleShot(kLongestWaitMs, this, &TSerialDetachWait::finish);
}

TSerialDetachWait::~TSerialDetachWait()
{
    finish();
}

void TSerialDetachWait::finish()
{
    if (std::exchange(done_, true))
        return;
    if (rxSink_)
        rxSink_->whenSerialDetached({});
    if (driver_) {
        const com::HRESULT hr = driver_->Detach();
        if (com::failed(hr) && log_.error)
            log_.error(com::ComError(hr, QStringLiteral("Detach")), QStringLiteral("Radio Close Error"));
    }
    if (port_)
        port_->close();
    if (serialSink_)
        serialSink_->disconnect();
    if (rxSink_)
        rxSink_->disconnect();
    driver_ = nullptr;
    serialSink_ = nullptr;
    rxSink_ = nullptr;
    emit finished();
    deleteLater();
}

// ---- The radio server's part -----------------------------------------------------------------

TRemoteClosing* TRemoteClosing::start(std::unique_ptr<remote::RemoteLink> client, com::ComPtr<remote::IK4Server80> server,
                                      com::ComPtr<TEventHandlerServer> sink, Steps steps, TRadioSerial::Pause pause,
                                      TClosingLog log)
{
    return new TRemoteClosing(std::move(client), std::move(server), std::move(sink), steps, std::move(pause), std::move(log));
}

TRemoteClosing::TRemoteClosing(std::unique_ptr<remote::RemoteLink> client, com::ComPtr<remote::IK4Server80> server,
                               com::ComPtr<TEventHandlerServer> sink, Steps steps, TRadioSerial::Pause pause, TClosingLog log)
    : QObject(closingParent())
    , client_(std::move(client))
    , server_(std::move(server))
    , sink_(std::move(sink))
    , steps_(steps)
    , pause_(std::move(pause))
    , log_(std::move(log))
{
    if (client_)
        client_->setEvents({}, [this](remote::ClientEnd) {
            linkLost_ = true;
            QTimer::singleShot(0, this, &TRemoteClosing::finish);
        });
    finishOnQuit(this, [this] { finishNow(); });
    remoteClosings().removeAll(nullptr);
    remoteClosings().append(this);
    wasUp_ = linkUp();
    if (!wasUp_ || !call(server_->ActivateAudio(0), "ActivateAudio(0)")) {
        finish();
        return;
    }
    afterPause(kAudioOffPauseMs, &TRemoteClosing::deactivate);
}

void TRemoteClosing::finishAllNow()
{
    const QList<QPointer<TRemoteClosing>> all = std::exchange(remoteClosings(), {});
    for (const QPointer<TRemoteClosing>& c : all)
        if (c)
            c->finishNow();
}

TRemoteClosing::~TRemoteClosing()
{
    finishNow();
}

void TRemoteClosing::finishNow()
{
    if (done_)
        return;
    if (!failed_ && steps_.activated && linkUp() && call(server_->Activate(0, QString()), "Activate(0)"))
        steps_.activated = false;
    if (steps_.useCallbacks && !steps_.activated && linkUp())
        call(server_->DisconnectServer(), "DisconnectServer");
    finish();
}

bool TRemoteClosing::linkUp() const
{
    return client_ && server_ && client_->isConnected() && !linkLost_ && !failed_;
}

bool TRemoteClosing::call(com::HRESULT hr, const char* what)
{
    if (com::succeeded(hr))
        return true;
    if (hr == remote::RPC_E_TIMEOUT || hr == remote::RPC_E_DISCONNECTED || hr == remote::RPC_E_INVALID_DATA)
        linkLost_ = true;
    failed_ = true;
    if (log_.error)
        log_.error(com::ComError(hr, QLatin1String(what)), QStringLiteral("Radio Form Close"));
    return false;
}

void TRemoteClosing::afterPause(int ms, void (TRemoteClosing::*step)())
{
    if (!linkUp()) {
        finish();
        return;
    }
    const auto next = [this, step] { (this->*step)(); };
    if (pause_)
        pause_(ms, this, next);
    else
        QTimer::singleShot(ms, this, next);
}

void TRemoteClosing::deactivate()
{
    if (!steps_.activated || !linkUp()) {
        disconnectServer();
        return;
    }
    if (!call(server_->Activate(0, QString()), "Activate(0)")) {
        finish();
        return;
    }
    steps_.activated = false;
    afterPause(kDeactivatePauseMs, &TRemoteClosing::disconnectServer);
}

void TRemoteClosing::disconnectServer()
{
    if (steps_.useCallbacks && linkUp())
        call(server_->DisconnectServer(), "DisconnectServer");
    steps_.useCallbacks = false;
    finish();
}

void TRemoteClosing::finish()
{
    if (std::exchange(done_, true))
        return;
    if (sink_)
        sink_->disconnect();
    server_ = nullptr;
    sink_ = nullptr;
    if (client_) {
        client_->setEvents({}, {});
        client_->disconnectFromServer();
    }
    if (wasUp_ && log_.text)
        log_.text(QStringLiteral("Radio Close RxServer Ok"));
    emit finished();
    deleteLater();
}

} // namespace kivo::radio

#include "moc_radio_closing.cpp"
