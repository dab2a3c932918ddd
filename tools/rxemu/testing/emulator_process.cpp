#include "tools/rxemu/testing/emulator_process.h"

#include "tests/support/kivo_test_support.h"

#include <QFile>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace kivo::rxemu::testing {

EmulatorProcess::EmulatorProcess(const QString& program, const QStringList& args)
    : pathFile_(kivo::test::homeFolder() + QStringLiteral("/rxemu.path"))
{
    QFile::remove(pathFile_);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The emulator ends with the program that started it, even when that program is killed or
    // crashes: otherwise it lives on, holding the terminal, the benchmark lock and the output
    // pipe it inherited (which keeps a test runner waiting for the test's end).
    const pid_t parent = ::getpid();
    proc_.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1); // the parent was gone before the request took effect
    });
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
