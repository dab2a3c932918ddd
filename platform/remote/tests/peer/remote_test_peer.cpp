// The other end of the remote layer's tests: a radio server with a fake server object, or a
// client that runs one of a few scripts. It reports what happens on standard output, one line
// each, so that the test can follow it:
//
//   remote_test_peer serve [--address A] [--port P] [--password PW] [--tls-cert PEM --tls-key PEM]
//                          [--single] [--hold-options FILE] [--slow-options MS] [--audio-bytes N] [--audio-interval MS]
//                          [--heartbeat MS] [--dead MS] [--inquire-sessions N]
//       LISTENING <port> / SESSION <id> STARTED <Full|InquireOnly> / SESSION <id> ENDED <why>
//       / CALLS <id> <call>|<call>... / REFUSED / TURNED AWAY <address>: <reason>
//   remote_test_peer client --host H --port P [--password PW] [--tls-ca CERT] --script S
//       S = login: LOGIN <result>; tune: TUNED <Hz>; stream: STREAMING, then AUDIO <count>.

#include "platform/remote/remote_client.h"
#include "platform/remote/remote_server.h"
#include "platform/remote/testkit/fake_radio_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace kivo;
using namespace kivo::remote;

namespace {

void say(const QString& line)
{
    // One line per event, flushed at once: when standard output is a pipe, C stdio buffers it, and
    // without the flush the test would see nothing until the process ends.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString accessName(SessionAccess a)
{
    // Any value other than Full or InquireOnly prints as "Refused".
    return a == SessionAccess::Full ? QStringLiteral("Full")
        : a == SessionAccess::InquireOnly ? QStringLiteral("InquireOnly")
                                          : QStringLiteral("Refused");
}

QString endName(SessionEnd e)
{
    switch (e) {
    case SessionEnd::ClosedByClient:
        return QStringLiteral("ClosedByClient");
    case SessionEnd::Vanished:
        return QStringLiteral("Vanished");
    case SessionEnd::ProtocolError:
        return QStringLiteral("ProtocolError");
    case SessionEnd::Overrun:
        return QStringLiteral("Overrun");
    case SessionEnd::ServerClosed:
        return QStringLiteral("ServerClosed");
    }
    // A value outside the listed cases gives an empty name.
    return {};
}

QString loginName(LoginResult r)
{
    switch (r) {
    case LoginResult::Accepted:
        return QStringLiteral("Accepted");
    case LoginResult::Refused:
        return QStringLiteral("Refused");
    case LoginResult::Busy:
        return QStringLiteral("Busy");
    case LoginResult::ServerUnverified:
        return QStringLiteral("ServerUnverified");
    case LoginResult::Failed:
        return QStringLiteral("Failed");
    }
    return {};
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, which later yields no certificates or an
    // empty key and never stops the program here.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

RemoteTimes timesFrom(const QCommandLineParser& args)
{
    RemoteTimes times;
    // Only the times given on the command line replace the RemoteTimes defaults.
    if (args.isSet("heartbeat"))
        times.heartbeatMs = args.value("heartbeat").toInt();
    if (args.isSet("dead"))
        times.deadAfterMs = args.value("dead").toInt();
    return times;
}

int serve(QCoreApplication& app, const QCommandLineParser& args)
{
    RemoteServerSettings settings;
    // Listens on loopback unless --address is given.
    settings.address = QHostAddress(args.isSet("address") ? args.value("address") : QStringLiteral("127.0.0.1"));
    // A missing --port reads as 0, which lets the system choose; the chosen port is printed in the
    // LISTENING line.
    settings.port = static_cast<quint16>(args.value("port").toUInt());
    settings.times = timesFrom(args);
    if (args.isSet("inquire-sessions"))
        settings.limits.maxInquireOnlySessions = args.value("inquire-sessions").toInt();
    if (args.isSet("tls-cert")) {
        settings.tls.enabled = true;
        settings.tls.certificateChain = QSslCertificate::fromData(readFile(args.value("tls-cert")), QSsl::Pem);
        // The key is read only together with --tls-cert and is parsed as an RSA key in PEM form.
        settings.tls.privateKey = QSslKey(readFile(args.value("tls-key")), QSsl::Rsa, QSsl::Pem);
    }
    auto* server = new RemoteServer(&app);
    if (args.isSet("password"))
        server->setVerifier(PasswordVerifier::make(args.value("password"), PasswordVerifier::kMinIterations));
    const bool single = args.isSet("single");
    // With --single, once sessions() is not empty at the time of asking, a new session gets
    // InquireOnly; without --single, every session gets Full.
    server->setAccessPolicy([server, single](const RemoteSession&) {
        return single && !server->sessions().isEmpty() ? SessionAccess::InquireOnly : SessionAccess::Full;
    });
    const QString optionsGate = args.value("hold-options");
    const int optionsDelay = args.value("slow-options").toInt();
    const int audioBytes = args.value("audio-bytes").toInt();
    const int audioInterval = args.value("audio-interval").toInt();
    const bool loginNeeded = args.isSet("password");
    // Each session gets its own FakeServer80, so its calls log holds only that session's calls.
    // Zero or missing audio values keep the fake's defaults of 2048 bytes every 20 ms. A login is
    // asked for only when --password was given.
    server->setServerObjectFactory([=](RemoteSession&) {
        com::ComPtr<testkit::FakeServer80> object(new testkit::FakeServer80);
        object->loginNeeded = loginNeeded;
        object->receiver->optionsGate = optionsGate;
        object->receiver->optionsDelayMs = optionsDelay;
        if (audioBytes > 0)
            object->audioPacketBytes = audioBytes;
        if (audioInterval > 0)
            object->audioIntervalMs = audioInterval;
        return com::ComPtr<IK4Server80>(object.get());
    });
    QObject::connect(server, &RemoteServer::sessionStarted, [](RemoteSession* s) {
        say(QStringLiteral("SESSION %1 STARTED %2").arg(s->id()).arg(accessName(s->access())));
    });
    QObject::connect(server, &RemoteServer::sessionEnded, [](RemoteSession* s, SessionEnd why) {
        // The cast holds because the factory above only ever makes FakeServer80 objects.
        auto* object = static_cast<testkit::FakeServer80*>(s->serverObject().get());
        say(QStringLiteral("SESSION %1 ENDED %2").arg(s->id()).arg(endName(why)));
        // The server's calls come first, then its receiver's, all joined with '|' on one line.
        say(QStringLiteral("CALLS %1 %2").arg(s->id()).arg((object->calls + object->receiver->calls).join('|')));
    });
    QObject::connect(server, &RemoteServer::loginRefused, [] { say(QStringLiteral("REFUSED")); });
    QObject::connect(server, &RemoteServer::connectionRefused, [](const QHostAddress& peer, const QString& reason) {
        say(QStringLiteral("TURNED AWAY %1: %2").arg(peer.toString(), reason));
    });
    // If listening fails, the program prints ERROR and exits with 1 before any event loop runs.
    if (!server->listen(settings)) {
        say(QStringLiteral("ERROR %1").arg(server->errorString()));
        return 1;
    }
    say(QStringLiteral("LISTENING %1").arg(server->serverPort()));
    return app.exec();
}

// Counts the audio packets and the receiver's events a client script waits for.
class Sinks final : public com::ComImplements<drivers::IK4Receiver90Events, IK4Server80Events> {
public:
    std::function<void(std::int32_t, std::int32_t, std::int32_t)> onNotify;
    qint64 audio = 0;

    HRESULT Signal(std::int32_t) override { return com::S_OK; }
    HRESULT Notify(std::int32_t Kind, std::int32_t Id, std::int32_t Value) override
    {
        if (onNotify)
            onNotify(Kind, Id, Value);
        return com::S_OK;
    }
    HRESULT Message(std::int32_t, const QString&) override { return com::S_OK; }
    HRESULT OnAudio(const QByteArray&, std::int32_t) override
    {
        // Prints only every 50th packet, so a steady stream gives AUDIO 50, AUDIO 100 and so on.
        if (++audio % 50 == 0)
            say(QStringLiteral("AUDIO %1").arg(audio));
        return com::S_OK;
    }
    HRESULT OnAlive(std::int32_t) override { return com::S_OK; }
};

int client(QCoreApplication& app, const QCommandLineParser& args)
{
    RemoteClientOptions options;
    options.host = args.value("host");
    options.port = static_cast<quint16>(args.value("port").toUInt());
    options.times = timesFrom(args);
    if (args.isSet("tls-ca")) {
        options.tls.enabled = true;
        options.tls.trustedCertificates = QSslCertificate::fromData(readFile(args.value("tls-ca")), QSsl::Pem);
    }
    auto* remote = new RemoteClient(&app);
    // Exit codes: 1 when the connection fails, 2 when the login is not accepted, 3 on a
    // disconnect, 4 when a call fails and 5 for an unknown script. The login script exits with 0
    // once accepted.
    if (!remote->connectToServer(options)) {
        say(QStringLiteral("CONNECT FAILED %1").arg(remote->errorString()));
        return 1;
    }
    const LoginResult login = remote->login(args.value("password"));
    say(QStringLiteral("LOGIN %1").arg(loginName(login)));
    if (login != LoginResult::Accepted)
        say(QStringLiteral("ERROR %1").arg(remote->errorString()));
    const QString script = args.value("script");
    if (login != LoginResult::Accepted || script == QLatin1String("login"))
        return login == LoginResult::Accepted ? 0 : 2;

    com::ComPtr<Sinks> sinks(new Sinks);
    com::ComPtr<IK4Server80> server = remote->server();
    // After the connection drops, the event loop ends with 3, so the test can tell a lost
    // connection from a finished script.
    QObject::connect(remote, &RemoteClient::disconnected, &app, [&app] {
        say(QStringLiteral("DISCONNECTED"));
        app.exit(3);
    });
    if (script == QLatin1String("tune")) {
        com::ComPtr<drivers::IK4Receiver90> receiver;
        // The calls run in order, and the first failure stops the script: get the receiver, attach
        // the sinks so its events arrive, then activate.
        if (com::failed(server->QueryInterface(drivers::IK4Receiver90::IID, receiver.put()))
            || com::failed(receiver->Attach(sinks.get())) || com::failed(server->Activate(1, QStringLiteral("peer")))) {
            say(QStringLiteral("CALL FAILED"));
            return 4;
        }
        // The handler is installed before SetFrequency, so the frequency notification that tuning
        // raises is not missed. The script ends with 0 at the first such notification.
        sinks->onNotify = [&app](std::int32_t kind, std::int32_t id, std::int32_t value) {
            if (kind == drivers::ckSystem && id == drivers::snFrequency) {
                say(QStringLiteral("TUNED %1").arg(value));
                app.exit(0);
            }
        };
        if (com::failed(receiver->SetFrequency(6000000))) {
            say(QStringLiteral("CALL FAILED"));
            return 4;
        }
        return app.exec();
    }
    if (script == QLatin1String("stream")) {
        // The sink must be connected before audio is switched on, since the fake server sends
        // packets only to a connected sink.
        if (com::failed(server->ConnectServer(sinks.get())) || com::failed(server->ActivateAudio(1))) {
            say(QStringLiteral("CALL FAILED"));
            return 4;
        }
        say(QStringLiteral("STREAMING"));
        // Keeps running and counting audio until the connection drops or the process is ended from
        // outside.
        return app.exec();
    }
    say(QStringLiteral("UNKNOWN SCRIPT"));
    return 5;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addPositionalArgument("role", "serve or client");
    // Each of these options takes a value, and any of them may be given for either role.
    for (const char* name : {"address", "port", "password", "tls-cert", "tls-key", "hold-options", "slow-options", "audio-bytes", "audio-interval",
             "heartbeat", "dead", "host", "tls-ca", "script", "inquire-sessions"})
        args.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    // --single is a flag without a value.
    args.addOption(QCommandLineOption(QStringLiteral("single")));
    args.process(app);
    const QString role = args.positionalArguments().value(0);
    if (role == QLatin1String("serve"))
        return serve(app, args);
    if (role == QLatin1String("client"))
        return client(app, args);
    say(QStringLiteral("USAGE serve|client"));
    // A missing or unknown role prints a usage line and exits with 64.
    return 64;
}
