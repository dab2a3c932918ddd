// kivo4net: the network companion. It fetches the space-weather bulletins and builds the
// propagation report, keeps the computer's clock in step with time servers, uploads the report
// when asked to, and answers the main program on the session bus.
//
//   kivo4net [--automation] [/Upload] [/Links] [/T=host] [/U=user]
//
// --automation: the session bus started the companion for the main program (no overlay, no
// clock until the first update, the end once its callers are gone). A second start while a
// companion runs brings the running one to the front and ends.

#include "netcompanion/main/kivonet_program.h"
#include "netcompanion/transfer/ftp_upload.h"
#include "platform/app/kivo_version.h"
#include "platform/gui/kivo_application.h"
#include "platform/gui/suite_program.h"
#include "platform/gui/termination_signals.h"
#include "platform/online/network_information_provider.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_folders.h"
#include "core/kivo4_settings.h"

#include <QDir>
#include <QIcon>
#include <QSessionManager>
#include <QSslCertificate>
#include <QFileInfo>
#include <QSslConfiguration>

#include <cstdio>

namespace {

using namespace kivo;
using namespace kivo::net;

void say(const QString& line)
{
    SayOnStandardError("kivo4net", line);
}

// The bundle of the system's certificate authorities, where the system keeps one (Debian's and
// its kin's, Fedora's, SUSE's, Alpine's), as a canonical path; empty otherwise.
QString systemCertificateBundle()
{
    for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                             "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
        const QFileInfo info(QString::fromLatin1(path));
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return QString();
}

// As OpenSSL's own tools do, the companion also trusts the authorities of the file that
// SSL_CERT_FILE names (a site's own authority), besides the system's. Returns the file.
QString trustCertificateFile()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (file.isEmpty())
        return QString();
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
    if (extra.isEmpty()) {
        say(QStringLiteral("SSL_CERT_FILE holds no certificate: ") + file);
        return QString();
    }
    // The system's authorities, each read once: from its bundle where it keeps one (which may
    // be that very file), else from its certificate folders.
    QList<QSslCertificate> system;
    const QString bundle = systemCertificateBundle();
    if (bundle.isEmpty())
        system = QSslConfiguration::systemCaCertificates();
    else if (bundle != QFileInfo(file).canonicalFilePath())
        system = QSslCertificate::fromPath(bundle, QSsl::Pem);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(system + extra);
    QSslConfiguration::setDefaultConfiguration(conf);
    return file;
}

} // namespace

int main(int argc, char** argv)
{
    KivoApplication app(argc, argv);
    kivo::SetUpSuiteProgram(QStringLiteral("KIVO Net"), QIcon::fromTheme(QStringLiteral("kivo4")));
    // The window hides into the tray; only Exit (or the session's end) ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallActivityLogErrorSink();
    app.setErrorPresenter([](const QString& className, const QString& message) { say(className + ": " + message); });

    const TKivoNetSwitches switches = ParseKivoNetSwitches(QCoreApplication::arguments().mid(1));
    // The installed activation file is the companion's registration: nothing to undo.
    if (switches.Unregister)
        return 0;

    // One companion per session, decided before any window is made.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const TCompanionClaim claim = ClaimCompanionName(bus, !switches.Automation);
    if (claim == TCompanionClaim::AnotherRaised) {
        if (switches.Automation) {
            say(QStringLiteral("Another network companion serves the session bus already."));
            return 1;
        }
        return 0;
    }
    if (claim == TCompanionClaim::NoBus) {
        say(QStringLiteral("The session bus cannot be reached: the companion runs without it."));
        if (switches.Automation)
            return 1;
    }

    TKivoNetStart start;
    start.Standalone = !switches.Automation;
    start.Arguments = switches.UploadArguments;
    start.ProgramFolder = QCoreApplication::applicationDirPath();
    try {
        RelocateUserFolder();
    } catch (const std::exception& e) {
        app.handleError(e);
    }
    start.UserFolder = GetUserFolder();
    if (start.UserFolder.isEmpty() || !QDir(start.UserFolder).exists()) {
        say(QStringLiteral("The user folder cannot be found: ") + start.UserFolder);
        return 1;
    }

    const QString caFile = trustCertificateFile();
    // The companion loads the network library anyway: its clock asks the system's network
    // information service whether it is online.
    kivo::online::useNetworkInformationService();
    TKivoNetProgram program(std::move(start), bus);
    if (!caFile.isEmpty())
        program.Window().Upload().setCaFile(caFile);
    QObject::connect(&program, &TKivoNetProgram::ended, &app, [] { QCoreApplication::exit(0); });
    if (claim == TCompanionClaim::First) {
        QString error;
        if (!program.Publish(&error)) {
            say(error);
            if (switches.Automation)
                return 1;
        }
    }

    // SIGTERM and SIGINT (a log-out, another program asking it to end) close the companion as
    // Exit does, with its saves.
    OnTerminationSignals(&program, [&program] { program.Window().Exit(); });
    // The session ends: the window closes with its saves.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &program,
                     [&program](QSessionManager&) { program.Window().Exit(); });

    // A bus-started companion shows its window too, without the overlay.
    program.Window().show();
    program.Window().raise();
    program.Start();
    return app.exec();
}
