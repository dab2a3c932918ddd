// kivo4: the main program of the suite.

#include "k4_main.h"
#include "kivo_application.h"
#include "kivo_version.h"

#include <QIcon>

int main(int argc, char** argv)
{
    kivo::KivoApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivo4"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIVO_FILE_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("KIVO 4"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/kivo4/kivo4.svg")));

    TKIVO4MF mainWindow;
    mainWindow.show();
    return app.exec();
}
