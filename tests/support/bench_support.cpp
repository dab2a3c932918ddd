/*
 * Gives benchmark programs the time a serial line takes, a temporary home set as their folders,
 * and the suite's settings names.
 */
#include "tests/support/bench_support.h"

#include "tests/support/kivo_test_support.h"


#include <QCoreApplication>
#include <QDir>

namespace kivo::bench {

double WireSeconds(qint64 bytes, int baud)
{
    // For example, 960 bytes at 9600 baud take 960 × 10 / 9600 = 1 second.
    return double(bytes) * kBitsPerCharacter / double(baud);
}

TBenchHome::TBenchHome()
    : home_(QDir::tempPath() + QStringLiteral("/kivo-bench-XXXXXX"))
{
    test::useBuildTreeEnvironment();
    test::setFolderEnvironment(home_.path());
}

void NameTheSuite()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivo4"));
}

} // namespace kivo::bench
