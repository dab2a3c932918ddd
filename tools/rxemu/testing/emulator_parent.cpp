// A program that starts an R8 emulator, says its process id on the standard output and then
// dies at once by SIGKILL, with no chance to end the emulator itself.

#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    kivo::test::useBuildTreeEnvironment();
    QCoreApplication app(argc, argv);
    kivo::rxemu::testing::EmulatorProcess emu(QStringLiteral("rxemu_r8"), {QStringLiteral("--model"), QStringLiteral("r8b")});
    if (emu.device().isEmpty())
        return 1;
    std::printf("%lld\n", static_cast<long long>(emu.process().processId()));
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 0;
}
