/*
 * Puts the wizard on the session bus as an object that the main program calls. publish registers
 * the object's scriptable slots and then the service name. Request attaches a caller through the
 * hand-back rules, Release lets it go, and tellCaller posts DatabaseCreated to the attached
 * caller. A service watcher, pointed at the caller once it attaches, emits released when that
 * caller leaves the bus. tellCaller sends nothing until publish has succeeded and a caller is
 * attached.
 */
#include "datawizard/wizard/k4dsi_automation.h"

#include "platform/bus/bus_names.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace kivo::dsi {

TK4DSI90::TK4DSI90(TDsiHandBack& handBack, QObject* parent)
    : QObject(parent)
    , handBack_(handBack)
    , bus_(QStringLiteral("kivo4dsi-unconnected"))
{
}

TK4DSI90::~TK4DSI90()
{
    if (published_) {
        bus_.unregisterService(QString::fromLatin1(bus::kDataWizardService));
        bus_.unregisterObject(QString::fromLatin1(bus::kDataWizardPath));
    }
}

bool TK4DSI90::publish(const QDBusConnection& bus, QString* error)
{
    bus_ = bus;
    if (!bus_.isConnected()) {
        if (error)
            *error = QStringLiteral("The session bus cannot be reached: %1").arg(bus_.lastError().message());
        return false;
    }
    if (!bus_.registerObject(QString::fromLatin1(bus::kDataWizardPath), this, QDBusConnection::ExportScriptableSlots)) {
        if (error)
            *error = QStringLiteral("The wizard's object cannot be put on the session bus: %1")
                         .arg(bus_.lastError().message());
        return false;
    }
    // The object is registered before the name; if the name is already taken, the object is taken
    // off again, so a failed publish leaves nothing on the bus.
    if (!bus_.registerService(QString::fromLatin1(bus::kDataWizardService))) {
        if (error)
            *error = QStringLiteral("Another data support wizard serves the session bus already.");
        bus_.unregisterObject(QString::fromLatin1(bus::kDataWizardPath));
        return false;
    }
    published_ = true;
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // The watcher watches no service until Request attaches one, so released fires here only when
    // the attached caller's name leaves the bus.
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        if (name == handBack_.caller())
            emit released();
    });
    return true;
}

void TK4DSI90::Request(int Code, int /*iValue*/, const QString& /*sValue*/)
{
    // Only a call arriving over the bus has a sender to check; a direct C++ call is ignored.
    if (!calledFromDBus())
        return;
    const QString sender = message().service();
    switch (handBack_.request(Code, sender)) {
    case TDsiHandBack::TRequest::Ignored:
        return;
    case TDsiHandBack::TRequest::Refused:
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("The data support wizard already works for another program."));
        return;
    case TDsiHandBack::TRequest::Attached:
        if (watcher_)
            watcher_->setWatchedServices({sender});
        emit attached();
        return;
    }
}

void TK4DSI90::Release()
{
    if (!calledFromDBus())
        return;
    const QString sender = message().service();
    // Any sender other than the attached caller is refused with an error, and released is not
    // emitted.
    if (!handBack_.release(sender)) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("The data support wizard does not work for %1.").arg(sender));
        return;
    }
    emit released();
}

void TK4DSI90::tellCaller()
{
    const QString caller = handBack_.caller();
    if (caller.isEmpty() || !published_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(caller, QString::fromLatin1(bus::kMainWindowPath),
                                                       QString::fromLatin1(bus::kMainWindowInterface),
                                                       QStringLiteral("DatabaseCreated"));
    // If the caller has left the bus, no new instance is started just to receive this call.
    call.setAutoStartService(false);
    // Posted: the wizard does not wait for the main program.
    bus_.send(call);
}

} // namespace kivo::dsi

#include "moc_k4dsi_automation.cpp"
