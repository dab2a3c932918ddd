#include "shell/main/k4_program_update.h"

#include "platform/bus/bus_names.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kivo::shell {

namespace {

QString inFolder(const QString& folder, const char* name)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path + QLatin1String(name);
}

} // namespace

bool UpdaterRunning()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QString::fromLatin1(bus::kUpdaterService)).value();
}

TUpdaterSwap SwapNewUpdater(const QString& programFolder, bool updaterRunning, QString* error)
{
    if (updaterRunning)
        return TUpdaterSwap::UpdaterRunning;
    const QString fresh = inFolder(programFolder, kNewUpdaterProgram);
    const QFileInfo info(fresh);
    if (!info.exists() && !info.isSymLink())
        return TUpdaterSwap::NothingNew;
    if (info.isSymLink() || !info.isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file; the updater was not replaced").arg(fresh);
        return TUpdaterSwap::Failed;
    }
    // One rename over the old copy: never a moment without an updater.
    const QString target = inFolder(programFolder, kUpdaterProgram);
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = QStringLiteral("%1 could not be renamed to %2: %3")
                         .arg(fresh, target, QString::fromLocal8Bit(std::strerror(errno)));
        return TUpdaterSwap::Failed;
    }
    return TUpdaterSwap::Swapped;
}

TUpdaterStart StartProgramUpdate(const QString& programFolder, bool updaterRunning, QString* error)
{
    if (updaterRunning)
        return TUpdaterStart::AlreadyRunning;
    const QString program = inFolder(programFolder, kUpdaterProgram);
    const QFileInfo info(program);
    if (!info.isFile())
        return TUpdaterStart::NotInstalled;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("/RUN")});
    process.setWorkingDirectory(info.absolutePath());
    if (!process.startDetached()) {
        if (error)
            *error = process.errorString();
        return TUpdaterStart::FailedToStart;
    }
    return TUpdaterStart::Started;
}

TUpdaterSwapResult CheckNewUpdateExe(const QString& programFolder)
{
    TUpdaterSwapResult r;
    r.swap = SwapNewUpdater(programFolder, UpdaterRunning(), &r.error);
    return r;
}

} // namespace kivo::shell
