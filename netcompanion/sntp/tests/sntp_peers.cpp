#include "netcompanion/sntp/tests/sntp_peers.h"

#include "tests/support/kivo_test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QNetworkDatagram>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace kivo::net::test {

using namespace std::chrono;

// Binding to port 0 lets the system pick an unused port, which is then read back. The probe socket
// closes on return, so the port is known to be free only at that moment, not when the caller binds
// it.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

namespace {

QString findProgram(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    // findExecutable searches PATH first. chronyd usually sits in an sbin folder that an ordinary
    // user's PATH may lack, so those folders are tried next. An empty result means the program was
    // not found in either place.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// True when something answers an SNTP request at 127.0.0.1:port.
bool answers(quint16 port)
{
    QUdpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const TNtpTimestamp now = toNtpTimestamp(time_point_cast<nanoseconds>(system_clock::now()));
    socket.write(TSntpPacket::request(now).encode());
    // Any datagram within 300 ms counts as an answer; its contents are not checked.
    return kivo::test::waitUntil([&] { return socket.hasPendingDatagrams(); }, 300);
}

} // namespace

ChronyServer::~ChronyServer()
{
    // This runs before the members are destroyed, so chronyd is ended while its configuration
    // folder still exists.
    if (process_.state() != QProcess::NotRunning)
        kivo::test::endProgram(process_);
}

bool ChronyServer::start(QString* error)
{
    const QString chronyd = findProgram(QStringLiteral("chronyd"));
    if (chronyd.isEmpty()) {
        *error = QStringLiteral("chronyd is not installed (scripts/setup-debian.sh installs chrony)");
        return false;
    }
    // The port is picked before the configuration is written, because the configuration must name
    // it.
    port_ = freeUdpPort();
    const QString conf = dir_.filePath(QStringLiteral("chrony.conf"));
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // chronyd listens and answers only on loopback, serves its own clock at stratum 8 with no
    // upstream source, and has its command port disabled. Its pid and drift files go into the
    // temporary folder, so no system path is written.
    file.write(QStringLiteral("port %1\n"
                              "bindaddress 127.0.0.1\n"
                              "allow 127.0.0.1\n"
                              "local stratum 8\n"
                              "cmdport 0\n"
                              "pidfile %2/chronyd.pid\n"
                              "driftfile %2/chrony.drift\n")
                   .arg(port_)
                   .arg(dir_.path())
                   .toUtf8());
    file.close();
    // The effective user's name is passed to -u so chronyd keeps running as that user. When
    // getpwuid returns null, "root" is used.
    const passwd* user = getpwuid(geteuid());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -x: never touch the computer's clock; -U: the test need not run as root.
    process_.start(chronyd, {QStringLiteral("-d"), QStringLiteral("-x"), QStringLiteral("-U"), QStringLiteral("-u"),
                             QString::fromLocal8Bit(user ? user->pw_name : "root"), QStringLiteral("-f"), conf});
    // This confirms only that the program launched, not that it serves time.
    if (!process_.waitForStarted(kivo::test::kGenerousWaitMs)) {
        *error = process_.errorString();
        return false;
    }
    // The wait polls answers(), and each poll itself waits up to 300 ms, for at most 10 s. It also
    // stops early if chronyd exits. The second state check tells an exit apart from a real answer,
    // because waitUntil reports success in both cases.
    if (!kivo::test::waitUntil([&] { return answers(port_) || process_.state() == QProcess::NotRunning; }, 10000)
        || process_.state() == QProcess::NotRunning) {
        *error = QStringLiteral("chronyd did not answer on port %1").arg(port_);
        return false;
    }
    return true;
}

ScriptedServer::ScriptedServer()
{
    // Both sockets get system-chosen loopback ports. Clients send to socket_. other_ exists only
    // to send replies from a different port.
    socket_.bind(QHostAddress::LocalHost, 0);
    other_.bind(QHostAddress::LocalHost, 0);
    connect(&socket_, &QUdpSocket::readyRead, this, &ScriptedServer::read);
}

TSntpPacket ScriptedServer::goodAnswer(const TSntpPacket& request, TUtcTime serverTime)
{
    TSntpPacket answer;
    // Leap 0, version 4 and server mode. originate echoes the request's transmit stamp so the
    // client can match the reply to its request. Equal receive and transmit stamps mean zero
    // processing time at the server.
    answer.leapVersionMode = TSntpPacket::leapVersionModeOf(0, 4, TSntpPacket::kServerMode);
    answer.stratum = 2;
    answer.originate = request.transmit;
    answer.receive = toNtpTimestamp(serverTime);
    answer.transmit = answer.receive;
    return answer;
}

void ScriptedServer::answerAhead(nanoseconds ahead)
{
    // `ahead` is captured by value, and the server time is taken when each request arrives. With
    // 600 s, for example, every reply carries the local clock plus 600 s.
    answer = [ahead](const TSntpPacket& request) {
        return std::vector<QByteArray> {
            goodAnswer(request, time_point_cast<nanoseconds>(system_clock::now()) + ahead).encode()};
    };
}

void ScriptedServer::read()
{
    // The loop drains every pending datagram, since one readyRead signal can cover several.
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        // The raw bytes are recorded before decoding, so undecodable requests are counted too.
        requests.push_back(datagram.data());
        const auto request = TSntpPacket::decode(datagram.data());
        // An undecodable request or an empty `answer` gives silence, but the request stays
        // recorded.
        if (!request || !answer)
            continue;
        QUdpSocket& from = fromOtherPort ? other_ : socket_;
        // `answer` may return several datagrams or none. All of them go back to the sender's
        // address and port.
        for (const QByteArray& reply : answer(*request))
            from.writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void StandInTimedated::SetTime(qlonglong usecUtc, bool relative, bool interactive)
{
    // The call is recorded before any refusal, so refused calls appear in `calls` as well.
    calls.push_back({usecUtc, relative, interactive});
    if (refuse)
        sendErrorReply(QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"),
                       QStringLiteral("Automatic time synchronization is enabled"));
}

PrivateSystemBus::~PrivateSystemBus()
{
    // This closes the named connection opened by serve() before the daemon it points at is ended.
    QDBusConnection::disconnectFromBus(QStringLiteral("standin-timedated"));
    if (daemon_.state() != QProcess::NotRunning)
        kivo::test::endProgram(daemon_);
}

bool PrivateSystemBus::start(QString* error)
{
    const QString socket = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("system_bus_socket"));
    // --nofork keeps the daemon a child that QProcess can end. --print-address=1 writes the bus
    // address to stdout, which is read below. The socket lives in the temporary folder.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1"), QStringLiteral("--address=") + socket});
    if (!daemon_.waitForStarted(kivo::test::kGenerousWaitMs)) {
        *error = daemon_.errorString();
        return false;
    }
    // The wait needs a whole line, because the address is read with readLine.
    if (!kivo::test::waitUntil([&] { return daemon_.canReadLine(); })) {
        *error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    // trimmed() removes the trailing newline.
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // This environment change affects only this process and the children it starts afterwards.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    return true;
}

bool PrivateSystemBus::serve(StandInTimedated& timedated, QString* error)
{
    // A named connection of its own means SetTime calls from the code under test travel through
    // the daemon, not within one connection.
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("standin-timedated"));
    if (!bus.isConnected()) {
        *error = bus.lastError().message();
        return false;
    }
    // ExportAllSlots exposes the public slot SetTime at the path. registerService then claims the
    // well-known name so callers that address the service reach this object.
    if (!bus.registerObject(QString::fromLatin1(TTimedatedClockSetter::kPath), &timedated,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QString::fromLatin1(TTimedatedClockSetter::kService))) {
        *error = bus.lastError().message();
        return false;
    }
    return true;
}

void RecordingClockSetter::SetTime(const QDateTime& utc)
{
    times.push_back(utc);
    // The result is delivered through a queued call, so done arrives on a later event-loop turn
    // after SetTime has returned. `reason` is sent only when `ok` is false; otherwise an empty
    // text is sent.
    QMetaObject::invokeMethod(this, [this] { emit done(ok, ok ? QString() : reason); }, Qt::QueuedConnection);
}

} // namespace kivo::net::test

#include "moc_sntp_peers.cpp"
