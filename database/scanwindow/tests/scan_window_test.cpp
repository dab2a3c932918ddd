// The scan window through its commands and widgets, on radios whose receivers report a level
// that depends on the frequency: making, sweeping and saving profiles, scanning lists, the
// radios a scan takes and gives back, and the commands each state offers. The scan runs on a
// clock the tests move by hand, one tick of its timer at a time.

#include "database/scanwindow/kivo_profile.h"
#include "database/scanwindow/profile_command.h"
#include "shell/main/k4_main.h"

#include "database/scan/tests/scan_test_doubles.h"

#include "database/scanwindow/edit_profile_dialog.h"
#include "database/scanwindow/profile_params_dialog.h"
#include "database/scanwindow/scan_edit_record_dialog.h"
#include "database/scanwindow/scan_graph.h"
#include "database/scanwindow/scan_window_model.h"
#include "database/scanwindow/tests/scan_window_test_support.h"
#include "platform/gui/kivo_application.h"
#include "core/drag_drop_record.h"
#include "core/kivo4_settings.h"
#include "shell/common/station_rows_mime.h"
#include "tests/support/desktop.h"
#include "tests/support/kivo_test_support.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "receiver/K4Receiver90LIB_TLB.h"

#include <gtest/gtest.h>

using namespace kivo::scanwindow;
using kivo::scan::TK4ScanContainer;
using kivo::test::waitUntil;
using kivo::scan::testing::FakeTiming;
using test::FakeScanRadios;
using test::TuneCall;

namespace {

// The window runs over FakeScanRadios, and each dialog, question, file chooser, input prompt and
// clipboard read goes through a hook answered from the fields below. Its timing is a FakeTiming,
// so the scan moves only when pass() advances the clock.
class ScanWindow : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(userFolder());
        // Errors from the application and from the window's showError hook go into the same list.
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { errors << message; });
    }
    void TearDown() override
    {
        // The window goes first, while the error presenter that captures this fixture is still
        // set.
        window.reset();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    static QString userFolder() { return kivo::test::homeFolder() + QStringLiteral("/User"); }

    TProfile::Hooks hooks()
    {
        TProfile::Hooks h;
        // With no fillDialog the dialog counts as cancelled. Otherwise it is shown, filled and
        // accepted, and result() tells whether accept() took the input: input the dialog refuses
        // leaves it Rejected, as the dialog tests show.
        h.runDialog = [this](QDialog& dialog) {
            if (!fillDialog)
                return int(QDialog::Rejected);
            dialog.show();
            const bool ok = fillDialog(dialog);
            if (ok)
                dialog.accept();
            return dialog.result();
        };
        // Each question is recorded; confirmAnswer decides, so tests can cancel a delete.
        h.confirm = [this](const QString& text) {
            questions << text;
            return confirmAnswer;
        };
        h.showError = [this](const QString& text) { errors << text; };
        h.showMessage = [this](const QString& text) { messages << text; };
        // The prompt is recorded and inputAnswer returned; it stays empty unless a test sets it.
        h.inputText = [this](const QString&, const QString& prompt, const QString&) {
            prompts << prompt;
            return inputAnswer;
        };
        h.openFile = [this](const QString&, const QString&, const QString&, const QString&) { return openAnswer; };
        // Only the title is recorded, which tells whether the window asked to save a profile or a
        // scan list.
        h.saveFile = [this](const QString& title, const QString&, const QString&, const QString&) {
            saveTitles << title;
            return saveAnswer;
        };
        h.clipboardText = [this] { return clipboard; };
        // The window owns the timing; clock is a raw pointer to it that stays valid only while
        // that window lives and is replaced each time a window is made.
        h.makeTiming = [this] {
            auto timing = std::make_unique<FakeTiming>();
            clock = timing.get();
            return timing;
        };
        return h;
    }

    // Lets the receivers' reports arrive, then moves the scan's clock by `ms`.
    void pass(int ms)
    {
        // Events are processed before the clock moves, so reports the fake radios queued reach the
        // scan before the tick, and again afterwards, so what the tick queued is handled too.
        QCoreApplication::processEvents();
        clock->advance(static_cast<std::uint32_t>(ms));
        QCoreApplication::processEvents();
    }
    // Ticks the scan (the start's wait, then one interval at a time, the receivers reporting
    // between ticks) until `done` holds; false when it does not within `ticks` ticks.
    bool tickUntil(const std::function<bool()>& done, int ticks = 200)
    {
        // While the scan is starting, one step is the start's wait; after that it is one
        // Interval(). The loop stops after `ticks` steps, and the final done() is the result.
        for (int k = 0; k < ticks && !done(); ++k)
            pass(window->container().Starting() ? TK4ScanContainer::kStartWaitMs : window->container().Interval());
        return done();
    }

    TProfile& open()
    {
        // The new window is built before the old one in `window` is destroyed; makeTiming points
        // clock at the new window's timing while it is being built.
        window = std::make_unique<TProfile>(&owner, radios, userFolder(), hooks());
        window->show();
        return *window;
    }

    // The names of the commands the window offers now.
    QStringList offered() const
    {
        QStringList names;
        // Tags run from 1 to kScanCommandCount, so names come in tag order, and the expected lists
        // in the tests follow that order.
        for (int tag = 1; tag <= kScanCommandCount; ++tag)
            if (window->action(tag)->isEnabled())
                names << window->action(tag)->text();
        return names;
    }

    void run(int tag)
    {
        // An ASSERT inside a helper returns only from the helper: the failure is recorded, the
        // command is not triggered, and the test carries on.
        ASSERT_TRUE(window->action(tag)->isEnabled()) << window->action(tag)->text().toStdString();
        window->action(tag)->trigger();
    }

    // A profile made with the New Profile dialog.
    void newProfile(const QString& startKhz, const QString& step, int count)
    {
        // Captured by value, because the lambda runs later, inside the window's runDialog.
        // dynamic_cast to a reference throws std::bad_cast if some other dialog is opened.
        fillDialog = [=](QDialog& d) {
            auto& p = dynamic_cast<TfrmEditProfile&>(d);
            p.edStart->setText(startKhz);
            p.cbStep->setCurrentText(step);
            p.spCount->setValue(count);
            p.edDescription->setText("49 m band");
            return true;
        };
        run(scNewProfile);
    }

    // A scan list made with New Scanlist and channels added with the channel dialog.
    void newScanList(const QList<std::pair<QString, QString>>& channels)
    {
        // This answers the scan-list description prompt; the window's title does not show it (see
        // "Scanlist " below).
        inputAnswer = QStringLiteral("Pirates");
        run(scNewScanlist);
        for (const auto& [khz, name] : channels) {
            fillDialog = [khz, name](QDialog& d) {
                auto& r = dynamic_cast<TfrmScanEditRecord&>(d);
                r.edFrequency->setText(khz);
                r.edName->setText(name);
                return true;
            };
            run(scAdd);
        }
    }

    QStringList lines() const
    {
        QStringList l;
        // Lines are read from the list widget, so they show what the window drew, not what the
        // container holds.
        for (int i = 0; i < window->ckListLarge->count(); ++i)
            l << window->ckListLarge->item(i)->text();
        return l;
    }

    QMainWindow owner;
    FakeScanRadios radios;
    std::unique_ptr<TProfile> window;
    FakeTiming* clock = nullptr; // the window's
    std::function<bool(QDialog&)> fillDialog;
    bool confirmAnswer = true;
    std::optional<QString> inputAnswer;
    QString openAnswer;
    QString saveAnswer;
    QString clipboard;
    QStringList errors, messages, questions, prompts, saveTitles;
};

} // namespace

TEST_F(ScanWindow, NothingLoadedOffersOnlyNewAndOpen)
{
    open();
    EXPECT_EQ(window->uiState(), usNothing);
    EXPECT_EQ(window->windowTitle(), "Scan");
    // usNothing offers only the three commands that create or load a scan.
    EXPECT_EQ(offered(), (QStringList{"New Profile", "New Scanlist", "Open"}));
    EXPECT_TRUE(window->btnLargeStart->isHidden());
    EXPECT_TRUE(window->btnLargePause->isHidden());
    EXPECT_EQ(window->btnMenu->text(), "Menu");
    EXPECT_EQ(window->btnMenu->menu(), window->popMain);
}

// On a desktop with a window manager, the scan window floating as the main window's Scan
// command opens it: its "Menu" drops down under the button; the channel list's menu opens at
// the mouse.
TEST_F(ScanWindow, ItsMenusOpenUnderTheMenuButtonAndAtTheMouse)
{
    // Without a desktop the test returns early and counts as passed.
    if (!kivo::test::onDesktop())
        return;
    auto main = std::make_unique<TKIVO4MF>(QStringList{});
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    InstallScanCommand(*main);
    ScanCommand(*main);
    TProfile* scan = OpenScanWindow(*main);
    ASSERT_TRUE(scan);
    ASSERT_TRUE(waitUntil([&] { return kivo::test::exposed(scan); }));
    // menuOpenedBy presses the button and reports whether a menu showed, its items and its
    // geometry on the display.
    const kivo::test::TMenuShown menu = kivo::test::menuOpenedBy(scan->btnMenu, QStringLiteral("scan-menu"));
    ASSERT_TRUE(menu.shown) << "Menu opened nothing";
    EXPECT_EQ(menu.items, (QStringList{"New Profile", "New Scanlist", "Open"}));
    const QRect button = kivo::test::rectOnDisplay(scan->btnMenu);
    EXPECT_TRUE(kivo::test::opensAtButton(menu.geometry, button))
        << "menu at " << menu.geometry.x() << ", " << menu.geometry.y() << "; button at " << button.x() << ", "
        << button.y();
    ScanCommand(*main);
    main->close();
    main.reset();

    // A scan list's channels, in a window of the test's own.
    owner.resize(900, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    window = std::make_unique<TProfile>(&owner, radios, userFolder(), hooks());
    owner.addDockWidget(Qt::LeftDockWidgetArea, window.get());
    window->setFloating(true);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return kivo::test::exposed(window.get()); }));
    newScanList({{"9500", "Pirate A"}});
    QWidget* list = window->ckListLarge->viewport();
    // A point inside the first row, so the right click lands on a channel line.
    const QPoint at(30, 20);
    const kivo::test::TMenuShown context = kivo::test::menuOpenedBy(list, Qt::RightButton, at, QStringLiteral("scan-list-menu"));
    ASSERT_TRUE(context.shown) << "the channel list opened no menu";
    EXPECT_TRUE(context.items.contains("Add")) << context.items.join(", ").toStdString();
    const QPoint mouse = kivo::test::rectOnDisplay(list).topLeft() + at;
    EXPECT_TRUE(kivo::test::opensAtMouse(context.geometry, mouse, list->screen()->geometry()))
        << "menu at " << context.geometry.x() << ", " << context.geometry.y() << "; mouse at " << mouse.x() << ", "
        << mouse.y();
}

TEST_F(ScanWindow, NewProfileListsItsChannelsAndOffersStartOnlyWithARadio)
{
    open();
    // Twenty steps of 5 kHz from 9500 kHz give 21 lines, 9500..9600.
    newProfile("9500", "5 kHz", 20);
    EXPECT_EQ(window->uiState(), usProfile);
    ASSERT_EQ(lines().size(), 21);
    EXPECT_EQ(lines().front(), "9,500.00");
    EXPECT_EQ(lines().back(), "9,600.00");
    // New profile channels start ticked, that is enabled.
    EXPECT_EQ(window->ckListLarge->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(window->lblDescription->text(), "49 m band");
    // A new profile is unsaved, so Save, Save As and Close are offered; Start is still missing
    // because no radio is open.
    EXPECT_TRUE(window->container().Modified());
    EXPECT_EQ(offered(), (QStringList{"New Profile", "New Scanlist", "Open", "Save", "Save As", "Close", "Edit Profile",
                                      "Edit Description"}));
    EXPECT_TRUE(window->btnLargeStart->isHidden());

    radios.setOpen(1, true);
    // Opening a radio enables Start straight away, without UpdateCommands.
    EXPECT_TRUE(window->action(scStart)->isEnabled());
    EXPECT_FALSE(window->btnLargeStart->isHidden());
    EXPECT_EQ(window->btnLargeStart->toolTip(), "Start / Stop");
    test::saveShot(*window, "scan-window-profile-list");
}

TEST_F(ScanWindow, ASweepDrawsTheLevelsWhereTheStationsAre)
{
    radios.setOpen(1, true);
    radios.frequency[0] = 6070000;
    radios.mode[0] = kivo::drivers::gmUSB;
    // 9505 kHz reads 120 and 9550 kHz reads 80, and every other channel reads 10, so bar 1 and bar
    // 10 must stand out.
    radios.levelAt = [](std::int32_t hz) { return hz == 9505000 ? 120 : hz == 9550000 ? 80 : 10; };
    radios.startPolling(30);
    open();
    newProfile("9500", "5 kHz", 20);
    run(scStart);
    EXPECT_EQ(window->uiState(), usScanning);
    EXPECT_TRUE(window->graphShown());
    EXPECT_EQ(window->btnLargeStart->toolTip(), "Press to Stop | Stop");
    EXPECT_EQ(offered(), (QStringList{"Stop", "Pause"}));

    // One whole sweep and the start of the next: the start's wait, then a channel a tick.
    ASSERT_TRUE(tickUntil([&] { return radios.tunes.size() >= 23; }, 23)) << radios.tunes.size();
    // Only the first tune passes a mode (the profile's AM); the later ones pass 0.
    EXPECT_EQ(radios.tunes.at(0), (TuneCall{1, 9500000, kivo::drivers::gmAM}));
    EXPECT_EQ(radios.tunes.at(1), (TuneCall{1, 9505000, 0}));
    EXPECT_EQ(radios.tunes.at(20), (TuneCall{1, 9600000, 0}));
    // Tune 21 is the first channel again: after the last channel the sweep wraps around.
    EXPECT_EQ(radios.tunes.at(21), (TuneCall{1, 9500000, 0}));
    // Bars are indexed as (Hz − 9500000) / 5000, so 9505000 is bar 1 and 9550000 is bar 10.
    EXPECT_EQ(window->chart->Level(1), 120);
    EXPECT_EQ(window->chart->Level(10), 80);
    EXPECT_EQ(window->chart->Level(0), 10);
    EXPECT_EQ(window->chart->Level(20), 10);
    EXPECT_EQ(window->chart->PageText(), "Page 1");
    EXPECT_EQ(window->chart->PageLabels().at(1), "9,505.0");
    test::saveShot(*window, "scan-window-profile-graph");

    window->btnLargeStart->click();
    EXPECT_EQ(window->uiState(), usProfile);
    EXPECT_FALSE(window->container().Scanning());
    EXPECT_EQ(window->btnLargeStart->toolTip(), "Press to Start | Start");
    // The radio goes back to where the listener had it.
    ASSERT_EQ(radios.selections.size(), 1);
    EXPECT_TRUE(radios.selections[0].Tune);
    EXPECT_EQ(radios.selections[0].Radio, 1);
    EXPECT_EQ(radios.selections[0].Frequency, 6070000);
    EXPECT_EQ(radios.selections[0].Mode, kivo::drivers::gmUSB);
    const int tuned = radios.tunes.size();
    // Five seconds of clock with no new tunes shows that the scan's timer is stopped.
    pass(5000);
    EXPECT_EQ(radios.tunes.size(), tuned);

    // A click on a bar tunes the radio to its channel.
    auto* series = qobject_cast<QAbstractBarSeries*>(window->chart->chart()->series().value(0));
    ASSERT_NE(series, nullptr);
    // Clicking bar 10 selects its channel, 9500 + 10 × 5 = 9550 kHz, on radio 1.
    emit series->barSets().at(0)->clicked(10);
    ASSERT_EQ(radios.selections.size(), 2);
    EXPECT_EQ(radios.selections[1].Radio, 1);
    EXPECT_EQ(radios.selections[1].Frequency, 9550000);
}

TEST_F(ScanWindow, OnlyTheScansTimerStepsItWhateverTheReceiverReports)
{
    // A profile reads a channel and moves on at each tick; a scan list leaves a channel
    // without a signal at its second tick (gaze, dwell and dead time 0).
    struct Case {
        const char* what;
        bool scanList;
        int ticksPerChannel;
    };
    // Each kind gets four channels: a profile with count 3 has 9500..9515 kHz, and the list is
    // given four.
    const Case cases[] = {{"a profile", false, 1}, {"a scan list without a signal", true, 2}};
    radios.setOpen(1, true);
    radios.levelAt = [](std::int32_t) { return 10; };
    // The fake radio reports many times while the clock stands still, so any stepping done on a
    // report would show up as an early move.
    radios.startPolling(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        if (c.scanList)
            newScanList({{"6070", "CFRX"}, {"6925", "Pirate"}, {"7490", "WBCQ"}, {"9330", "WBCQ 2"}});
        else
            newProfile("9500", "5 kHz", 3);
        run(scStart);
        // The receiver reports many times in the start's wait and in every interval: none of
        // its reports steps the scan.
        const auto reportsThenPass = [&](int ms) {
            // Waits for at least five fresh reports before moving the clock, so that reports do
            // arrive between ticks.
            const int seen = radios.reports;
            ASSERT_TRUE(waitUntil([&] { return radios.reports >= seen + 5; }, 30000));
            pass(ms);
        };
        // One ms short of the start's wait keeps the scan Starting; the next ms ends the wait.
        ASSERT_NO_FATAL_FAILURE(reportsThenPass(TK4ScanContainer::kStartWaitMs - 1));
        ASSERT_TRUE(window->container().Starting());
        ASSERT_NO_FATAL_FAILURE(reportsThenPass(1));
        // For each tick, Interval − 1 ms leaves Current where it was and the last 1 ms moves it
        // on: one tick per channel for a profile, two for a scan list with no signal.
        for (int channel = 0; channel < 3; ++channel) {
            for (int tick = 1; tick <= c.ticksPerChannel; ++tick) {
                EXPECT_EQ(window->container().Current(), channel) << "tick " << tick;
                ASSERT_NO_FATAL_FAILURE(reportsThenPass(TK4ScanContainer::kDefaultInterval - 1));
                EXPECT_EQ(window->container().Current(), channel) << "tick " << tick;
                ASSERT_NO_FATAL_FAILURE(reportsThenPass(1));
            }
        }
        // After three channels Current is 3; four tunes are the three channels left plus the
        // fourth one reached.
        EXPECT_EQ(window->container().Current(), 3);
        EXPECT_EQ(radios.tunes.size(), 4);
        // Stopping, clearing the records and destroying the window gives the next case a fresh
        // start.
        run(scStop);
        radios.tunes.clear();
        radios.selections.clear();
        window.reset();
    }
}

TEST_F(ScanWindow, AReceiverThatReportsNothingIsScannedAtTheIntervalsPace)
{
    radios.setOpen(1, true);
    // The receiver sends no reports at all, so no reading ever arrives for any channel.
    radios.silent = true;
    open();
    newScanList({{"6070", "CFRX"}, {"6925", "Pirate"}});
    run(scStart);
    // Read at every tick without a level: the channel's state moves on as with no signal.
    ASSERT_TRUE(tickUntil([&] { return radios.tunes.size() >= 3; }, 5));
    EXPECT_EQ(radios.tunes.at(2).hz, 6070000);
    run(scStop);
}

TEST_F(ScanWindow, AScanListStaysOnTheChannelWithASignalAndMovesOnWhenItDrops)
{
    radios.setOpen(1, true);
    int pirate = 90;
    // pirate is captured by reference, so changing it changes the level the fake radio reports
    // from then on.
    radios.levelAt = [&](std::int32_t hz) { return hz == 6925000 ? pirate : 5; };
    radios.startPolling(20);
    open();
    newScanList({{"6070", "CFRX"}, {"6925", "Pirate Radio"}, {"7490", "WBCQ"}});
    EXPECT_EQ(lines(), (QStringList{" 6,070.00 CFRX", " 6,925.00 Pirate Radio", " 7,490.00 WBCQ"}));
    // The title shows the file name, and an unsaved list has none, so it reads "Scanlist " with
    // the trailing space.
    EXPECT_EQ(window->windowTitle(), "Scanlist ");
    run(scStart);
    ASSERT_TRUE(tickUntil([&] {
        return window->container().Current() == 1 && window->container().State(1) == TK4ScanContainer::ssDwellUntilDrop;
    }, 10));
    // Twenty more intervals keep it on channel 1 while the level stays at 90.
    for (int tick = 0; tick < 20; ++tick)
        pass(window->container().Interval());
    EXPECT_EQ(window->container().Current(), 1);
    EXPECT_EQ(window->chart->Level(1), 90);
    // Bar labels cut the name to ten characters: "Pirate Rad".
    EXPECT_EQ(window->chart->PageLabels(), (QStringList{"6,070.0 CFRX", "6,925.0 Pirate Rad", "7,490.0 WBCQ"}));
    test::saveShot(*window, "scan-window-scanlist-graph");

    pirate = 0;
    // One report of the dropped level and then one tick are enough to leave the channel.
    radios.report(1);
    ASSERT_TRUE(tickUntil([&] { return window->container().Current() != 1; }, 1));
    run(scStop);
}

TEST_F(ScanWindow, PauseHoldsTheScanAndPagesTheGraph)
{
    radios.setOpen(1, true);
    open();
    // Sixty steps of 1 kHz from 5900 kHz make 61 channels, which at 25 bars a page fill 3 pages.
    newProfile("5900", "1 kHz", 60);
    run(scStart);
    ASSERT_TRUE(tickUntil([&] { return window->container().Current() >= 30; }, 31));
    window->btnLargePause->click();
    EXPECT_EQ(window->uiState(), usPaused);
    EXPECT_EQ(window->btnLargePause->toolTip(), "Press to Resume| Resume");
    const int tuned = radios.tunes.size();
    // While paused, five seconds of clock bring no tunes.
    pass(5000);
    EXPECT_EQ(radios.tunes.size(), tuned);

    // The graph shows the page of the channel the scan reached.
    EXPECT_EQ(window->chart->PageCount(), 3);
    // The page follows the scan's position: any channel from 25 on is on page 2 or later, and the
    // wait above reached at least 30.
    EXPECT_EQ(window->chart->Page(), PageOfChannel(window->container().Current(), kProfileBarsPerPage));
    EXPECT_GE(window->chart->Page(), 2);
    window->chart->ShowPage(2);
    // UpdateCommands is called after ShowPage, so the offered list reflects page 2, where both
    // Next Page and Prior Page apply.
    window->UpdateCommands();
    EXPECT_EQ(offered(), (QStringList{"Stop", "Resume", "Next Page", "Prior Page"}));
    run(scPriorPage);
    EXPECT_EQ(window->chart->Page(), 1);
    EXPECT_EQ(window->chart->PageText(), "Page 1");
    EXPECT_FALSE(window->action(scPriorPage)->isEnabled());
    run(scNextPage);
    run(scNextPage);
    EXPECT_EQ(window->chart->Page(), 3);
    // Page 3 holds channels 50..60, that is 5950..5960 kHz, 11 bars.
    EXPECT_EQ(window->chart->PageLabels(), (QStringList{"5,950.0", "5,951.0", "5,952.0", "5,953.0", "5,954.0", "5,955.0",
                                                        "5,956.0", "5,957.0", "5,958.0", "5,959.0", "5,960.0"}));
    EXPECT_FALSE(window->action(scNextPage)->isEnabled());

    window->btnLargePause->click();
    EXPECT_EQ(window->uiState(), usScanning);
    // After Resume the very next tick tunes again.
    ASSERT_TRUE(tickUntil([&] { return radios.tunes.size() > tuned; }, 1));
    run(scStop);
    // Close Graph is offered only once the scan is stopped, and it hides the graph.
    run(scCloseGraph);
    EXPECT_FALSE(window->graphShown());
}

TEST_F(ScanWindow, BackgroundScanTunesRadio2AndGivesItBack)
{
    kivo::SetUseBackgroundScan(true);
    radios.setOpen(1, true);
    radios.setOpen(2, true);
    radios.frequency = {7000000, 11000000};
    open();
    // With background scan on and both radios open, the default stays radio 1 and the scan is
    // moved to radio 2.
    EXPECT_EQ(window->defaultRadio(), 1);
    EXPECT_EQ(window->radioOverride(), 2);
    newProfile("9500", "5 kHz", 10);
    run(scStart);
    ASSERT_TRUE(tickUntil([&] { return radios.tunes.size() >= 5; }, 5));
    // Each tune goes to slot 2, none to radio 1.
    for (const TuneCall& t : radios.tunes)
        EXPECT_EQ(t.slot, 2);
    run(scStop);
    ASSERT_EQ(radios.selections.size(), 1);
    EXPECT_EQ(radios.selections[0].Radio, 2);
    // The selection restores radio 2 to its own frequency, and radio 1 keeps 7 MHz throughout.
    EXPECT_EQ(radios.selections[0].Frequency, 11000000);
    EXPECT_EQ(radios.frequency[0], 7000000);

    // A radio closing stops the scan; with radio 1 alone the scan takes it.
    run(scStart);
    // Five tunes from the first run plus ten more, so the second scan is running when radio 2
    // closes.
    ASSERT_TRUE(tickUntil([&] { return radios.tunes.size() >= 15; }, 11));
    // Closing the scanned radio stops the scan at once, and the choice is made again from the
    // radios left: radio 1 with no override.
    radios.setOpen(2, false);
    EXPECT_FALSE(window->container().Scanning());
    EXPECT_EQ(window->uiState(), usProfile);
    EXPECT_EQ(window->defaultRadio(), 1);
    EXPECT_EQ(window->radioOverride(), 0);
}

TEST_F(ScanWindow, StartIsRefusedForAListWithoutChannels)
{
    radios.setOpen(1, true);
    open();
    newScanList({});
    EXPECT_EQ(prompts, QStringList{"Enter Scanlist Description"});
    EXPECT_EQ(window->lblDescription->text(), "Pirates");
    run(scStart);
    // Start on an empty list gives a message instead of a state change, and no radio is tuned or
    // selected.
    EXPECT_EQ(messages, QStringList{"The scan has no channels."});
    EXPECT_EQ(window->uiState(), usScanList);
    EXPECT_TRUE(radios.tunes.isEmpty());
    EXPECT_TRUE(radios.selections.isEmpty());
}

TEST_F(ScanWindow, ChannelsAreEditedDeletedAndSwapped)
{
    radios.setOpen(1, true);
    radios.frequency[0] = 15770000;
    radios.mode[0] = kivo::drivers::gmLSB;
    open();
    newScanList({{"6070", "CFRX"}, {"6925", "Pirate"}});

    // Add From Radio offers the radio's tuning.
    fillDialog = [](QDialog& d) {
        auto& r = dynamic_cast<TfrmScanEditRecord&>(d);
        // Add From Radio fills the dialog from radio 1: 15770000 Hz reads "15770.00", together
        // with its mode.
        EXPECT_EQ(r.edFrequency->text(), "15770.00");
        EXPECT_EQ(r.cbMode->currentText(), "LSB");
        r.edName->setText("WRMI");
        return true;
    };
    run(scAddFromRadio);
    ASSERT_EQ(window->container().Count(), 3);
    EXPECT_EQ(window->container().Mode(2), kivo::drivers::gmLSB);

    // Unticking a line disables its channel; Edit enables it again with the new values.
    window->ckListLarge->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(window->container().Enabled(0));
    window->ckListLarge->setCurrentRow(0);
    fillDialog = [](QDialog& d) {
        auto& r = dynamic_cast<TfrmScanEditRecord&>(d);
        EXPECT_EQ(r.edName->text(), "CFRX");
        // 6070.5 kHz becomes 6070500 Hz, and saving the edit enables the channel again.
        r.edFrequency->setText("6070.5");
        return true;
    };
    run(scEdit);
    EXPECT_EQ(window->container().Frequency(0), 6070500);
    EXPECT_TRUE(window->container().Enabled(0));
    EXPECT_EQ(window->ckListLarge->item(0)->checkState(), Qt::Checked);

    // Delete asks first; Cancel keeps the channel.
    window->ckListLarge->setCurrentRow(1);
    confirmAnswer = false;
    // With confirmAnswer false the delete is cancelled after the question is asked; the question
    // carries the channel's frequency and name.
    run(scDelete);
    EXPECT_EQ(questions, QStringList{"Confirm Delete 6,925.00 Pirate"});
    EXPECT_EQ(window->container().Count(), 3);
    confirmAnswer = true;
    run(scDelete);
    // "15,770.00" already has nine characters, so it gets no leading space.
    EXPECT_EQ(lines(), (QStringList{" 6,070.50 CFRX", "15,770.00 WRMI"}));

    // A line pressed and released on another changes places with it.
    QWidget* viewport = window->ckListLarge->viewport();
    const QPoint first = window->ckListLarge->visualItemRect(window->ckListLarge->item(0)).center();
    const QPoint second = window->ckListLarge->visualItemRect(window->ckListLarge->item(1)).center();
    // Press on row 0 and release on row 1 swaps the two channels.
    QTest::mousePress(viewport, Qt::LeftButton, {}, first);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, second);
    EXPECT_EQ(lines(), (QStringList{"15,770.00 WRMI", " 6,070.50 CFRX"}));
    test::saveShot(*window, "scan-window-scanlist");
}

TEST_F(ScanWindow, PasteTakesAStationFromAPublishedList)
{
    open();
    newScanList({});
    EXPECT_FALSE(window->action(scPaste)->isEnabled());
    // Frequency, Station and Modulation lines are what the window reads to fill the channel
    // dialog. UpdateCommands is called so Paste sees the new clipboard text.
    clipboard = QStringLiteral("Frequency: 7490 [kHz]\nStation: WBCQ\nModulation: USB\n(C) Klingenfuss Publications\n");
    window->UpdateCommands();
    fillDialog = [](QDialog& d) {
        auto& r = dynamic_cast<TfrmScanEditRecord&>(d);
        EXPECT_EQ(r.edFrequency->text(), "7490.00");
        EXPECT_EQ(r.edName->text(), "WBCQ");
        return true;
    };
    run(scPaste);
    ASSERT_EQ(window->container().Count(), 1);
    EXPECT_EQ(window->container().Name(0), "WBCQ");
}

TEST_F(ScanWindow, SavedScansAreRewrittenAtEveryChangeAndReopenWithTheWindow)
{
    open();
    newScanList({{"6070", "CFRX"}});
    // No extension is given; the saved file gets ".K61" because the scan is a list.
    saveAnswer = userFolder() + QStringLiteral("/pirates");
    run(scSaveAs);
    EXPECT_EQ(saveTitles, QStringList{"Save Scanlist As"});
    const QString file = userFolder() + QStringLiteral("/pirates.K61");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(kivo::GetMostRecentProfile(), file);
    // After saving, the title takes the file's base name.
    EXPECT_EQ(window->windowTitle(), "Scanlist pirates");
    EXPECT_FALSE(window->container().Modified());

    fillDialog = [](QDialog& d) {
        dynamic_cast<TfrmScanEditRecord&>(d).edFrequency->setText("9395");
        return true;
    };
    // Once the scan has a file, every change is written straight away, so Add and Parameters leave
    // Modified false.
    run(scAdd);
    fillDialog = [](QDialog& d) {
        auto& p = dynamic_cast<TfrmProfileParams&>(d);
        // "11 seconds" stores a dwell of 10 and High stores 80, the values checked after
        // reopening.
        p.cbDwell->setCurrentText("11 seconds");
        p.cbThreshold->setCurrentText("High (S9)");
        return true;
    };
    run(scParameters);
    EXPECT_FALSE(window->container().Modified());
    window.reset();

    // A new window opens the most recent scan as it was last changed.
    open();
    EXPECT_EQ(window->uiState(), usScanList);
    // The added channel has no name, so its line ends in a space.
    EXPECT_EQ(lines(), (QStringList{" 6,070.00 CFRX", " 9,395.00 "}));
    EXPECT_EQ(window->container().DwellTime(), 10);
    EXPECT_EQ(window->container().Threshold(), 80);

    // Close leaves the window empty; the file stays.
    bool closed = false;
    // Close calls OnCloseCommand and empties the window, but leaves the file on disk.
    window->OnCloseCommand = [&] { closed = true; };
    run(scClose);
    EXPECT_TRUE(closed);
    EXPECT_EQ(window->uiState(), usNothing);
    EXPECT_EQ(window->ckListLarge->count(), 0);
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ScanWindow, AModifiedUnnamedScanIsOfferedSaveAsBeforeItIsReplaced)
{
    open();
    newProfile("9500", "5 kHz", 10);
    // Cancelled: nothing is replaced.
    saveAnswer.clear();
    inputAnswer = QStringLiteral("Utility");
    run(scNewScanlist);
    EXPECT_EQ(saveTitles, QStringList{"Save Profile As"});
    EXPECT_EQ(window->uiState(), usProfile);
    EXPECT_TRUE(prompts.isEmpty());

    saveAnswer = userFolder() + QStringLiteral("/49m.K60");
    // With a path given, the profile is saved first and then replaced by the new list.
    run(scNewScanlist);
    EXPECT_TRUE(QFile::exists(saveAnswer));
    EXPECT_EQ(window->uiState(), usScanList);

    // Edit Profile rewrites the named file with the new channels. The new scan list is saved
    // before the profile replaces it.
    openAnswer = saveAnswer;
    saveAnswer = userFolder() + QStringLiteral("/utility.K61");
    // Open first saves the unnamed modified scan list, through Save As, to the new saveAnswer.
    run(scOpen);
    EXPECT_TRUE(QFile::exists(saveAnswer));
    EXPECT_EQ(window->uiState(), usProfile);
    fillDialog = [](QDialog& d) {
        auto& p = dynamic_cast<TfrmEditProfile&>(d);
        EXPECT_EQ(p.edStart->text(), "9500");
        // A count of 12 gives 13 channels. Reading the file into a separate container on its own
        // idle timing shows that Edit Profile wrote the file too.
        p.spCount->setValue(12);
        return true;
    };
    run(scEditProfile);
    EXPECT_EQ(window->container().Count(), 13);
    FakeTiming idle;
    TK4ScanContainer reread(idle);
    reread.LoadFromFile(openAnswer);
    EXPECT_EQ(reread.Count(), 13);
}

TEST_F(ScanWindow, AModifiedScanIsSavedWhenTheProgramClosesTheWindow)
{
    radios.setOpen(1, true);
    open();
    newProfile("9500", "5 kHz", 10);
    run(scStart);
    saveAnswer = userFolder() + QStringLiteral("/last.K60");
    // Closing set to true marks a close by the program: the scan stops, and the unnamed modified
    // profile goes through Save As.
    window->Closing = true;
    window->close();
    EXPECT_FALSE(window->container().Scanning());
    EXPECT_EQ(saveTitles, QStringList{"Save Profile As"});
    EXPECT_TRUE(QFile::exists(saveAnswer));
}

TEST_F(ScanWindow, OpensAtTheSizeItHadOnItsOwnWhenItClosed)
{
    struct Case {
        const char* what;
        bool docked; // docked into the main window before it closes
        QSize size;
    };
    const Case cases[] = {{"closed floating", false, {612, 345}}, {"closed docked", true, {587, 402}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        window->setFloating(true);
        // Resizing a floating window goes through the window manager, so the size is waited for.
        window->resize(c.size);
        ASSERT_TRUE(waitUntil([&] { return window->size() == c.size; }, 20000)) << window->size().width();
        if (c.docked) {
            owner.addDockWidget(Qt::LeftDockWidgetArea, window.get());
            // When docked, the size to restore is the floating size from before docking.
            window->setFloating(false);
        }
        window->Closing = true;
        window->close();
        window.reset();

        open();
        window->setFloating(true);
        // RestoreSize is applied after setFloating, so the size goes to the floating window.
        window->RestoreSize();
        EXPECT_TRUE(waitUntil([&] { return window->size() == c.size; }, 20000))
            << window->size().width() << " x " << window->size().height();
        window.reset();
    }
}

TEST_F(ScanWindow, ADamagedFileIsReportedAndLeavesTheWindowEmpty)
{
    const QString file = userFolder() + QStringLiteral("/broken.K61");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Seven bytes that the loader does not accept as a scan file.
        f.write(QByteArray("\x06\x05Pirat", 7));
    }
    open();
    openAnswer = file;
    run(scOpen);
    ASSERT_EQ(errors.size(), 1);
    // Exactly one error is reported, and it names the file.
    EXPECT_TRUE(errors[0].contains("broken.K61")) << errors[0].toStdString();
    EXPECT_EQ(window->uiState(), usNothing);
    EXPECT_EQ(window->ckListLarge->count(), 0);

    // A recent file that is gone leaves the window empty.
    kivo::SetMostRecentProfile(userFolder() + QStringLiteral("/gone.K60"));
    window.reset();
    open();
    // A recent file that is missing leaves the new window empty.
    EXPECT_EQ(window->uiState(), usNothing);
}

TEST_F(ScanWindow, DatabaseRowsDroppedOnAScanListBecomeChannels)
{
    // The station field here is spelled "STATION"; the model tests use "Station", and both
    // spellings give the channel its name.
    const auto rowOf = [](std::int32_t hz, int mode, const QString& station) {
        kivo::TDragDropRecordObject row;
        row.fixed().Frequency = hz;
        row.fixed().Mode = mode;
        row.AddField("STATION", 1, 0, 0, station);
        return row.SaveToStream();
    };
    QMimeData mime;
    kivo::PutStationRows(mime, {rowOf(6070000, kivo::drivers::gmAM, "CFRX"), rowOf(-999, 0, "Unknown"),
                                rowOf(9395000, kivo::drivers::gmUSB, "WRMI")});
    QWidget* viewport = nullptr;
    const auto drop = [&] {
        const QPoint at(10, 10);
        // An enter event followed by a drop, as a drag would send them; the return value says
        // whether the enter was accepted.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dropped);
        return enter.isAccepted();
    };

    // A profile takes no rows.
    open();
    viewport = window->ckListLarge->viewport();
    newProfile("9500", "5 kHz", 10);
    // A profile refuses the drag at enter, and its 11 channels stay.
    EXPECT_FALSE(drop());
    EXPECT_EQ(window->container().Count(), 11);

    // The modified unnamed profile goes through Save As before New Scanlist replaces it, so a path
    // is given.
    saveAnswer = userFolder() + QStringLiteral("/band.K60");
    newScanList({});
    EXPECT_TRUE(drop());
    EXPECT_EQ(lines(), (QStringList{" 6,070.00 CFRX", " 9,395.00 WRMI"}));
    // The dropped row's mode is kept as the channel's mode.
    EXPECT_EQ(window->container().Mode(1), kivo::drivers::gmUSB);
}
