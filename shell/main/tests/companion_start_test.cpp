// A companion that the session bus cannot start (no activation file, as in the build folder) is
// started from the caller's folder and waited for until it owns its name; on the test's own
// session bus, with a stand-in that takes the name given on its command line.

#include "platform/bus/companion_start.h"
#include "shell/main/tests/private_session_bus.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>

#include <optional>

#include <signal.h>
#include <unistd.h>

using kivo::bus::CompanionStart;
using kivo::test::waitUntil;

namespace {

const QString kService = QStringLiteral("org.kivo4.TestCompanion");

bool owned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value();
}

// Ends a stand-in this test started (it owns the name), and waits until the name is free.
void endStarted()
{
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(kService).value();
    if (pid > 0 && pid_t(pid) != ::getpid())
        ::kill(pid_t(pid), SIGTERM);
    waitUntil([] { return !owned(); }, 30000);
}

class CompanionStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(bus.start());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    PrivateSessionBus bus;
    const QFileInfo holder{QStringLiteral(KIVO_BUS_NAME_HOLDER)};
};

} // namespace

TEST_F(CompanionStartTest, StartsTheProgramBesideTheCallerOnlyWhenTheBusCannot)
{
    struct Case {
        const char* what;
        QString program;
        QStringList arguments;
        bool heldAlready;
        CompanionStart::TResult result;
        const char* error; // for Starting: a part of the error, "" when it took its name
    };
    const Case cases[] = {
        {"runs already", holder.fileName(), {kService}, true, CompanionStart::Ready, nullptr},
        {"started here", holder.fileName(), {kService}, false, CompanionStart::Starting, ""},
        {"not beside the caller", QStringLiteral("kivo4nothere"), {kService}, false, CompanionStart::Missing, nullptr},
        // The stand-in without a name ends at once.
        {"ends without its name", holder.fileName(), {}, false, CompanionStart::Starting, "ended without taking the name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        if (c.heldAlready) {
            ASSERT_TRUE(other.registerService(kService));
        }
        CompanionStart start(kService, c.program, c.arguments);
        start.setProgramFolder(holder.absolutePath());
        std::optional<QString> told;
        int calls = 0;
        EXPECT_EQ(start.Ensure([&](const QString& error) {
            told = error;
            ++calls;
        }), c.result);
        if (c.result == CompanionStart::Starting) {
            ASSERT_TRUE(waitUntil([&] { return told.has_value(); }, 60000));
            if (*c.error)
                EXPECT_TRUE(told->contains(QLatin1String(c.error))) << qPrintable(*told);
            else
                EXPECT_EQ(*told, QString());
            EXPECT_EQ(owned(), !*c.error);
        } else {
            EXPECT_FALSE(told.has_value()) << "told only for a start";
        }
        EXPECT_EQ(calls, c.result == CompanionStart::Starting ? 1 : 0);
        // A second caller finds the one started ready.
        if (c.result == CompanionStart::Starting && !*c.error) {
            EXPECT_EQ(start.Ensure({}), CompanionStart::Ready);
        }
        other.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        endStarted();
        ASSERT_FALSE(owned());
    }
}

TEST_F(CompanionStartTest, CallersThatComeWhileItStartsAreAllTold)
{
    CompanionStart start(kService, holder.fileName(), {kService});
    start.setProgramFolder(holder.absolutePath());
    int told = 0;
    ASSERT_EQ(start.Ensure([&](const QString& error) {
        EXPECT_EQ(error, QString());
        ++told;
    }), CompanionStart::Starting);
    EXPECT_EQ(start.Ensure([&](const QString& error) {
        EXPECT_EQ(error, QString());
        ++told;
    }), CompanionStart::Starting);
    ASSERT_TRUE(waitUntil([&] { return told == 2; }, 60000));
    EXPECT_TRUE(owned());
    endStarted();
}
