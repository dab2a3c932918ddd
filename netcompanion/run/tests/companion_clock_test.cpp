// The one-second clock over a fake UTC clock and a fake online state: the connection text, the
// status message's clearing, the overlay's lines, and the update runs it asks for at minute
// changes.

#include "netcompanion/run/companion_clock.h"
#include "netcompanion/run/tests/run_fakes.h"
#include "platform/online/fake_online_state_provider.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QRegularExpression>

using namespace kivo::net;
using kivo::net::test::FakeRunHost;
using kivo::online::FakeOnlineStateProvider;
using kivo::online::Medium;
using kivo::online::OnlineState;

namespace {

// Drives TCompanionClock by hand: the clock reads `now` through setUtcNow, and tick() and
// nextMinute() move it forward and call Tick(). Each updateDue request's flags are appended to
// `due`.
class CompanionClock : public testing::Test {
protected:
    void SetUp() override
    {
        host.userFolder = kivo::test::homeFolder() + QStringLiteral("/");
        // With no report file in the user folder a propagation run would be due at every minute
        // change, so it stays off unless a test turns it on.
        host.settings.UpdatePropagation = false;
        clock.setUtcNow([this] { return now; });
        clock.setOnlineState(online);
        clock.setDateFormat(kivo::rtl::DateFormatSettings());
        QObject::connect(&clock, &TCompanionClock::updateDue, [this](int flags) { due << flags; });
    }

    // `seconds` ticks, one a second.
    void tick(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i) {
            now = now.addSecs(1);
            clock.Tick();
        }
    }
    // The first tick of the next minute.
    void nextMinute()
    {
        // Cuts the seconds and adds a minute. From the start time 11:59:50 this gives 12:00:00,
        // and one Tick there is the minute change.
        now = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC).addSecs(60);
        clock.Tick();
    }
    // The file's existence is what matters here, so it is opened for writing and left empty.
    void writeReport() { QFile(host.userFolder + "propagation.txt").open(QIODevice::WriteOnly); }

    QStringList journal;
    FakeRunHost host{journal};
    std::shared_ptr<FakeOnlineStateProvider> online =
        std::make_shared<FakeOnlineStateProvider>(OnlineState{true, Medium::Lan});
    TCompanionClock clock{host};
    // Ten seconds before noon, so the first nextMinute() lands on 12:00:00.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(11, 59, 50), Qt::UTC);
    QList<int> due;
};

TEST_F(CompanionClock, ShowsTheConnectionAndKeepsTheUtcTime)
{
    struct Case {
        OnlineState state;
        const char* text;
    };
    // A connected state with an unknown medium still shows "LAN"; any disconnected state shows
    // "OffLine", whatever its medium.
    const Case cases[] = {{{true, Medium::Lan}, "LAN"},
                          {{true, Medium::Unknown}, "LAN"},
                          {{true, Medium::Modem}, "Modem"},
                          {{false, Medium::Lan}, "OffLine"},
                          {{false, Medium::Unknown}, "OffLine"}};
    QSignalSpy shown(&clock, &TCompanionClock::connectionState);
    for (const Case& c : cases) {
        online->set(c.state);
        tick();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.takeLast().at(0).toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(clock.Connected(), c.state.connected);
        // Each tick also hands the fake UTC time to the host as the kept time.
        EXPECT_EQ(host.kept, now);
    }
}

TEST_F(CompanionClock, ClearsTheStatusMessageFiveTicksAfterItWasShown)
{
    QSignalSpy cleared(&clock, &TCompanionClock::statusCleared);
    tick(10);
    EXPECT_EQ(cleared.count(), 0) << "nothing shown, nothing to clear";

    // The count starts at StatusShown() and the message is cleared on the fifth tick after it,
    // once only.
    clock.StatusShown();
    tick(4);
    EXPECT_EQ(cleared.count(), 0);
    tick();
    EXPECT_EQ(cleared.count(), 1);
    tick(10);
    EXPECT_EQ(cleared.count(), 1);

    // A message shown while one is up restarts the count.
    clock.StatusShown();
    tick(3);
    clock.StatusShown();
    tick(4);
    EXPECT_EQ(cleared.count(), 1);
    tick();
    EXPECT_EQ(cleared.count(), 2);
}

TEST_F(CompanionClock, TurnsTheDeskLineEveryThreeTicks)
{
    host.deskLines = {"K 3  Flux 150", "Normal  (IPS)", "KIVO Radio Software Propagation Update"};
    QSignalSpy texts(&clock, &TCompanionClock::deskTexts);
    QStringList shown;
    for (int i = 0; i < 12; ++i) {
        tick();
        // Argument 1 of deskTexts is the rotating desk line; argument 0 is the time line.
        shown << texts.takeLast().at(1).toString();
    }
    const QString a = host.deskLines[0], b = host.deskLines[1], c = host.deskLines[2];
    // Before the first turn the first line is seen for only two ticks; after that each line stays
    // for three.
    EXPECT_EQ(shown, (QStringList{a, a, b, b, b, c, c, c, a, a, a, b}));

    // The tick counter runs 0 to 20, so the turn stays every three ticks across its wrap.
    QString last = shown.last();
    QList<int> turns;
    for (int i = 0; i < 30; ++i) {
        tick();
        const QString line = texts.takeLast().at(1).toString();
        if (line != last)
            turns << i, last = line;
    }
    // Thirty ticks with a turn every three give ten turns.
    ASSERT_EQ(turns.size(), 10);
    for (int i = 1; i < turns.size(); ++i)
        EXPECT_EQ(turns[i] - turns[i - 1], 3);

    // Lines that shrink under the current index start again at the first; none gives an
    // empty line.
    host.deskLines = {a};
    tick();
    EXPECT_EQ(texts.takeLast().at(1).toString(), a);
    host.deskLines.clear();
    tick();
    EXPECT_EQ(texts.takeLast().at(1).toString(), QString());
    // An empty list sets the index to -1 and the line to the empty text.
    EXPECT_EQ(clock.DeskLineIndex(), -1);
}

TEST_F(CompanionClock, WritesTheOverlaysTimeLineOnlyWhileTheOverlayIsOn)
{
    QSignalSpy texts(&clock, &TCompanionClock::deskTexts);
    now = QDateTime(QDate(2026, 3, 1), QTime(7, 5, 8), Qt::UTC);
    // With the default date format the line reads "07:05:08 UTC  Sunday, 1 March 2026 ".
    clock.Tick();
    EXPECT_EQ(texts.takeLast().at(0).toString(), QStringLiteral("07:05:08 UTC  Sunday, 1 March 2026 "));
    host.settings.ShowSeconds = false;
    clock.Tick();
    EXPECT_EQ(texts.takeLast().at(0).toString(), QStringLiteral("07:05 UTC  Sunday, 1 March 2026 "));
    host.settings.ShowOnDesktop = false;
    clock.Tick();
    // With the overlay off, Tick emits no deskTexts at all.
    EXPECT_TRUE(texts.isEmpty());
}

TEST_F(CompanionClock, TheOverlaysTimeLineKeepsItsDateOnlyForItsDay)
{
    // Each time line is the whole pattern formatted at that moment: across midnight, a new
    // month and year, with and without seconds, and after the date format changes.
    kivo::rtl::DateFormatSettings us;
    us.longDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    us.timeSeparator = u'.';
    struct Case {
        QDateTime utc;
        bool seconds;
        const kivo::rtl::DateFormatSettings* format; // null: the one set before
    };
    const kivo::rtl::DateFormatSettings plain;
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 1), QTime(23, 59, 58), Qt::UTC), true, &plain},
        {QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59), Qt::UTC), false, nullptr},
        {QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0), Qt::UTC), true, nullptr},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC), true, nullptr},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1), Qt::UTC), true, nullptr},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0, 2), Qt::UTC), true, &us},
        {QDateTime(QDate(2027, 1, 1), QTime(12, 5, 3), Qt::UTC), false, nullptr},
        {QDateTime(QDate(2027, 1, 2), QTime(0, 0, 0), Qt::UTC), true, &plain},
    };
    const kivo::rtl::DateFormatSettings* format = &plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc.toString(Qt::ISODate).toStdString());
        if (c.format) {
            format = c.format;
            clock.setDateFormat(*format);
        }
        const QString pattern = c.seconds ? QStringLiteral("hh:nn:ss \"UTC\"  dddddd ") : QStringLiteral("hh:nn \"UTC\"  dddddd ");
        // The expected text comes from the same formatter with the same pattern, so each case
        // checks only that the clock picks the pattern for `seconds` and uses the format set last.
        EXPECT_EQ(clock.DeskTimeLine(c.utc, c.seconds), kivo::rtl::formatDateTime(pattern, c.utc, *format));
    }
    // Pins the literal text for the default format, so the pattern itself is covered too.
    EXPECT_EQ(clock.DeskTimeLine(QDateTime(QDate(2027, 1, 2), QTime(7, 5, 8), Qt::UTC), true),
              QStringLiteral("07:05:08 UTC  Saturday, 2 January 2027 "));
}

TEST_F(CompanionClock, AsksForTheUpdateOnlyAtMinuteChanges)
{
    host.settings.SyncClock = true;
    // Index 3 is the hourly interval.
    host.settings.SyncInterval = 3;
    // The first tick at 11:59:51 is 58 minutes 21 seconds after this.
    host.settings.LastClockSync = QDateTime(QDate(2026, 3, 1), QTime(11, 1, 30), Qt::UTC);

    // The first tick counts as a minute change: 58 minutes since the last synchronisation.
    tick();
    EXPECT_TRUE(due.isEmpty());
    // 12:00 and 12:01 are 59 minutes and less after 11:01:30; the seconds between never count.
    nextMinute();
    // From 12:00:00 thirty ticks and the next minute reach 12:01:00, 59.5 minutes after the last
    // synchronisation.
    tick(30);
    nextMinute();
    EXPECT_TRUE(due.isEmpty());
    // 12:02 is 60 minutes and a half after it.
    tick(59);
    EXPECT_TRUE(due.isEmpty());
    tick();
    EXPECT_EQ(due, (QList<int>{ctSyncClock}));
    tick(30);
    EXPECT_EQ(due.size(), 1) << "one request a minute";
}

TEST_F(CompanionClock, OfflineStartsNothingWhenUpdatesNeedAConnection)
{
    // No report file exists in the user folder, so propagation is due at every minute change.
    host.settings.UpdatePropagation = true; // and no report file: due
    online->set({false, Medium::Unknown});
    tick();
    for (int i = 0; i < 3; ++i)
        nextMinute();
    EXPECT_TRUE(due.isEmpty());

    host.settings.UpdateOnlyIfConnected = false;
    nextMinute();
    // With the setting off, the offline state no longer holds the run back.
    EXPECT_EQ(due, (QList<int>{ctPropagation}));

    host.settings.UpdateOnlyIfConnected = true;
    online->set({true, Medium::Lan});
    nextMinute();
    // Back online with the setting on again, the next minute asks once more because the report is
    // still missing.
    EXPECT_EQ(due, (QList<int>{ctPropagation, ctPropagation}));
}

TEST_F(CompanionClock, AReportDeletedByHandIsRenewedAtTheNextMinute)
{
    host.settings.UpdatePropagation = true;
    // One hour old, under the three-hour renewal age, so only the file's presence decides.
    host.settings.LastPropagationUpdate = now.addSecs(-3600);
    writeReport();
    tick();
    nextMinute();
    EXPECT_TRUE(due.isEmpty());

    ASSERT_TRUE(QFile::remove(host.userFolder + "propagation.txt"));
    // The file's absence is only looked at when a minute changes.
    tick();
    EXPECT_TRUE(due.isEmpty()) << "not before the minute changes";
    nextMinute();
    EXPECT_EQ(due, (QList<int>{ctPropagation}));
}

TEST_F(CompanionClock, TheTimerTicksEverySecondWhileStarted)
{
    EXPECT_FALSE(clock.isRunning());
    // Back to the real UTC clock, so the real timer drives the ticks and connectionState arrives
    // within the wait.
    clock.setUtcNow([] { return QDateTime::currentDateTimeUtc(); });
    QSignalSpy shown(&clock, &TCompanionClock::connectionState);
    clock.start();
    EXPECT_TRUE(clock.isRunning());
    EXPECT_TRUE(shown.wait(kivo::test::kGenerousWaitMs));
    clock.stop();
    EXPECT_FALSE(clock.isRunning());
}

} // namespace
