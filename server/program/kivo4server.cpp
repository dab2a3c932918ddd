// kivo4server: the radio server. It lends this computer's receiver (with its audio) to KIVO 4
// on other computers, from a small window and an icon in the system tray.
//
//   kivo4server [/errlog] [--hidden] [--listen ADDRESS[:PORT]]
//
// "/errlog" opens the activity log at start; --hidden starts behind the tray icon (the
// autostart entry's way); --listen overrides "Listen Address" and "Listen Port" for this run.

#include "platform/app/kivo_version.h"
#include "platform/gui/kivo_application.h"
#include "platform/gui/suite_program.h"
#include "platform/gui/single_instance.h"
#include "platform/gui/termination_signals.h"
#include "platform/wave/audio_devices.h"
#include "server/object/server_object.h"
#include "server/program/k4rxserver_1.h"
#include "server/program/server_host.h"
#include "server/settings/server_settings.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_common.h"
#include "core/shipped_plugins.h"

#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace kivo;
using namespace kivo::server;

void say(const QString& line)
{
    SayOnStandardError("kivo4server", line);
}

// What the program keeps while it runs.
struct TServerProgram {
    std::unique_ptr<TServerHost> host;
    std::unique_ptr<TRadioServer> window;
};

// The start once the shipped drivers are registered: the served receiver, the listening
// socket and the window. The exit status when the program cannot go on, else -1.
int startServer(TServerProgram& program, const QCommandLineParser& args, SingleInstance& instance)
{
    const auto log = [](const QString& line) {
        LogText(line);
        say(line);
    };
    program.host = std::make_unique<TServerHost>(
        log,
        [](const std::exception& error, const QString& where) {
            LogError(error, where);
            say(where + ": " + QString::fromUtf8(error.what()));
        });
    TServerHost& host = *program.host;
    host.ReadServedReceiver();
    ApplyServerFirstRunDefaults(*wave::audioDevices()->lookUp(), log);
    host.ReadServerSettings();

    remote::RemoteServerSettings listen;
    try {
        listen = ReadListenSettings();
    } catch (const std::exception& e) {
        // Never a plain connection in place of the encrypted one asked for.
        say(QStringLiteral("Cannot listen: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    if (args.isSet(QStringLiteral("listen")) && !ParseListenAddress(args.value(QStringLiteral("listen")), listen)) {
        say(QStringLiteral("--listen: not an address and port: ") + args.value(QStringLiteral("listen")));
        return 2;
    }
    if (!host.Listen(listen)) {
        say(QStringLiteral("Cannot listen on %1 port %2: %3").arg(listen.address.toString()).arg(listen.port).arg(host.ErrorString()));
        return 1;
    }

    program.window = std::make_unique<TRadioServer>(host);
    TRadioServer& window = *program.window;
    QObject::connect(&window, &TRadioServer::exitRequested, qApp, &QCoreApplication::quit);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    if (!args.isSet(QStringLiteral("hidden")))
        window.show();

    // SIGTERM and SIGINT (a log-out, a service manager) end the program as "Exit" does.
    OnTerminationSignals(&window, [&window] {
        window.AllowClose();
        window.close();
    });
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    KivoApplication app(argc, argv);
    kivo::SetUpSuiteProgram(QStringLiteral("KIVO 4 Radio Server"), QIcon(QStringLiteral(":/kivo4server/kivo4.svg")));
    // The window hides into the tray; only "Exit" ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Nobody may be watching: an error is logged, never shown in a box.
    InstallActivityLogErrorSink();
    app.setErrorPresenter([](const QString& className, const QString& message) { say(className + ": " + message); });

    QCommandLineParser args;
    args.addOption(QCommandLineOption(QStringLiteral("hidden")));
    args.addOption(QCommandLineOption(QStringLiteral("listen"), QString(), QStringLiteral("address")));
    args.addPositionalArgument(QStringLiteral("/errlog"), QString());
    args.process(app);

    SingleInstance instance(QCoreApplication::applicationFilePath());
    switch (instance.claim()) {
    case SingleInstance::AnotherRaised:
        return 0;
    case SingleInstance::AnotherNotAnswering:
        say(instance.message());
        return 1;
    case SingleInstance::First:
    case SingleInstance::Unguarded:
        break;
    }

    if (HasCmdSwitch(QStringLiteral("/errlog")))
        OpenActivityLog(TfrmErrLog::defaultLogFolder());
    if (!instance.message().isEmpty())
        LogText(instance.message());

    // The drivers that come with the suite are registered once, as an installer would; the start
    // goes on from the event loop.
    TServerProgram program;
    shell::RegisterShippedPluginsThen("kivo4server", &app, [&program, &args, &instance](const QStringList&) {
        int status = 1;
        try {
            status = startServer(program, args, instance);
        } catch (...) {
            // A start that fails ends the program, once the application has reported why.
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
            throw;
        }
        if (status >= 0)
            QCoreApplication::exit(status);
    });
    const int status = app.exec();
    // A client's closing that still waits for the driver's commands ends with the program,
    // while the receiver and its port are still there.
    TK4Server80::FinishClosings();
    return status;
}
