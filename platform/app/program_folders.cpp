/*
 * Finds the running program's folder and the shipped data folder, preferring share/kivo4 beside
 * the bin folder over the compiled-in install prefix.
 */
#include "platform/app/program_folders.h"

#include "platform/app/user_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef KIVO_INSTALL_DATADIR
#define KIVO_INSTALL_DATADIR "/usr/local/share"
#endif

namespace kivo {

QString programFolder()
{
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

QString shippedDataFolder()
{
    // With the program in /opt/k/bin/, this gives /opt/k/share/kivo4.
    const QString beside = QDir::cleanPath(programFolder() + QStringLiteral("../share/kivo4"));
    if (QFileInfo(beside).isDir())
        return withTrailingSlash(beside);
    return withTrailingSlash(QStringLiteral(KIVO_INSTALL_DATADIR "/kivo4"));
}

} // namespace kivo
