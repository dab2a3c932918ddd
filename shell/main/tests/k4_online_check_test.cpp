// The online check of the main window's clock: one at a time, its answer in status panel 1,
// and the remote radios' commands following the connection.

#include "shell/main/k4_main.h"
#include "shell/main/k4_online_check.h"
#include "drivers/host/cat_common.h"
#include "platform/online/fake_online_state_provider.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <QThread>

#include <atomic>
#include <thread>
#include <memory>

using kivo::online::FakeOnlineStateProvider;
using kivo::online::Medium;
using kivo::online::OnlineState;
using kivo::test::waitUntil;

namespace {

// A connection query that takes as long as the test says.
class SlowProvider : public kivo::online::OnlineStateProvider {
public:
    // Blocks until the test sets released, polling every 5 ms. The query runs on another thread,
    // which is why calls and released are atomics the test can read and set meanwhile.
    OnlineState state() override
    {
        ++calls;
        while (!released)
            QThread::msleep(5);
        return OnlineState{true, Medium::Lan};
    }
    QString name() const override { return QStringLiteral("slow"); }

    std::atomic<int> calls{0};
    std::atomic<bool> released{false};
};

class OnlineCheck : public testing::Test {
protected:
    // Clears the provider the test installed, so it does not reach the next test.
    void TearDown() override { kivo::online::setOnlineStateProvider(nullptr); }
};

// start refuses while a query runs: the two further starts during the blocked query return false
// and begin no second call. Once released, the result arrives with the text LAN, and a new start
// is accepted.
TEST_F(OnlineCheck, RunsOneAtATime)
{
    auto slow = std::make_shared<SlowProvider>();
    kivo::online::setOnlineStateProvider(slow);
    QList<TOnlineCheckResult> done;
    TCheckOnline check([&](const TOnlineCheckResult& r) { done << r; });
    EXPECT_TRUE(check.start(&CheckOnline));
    ASSERT_TRUE(waitUntil([&] { return slow->calls == 1; }));
    // Ten seconds and ten more: the query still runs, and no second one starts.
    EXPECT_FALSE(check.start(&CheckOnline));
    EXPECT_FALSE(check.start(&CheckOnline));
    QTest::qWait(50);
    EXPECT_EQ(slow->calls, 1);
    EXPECT_TRUE(check.isRunning());

    slow->released = true;
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    const TOnlineCheckResult r = done.at(0);
    EXPECT_TRUE(r.online);
    EXPECT_EQ(r.text, "LAN");
    EXPECT_FALSE(check.isRunning());
    EXPECT_TRUE(check.start(&CheckOnline));
    ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(slow->calls, 2);
}

// Destroying the check while its query blocks waits for the query to end. The other thread sets
// released only after 100 ms, so released must already be true afterwards. The callback is not
// run, even after pending events are processed.
TEST_F(OnlineCheck, AShutdownWaitsForTheRunningQuery)
{
    auto slow = std::make_shared<SlowProvider>();
    kivo::online::setOnlineStateProvider(slow);
    bool told = false;
    auto check = std::make_unique<TCheckOnline>([&](const TOnlineCheckResult&) { told = true; });
    check->start(&CheckOnline);
    ASSERT_TRUE(waitUntil([&] { return slow->calls == 1; }));
    std::thread release([&] {
        QThread::msleep(100);
        slow->released = true;
    });
    check.reset(); // waits; its answer goes nowhere
    EXPECT_TRUE(slow->released);
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
    release.join();
}

// Radio 2 is stored as a remote receiver, so the main window's action for it follows the online
// state. After the status panel shows LAN, OffLine or Modem, one more tick sets acRadio2's enabled
// state; the action stays visible while offline.
TEST_F(OnlineCheck, TheMainWindowFollowsTheNetworkGoingAway)
{
    auto network = std::make_shared<FakeOnlineStateProvider>(OnlineState{true, Medium::Lan});
    kivo::online::setOnlineStateProvider(network);
    kivo::radio::WriteReceiverEntry(kivo::radio::AssignedRadioKey(2),
                                    kivo::radio::TReceiverEntry{"Club set *Remote Direct DCOM", QUuid(),
                                                                "club.example.org", 0});
    TKIVO4MF main(QStringList{});
    ASSERT_TRUE(waitUntil([&] { return main.startupCompleted(); }));
    // Ten ticks of the one-second clock (the clock's own ticks may come between them), each
    // check's answer awaited.
    const auto tenSeconds = [&] {
        for (int i = 0; i < 10; ++i) {
            main.ClockTick();
            ASSERT_TRUE(waitUntil([&] { return !main.onlineCheck().isRunning(); }));
        }
    };
    // An ASSERT inside the lambda returns only from the lambda, so ASSERT_NO_FATAL_FAILURE is what
    // stops the test when a check does not end.
    ASSERT_NO_FATAL_FAILURE(tenSeconds());
    EXPECT_EQ(main.statusText(1), "LAN");
    EXPECT_TRUE(main.isOnline());
    main.ClockTick();
    EXPECT_TRUE(main.acRadio2()->isEnabled());

    // Offline with the medium still LAN shows OffLine, not the medium.
    network->set(OnlineState{false, Medium::Lan});
    ASSERT_NO_FATAL_FAILURE(tenSeconds());
    EXPECT_EQ(main.statusText(1), "OffLine");
    EXPECT_FALSE(main.isOnline());
    main.ClockTick();
    EXPECT_TRUE(main.acRadio2()->isVisible());
    EXPECT_FALSE(main.acRadio2()->isEnabled()) << "disabled within the next second";

    network->set(OnlineState{true, Medium::Modem});
    ASSERT_NO_FATAL_FAILURE(tenSeconds());
    EXPECT_EQ(main.statusText(1), "Modem");
    EXPECT_TRUE(main.isModem());
    main.ClockTick();
    EXPECT_TRUE(main.acRadio2()->isEnabled());
}

} // namespace
