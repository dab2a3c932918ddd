#include "tools/rxemu/testing/rigctl_run.h"

#include "tools/rxemu/testing/emulator_process.h"

#include "tests/support/kivo_test_support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace kivo::rxemu::testing {

RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& commands)
{
    RigctlRun run;
    const QString rigctl = QStandardPaths::findExecutable(QStringLiteral("rigctl"));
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
    if (!rig.waitForStarted(5000))
        return run;
    run.ran = rig.waitForFinished(60000);
    if (!run.ran)
        kivo::test::endProgram(rig);
    run.output = QString::fromLocal8Bit(rig.readAll());
    run.crashed = rig.exitStatus() == QProcess::CrashExit || run.output.contains(QLatin1String("stack smashing"));
    emu.stop();
    QFile rf(record);
    if (rf.open(QIODevice::ReadOnly))
        run.written = rf.readAll();
    return run;
}

} // namespace kivo::rxemu::testing
