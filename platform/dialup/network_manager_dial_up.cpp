/*
 * Opens and closes a dial-up connection through a chain of asynchronous NetworkManager calls, each
 * started from the reply to the one before. The devices are listed and each modem device's
 * available connections noted. Every stored connection's settings are then read and the dial-up
 * one chosen. The active connections are checked for it, and it is activated and watched until it
 * is up or down. All of a dial's state lives in the members, reset when a dial starts; dialId_
 * ties every pending reply to its dial, and finish ends the dial, stops timers and signal, and
 * answers every waiting caller with one result.
 */
#include "platform/dialup/network_manager_dial_up.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace kivo::dialup {

namespace {

const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr uint kDeviceTypeModem = 8; // NM_DEVICE_TYPE_MODEM

// NMActiveConnectionState
constexpr uint kActivating = 1;
// Only kActivated counts as up; kActivating, or any state not listed, leaves the dial waiting,
// while kDeactivating or kDeactivated end it as failed.
constexpr uint kActivated = 2;
constexpr uint kDeactivating = 3;
constexpr uint kDeactivated = 4;

// A value as QtDBus hands it over: a variant, a structure still to be read, or the value.
QVariant unwrapped(QVariant value)
{
    // A property read with Properties.Get arrives wrapped in a QDBusVariant; other values pass
    // through unchanged, so every reader below can take either form.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Reads an array of object paths; a value of any other kind gives an empty list, so a malformed
// reply reads as no devices or no connections.
QStringList objectPaths(const QVariant& value)
{
    const QVariant v = unwrapped(value);
    QList<QDBusObjectPath> paths;
    // Container types arrive still marshalled as a QDBusArgument and are demarshalled here; an
    // already typed list is taken as it is.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        paths = qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
    else if (v.canConvert<QList<QDBusObjectPath>>())
        paths = v.value<QList<QDBusObjectPath>>();
    QStringList result;
    for (const QDBusObjectPath& p : paths)
        result << p.path();
    return result;
}

// An object path gives its path; anything else is read as a string, empty when it cannot be
// converted.
QString objectPath(const QVariant& value)
{
    const QVariant v = unwrapped(value);
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

// Reads a string-to-variant dictionary such as Properties.GetAll returns; anything that is not a
// dictionary gives an empty map.
QVariantMap propertyMap(const QVariant& value)
{
    const QVariant v = unwrapped(value);
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// a{sa{sv}}: the settings of a connection, by setting name.
QMap<QString, QVariantMap> settingsMap(const QVariant& value)
{
    QMap<QString, QVariantMap> result;
    const QVariant v = unwrapped(value);
    // Without a marshalled argument there is nothing to read: the empty map then lacks a
    // "connection" setting, and the connection read from it has empty id and type and timestamp 0.
    if (v.metaType() != QMetaType::fromType<QDBusArgument>())
        return result;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginMap();
    while (!arg.atEnd()) {
        QString name;
        QVariantMap setting;
        arg.beginMapEntry();
        arg >> name >> setting;
        arg.endMapEntry();
        result.insert(name, setting);
    }
    arg.endMap();
    return result;
}

// The reply's first out-argument, or an invalid QVariant for a reply without any, which the
// readers above turn into empty values.
QVariant firstArgument(const QDBusMessage& reply)
{
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().constFirst();
}

} // namespace

// Only these three kinds count by themselves; a connection of any other kind is dial-up only when
// a modem device lists it, which ChooseDialUpConnection checks through ModemDevice.
bool IsDialUpType(const QString& connectionType)
{
    return connectionType == QLatin1String("pppoe") || connectionType == QLatin1String("gsm")
        || connectionType == QLatin1String("cdma");
}

TNmConnection ChooseDialUpConnection(const std::vector<TNmConnection>& connections)
{
    TNmConnection chosen;
    for (const TNmConnection& c : connections) {
        // A connection is a candidate when its kind is dial-up or a modem device can carry it.
        if (!IsDialUpType(c.Type) && c.ModemDevice.isEmpty())
            continue;
        // The first candidate is always taken; a later one replaces it only with a strictly newer
        // timestamp, so with timestamps 100, 300, 300 the second wins and the third, equal to it,
        // does not. A never-used one (0) is still chosen when it is the only candidate.
        if (chosen.Path.isEmpty() || c.Timestamp > chosen.Timestamp)
            chosen = c;
    }
    return chosen;
}

// Any reason not listed, including the 0 that askState passes when it learned the state by asking,
// gives the general text.
QString ActiveConnectionReasonText(uint reason)
{
    // NMActiveConnectionStateReason
    switch (reason) {
    case 2: return QStringLiteral("disconnected by the user");
    case 3: return QStringLiteral("the device was disconnected");
    case 4: return QStringLiteral("the service providing the connection stopped");
    case 5: return QStringLiteral("no valid address was given");
    case 6: return QStringLiteral("the connection attempt timed out");
    case 7: return QStringLiteral("the service providing the connection did not start in time");
    case 8: return QStringLiteral("the service providing the connection failed to start");
    case 9: return QStringLiteral("no secrets (password) were given");
    case 10: return QStringLiteral("the login failed");
    case 11: return QStringLiteral("the connection was removed");
    case 12: return QStringLiteral("a connection it depends on failed");
    case 13: return QStringLiteral("the device could not be made ready");
    case 14: return QStringLiteral("the device was removed");
    default: return QStringLiteral("the connection went down");
    }
}

// Starts with an unconnected placeholder and marks it to be replaced by the system bus on the
// first bus() call, so constructing the object touches no bus; the flag is set here because the
// delegated constructor leaves it false.
TNetworkManagerDialUp::TNetworkManagerDialUp(QObject* parent)
    : TNetworkManagerDialUp(QDBusConnection(QString()), parent)
{
    systemBus_ = true;
}

// Swaps the placeholder for the system bus once; a bus given to the other constructor is used as
// it is.
QDBusConnection& TNetworkManagerDialUp::bus()
{
    if (systemBus_) {
        systemBus_ = false;
        bus_ = QDBusConnection::systemBus();
    }
    return bus_;
}

TNetworkManagerDialUp::TNetworkManagerDialUp(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    // The poll only runs between activation and finish; askState does nothing outside a dial or
    // before an active path is known.
    poll_.setInterval(kStatePollMs);
    connect(&poll_, &QTimer::timeout, this, &TNetworkManagerDialUp::askState);
    deadline_.setSingleShot(true);
    // Every Dial starts the deadline and finish stops it, so it fires for a dial still under way;
    // the check on dialling_ covers a timeout already queued as the dial finished.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (!dialling_)
            return;
        // The active path is kept before finish clears it, so the activation already requested can
        // be withdrawn.
        const QString active = activePath_;
        // The text gives seconds from the deadline in milliseconds: the default 90000 reads "no
        // connection within 90 s".
        TDialResult result{TDialOutcome::Failed, chosen_.Id, {},
                           QStringLiteral("no connection within %1 s").arg(dialDeadlineMs_ / 1000.0)};
        // finish comes first so the callers hear the failure at once; HangUp does not go through
        // call, so its reply is still heard although finish has moved dialId_ on.
        finish(result);
        // The attempt is given up: the modem is not left dialling.
        if (!active.isEmpty())
            HangUp({TDialOutcome::Dialled, chosen_.Id, active, {}}, [](const QString&) {});
    });
}

TNetworkManagerDialUp::~TNetworkManagerDialUp()
{
    // Stopping the timers and dropping the StateChanged subscription keeps the bus from delivering
    // a signal to a destroyed object.
    stopWatching();
}

void TNetworkManagerDialUp::call(const QString& path, const QString& interface, const QString& method,
                                 const QList<QVariant>& args, Reply then)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path, interface, method);
    message.setArguments(args);
    // The watcher is parented to this object, so it goes when the object does; otherwise it
    // deletes itself once its reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message, kCallTimeoutMs), this);
    // The dial's id is captured now; finish and every new Dial change dialId_, so a reply to an
    // ended dial is dropped even if a new dial has started since.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [self = QPointer<TNetworkManagerDialUp>(this), id = dialId_, then = std::move(then)](
                QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // An answer to a dial that has ended is not heard.
                if (!self || !self->dialling_ || self->dialId_ != id || !then)
                    return;
                then(w->reply());
            });
}

void TNetworkManagerDialUp::property(const QString& path, const QString& interface, const QString& name, Reply then)
{
    // Properties.Get of `interface`'s property `name`; the value comes back wrapped in a variant,
    // which unwrapped removes.
    call(path, kPropertiesInterface, QStringLiteral("Get"), {interface, name}, std::move(then));
}

void TNetworkManagerDialUp::Dial(std::function<void(const TDialResult&)> done)
{
    // Every caller is queued; a Dial while one is under way only adds its callback and gets the
    // same result when that dial finishes.
    waiting_.push_back(std::move(done));
    if (dialling_)
        return; // this call hears the dial under way
    dialling_ = true;
    // A fresh id leaves replies still pending from an earlier dial unheard.
    ++dialId_;
    devices_.clear();
    modemConnections_.clear();
    connectionPaths_.clear();
    connections_.clear();
    activePaths_.clear();
    alreadyUp_ = false;
    chosen_ = {};
    activePath_.clear();
    // The deadline covers the whole chain, from listing the devices to the connection being up.
    deadline_.start(dialDeadlineMs_);

    if (!bus().isConnected()) {
        // Heard later, as every answer is.
        const quint64 id = dialId_;
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                // The id check drops this result if that dial has ended before the queued call
                // runs.
                if (dialling_ && dialId_ == id)
                    finish({TDialOutcome::NoService, {}, {}, QStringLiteral("the system bus cannot be reached")});
            },
            Qt::QueuedConnection);
        return;
    }
    call(QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("GetDevices"), {},
         [this](const QDBusMessage& reply) { devicesListed(reply); });
}

// Errors meaning no NetworkManager is reachable on the bus, as opposed to an error from
// NetworkManager itself; Spawn.* covers the bus failing to start the service.
bool TNetworkManagerDialUp::isNoService(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."))
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

QString TNetworkManagerDialUp::errorText(const QDBusMessage& reply)
{
    // The error's message when it has one, else its name.
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

void TNetworkManagerDialUp::devicesListed(const QDBusMessage& reply)
{
    // A missing service on this first call means no NetworkManager; any other error is a failure
    // of the dial.
    if (isNoService(reply)) {
        finish({TDialOutcome::NoService, {}, {}, errorText(reply)});
        return;
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        finish({TDialOutcome::Failed, {}, {}, errorText(reply)});
        return;
    }
    // The device paths form a queue that nextDevice empties one device per call.
    devices_ = objectPaths(firstArgument(reply));
    nextDevice();
}

// Walks the devices one at a time, each reply starting the next call, so at most one call of the
// dial is pending; an empty list goes straight to listing the stored connections.
void TNetworkManagerDialUp::nextDevice()
{
    if (devices_.isEmpty()) {
        call(kSettingsPath, kSettingsInterface, QStringLiteral("ListConnections"), {},
             [this](const QDBusMessage& reply) { connectionsListed(reply); });
        return;
    }
    const QString device = devices_.takeFirst();
    call(device, kPropertiesInterface, QStringLiteral("GetAll"), {kDeviceInterface},
         [this, device](const QDBusMessage& reply) {
             // A device that went away meanwhile carries nothing.
             if (reply.type() != QDBusMessage::ErrorMessage) {
                 const QVariantMap props = propertyMap(firstArgument(reply));
                 // For each connection a modem device can carry, the connection path and the
                 // device path are appended as a pair, e.g. a modem /d/1 with connections /c/5 and
                 // /c/6 adds /c/5, /d/1, /c/6, /d/1.
                 if (props.value(QStringLiteral("DeviceType")).toUInt() == kDeviceTypeModem)
                     for (const QString& connection : objectPaths(props.value(QStringLiteral("AvailableConnections"))))
                         modemConnections_ << connection << device;
             }
             nextDevice();
         });
}

void TNetworkManagerDialUp::connectionsListed(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Here too a missing service is told apart from other errors, for a NetworkManager that
        // went away after listing the devices.
        finish({isNoService(reply) ? TDialOutcome::NoService : TDialOutcome::Failed, {}, {}, errorText(reply)});
        return;
    }
    connectionPaths_ = objectPaths(firstArgument(reply));
    nextConnection();
}

void TNetworkManagerDialUp::nextConnection()
{
    if (connectionPaths_.isEmpty()) {
        // The choice is made only after every settings reply, so all connections are compared;
        // connections whose settings could not be read are left out.
        chosen_ = ChooseDialUpConnection(connections_);
        if (chosen_.Path.isEmpty()) {
            finish({TDialOutcome::NothingToDial, {}, {}, {}});
            return;
        }
        // ActiveConnections is read before activating, to find the chosen connection already up.
        property(QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("ActiveConnections"),
                 [this](const QDBusMessage& reply) { activeConnectionsListed(reply); });
        return;
    }
    const QString path = connectionPaths_.takeFirst();
    call(path, kConnectionInterface, QStringLiteral("GetSettings"), {}, [this, path](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ErrorMessage) {
            const QMap<QString, QVariantMap> settings = settingsMap(firstArgument(reply));
            const QVariantMap connection = settings.value(QStringLiteral("connection"));
            TNmConnection c;
            c.Path = path;
            c.Id = connection.value(QStringLiteral("id")).toString();
            c.Type = connection.value(QStringLiteral("type")).toString();
            // A missing timestamp reads as 0, a connection never used.
            c.Timestamp = connection.value(QStringLiteral("timestamp")).toULongLong();
            const qsizetype at = modemConnections_.indexOf(path);
            // A connection path sits at an even index with its device right after it; the check
            // keeps a match on a device path from being read as a connection. indexOf finds the
            // first occurrence, so a connection listed by two modems gets the first modem.
            if (at >= 0 && at % 2 == 0)
                c.ModemDevice = modemConnections_.value(at + 1);
            connections_.push_back(c);
        }
        nextConnection();
    });
}

void TNetworkManagerDialUp::activeConnectionsListed(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        finish({TDialOutcome::Failed, chosen_.Id, {}, errorText(reply)});
        return;
    }
    activePaths_ = objectPaths(firstArgument(reply));
    nextActiveConnection();
}

void TNetworkManagerDialUp::nextActiveConnection()
{
    if (activePaths_.isEmpty()) {
        activate();
        return;
    }
    // Each active connection's properties are read in turn; one whose properties cannot be read is
    // passed over.
    const QString active = activePaths_.takeFirst();
    call(active, kPropertiesInterface, QStringLiteral("GetAll"), {kActiveInterface}, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ErrorMessage) {
            const QVariantMap props = propertyMap(firstArgument(reply));
            const uint state = props.value(QStringLiteral("State")).toUInt();
            // The dial-up connection is open or opening already: not ours to open or close.
            if (objectPath(props.value(QStringLiteral("Connection"))) == chosen_.Path
                && (state == kActivating || state == kActivated)) {
                // The result names the connection but carries no handle, so HangUp on it closes
                // nothing.
                finish({TDialOutcome::NothingToDial, chosen_.Id, {}, {}});
                return;
            }
        }
        // A match in any other state, such as deactivating, does not stop the search; once the
        // list is used up the connection is activated.
        nextActiveConnection();
    });
}

void TNetworkManagerDialUp::activate()
{
    // "/" as the device leaves the choice of device to NetworkManager; the third argument "/" asks
    // for no specific object.
    const QString device = chosen_.ModemDevice.isEmpty() ? QStringLiteral("/") : chosen_.ModemDevice;
    call(QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("ActivateConnection"),
         {QVariant::fromValue(QDBusObjectPath(chosen_.Path)), QVariant::fromValue(QDBusObjectPath(device)),
          QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))},
         [this](const QDBusMessage& reply) { activated(reply); });
}

void TNetworkManagerDialUp::activated(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        finish({TDialOutcome::Failed, chosen_.Id, {}, errorText(reply)});
        return;
    }
    // The reply carries the path of the new active connection, the handle HangUp needs later; "/"
    // or nothing means no activation was made.
    activePath_ = objectPath(firstArgument(reply));
    if (activePath_.isEmpty() || activePath_ == QLatin1String("/")) {
        finish({TDialOutcome::Failed, chosen_.Id, {}, QStringLiteral("NetworkManager gave no active connection")});
        return;
    }
    // Its signals tell the state as it changes; the state is also asked, for a change that
    // came before the signal was heard.
    bus().connect(QString::fromLatin1(kService), activePath_, kActiveInterface, QStringLiteral("StateChanged"), this,
                 SLOT(activeStateChanged(uint, uint)));
    askState();
    // The poll repeats the ask every kStatePollMs (500 ms) in case no signal arrives; it runs
    // until finish stops it.
    poll_.start();
}

void TNetworkManagerDialUp::askState()
{
    // Poll ticks can come after finish has ended the dial or before the active path is known; they
    // are ignored then.
    if (!dialling_ || activePath_.isEmpty())
        return;
    property(activePath_, kActiveInterface, QStringLiteral("State"), [this](const QDBusMessage& reply) {
        if (!dialling_)
            return;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // NetworkManager removes an active connection once it has gone down.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
                || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                stateKnown(kDeactivated, 0);
            return;
        }
        // A state other than activated, deactivating or deactivated, as while activating, leaves
        // the dial waiting; reason 0 means no reason is known.
        stateKnown(unwrapped(firstArgument(reply)).toUInt(), 0);
    });
}

void TNetworkManagerDialUp::activeStateChanged(uint state, uint reason)
{
    // A signal queued before finish dropped the subscription is ignored once the dial has ended.
    if (dialling_)
        stateKnown(state, reason);
}

void TNetworkManagerDialUp::stateKnown(uint state, uint reason)
{
    if (state == kActivated) {
        finish({TDialOutcome::Dialled, chosen_.Id, activePath_, {}});
        return;
    }
    // Going down before coming up ends the dial as failed, with the reason the signal gave, or the
    // general text when the state was asked.
    if (state == kDeactivating || state == kDeactivated)
        finish({TDialOutcome::Failed, chosen_.Id, {}, ActiveConnectionReasonText(reason)});
}

void TNetworkManagerDialUp::stopWatching()
{
    poll_.stop();
    deadline_.stop();
    // The subscription was made for activePath_, so finish must call this before clearing that
    // path, or the signal would stay connected.
    if (!activePath_.isEmpty())
        bus().disconnect(QString::fromLatin1(kService), activePath_, kActiveInterface, QStringLiteral("StateChanged"), this,
                        SLOT(activeStateChanged(uint, uint)));
}

void TNetworkManagerDialUp::finish(TDialResult result)
{
    stopWatching();
    dialling_ = false;
    ++dialId_; // answers still under way belong to no dial
    activePath_.clear();
    std::vector<std::function<void(const TDialResult&)>> waiting;
    // The callers are taken out first, so a callback that calls Dial starts a new dial with its
    // own list rather than hearing this result again.
    waiting.swap(waiting_);
    // A callback may delete this object; the loop then stops and the remaining callers are not
    // answered.
    QPointer<TNetworkManagerDialUp> self(this);
    for (auto& done : waiting) {
        if (done)
            done(result);
        if (!self)
            return;
    }
}

void TNetworkManagerDialUp::HangUp(const TDialResult& dialled, std::function<void(const QString&)> done)
{
    // Wraps `done` so that an empty function may be passed.
    auto answer = [done = std::move(done)](const QString& error) {
        if (done)
            done(error);
    };
    // Only a result this object Dialled carries a handle; anything else, such as NothingToDial for
    // a connection already up, is answered as closed, on a queued call, and the connection is left
    // alone.
    if (dialled.Outcome != TDialOutcome::Dialled || dialled.Handle.isEmpty()) {
        QMetaObject::invokeMethod(this, [answer] { answer(QString()); }, Qt::QueuedConnection);
        return;
    }
    if (!bus().isConnected()) {
        QMetaObject::invokeMethod(
            this, [answer] { answer(QStringLiteral("the system bus cannot be reached")); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface),
                                                          QStringLiteral("DeactivateConnection"));
    message << QVariant::fromValue(QDBusObjectPath(dialled.Handle));
    // Unlike call, this is tied to no dial id, so a hang-up is heard after its dial has finished,
    // as the deadline handler needs.
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [answer](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // A connection that went down by itself meanwhile is closed too.
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() != QLatin1String("org.freedesktop.NetworkManager.ConnectionNotActive"))
            answer(errorText(reply));
        else
            answer(QString());
    });
}

} // namespace kivo::dialup

#include "moc_network_manager_dial_up.cpp"
