#include "platform/app/program_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef KIVO_INSTALL_DATADIR
#define KIVO_INSTALL_DATADIR "/usr/local/share"
#endif

namespace kivo {

namespace {
QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}
} // namespace

QString programFolder()
{
    return withSlash(QCoreApplication::applicationDirPath());
}

QString shippedDataFolder()
{
    const QString beside = QDir::cleanPath(programFolder() + QStringLiteral("../share/kivo4"));
    if (QFileInfo(beside).isDir())
        return withSlash(beside);
    return withSlash(QStringLiteral(KIVO_INSTALL_DATADIR "/kivo4"));
}

} // namespace kivo
