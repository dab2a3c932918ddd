#include "tools/rxemu/testing/emulator_process.h"

#include "tests/support/kivo_test_support.h"

#include <QFile>

namespace kivo::rxemu::testing {

EmulatorProcess::EmulatorProcess(const QString& program, const QStringList& args)
    : pathFile_(kivo::test::homeFolder() + QStringLiteral("/rxemu.path"))
{
    QFile::remove(pathFile_);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start(kivo::test::programFolder() + u'/' + program, QStringList {QStringLiteral("--path-file"), pathFile_} + args);
}

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

void EmulatorProcess::stop()
{
    if (proc_.state() == QProcess::NotRunning)
        return;
    proc_.terminate();
    if (!proc_.waitForFinished(3000))
        proc_.kill();
    proc_.waitForFinished(3000);
}

QString EmulatorProcess::device()
{
    if (!kivo::test::waitUntil([&] { return QFile::exists(pathFile_); }, 10000))
        return {};
    QFile f(pathFile_);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).trimmed();
}

} // namespace kivo::rxemu::testing
