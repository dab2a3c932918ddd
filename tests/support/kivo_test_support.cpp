#include "tests/support/kivo_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace kivo::test {

QString homeFolder()
{
    return qEnvironmentVariable("HOME");
}

QString programFolder()
{
    return qEnvironmentVariable("KIVO_PROGRAM_FOLDER");
}

QString sourceFolder()
{
    return qEnvironmentVariable("KIVO_SOURCE_DIR");
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

} // namespace kivo::test
