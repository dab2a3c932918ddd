#include "tools/rxemu/testing/rigctl_run.h"

#include "tools/rxemu/testing/emulator_process.h"

#include "tests/support/kivo_test_support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace kivo::rxemu::testing {

QString rigctlProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("rigctl"));
}

RigctlRun runRigctl(const QString& emulator, const QStringList& emulatorArgs, int hamlibModel, int baud,
                    const QStringList& command)
{
    RigctlRun run;
    const QString record = kivo::test::homeFolder() + QStringLiteral("/rigctl.bytes");
    QFile::remove(record);
    EmulatorProcess emu(emulator, emulatorArgs + QStringList {QStringLiteral("--record"), record});
    const QString device = emu.device();
    if (device.isEmpty())
        return run;
    QProcess rig;
    rig.setProcessChannelMode(QProcess::MergedChannels);
    rig.start(rigctlProgram(), QStringList {QStringLiteral("-m"), QString::number(hamlibModel), QStringLiteral("-r"), device,
                                            QStringLiteral("-s"), QString::number(baud)}
                  + command);
    run.ran = rig.waitForStarted(5000);
    run.finished = rig.waitForFinished(15000) && rig.exitStatus() == QProcess::NormalExit;
    if (rig.state() != QProcess::NotRunning) {
        rig.kill();
        rig.waitForFinished(3000);
    }
    run.output = QString::fromLocal8Bit(rig.readAll());
    emu.stop();
    QFile f(record);
    if (f.open(QIODevice::ReadOnly))
        run.written = f.readAll();
    return run;
}

} // namespace kivo::rxemu::testing
