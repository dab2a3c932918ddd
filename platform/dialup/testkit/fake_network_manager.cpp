#include "platform/dialup/testkit/fake_network_manager.h"

#include "tests/support/kivo_test_support.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace kivo::dialup::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kMockPath = QStringLiteral("/org/freedesktop");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

using Settings = QMap<QString, QVariantMap>;

// Reads a reply value as text: a variant is unwrapped, an object path gives its path, anything
// else its string form.
QString text(const QVariant& value)
{
    QVariant v = value;
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

// The word the template reads from its Activation parameter; a value outside the enum gives the
// empty text.
QString activationName(FakeNetworkManager::Activation activation)
{
    switch (activation) {
    case FakeNetworkManager::Activation::Connects: return QStringLiteral("connects");
    case FakeNetworkManager::Activation::Fails: return QStringLiteral("fails");
    case FakeNetworkManager::Activation::Refused: return QStringLiteral("refused");
    case FakeNetworkManager::Activation::Hangs: return QStringLiteral("hangs");
    }
    return {};
}

} // namespace

// A unique connection name per instance keeps two fakes in one test process from sharing a bus
// connection.
FakeNetworkManager::FakeNetworkManager()
    : connectionName_(QStringLiteral("fake-nm-") + QUuid::createUuid().toString(QUuid::Id128))
{
    // Registering the map of settings maps lets addConnection send settings as one marshalled
    // argument.
    qDBusRegisterMetaType<Settings>();
}

FakeNetworkManager::~FakeNetworkManager()
{
    QDBusConnection::disconnectFromBus(connectionName_);
    QDBusConnection::disconnectFromBus(connectionName_ + QStringLiteral("-control"));
    if (mock_.state() != QProcess::NotRunning)
        kivo::test::endProgram(mock_);
    if (daemon_.state() != QProcess::NotRunning)
        kivo::test::endProgram(daemon_);
}

bool FakeNetworkManager::startBus(QString* error)
{
    const QString socket = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("system_bus_socket"));
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --session only selects the daemon's configuration; the daemon listens on its own socket and
    // prints the address to its standard output (fd 1).
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                                                  QStringLiteral("--address=") + socket});
    if (!daemon_.waitForStarted(kivo::test::kGenerousWaitMs)) {
        *error = daemon_.errorString();
        return false;
    }
    // The address is the daemon's first line of output; waiting for it also waits until the bus is
    // ready.
    if (!kivo::test::waitUntil([&] { return daemon_.canReadLine(); })) {
        *error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    return true;
}

bool FakeNetworkManager::start(Activation activation, QString* error)
{
    if (!startBus(error))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With this, dbusmock's --system registers on the private bus rather than the machine's.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    mock_.setProcessEnvironment(env);
    mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock_.setStandardOutputFile(dir_.filePath(QStringLiteral("dbusmock.log")));
    const QJsonObject parameters{{QStringLiteral("Activation"), activationName(activation)}};
    // Debian's own interpreter, which has python3-dbusmock, whatever else PATH offers.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                            : QStringLiteral("python3");
    mock_.start(python,
                {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                 QStringLiteral(KIVO_DIALUP_TEMPLATE), QStringLiteral("--parameters"),
                 QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
    if (!mock_.waitForStarted(kivo::test::kGenerousWaitMs)) {
        *error = QStringLiteral("python3 -m dbusmock: ") + mock_.errorString();
        return false;
    }
    const QDBusConnection c = control();
    if (!kivo::test::waitUntil([&] {
            return mock_.state() != QProcess::Running || c.interface()->isServiceRegistered(kService).value();
        })
        || mock_.state() != QProcess::Running) {
        *error = QStringLiteral("NetworkManager's stand-in did not appear on the bus (is python3-dbusmock installed?)");
        return false;
    }
    return true;
}

void FakeNetworkManager::stopNetworkManager()
{
    if (mock_.state() != QProcess::NotRunning)
        kivo::test::endProgram(mock_);
    const QDBusConnection c = control();
    kivo::test::waitUntil([&] { return !c.interface()->isServiceRegistered(kService).value(); });
}

QDBusConnection FakeNetworkManager::bus() const
{
    // Qt hands back the already open connection of this name, so every call reuses one connection
    // per name.
    return QDBusConnection::connectToBus(address_, connectionName_);
}

QDBusConnection FakeNetworkManager::control() const
{
    return QDBusConnection::connectToBus(address_, connectionName_ + QStringLiteral("-control"));
}

QString FakeNetworkManager::addConnection(const QString& type, const QString& id, quint64 timestamp, QString* error)
{
    Settings settings;
    settings[QStringLiteral("connection")] = QVariantMap{
        {QStringLiteral("type"), type},
        {QStringLiteral("id"), id},
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("timestamp"), QVariant::fromValue<quint64>(timestamp)},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                                       QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                                       QStringLiteral("AddConnection"));
    call << QVariant::fromValue(settings);
    const QDBusMessage reply = control().call(call);
    // On an error or an empty reply the error message is stored and the empty text returned;
    // otherwise the new connection's object path.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = reply.errorMessage();
        return {};
    }
    return text(reply.arguments().constFirst());
}

QString FakeNetworkManager::addModem(const QString& name, const QString& connectionPath, QString* error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kMockPath, kMockInterface, QStringLiteral("AddModemDevice"));
    // AddModemDevice is given the name, "ttyUSB" followed by the name, and the path of the
    // connection the modem carries; its first answer is returned as text.
    call << name << (QStringLiteral("ttyUSB") + name) << connectionPath;
    const QDBusMessage reply = control().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = reply.errorMessage();
        return {};
    }
    return text(reply.arguments().constFirst());
}

// Activates the connection over the control connection with "/" for device and specific object, so
// it is active before a dial starts; returns the first answer, the active connection's path.
QString FakeNetworkManager::activateNow(const QString& connectionPath, QString* error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kService, QStringLiteral("ActivateConnection"));
    call << QVariant::fromValue(QDBusObjectPath(connectionPath)) << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    const QDBusMessage reply = control().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = reply.errorMessage();
        return {};
    }
    return text(reply.arguments().constFirst());
}

QStringList FakeNetworkManager::calls(const QString& method) const
{
    // GetMethodCalls lists each recorded call of `method` as a pair of time and arguments; each
    // becomes one line of its arguments as text joined by spaces, e.g. arguments "/c/1" and "/"
    // give "/c/1 /". An error or empty reply gives an empty list.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kMockInterface, QStringLiteral("GetMethodCalls"));
    call << method;
    const QDBusMessage reply = control().call(call);
    QStringList result;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        qulonglong when = 0;
        QVariantList args;
        arg.beginStructure();
        arg >> when >> args;
        arg.endStructure();
        QStringList words;
        for (const QVariant& a : args)
            words << text(a);
        result << words.join(QLatin1Char(' '));
    }
    arg.endArray();
    return result;
}

} // namespace kivo::dialup::test
