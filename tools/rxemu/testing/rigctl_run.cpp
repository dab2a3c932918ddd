#include "tools/rxemu/testing/rigctl_run.h"

#include "tools/rxemu/testing/emulator_process.h"

#include "tests/support/kivo_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kivo::rxemu::testing {

QString rigctlProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("rigctl"));
}

QString rigctlFailure(const RigctlRun& run)
{
    if (!run.installed)
        return QStringLiteral("rigctl is not installed (package libhamlib-utils, scripts/setup-debian.sh)");
    if (!run.started)
        return QStringLiteral("rigctl or its emulator did not start");
    if (run.crashed)
        return QStringLiteral("rigctl did not run to its end: %1").arg(run.output.trimmed().left(300));
    return QString();
}

bool knownDrakeAbort(const RigctlRun& run)
{
    return run.started && run.crashed && run.output.contains(QLatin1String("stack smashing detected"));
}

QStringList rigctlAnswers(const RigctlRun& run)
{
    QStringList lines;
    for (const QString& line : run.output.split(u'\n')) {
        const QString l = line.trimmed();
        if (!l.isEmpty())
            lines << l;
    }
    return lines;
}

RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& commands, qsizetype expectedBytes)
{
    RigctlRun run;
    const QString rigctl = rigctlProgram();
    run.installed = !rigctl.isEmpty();
    if (!run.installed)
        return run;
    const QString record = kivo::test::homeFolder() + QStringLiteral("/rigctl.bytes");
    QFile::remove(record);
    EmulatorProcess emu(emulator, emulatorArgs + QStringList {QStringLiteral("--record"), record});
    const QString device = emu.device();
    if (device.isEmpty())
        return run;
    QProcess rig;
    rig.setProcessChannelMode(QProcess::MergedChannels);
    rig.start(rigctl, QStringList {QStringLiteral("-m"), QString::number(hamlibModel), QStringLiteral("-r"), device,
                                   QStringLiteral("-s"), QString::number(baud)}
                          + commands);
    run.started = rig.waitForStarted(5000);
    if (!run.started)
        return run;
    run.ran = rig.waitForFinished(60000);
    if (!run.ran)
        kivo::test::endProgram(rig);
    run.output = QString::fromLocal8Bit(rig.readAll());
    run.crashed = !run.ran || rig.exitStatus() == QProcess::CrashExit || run.output.contains(QLatin1String("stack smashing"));
    if (expectedBytes > 0)
        kivo::test::waitUntil([&] { return QFileInfo(record).size() >= expectedBytes; }, 2000);
    emu.stop();
    QFile rf(record);
    if (rf.open(QIODevice::ReadOnly))
        run.written = rf.readAll();
    return run;
}

} // namespace kivo::rxemu::testing
