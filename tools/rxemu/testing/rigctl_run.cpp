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

RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& command, qsizetype expectedBytes)
{
    const QString record = kivo::test::homeFolder() + QStringLiteral("/rigctl.bytes");
    QFile::remove(record);
    EmulatorProcess emu(emulator, emulatorArgs + QStringList {QStringLiteral("--record"), record});
    RigctlRun run;
    const QString device = emu.device();
    if (device.isEmpty())
        return run;

    QProcess rig;
    rig.setProcessChannelMode(QProcess::MergedChannels);
    rig.start(rigctlProgram(), QStringList {QStringLiteral("-m"), QString::number(hamlibModel), QStringLiteral("-r"), device,
                                            QStringLiteral("-s"), QString::number(baud)}
                                   + command);
    run.ran = rig.waitForStarted(5000);
    if (!rig.waitForFinished(15000)) {
        rig.kill();
        rig.waitForFinished(3000);
        run.crashed = true;
    }
    run.output = QString::fromLocal8Bit(rig.readAll());
    run.crashed = run.crashed || rig.exitStatus() == QProcess::CrashExit || run.output.contains(QLatin1String("stack smashing"));
    if (expectedBytes > 0)
        kivo::test::waitUntil([&] { return QFileInfo(record).size() >= expectedBytes; }, 2000);
    emu.stop();
    QFile rf(record);
    if (rf.open(QIODevice::ReadOnly))
        run.recorded = rf.readAll();
    return run;
}

} // namespace kivo::rxemu::testing
