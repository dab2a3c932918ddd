#include "platform/gui/suite_program.h"

#include "platform/app/kivo_version.h"

#include <QGuiApplication>

#include <cstdio>

namespace kivo {

void SetUpSuiteProgram(const QString& displayName, const QIcon& icon)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivo4"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIVO_FILE_VERSION));
    QGuiApplication::setApplicationDisplayName(displayName);
    QGuiApplication::setWindowIcon(icon);
}

void SayOnStandardError(const char* program, const QString& line)
{
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(line));
    std::fflush(stderr);
}

} // namespace kivo
