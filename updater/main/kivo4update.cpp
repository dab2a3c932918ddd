// kivo4update: the program updater. One unattended pass over the update channel: the signed
// update list, the files that are older, the CABs, every file verified, the main program and
// the companion closed while their files are replaced, and restarted. The main program starts
// it with "/RUN", which only changes the first line of the log. "/ROLLBACK" is the user's
// request to go back to the production list even when it is older than the last one installed
// (without it such a list is refused as an old list served again).
//
//   kivo4update [/RUN] [/ROLLBACK]
//
// One updater per session: a second one finds the updater's name on the session bus taken
// and ends at once.

#include "platform/app/kivo_version.h"
#include "platform/app/program_folders.h"
#include "platform/dialup/network_manager_dial_up.h"
#include "platform/gui/kivo_application.h"
#include "platform/gui/suite_program.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_common.h"
#include "core/kivo4_folders.h"
#include "core/kivo4_settings.h"
#include "updater/core/update_settings_store.h"
#include "updater/core/update_signature.h"
#include "updater/install/component_reports.h"
#include "updater/main/k4update_service.h"
#include "updater/main/update_program.h"
#include "updater/main/update_program_steps.h"
#include "updater/window/frm_kivo_update.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QIcon>

#include <cstdio>

namespace {

using namespace kivo;
using namespace kivo::update;

void say(const QString& line)
{
    SayOnStandardError("kivo4update", line);
}

} // namespace

int main(int argc, char** argv)
{
    KivoApplication app(argc, argv);
    kivo::SetUpSuiteProgram(QStringLiteral("KIVO4 Program Update"), QIcon::fromTheme(QStringLiteral("kivo4")));
    InstallActivityLogErrorSink();
    app.setErrorPresenter([](const QString& className, const QString& message) { say(className + ": " + message); });

    // One updater per session, decided before any window is made.
    QDBusConnection bus = QDBusConnection::sessionBus();
    TK4Update automation;
    QString error;
    switch (ClaimUpdaterName(bus, automation, &error)) {
    case TUpdaterClaim::Owned:
        break;
    case TUpdaterClaim::Taken:
        say(QStringLiteral("Another program update runs."));
        return 0;
    case TUpdaterClaim::NoBus:
        // Without the bus the suite's programs could not be closed before their files change.
        say(QStringLiteral("The session bus cannot be reached: ") + error);
        return 1;
    }

    // The user folder as the main program keeps it, seeded from the shipped one.
    try {
        RelocateUserFolder();
    } catch (const std::exception& e) {
        app.handleError(e);
    }
    const QString userFolder = GetUserFolder();

    TRegistryUpdateSettings settings;
    TUpdateStart start;
    try {
        start = PrepareUpdateRun(settings, {programFolder(), HasCmdSwitch(QStringLiteral("/run")),
                                            GetVersionInfoItem(3), QDateTime::currentDateTime(), [] {
                                                return ReportProgramComponents() + ReportDrivers();
                                            },
                                            HasCmdSwitch(QStringLiteral("/rollback"))});
    } catch (const std::exception& e) {
        say(QString::fromUtf8(e.what()));
        return 1;
    }

    TUpdateStepsSetup setup;
    setup.ProgramFolder = start.ProgramFolder;
    setup.TempFolder = start.Config.TempFolder;
    setup.Server = start.Server;
    setup.PublicKeyText = UpdatePublicKeyText(settings.UpdatePublicKey());
    // As OpenSSL's own tools do, the updater also trusts the authorities of the file that
    // SSL_CERT_FILE names (a site's own authority).
    setup.CaFile = qEnvironmentVariable("SSL_CERT_FILE");
    TUpdateSteps steps(setup, bus);

    // A pass that finds the computer offline dials its dial-up connection, and hangs it up.
    kivo::dialup::TNetworkManagerDialUp dialUp;
    TfrmKivoUpdate window(steps, settings, start.Config, start.Header, userFolder);
    window.Run().setDialUp(&dialUp);
    QObject::connect(&steps, &TUpdateSteps::ftpStatus, &window.Run(), &TUpdateRun::ftpStatus);
    QObject::connect(&window, &TfrmKivoUpdate::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
