// The messages the main window receives (radio close, recall, the radio notifications with
// their status texts) and the recall list they feed.

#include "shell/main/k4_main.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/main/k4_recall_list.h"
#include "shell/bases/MDIChildForm.h"
#include "shell/bases/DockForm.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>

#include <map>

#include <functional>
#include <memory>

using kivo::shell::TRecallData;
using kivo::shell::TRecallList;
using kivo::test::waitUntil;

namespace {

// ---------------------------------------------------------------- the notifications' signals

struct NotifyCase {
    // Label for the scoped trace, so a failing expectation names the case and whether it was sent
    // or posted.
    const char* what;
    int code;
    // The notification's argument, which radioNotified must carry back as its second value.
    qint64 argument;
    const char* signal;   // the signal of its own, or "" for none
    QVariantList arguments; // what that signal carries
};

// Each case runs twice on a fresh TRadioMessages, once sent and once posted. Every time,
// radioNotified must carry the code and argument. Exactly one of the six specific signals fires
// with the listed arguments, or none does. Status codes 800 to 804 have texts, with 804 clearing;
// 799, 805 and the unknown code 102 raise only radioNotified.
TEST(RadioMessages, EveryNotificationHasASignalOfItsOwn)
{
    const NotifyCase cases[] = {
        {"memories read", TRadioMessages::RN_MEMORIESREAD, 2, "memoriesRead", {2}},
        {"memory window close", TRadioMessages::RN_MEMCLOSE, 0x7f00beef, "memoryWindowCloseRequested",
         {qint64(0x7f00beef)}},
        {"radio 1 tuned", TRadioMessages::RN_FREQRADIO1, 7100000, "radioTuned", {1, qint64(7100000)}},
        {"radio 2 tuned", TRadioMessages::RN_FREQRADIO2, 5955000, "radioTuned", {2, qint64(5955000)}},
        {"radio active", TRadioMessages::RN_RADIOACTIVE, 2, "radioActivated", {2}},
        {"recall first", TRadioMessages::RN_RECALLFIRST, 0, "recallFirstRequested", {}},
        {"status 800", TRadioMessages::RN_STATUSTEXT, 800, "statusTextChanged", {"Opening TCP Connection"}},
        {"status 801", TRadioMessages::RN_STATUSTEXT, 801, "statusTextChanged", {"TCP Connecting"}},
        {"status 802", TRadioMessages::RN_STATUSTEXT, 802, "statusTextChanged", {"TCP Opening Server"}},
        {"status 803", TRadioMessages::RN_STATUSTEXT, 803, "statusTextChanged", {"Create TCP Connection Failed"}},
        {"status 804 clears", TRadioMessages::RN_STATUSTEXT, 804, "statusTextChanged", {QString()}},
        {"status 805 is no text", TRadioMessages::RN_STATUSTEXT, 805, "", {}},
        {"status 799 is no text", TRadioMessages::RN_STATUSTEXT, 799, "", {}},
        {"code 102 is none", 102, 1, "", {}},
    };
    // The six signal names looked up below. A case whose signal is "" matches none of them, so all
    // six spies must stay empty.
    const char* all[] = {"memoriesRead", "memoryWindowCloseRequested", "radioTuned", "radioActivated",
                         "recallFirstRequested", "statusTextChanged"};
    for (const NotifyCase& c : cases) {
        for (const bool posted : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (posted ? " (posted)" : " (sent)"));
            TRadioMessages m;
            std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
            // Signals are found by name through the meta-object, so a spy is attached without
            // spelling out each signal's parameter types. If two signals shared a name, the one
            // found later would replace the earlier in the map.
            for (int i = 0; i < m.metaObject()->methodCount(); ++i) {
                const QMetaMethod method = m.metaObject()->method(i);
                for (const char* name : all)
                    if (method.methodType() == QMetaMethod::Signal && method.name() == name)
                        spies[name] = std::make_unique<QSignalSpy>(&m, method);
            }
            // Fails the run if any of the six names has no signal; without this, a missing signal
            // would pass unnoticed as an empty spy.
            ASSERT_EQ(spies.size(), std::size(all));
            QSignalSpy general(&m, &TRadioMessages::radioNotified);
            if (posted) {
                m.PostRadioNotify(c.code, c.argument);
                // Posting queues the notification, so radioNotified has not fired when
                // PostRadioNotify returns. The wait below runs the event loop until it is
                // delivered.
                EXPECT_TRUE(general.isEmpty()) << "a posted notification comes after the sender's handler";
                ASSERT_TRUE(waitUntil([&] { return !general.isEmpty(); }));
            } else {
                // Sending delivers at once, so the size check below runs with no wait at all.
                m.SendRadioNotify(c.code, c.argument);
            }
            ASSERT_EQ(general.size(), 1);
            EXPECT_EQ(general.at(0).at(0).toInt(), c.code);
            EXPECT_EQ(general.at(0).at(1).toLongLong(), c.argument);
            for (const auto& [name, spy] : spies) {
                if (name == c.signal) {
                    ASSERT_EQ(spy->size(), 1) << name;
                    // QSignalSpy keeps each emission as a QVariantList, so the arguments compare
                    // as a whole. radioTuned carries the radio number first, e.g. {1, 7100000} for
                    // RN_FREQRADIO1.
                    EXPECT_EQ(spy->at(0), c.arguments) << name;
                } else {
                    EXPECT_TRUE(spy->isEmpty()) << name;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- the recall list

TEST(RecallList, KeepsTenFrequenciesMostRecentFirst)
{
    // Add puts each frequency at the front and the list keeps at most ten. After adding 1 MHz to
    // 11 MHz, the entries run from 11000000 down to 2000000, and 1000000 has been dropped.
    TRecallList list;
    for (int i = 1; i <= 11; ++i)
        EXPECT_TRUE(list.Add(i * 1000000, 1));
    ASSERT_EQ(list.entries().size(), 10);
    EXPECT_EQ(list.entries().first(), (TRecallData{11000000, 1}));
    EXPECT_EQ(list.entries().last(), (TRecallData{2000000, 1})) << "the eleventh goes";
    // Listed with the same mode: nothing; with another mode: changed in place.
    EXPECT_FALSE(list.Add(5000000, 1));
    EXPECT_TRUE(list.Add(5000000, 3));
    // 5000000 sits at index 6 (11, 10, 9, 8, 7, 6, then 5 MHz). A new mode replaces it there
    // without moving it to the front or adding an entry.
    EXPECT_EQ(list.entries().at(6), (TRecallData{5000000, 3}));
    EXPECT_EQ(list.entries().size(), 10);

    // Take counts from 1: entry 3 is 9000000, after 11000000 and 10000000, and it leaves the list.
    EXPECT_EQ(list.Take(3), (TRecallData{9000000, 1}));
    EXPECT_EQ(list.entries().size(), 9);
    // Position 0, and any position past the nine remaining entries, gives nullopt.
    EXPECT_EQ(list.Take(0), std::nullopt);
    EXPECT_EQ(list.Take(10), std::nullopt);
}

TEST(RecallList, TakesNoEntryWithoutAFrequency)
{
    TRecallList list;
    EXPECT_TRUE(list.Add(1, 1)) << "the lowest frequency";
    // Frequencies of zero or below are refused and leave the list unchanged, while 1 Hz is
    // accepted.
    for (std::int32_t hz : {0, -5})
        EXPECT_FALSE(list.Add(hz, 1)) << hz;
    EXPECT_EQ(list.entries(), (QList<TRecallData>{{1, 1}}));
}

TEST(RecallList, LoadsAndSavesTheStoredPairs)
{
    // Ten stored pairs with the unused ones zero. Pairs 2 and 4 have no valid frequency, so their
    // mode 9 goes with them.
    std::array<std::int32_t, 10> hz{7100000, 0, 5955000, -5, 9580000};
    std::array<std::int32_t, 10> modes{2, 9, 3, 9, 1};
    TRecallList list;
    list.Load(hz, modes);
    // Load keeps the stored order, skips the invalid pairs and closes the gaps.
    ASSERT_EQ(list.entries(), (QList<TRecallData>{{7100000, 2}, {5955000, 3}, {9580000, 1}}));
    list.Save(hz, modes);
    // Save writes the entries packed from index 0 and zeroes the rest of both arrays.
    EXPECT_EQ(hz, (std::array<std::int32_t, 10>{7100000, 5955000, 9580000}));
    EXPECT_EQ(modes, (std::array<std::int32_t, 10>{2, 3, 1}));
}

// ---------------------------------------------------------------- the main window's handling

// A memory-channel window of the test.
class TestMemoryWindow : public TMDIChild {
public:
    using TMDIChild::TMDIChild;
};

// A started main window whose memory-window command and radio tuning are replaced by recorders, so
// tests can see which slot opened and what was tuned.
class MainWindowMessages : public testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TKIVO4MF>(QStringList{});
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        main->setMemoryWindowCommand([this](int slot) { memoryWindowsOpened << slot; });
        // Each tune is recorded as {slot, hz, mode}; returning true reports the tune as done.
        main->setTuneRadio([this](int slot, int hz, int mode) {
            tuned << QList<int>{slot, hz, mode};
            return true;
        });
        m = main->radioMessages();
    }
    void TearDown() override
    {
        // A test may already have closed and reset the window; close is guarded against the null
        // pointer.
        if (main)
            main->close();
        main.reset();
    }

    std::unique_ptr<TKIVO4MF> main;
    TRadioMessages* m = nullptr;
    QList<int> memoryWindowsOpened;
    QList<QList<int>> tuned;
};

// The cases run in order on one window and build on each other. "no radio 3" expects radio 2 still
// current from the case before it, so the recall case tunes radio 2. Status 805 expects the text
// left by 803.
TEST_F(MainWindowMessages, EachNotificationHasItsEffect)
{
    struct Case {
        const char* what;
        std::function<void()> before;
        int code;
        qint64 argument;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"memories read opens radio 2's memory window", {}, TRadioMessages::RN_MEMORIESREAD, 2,
         [&] { EXPECT_EQ(memoryWindowsOpened, QList<int>{2}); }},
        {"memories read of no radio opens none", [&] { memoryWindowsOpened.clear(); },
         TRadioMessages::RN_MEMORIESREAD, 7, [&] { EXPECT_TRUE(memoryWindowsOpened.isEmpty()); }},
        {"radio 1 tuned is the station frequency", {}, TRadioMessages::RN_FREQRADIO1, 7100000,
         [&] { EXPECT_EQ(main->config().StationFrequency, 7100000); }},
        {"radio 2 tuned is the station frequency", {}, TRadioMessages::RN_FREQRADIO2, 5955000,
         [&] { EXPECT_EQ(main->config().StationFrequency, 5955000); }},
        {"radio 2 becomes current", {}, TRadioMessages::RN_RADIOACTIVE, 2,
         [&] { EXPECT_EQ(main->currentRadio(), 2); }},
        {"no radio 3", {}, TRadioMessages::RN_RADIOACTIVE, 3, [&] { EXPECT_EQ(main->currentRadio(), 2); }},
        {"recall first with an empty list tunes nothing", {}, TRadioMessages::RN_RECALLFIRST, 0,
         [&] { EXPECT_TRUE(tuned.isEmpty()); }},
        {"recall first tunes the current radio to entry 1 and takes it out",
         [&] {
             // After these two adds, entry 1 is 6070000 in mode 3 and entry 2 is 9580000 in mode
             // 1.
             main->AddRecall(9580000, 1);
             main->AddRecall(6070000, 3);
         },
         TRadioMessages::RN_RECALLFIRST, 0,
         [&] {
             // Recall first tunes the current radio, 2, to entry 1 and removes that entry, so only
             // 9580000 remains.
             EXPECT_EQ(tuned, (QList<QList<int>>{{2, 6070000, 3}}));
             EXPECT_EQ(main->recallList().entries(), (QList<TRecallData>{{9580000, 1}}));
         }},
        {"status text 800", {}, TRadioMessages::RN_STATUSTEXT, 800,
         [&] { EXPECT_EQ(main->statusText(3), "Opening TCP Connection"); }},
        {"status text 803", {}, TRadioMessages::RN_STATUSTEXT, 803,
         [&] { EXPECT_EQ(main->statusText(3), "Create TCP Connection Failed"); }},
        {"status text 805 changes nothing", {}, TRadioMessages::RN_STATUSTEXT, 805,
         [&] { EXPECT_EQ(main->statusText(3), "Create TCP Connection Failed"); }},
        {"status text 804 clears panel 3", {}, TRadioMessages::RN_STATUSTEXT, 804,
         [&] { EXPECT_EQ(main->statusText(3), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            c.before();
        // Each case is posted, and waiting for radioNotified lets the queued notification be
        // delivered before the check runs. The spy is made fresh for every case.
        QSignalSpy general(m, &TRadioMessages::radioNotified);
        m->PostRadioNotify(c.code, c.argument);
        ASSERT_TRUE(waitUntil([&] { return !general.isEmpty(); }));
        c.check();
    }
}

// The Recall menu's action is visible exactly while the recall list holds an entry. Adding shows
// it; recalling the last entry, or Clear, hides it.
TEST_F(MainWindowMessages, TheRecallMenuShowsOnlyWhileItHoldsAnEntry)
{
    // The menu is looked up by object name on every call and dereferenced, so it must exist.
    const auto shown = [&] { return main->findChild<QMenu*>("mnuMainRecall")->menuAction()->isVisible(); };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool visible;
    };
    const Step steps[] = {
        {"at start, with nothing stored", [] {}, false},
        {"a radio leaves a frequency", [&] { main->AddRecall(9580000, 1); }, true},
        {"the only entry recalled", [&] { main->mnuMainRecallItem(1)->trigger(); }, false},
        {"two frequencies left", [&] { main->AddRecall(9580000, 1); main->AddRecall(6070000, 3); }, true},
        {"Clear", [&] { main->findChild<QAction*>("mnuMainRecallClear")->trigger(); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(shown(), s.visible);
    }
}

// Two memory windows with the second one active. RN_MEMCLOSE with the first's WindowId must close
// the first and leave the active one open.
TEST_F(MainWindowMessages, AMemoryWindowCloseClosesTheWindowNamedNotTheActiveOne)
{
    auto* first = new TestMemoryWindow;
    auto* second = new TestMemoryWindow;
    first->showIn(main->mdiArea());
    second->showIn(main->mdiArea());
    // A QPointer becomes null when its window is deleted; that is how the close is observed.
    QPointer<TMDIChild> named = first;
    QPointer<TMDIChild> other = second;
    main->mdiArea()->setActiveSubWindow(second->subWindow());

    // Sent: closed before the call returns.
    m->SendRadioNotify(TRadioMessages::RN_MEMCLOSE, TRadioMessages::WindowId(first));
    EXPECT_TRUE(waitUntil([&] { return named.isNull(); }));
    EXPECT_FALSE(other.isNull());
    // A window that is none of the main window's closes nothing.
    QWidget stranger;
    // A widget outside the MDI area also has a WindowId, but it matches no child window.
    m->SendRadioNotify(TRadioMessages::RN_MEMCLOSE, TRadioMessages::WindowId(&stranger));
    // A short wait gives any queued close the chance to happen before the check.
    QTest::qWait(50);
    EXPECT_FALSE(other.isNull());
}

// Three posted adds, the third repeating the first with the same mode, leave two entries with the
// later frequency first. The list then survives a new main window through the settings.
TEST_F(MainWindowMessages, ARecallAddGoesToTheRecallListWhichTheSettingsFileKeeps)
{
    m->PostRecallAdd(7100000, 2);
    m->PostRecallAdd(5955000, 3);
    m->PostRecallAdd(7100000, 2);
    // Waiting on the size alone is enough, because the repeated add cannot change the list.
    ASSERT_TRUE(waitUntil([&] { return main->recallList().entries().size() == 2; }));
    EXPECT_EQ(main->recallList().entries(), (QList<TRecallData>{{5955000, 3}, {7100000, 2}}));

    main->close();
    main.reset();
    // The second window is built without waiting for startup, yet its recall list is already
    // loaded from the settings.
    main = std::make_unique<TKIVO4MF>(QStringList{});
    EXPECT_EQ(main->recallList().entries(), (QList<TRecallData>{{5955000, 3}, {7100000, 2}}));
    // The settings keep the most recent frequency in slot 0.
    EXPECT_EQ(main->config().RecallFrequencies[0], 5955000);
}

// A close request for radio 1 runs the command registered for the radio-1 tool window, and runs it
// only after the send has returned.
TEST_F(MainWindowMessages, ARadioCloseRequestRunsTheRadioCommand)
{
    int runs = 0;
    auto* form = new TDockableForm(main.get());
    form->setObjectName("frmRadio1");
    main->setToolWindow(TKIVO4MF::slotRadio1, form);
    main->setToolWindowCommand(TKIVO4MF::slotRadio1, [&] { ++runs; });
    m->SendRadioClose(1);
    EXPECT_EQ(runs, 0) << "the command runs after the radio's own close handling";
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    // No window in the slot, or no such slot: nothing.
    m->SendRadioClose(2);
    m->SendRadioClose(3);
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
}

} // namespace
