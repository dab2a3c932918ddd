// The radio server's tests need two processes on one computer: this program is the radio
// server (its object on the real driver plug-in, the real remote layer and the real audio
// capture, without the server window), or a client that stays connected until it is killed.
// It reports what happens on standard output, one line each:
//
//   radio_server_peer serve --class CLSID --name NAME [--serial-port N] [--password PW]
//                           [--audio-in DEVICE] [--format TAG:RATE:BITS]
//       LISTENING <port> / SESSION <id> STARTED <Full|InquireOnly> / SESSION <id> ENDED <why>
//       / STATUS SERVING <user> / STATUS IDLE / REFUSED
//   radio_server_peer client --port P [--password PW] [--callbacks]
//       LOGIN <Accepted|Refused|Busy|...> / OPENED / FIRSTCONTACT / STREAMING / FAILED <why>

#include "audio/codec/codec_format.h"
#include "audio/k4audio_format.h"
#include "platform/remote/remote_client.h"
#include "platform/remote/remote_server.h"
#include "platform/wave/wave_devices.h"
#include "server/object/server_object.h"
#include "server/object/server_capture.h"
#include "server/object/testkit/server_client.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace kivo;
using namespace kivo::server;

namespace {

// Each line is flushed at once, because stdout into a pipe is buffered and the test reading it
// waits for whole lines.
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Gives the word printed after ENDED; a value outside the listed cases prints as an empty word.
const char* endName(remote::SessionEnd e)
{
    switch (e) {
    case remote::SessionEnd::ClosedByClient: return "ClosedByClient";
    case remote::SessionEnd::Vanished: return "Vanished";
    case remote::SessionEnd::ProtocolError: return "ProtocolError";
    case remote::SessionEnd::Overrun: return "Overrun";
    case remote::SessionEnd::ServerClosed: return "ServerClosed";
    }
    return "";
}

// Gives the word printed after LOGIN, empty for a value outside the listed cases.
const char* loginName(remote::LoginResult r)
{
    switch (r) {
    case remote::LoginResult::Accepted: return "Accepted";
    case remote::LoginResult::Refused: return "Refused";
    case remote::LoginResult::Busy: return "Busy";
    case remote::LoginResult::ServerUnverified: return "ServerUnverified";
    case remote::LoginResult::Failed: return "Failed";
    }
    return "";
}

// "7:8000:8" (u-law at 8000 Hz).
TWaveFormatRec formatOf(const QString& text)
{
    // Any count of parts other than three gives the default format, and a non-numeric part becomes
    // 0 through toInt. The channel count is always 1, so "7:8000:8" makes tag 7, 8000 Hz, one
    // channel, 8 bits.
    const QStringList p = text.split(':');
    if (p.size() != 3)
        return TWaveFormatRec::defaultFormat();
    return audio::WaveFormatRecOf(audio::codec::makeFormat(std::uint16_t(p[0].toInt()), p[1].toInt(), 1, p[2].toInt()));
}

int serve(const QCommandLineParser& args)
{
    TServerServices services;
    // Serving and idle are reported through this callback. Log lines go to stderr, so stdout
    // carries only the lines the tests parse.
    services.status = [](bool serving, const QString& user) {
        say(serving ? QStringLiteral("STATUS SERVING ") + user : QStringLiteral("STATUS IDLE"));
    };
    services.log = [](const QString& line) { std::fprintf(stderr, "server: %s\n", qPrintable(line)); };
    services.logError = [](const std::exception& e, const QString& where) {
        std::fprintf(stderr, "server error: %s: %s\n", qPrintable(where), e.what());
    };
    TServerState state(services);
    // The served receiver comes from --name, --class read as a UUID, and --serial-port, which is 0
    // when absent.
    state.ServedEntry = radio::TReceiverEntry{args.value("name"), QUuid(args.value("class")), QString(),
                                              args.value("serial-port").toInt()};
    state.UsePassword = args.isSet("password");
    if (args.isSet("format"))
        state.ConfiguredFormat = formatOf(args.value("format"));
    // capture must live until exec returns, because state.Audio keeps only its raw pointer;
    // without --audio-in this function does not set state.Audio.
    std::unique_ptr<TServerCapture> capture;
    if (args.isSet("audio-in")) {
        capture = std::make_unique<TServerCapture>(state, wave::waveDeviceNumber(args.value("audio-in")), -1,
                                                   audio::TAudioSource::Automatic);
        state.Audio = capture.get();
    }

    remote::RemoteServer server;
    // The verifier is installed only with --password, in step with UsePassword, which Inquire
    // reports as a login being needed.
    if (state.UsePassword)
        server.setVerifier(remote::PasswordVerifier::make(args.value("password"), remote::PasswordVerifier::kMinIterations));
    // One client is served; another that logs in meanwhile gets Inquire only.
    server.setAccessPolicy([&server](const remote::RemoteSession& session) {
        for (const remote::RemoteSession* other : server.sessions())
            if (other != &session && other->isActive() && other->access() == remote::SessionAccess::Full)
                return remote::SessionAccess::InquireOnly;
        return remote::SessionAccess::Full;
    });
    server.setServerObjectFactory([&state](remote::RemoteSession& session) {
        // The object is told whether its session lacks Full access.
        auto object = TK4Server80::create(state, session.access() != remote::SessionAccess::Full);
        return com::ComPtr<remote::IK4Server80>(object.get());
    });
    QObject::connect(&server, &remote::RemoteServer::sessionStarted, [](remote::RemoteSession* s) {
        say(QStringLiteral("SESSION %1 STARTED %2")
                .arg(s->id())
                .arg(s->access() == remote::SessionAccess::Full ? "Full" : "InquireOnly"));
    });
    QObject::connect(&server, &remote::RemoteServer::sessionEnded, [](remote::RemoteSession* s, remote::SessionEnd why) {
        // The client is gone: whatever it left running stops now, not when the object goes.
        if (auto* object = dynamic_cast<TK4Server80*>(s->serverObject().get()))
            object->ClientGone();
        say(QStringLiteral("SESSION %1 ENDED %2").arg(s->id()).arg(endName(why)));
    });
    QObject::connect(&server, &remote::RemoteServer::loginRefused, [] { say(QStringLiteral("REFUSED")); });

    remote::RemoteServerSettings settings;
    // Port 0 lets the system choose a free port; LISTENING reports the port chosen, which the
    // tests need before they start clients.
    settings.port = 0;
    if (!server.listen(settings)) {
        say(QStringLiteral("FAILED ") + server.errorString());
        return 1;
    }
    say(QStringLiteral("LISTENING %1").arg(server.serverPort()));
    // Serves until the process is killed.
    return QCoreApplication::exec();
}

int client(const QCommandLineParser& args)
{
    remote::RemoteClient link;
    remote::RemoteClientOptions options;
    options.port = quint16(args.value("port").toUInt());
    // Connecting and logging in finish before the event loop runs; any login but Accepted ends the
    // client with status 1 after its LOGIN line.
    if (!link.connectToServer(options)) {
        say(QStringLiteral("FAILED ") + link.errorString());
        return 1;
    }
    const remote::LoginResult login = link.login(args.value("password"));
    say(QStringLiteral("LOGIN ") + loginName(login));
    if (login != remote::LoginResult::Accepted)
        return 1;
    // --callbacks selects the callback sinks; otherwise events are polled with NCB.
    testkit::ServerClient radio(link.server(), args.isSet("callbacks"));
    // start fails here only at a step that fails at once. The steps after the pause run later
    // through the event loop and report through opened, so connecting opened after start still
    // catches it.
    if (!radio.start(QStringLiteral("peer"))) {
        say(QStringLiteral("FAILED ") + radio.failure());
        return 1;
    }
    QObject::connect(&radio, &testkit::ServerClient::opened, [&radio](bool ok) {
        if (ok) {
            say(QStringLiteral("OPENED"));
            return;
        }
        say(QStringLiteral("FAILED ") + radio.failure());
        QCoreApplication::exit(1);
    });
    // These flags make FIRSTCONTACT and STREAMING print once each; FIRSTCONTACT is printed for the
    // notification (0, 0, 1).
    bool contact = false;
    bool streaming = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!contact && radio.notified(0, 0, 1)) {
            contact = true;
            say(QStringLiteral("FIRSTCONTACT"));
        }
        if (!streaming && !radio.packets.isEmpty()) {
            streaming = true;
            say(QStringLiteral("STREAMING"));
        }
    });
    // Checked every 50 ms, so each line follows what it reports within about that time.
    watch.start(50);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Every listed option takes a value, and --callbacks is a plain flag. A missing or unknown
    // mode prints usage to stderr and exits with 2, apart from the 1 that serve and client return
    // on failure.
    QGuiApplication app(argc, argv);
    QCommandLineParser args;
    args.addPositionalArgument("mode", "serve or client");
    for (const char* name : {"class", "name", "serial-port", "password", "audio-in", "format", "port"})
        args.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    args.addOption(QCommandLineOption(QStringLiteral("callbacks")));
    args.process(app);
    const QString mode = args.positionalArguments().value(0);
    if (mode == "serve")
        return serve(args);
    if (mode == "client")
        return client(args);
    std::fprintf(stderr, "radio_server_peer serve|client ...\n");
    return 2;
}
