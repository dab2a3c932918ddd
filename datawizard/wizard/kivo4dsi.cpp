// kivo4dsi: the data support wizard, started by the main program's New command through the
// session bus, or by the user.

#include "datawizard/wizard/dsi_session.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_folders.h"
#include "platform/app/kivo_version.h"
#include "platform/gui/kivo_application.h"
#include "platform/gui/suite_program.h"

#include <QIcon>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    kivo::KivoApplication app(argc, argv);
    kivo::SetUpSuiteProgram(QStringLiteral("KIVO 4 DSI"), QIcon::fromTheme(QStringLiteral("kivo4")));
    QApplication::setQuitOnLastWindowClosed(false);

    const kivo::dsi::TDsiStart start = kivo::dsi::TDsiStart::parse(QCoreApplication::arguments());
    // The installed activation file is the wizard's registration: nothing to write or remove.
    if (start.Registration)
        return 0;

    kivo::InstallActivityLogErrorSink();
    try {
        kivo::FixParadoxNetDir();
        kivo::RelocateUserFolder();
    } catch (const std::exception& e) {
        // The wizard works without the user folder, but for its templates.
        app.handleError(e);
    }

    kivo::dsi::TDsiSession session(start);
    if (start.ByBus) {
        QString error;
        if (!session.publish(kivo::dsi::StartingBus(), &error)) {
            fprintf(stderr, "kivo4dsi: %s\n", qPrintable(error));
            return 1;
        }
    }
    // exit(), not quit(): quit() would first ask the window to close, which a wizard that waits
    // for its caller refuses.
    QObject::connect(&session, &kivo::dsi::TDsiSession::ended, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    session.form().show();
    return app.exec();
}
