// The main window's Recorder and Record Now commands on a main window of their own: the
// scheduler is off while either window is open, Record Now hides while the recorder window is
// open and refuses an empty list, and "Cancel Recording" stops a running event.

#include "audio/recorder/rec_container.h"
#include "audio/recorder/tests/rec_fakes.h"
#include "audio/recorderwindow/record_now.h"
#include "audio/recorderwindow/recorder_command.h"
#include "audio/recorderwindow/recorder_window.h"
#include "audio/recorderwindow/tests/rec_test_support.h"
#include "shell/main/k4_main.h"

#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

namespace kivo::recorder {
namespace {

using test::FakeClock;
using test::TAskRecorder;

// Each test gets its own main window, with the container as its recorder and the commands
// installed. The scheduler is turned on last, so every test can see the commands turn it off and
// back on.
class RecorderCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TKIVO4MF>(QStringList{});
        // The container is attached only once startup has completed; if startup never completes,
        // the ASSERT ends the test before any command runs.
        ASSERT_TRUE(kivo::test::waitUntil([this] { return main->startupCompleted(); }));
        container.SetFolder(kivo::test::homeFolder());
        main->setRecorder(&container);
        InstallRecorderCommands(*main, container);
        container.SetSchedulerEnabled(true);
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
    }
    // Adds one channel event in the home folder at a fixed UTC start, enough for the list to be
    // non-empty.
    void addEvent(const QString& label)
    {
        TRecEventValues v;
        v.Label = label;
        v.Folder = kivo::test::homeFolder();
        v.FrequencyText = QStringLiteral("9410");
        v.Start = QDateTime(QDate(2026, 12, 14), QTime(19, 30), Qt::UTC);
        v.Duration = 30;
        container.AddEvent(v);
    }

    FakeClock clock;
    // Members are destroyed in reverse order, so main goes before container, and the clock
    // outlives both.
    TK4RecContainer container{&clock}; // outlives the main window's tool windows
    std::unique_ptr<TKIVO4MF> main;
    TAskRecorder asked;
};

// The command opens the window, and OpenRecorder finds it; while the window is open, the scheduler
// is off and Record Now is hidden.
TEST_F(RecorderCommands, TheRecorderWindowKeepsTheSchedulerOffWhileOpen)
{
    addEvent("BBC");
    main->ToolCommand(TKIVO4MF::slotRecorder);
    TRecorder* w = OpenRecorder(*main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "frmRecorder");
    EXPECT_EQ(w->ckListLarge->count(), 1);
    EXPECT_FALSE(container.SchedulerEnabled());
    EXPECT_FALSE(main->acRecordNow()->isVisible());
    EXPECT_TRUE(main->acRecorder()->isChecked());
    test::keepScreenshot(w, "recorder_window_from_command");

    // The window's Close goes through the command.
    w->acClose->trigger();
    // Closing detaches the window: OpenRecorder finds none, the scheduler is on again, and the
    // container's list-change handler is cleared.
    EXPECT_EQ(OpenRecorder(*main), nullptr);
    EXPECT_TRUE(container.SchedulerEnabled());
    EXPECT_FALSE(main->acRecorder()->isChecked());
    EXPECT_FALSE(container.OnListChange);
    EXPECT_TRUE(main->acRecordNow()->isVisible()); // shown again: the list holds an event
}

TEST_F(RecorderCommands, RecordNowRefusesAnEmptyListAndRunsTheDialogWithTheSchedulerOff)
{
    int runs = 0;
    // Runs in place of the dialog and checks the state while it is open: scheduler off, Record Now
    // checked, Recorder disabled, and one combo entry per event.
    const TRunRecordNow run = [&](TfrmRecordNow& dialog) {
        ++runs;
        EXPECT_FALSE(container.SchedulerEnabled());
        EXPECT_TRUE(main->acRecordNow()->isChecked());
        EXPECT_FALSE(main->acRecorder()->isEnabled());
        EXPECT_EQ(dialog.cboSelectRecord->count(), container.Count());
    };
    // As with a radio assigned (a hidden command is a disabled one).
    main->acRecorder()->setVisible(true);
    // With no events, the command shows the box and never runs the dialog.
    RecordNowCommand(*main, container, run, asked.ask());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(asked.told, QStringList{"At least 1 recording event must be defined\n\rbefore Record Now can be used."});

    addEvent("BBC");
    RecordNowCommand(*main, container, run, asked.ask());
    // After the dialog, the state from before it is back and the list is untouched.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(container.SchedulerEnabled());
    EXPECT_TRUE(main->acRecorder()->isEnabled());
    EXPECT_FALSE(main->acRecordNow()->isChecked());
    EXPECT_EQ(container.Count(), 1);
}

// While an event is recording, the command cancels it instead of opening the dialog.
TEST_F(RecorderCommands, CancelRecordingStopsTheRunningEvent)
{
    // A fake main window with radio 1 open at the event's start time, so the event can go through
    // pre-start, start and Running.
    test::FakeMainWindow radios;
    radios.open = kRecRadio1;
    radios.now = QDateTime(QDate(2026, 12, 14), QTime(19, 30), Qt::UTC);
    container.Connect(radios);
    container.SetOpenRadios(kRecRadio1);
    addEvent("BBC");
    ASSERT_TRUE(container.PreStartEvent(0));
    ASSERT_TRUE(container.StartEvent(0));
    container.SetState(TRecState::Running);
    ASSERT_TRUE(container.RecOn());

    int runs = 0;
    RecordNowCommand(*main, container, [&](TfrmRecordNow&) { ++runs; }, asked.ask());
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(container.RecOn());
    EXPECT_EQ(container.Running(), kRecNone);
    EXPECT_EQ(container.State(), TRecState::Waiting);
    // The radio is released through the main window; the fake writes down each call as text.
    EXPECT_TRUE(radios.calls.contains("release 1 mode 1 at 6070000"));
}

} // namespace
} // namespace kivo::recorder
