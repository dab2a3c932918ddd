// The recorder window and the Record Now dialog on the recorder's own container, with the main
// window and the clock played by the test: new, edit, tick and delete reach the container and
// "RECORDER.K81", closing warns of overlaps, and Record Now runs a copy of an event to its end
// on the test's clock and leaves no event behind.

#include "audio/recorder/rec_container.h"
#include "audio/recorder/tests/rec_fakes.h"
#include "audio/recorderwindow/rec_list_line.h"
#include "audio/recorderwindow/record_now.h"
#include "audio/recorderwindow/recorder_properties.h"
#include "audio/recorderwindow/recorder_window.h"
#include "audio/recorderwindow/tests/rec_test_support.h"
#include "platform/rtl/date_format.h"
#include "core/kivo4_settings.h"

#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace kivo::recorder {
namespace {

using test::FakeClock;
using test::FakeMainWindow;
using test::TAskRecorder;

// The one instant the window, the editor and the expected list lines are all pinned to, so
// defaults such as the new event's start and the date edit's minimum can be compared exactly.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

// Builds event values in which only label, type, start, duration and frequency text vary; the
// label is also the file name, and interval 400, samples 3, sleep 1 and Average match what the
// new-event editor is expected to show as defaults.
TRecEventValues event(const QString& label, TRecEventType type, const QDateTime& start, int duration,
                      const QString& frequencies = QStringLiteral("9410"))
{
    TRecEventValues v;
    v.EventType = type;
    v.Radios = kRecRadio1;
    v.Folder = kivo::test::homeFolder();
    v.FileName = label;
    v.Label = label;
    v.FrequencyText = frequencies;
    v.Mode = TRecMode::AM;
    v.Start = start;
    v.Duration = duration;
    v.Interval = 400;
    v.Samples = 3;
    v.Sleep = 1;
    v.Sampling = TRecSamplingKind::Average;
    return v;
}

// Gives every test a container wired to a fake main window and a fake clock; `clock` is declared
// before `container`, so it is already constructed when `container{&clock}` takes its address.
class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must exist on disk before it is given to SetMostRecentDataFolder, so that a
        // new event's default Folder can be checked against it.
        dataFolder = QDir(kivo::test::homeFolder()).filePath("logs");
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        main.now = kNow;
        main.open = kRecRadio1;
        // The container is connected and its radios set before StartUp, so it starts with both
        // radios assigned and only radio 1 open.
        container.Connect(main);
        container.SetAssignedRadios(kRecBothRadios);
        container.SetOpenRadios(kRecRadio1);
        ASSERT_TRUE(container.StartUp(kivo::test::homeFolder()));
    }

    // A second container reads what the first one wrote.
    int eventsInFile()
    {
        // Reads the saved file into a separate container; the EXPECT makes a failed load fail the
        // test while the count read so far is still returned.
        TK4RecContainer reader(&clock);
        reader.SetFolder(kivo::test::homeFolder());
        EXPECT_TRUE(reader.LoadFromFile());
        return reader.Count();
    }

    // The ask hook and the fixed clock are installed before SetContainer and show, so any message
    // raised while the window attaches or appears lands in `asked` instead of a real message box.
    std::unique_ptr<TRecorder> openWindow()
    {
        auto w = std::make_unique<TRecorder>(&owner);
        w->setAsk(asked.ask());
        w->setUtcNow([] { return kNow; });
        w->SetContainer(&container);
        w->setFloating(true);
        w->show();
        return w;
    }
    // Row texts of the window's list, top to bottom, for comparing whole lists at once.
    QStringList lines(const TRecorder& w) const
    {
        QStringList out;
        for (int i = 0; i < w.ckListLarge->count(); ++i)
            out << w.ckListLarge->item(i)->text();
        return out;
    }
    // Clicks at the centre of the item's rectangle on the viewport, so selection goes through the
    // list widget's own mouse handling rather than being set directly.
    void click(TRecorder& w, int row)
    {
        QListWidgetItem* item = w.ckListLarge->item(row);
        QTest::mouseClick(w.ckListLarge->viewport(), Qt::LeftButton, {}, w.ckListLarge->visualItemRect(item).center());
    }

    FakeClock clock;
    FakeMainWindow main;
    TK4RecContainer container{&clock};
    QMainWindow owner;
    // Records each message text and icon it is shown and answers from `answers` in order.
    TAskRecorder asked;
    QString dataFolder;
};

TEST_F(RecorderFixture, TheMenuBarShowsTheNormalMenuColoursOnTheDarkDisplay)
{
    auto w = openWindow();
    // The application's palette for the menu bar widget is the reference; each of the four roles
    // must match it in the Active group.
    const QPalette normal = QApplication::palette(w->menuBar);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
        EXPECT_EQ(w->menuBar->palette().color(QPalette::Active, role), normal.color(QPalette::Active, role)) << int(role);
    EXPECT_TRUE(w->menuBar->autoFillBackground());
    // A screenshot is written only when the environment variable names a folder.
    if (const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !dir.isEmpty())
        w->grab().save(dir + QStringLiteral("/recorder-window-menu-bar.png"));
}

TEST_F(RecorderFixture, NewEditTickAndDeleteReachTheContainerAndItsFile)
{
    // Makes the test's folder the default Folder of a new event, which the editor callback checks
    // below.
    SetMostRecentDataFolder(dataFolder);
    auto w = openWindow();
    // Edit stays disabled until an event is selected.
    EXPECT_FALSE(w->acEdit->isEnabled());

    // New: the editor starts from the defaults of a new event.
    w->setRunEditor([&](TfrmRecorderProperties& e) {
        const TRecEventValues v = e.Values();
        EXPECT_EQ(v.EventType, TRecEventType::Channel);
        EXPECT_EQ(e.cboRadio->currentText(), "Radio 1");
        EXPECT_EQ(v.Folder, dataFolder);
        EXPECT_EQ(v.Interval, 400);
        EXPECT_EQ(v.Samples, 3);
        EXPECT_EQ(v.Sleep, 1);
        EXPECT_EQ(v.Sampling, TRecSamplingKind::Average);
        EXPECT_EQ(v.Duration, 30);
        EXPECT_EQ(v.Weekdays, 0);
        EXPECT_EQ(v.Start, kNow);
        EXPECT_EQ(e.dtDate->minimumDate(), kNow.date());
        test::keepScreenshot(&e, "recorder_configuration_new");
        e.edLabel->setText("BBC");
        e.edFrequency->setText("9410");
        e.edFileName->setText("bbc");
        e.dtTime->setTime(QTime(19, 30));
        QTest::mouseClick(e.btnOK, Qt::LeftButton);
        return e.result();
    });
    w->acNew->trigger();
    ASSERT_EQ(container.Count(), 1);
    EXPECT_EQ(container.Event(0).Label(), "BBC");
    EXPECT_EQ(container.Event(0).Frequency(1), 9410000);
    // A new event is added unticked, which is why its list row is Unchecked below.
    EXPECT_FALSE(container.Event(0).Enabled());
    // The list line is type code, label, then the start time as HHMM (19:30 gives 1930) and the
    // date in the system's short date format.
    EXPECT_EQ(lines(*w), QStringList{"CH: BBC [1930 " + rtl::formatDateTime("ddddd", kNow, rtl::DateFormatSettings::system()) + "]"});
    EXPECT_EQ(w->ckListLarge->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(container.Modified());

    // A cancelled editor adds nothing.
    w->setRunEditor([](TfrmRecorderProperties& e) { return static_cast<int>(QDialog::Rejected); });
    w->acNew->trigger();
    EXPECT_EQ(container.Count(), 1);

    // Ticking enables the event and lets it run again today.
    container.Event(0).SetDone(true);
    w->ckListLarge->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(container.Event(0).Enabled());
    EXPECT_FALSE(container.Event(0).Done());

    // Edit: the selected event, kept enabled.
    click(*w, 0);
    EXPECT_EQ(container.Selected(), 0);
    EXPECT_TRUE(w->acEdit->isEnabled());
    // The last-run text is set before Edit so the editor's history label can be checked against
    // it.
    container.SetLastRun(0, "Last Completed on Sunday 1930 UTC");
    w->setRunEditor([&](TfrmRecorderProperties& e) {
        EXPECT_EQ(e.edLabel->text(), "BBC");
        EXPECT_EQ(e.lblHistory->text(), "Last Completed on Sunday 1930 UTC");
        e.edLabel->setText("BBC World Service");
        e.cboType->setCurrentIndex(3); // Audio
        e.edFrequency->setText("6195");
        QTest::mouseClick(e.btnOK, Qt::LeftButton);
        return e.result();
    });
    w->acEdit->trigger();
    EXPECT_EQ(container.Event(0).Label(), "BBC World Service");
    EXPECT_EQ(container.Event(0).EventType(), TRecEventType::Audio);
    EXPECT_TRUE(container.Event(0).Enabled());
    EXPECT_TRUE(lines(*w).at(0).startsWith("AU: BBC World Service [1930 "));
    EXPECT_EQ(w->ckListLarge->item(0)->checkState(), Qt::Checked);

    // Closing saves the changed list.
    test::keepScreenshot(w.get(), "recorder_window");
    // FinishEditing saves, clears Modified, empties the list and detaches the window from the
    // container's list-change handler.
    ASSERT_TRUE(w->FinishEditing());
    EXPECT_FALSE(container.Modified());
    EXPECT_EQ(eventsInFile(), 1);
    EXPECT_EQ(w->ckListLarge->count(), 0);
    EXPECT_FALSE(container.OnListChange);

    // Delete asks first: Cancel keeps the event, OK deletes it.
    w->SetContainer(&container);
    click(*w, 0);
    // Answers are used in order: the first Delete gets Cancel, the second gets Ok.
    asked.answers = {QMessageBox::Cancel, QMessageBox::Ok};
    w->acDelete->trigger();
    EXPECT_EQ(container.Count(), 1);
    w->acDelete->trigger();
    EXPECT_EQ(asked.told, QStringList({"Confirm Delete BBC World Service", "Confirm Delete BBC World Service"}));
    EXPECT_EQ(asked.icons.front(), QMessageBox::Warning);
    EXPECT_EQ(container.Count(), 0);
    EXPECT_EQ(w->ckListLarge->count(), 0);
    // With the list empty nothing is selected, so Delete is disabled.
    EXPECT_FALSE(w->acDelete->isEnabled());
    ASSERT_TRUE(w->FinishEditing());
    EXPECT_EQ(eventsInFile(), 0);
}

TEST_F(RecorderFixture, ADamagedEventFileIsToldOnceWhenTheRecorderOpens)
{
    for (const char* label : {"One", "Two", "Three"})
        container.AddEvent(event(QString::fromLatin1(label), TRecEventType::Channel, kNow, 30));
    ASSERT_TRUE(container.SaveToFile());
    QFile file(container.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cutting 20 bytes off the end damages the last of the three saved events; the load then
    // reports failure while two events are still read, as the window's two lines show.
    ASSERT_TRUE(file.resize(file.size() - 20));
    file.close();
    EXPECT_FALSE(container.LoadFromFile());

    auto w = openWindow();
    ASSERT_EQ(asked.told.size(), 1);
    EXPECT_TRUE(asked.told[0].startsWith("2 of the recorder's events were read")) << asked.told[0].toStdString();
    EXPECT_EQ(asked.icons[0], QMessageBox::Warning);
    EXPECT_EQ(lines(*w).size(), 2);
    // A second window on the same container adds no message, so whether the damage was already
    // told is not kept in the window.
    w.reset();
    w = openWindow();
    EXPECT_EQ(asked.told.size(), 1) << "told once";
}

TEST_F(RecorderFixture, ListLinesOfEachTypeByDateAndByWeekday)
{
    const QDateTime at(QDate(2026, 12, 24), QTime(7, 30), Qt::UTC);
    TRecEventValues weekly = event("Weekly", TRecEventType::MultiChannel, at, 10, "9410;6195");
    // Bits 2 and 4 come out as short day names 1 and 3, so bit n is shown as shortDayNames.at(n -
    // 1).
    weekly.Weekdays = (1u << 2) | (1u << 4); // Monday, Wednesday
    container.AddEvent(event("Sweep", TRecEventType::Spectrum, at, 0, "7000;7300;5"));
    container.AddEvent(weekly);
    container.AddEvent(event("Tape", TRecEventType::Audio, at, 30));
    auto w = openWindow();
    const rtl::DateFormatSettings dates = rtl::DateFormatSettings::system();
    const QString date = rtl::formatDateTime("ddddd", at, dates);
    EXPECT_EQ(lines(*w), QStringList({"SP: Sweep [0730 " + date + "]",
                                      "MU: Weekly [0730 " + dates.shortDayNames.at(1) + "," + dates.shortDayNames.at(3) + "]",
                                      "AU: Tape [0730 " + date + "]"}));
    // The choice line shows the frequency text where the list line shows start time and days.
    EXPECT_EQ(RecChoiceLine(container.Event(1)), "MU: Weekly [9410;6195]");
    // Another window's change reaches the list: a reload rebuilds it.
    container.DeleteEvent(0);
    EXPECT_EQ(w->ckListLarge->count(), 2);
    ASSERT_TRUE(container.LoadFromFile());
    EXPECT_EQ(w->ckListLarge->count(), container.Count());
}

TEST_F(RecorderFixture, ClosingWithOverlappingEventsOffersRetryOrIgnore)
{
    // First runs 10:00 to 10:30 and Second starts at 10:20 inside it; both are enabled so the
    // close-time check sees the overlap.
    const int first = container.AddEvent(event("First", TRecEventType::Channel, QDateTime(kNow.date(), QTime(10, 0), Qt::UTC), 30));
    const int second = container.AddEvent(event("Second", TRecEventType::Channel, QDateTime(kNow.date(), QTime(10, 20), Qt::UTC), 20));
    container.SetEnabled(first, true);
    container.SetEnabled(second, true);
    auto w = openWindow();
    asked.answers = {QMessageBox::Retry};
    // Retry makes FinishEditing return false and keeps the window attached with its list, so the
    // user can edit.
    EXPECT_FALSE(w->FinishEditing());
    ASSERT_EQ(asked.told.size(), 1);
    EXPECT_TRUE(asked.told[0].startsWith("Record Second overlaps with Record First."));
    EXPECT_TRUE(asked.told[0].endsWith("\n\rPress Retry to Edit, or Press Ignore to Continue."));
    EXPECT_TRUE(container.OnListChange); // still attached
    EXPECT_EQ(w->ckListLarge->count(), 2);

    asked.answers = {QMessageBox::Ignore};
    // Ignore lets the close go ahead, and both overlapping events are saved.
    EXPECT_TRUE(w->FinishEditing());
    EXPECT_EQ(eventsInFile(), 2);
}

class RecordNowFixture : public RecorderFixture {
protected:
    void SetUp() override
    {
        RecorderFixture::SetUp();
        now = kNow;
        // The dialog reads the fixture's `now`, which runClockTo advances; it starts at the same
        // instant as the window tests.
        dialog.setUtcNow([this] { return now; });
        // This start wait runs its continuation at once and notes that it was used; the last test
        // replaces it with one that holds continuations back.
        dialog.setStartWait([this](std::function<void()> then) {
            waited = true;
            then();
        });
        dialog.setAsk(asked.ask());
    }
    // The 400 ms clock's ticks up to `until`.
    void runClockTo(const QDateTime& until)
    {
        // Steps 400 ms at a time, keeping the fake main window's time equal to the dialog's, and
        // stops early once recording ends; from kNow to 30 s later that is 75 ticks.
        while (now < until && dialog.Recording()) {
            now = now.addMSecs(400);
            main.now = now;
            dialog.ClockTick();
            QCoreApplication::processEvents();
        }
    }

    TfrmRecordNow dialog;
    QDateTime now;
    bool waited = false;
};

TEST_F(RecordNowFixture, RunsACopyToItsEndAndLeavesNothingBehind)
{
    // BBC starts well before now and lasts 1, which the dialog turns into a 60-second run starting
    // at kNow.
    container.AddEvent(event("BBC", TRecEventType::Channel, QDateTime(QDate(2026, 1, 1), QTime(19, 30), Qt::UTC), 1));
    container.AddEvent(event("Sweep", TRecEventType::Spectrum, kNow, 0, "7000;7010;5"));
    dialog.SetContainer(&container);
    ASSERT_EQ(dialog.cboSelectRecord->count(), 2);
    EXPECT_EQ(dialog.cboSelectRecord->currentText(), "CH: BBC [9410]");
    dialog.show();
    test::keepScreenshot(&dialog, "record_now_idle");

    QTest::mouseClick(dialog.btnStart, Qt::LeftButton);
    ASSERT_TRUE(dialog.Recording());
    EXPECT_TRUE(waited);
    const int copy = dialog.CopyIndex();
    // The copy is appended after the two existing events, so its index is 2.
    EXPECT_EQ(copy, 2);
    EXPECT_EQ(container.Event(copy).Start(), kNow);
    EXPECT_EQ(container.Running(), copy);
    EXPECT_EQ(container.State(), TRecState::Running);
    EXPECT_TRUE(main.calls.contains("prepare 1"));
    EXPECT_TRUE(main.calls.contains("tune 1 mode 1 at 9410000"));
    EXPECT_EQ(dialog.LengthSeconds(), 60);
    // 60 seconds show as 1 in the second field; after 30 seconds of ticks the third field shows
    // 30.
    EXPECT_EQ(dialog.Shown(), (TCountdownShown{0, 1, 0, 0, false}));
    EXPECT_TRUE(dialog.btnStop->isVisible());
    EXPECT_FALSE(dialog.btnStart->isVisible());
    EXPECT_FALSE(dialog.btnClose->isVisible());
    EXPECT_TRUE(dialog.VrClock1->isVisible());
    EXPECT_FALSE(dialog.VrDays->isVisible());

    runClockTo(kNow.addSecs(30));
    EXPECT_EQ(dialog.Shown(), (TCountdownShown{0, 0, 30, 0, false}));
    test::keepScreenshot(&dialog, "record_now_running");

    // The recorder finishes the copy 10 s after its end.
    runClockTo(kNow.addSecs(90));
    EXPECT_FALSE(dialog.Recording());
    // The copy is deleted at the end, leaving the two original events, and the dialog's status and
    // completion handlers are detached.
    EXPECT_EQ(container.Count(), 2);
    EXPECT_EQ(container.Running(), kRecNone);
    EXPECT_EQ(container.State(), TRecState::Waiting);
    EXPECT_TRUE(main.calls.contains("release 1 mode 1 at 6070000"));
    EXPECT_FALSE(container.OnStatus);
    EXPECT_FALSE(container.OnCompleted);
    EXPECT_TRUE(dialog.btnStart->isVisible());
    EXPECT_FALSE(dialog.VrClock1->isVisible());
    EXPECT_TRUE(dialog.lblStatus->text().isEmpty());
}

TEST_F(RecordNowFixture, StopAndCloseEndTheRecordingAndDeleteTheCopy)
{
    container.AddEvent(event("Tape", TRecEventType::Audio, kNow, 0));
    dialog.SetContainer(&container);
    dialog.show();
    dialog.Start();
    ASSERT_TRUE(dialog.Recording());
    // A continuous recording counts a year of days.
    EXPECT_EQ(dialog.Shown().days, 365);
    EXPECT_TRUE(dialog.VrDays->isVisible());
    EXPECT_TRUE(main.calls.contains("audio open"));
    runClockTo(kNow.addSecs(5));
    EXPECT_TRUE(dialog.Recording());
    test::keepScreenshot(&dialog, "record_now_continuous");

    main.calls.clear();
    QTest::mouseClick(dialog.btnStop, Qt::LeftButton);
    EXPECT_FALSE(dialog.Recording());
    // Stop deletes the copy, so only the original event is left.
    EXPECT_EQ(container.Count(), 1);
    EXPECT_TRUE(main.calls.contains("audio done"));
    EXPECT_TRUE(main.calls.contains("release 1 mode 1 at 6070000"));
    EXPECT_EQ(container.State(), TRecState::Waiting);

    // Closing the dialog while it records stops it too.
    dialog.Start();
    ASSERT_TRUE(dialog.Recording());
    // reject is what closing the dialog calls; it must stop the recording and delete the copy like
    // Stop.
    dialog.reject();
    EXPECT_FALSE(dialog.Recording());
    EXPECT_EQ(container.Count(), 1);
    EXPECT_FALSE(container.RecOn());
}

TEST_F(RecordNowFixture, AStartStoppedWhileItWaitsNeverStartsLater)
{
    // The wait between pre-start and start lets the dialog answer: Stop or Close meanwhile
    // end the copy, and the wait's end then starts nothing, not even a copy begun since.
    container.AddEvent(event("Tape", TRecEventType::Audio, kNow, 0));
    dialog.SetContainer(&container);
    std::vector<std::function<void()>> waiting;
    // Holds each start continuation back, so the test decides when, and in which order, the waits
    // end.
    dialog.setStartWait([&](std::function<void()> then) { waiting.push_back(std::move(then)); });
    const std::vector<std::pair<const char*, std::function<void()>>> endings {
        {"Stop", [&] { dialog.Stop(); }},
        {"Close", [&] { dialog.reject(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        waiting.clear();
        dialog.Start();
        ASSERT_EQ(waiting.size(), 1u);
        ASSERT_TRUE(dialog.Recording());
        // Until its wait ends the copy is not yet running.
        EXPECT_NE(container.State(), TRecState::Running);
        end();
        ASSERT_FALSE(dialog.Recording());
        dialog.Start(); // again, still waiting
        ASSERT_EQ(waiting.size(), 2u);
        // The first wait belongs to the ended start; running it must not start the copy begun by
        // the second Start.
        waiting[0]();
        EXPECT_NE(container.State(), TRecState::Running) << "the first wait started the second copy";
        EXPECT_FALSE(container.RecOn());
        waiting[1]();
        EXPECT_EQ(container.State(), TRecState::Running);
        // isVisibleTo is used because this dialog is never shown, so isVisible would be false for
        // every button.
        EXPECT_TRUE(dialog.btnStop->isVisibleTo(&dialog));
        dialog.Stop();
        EXPECT_EQ(container.Count(), 1);
    }
}

TEST_F(RecordNowFixture, AFailedPreStartLeavesNoCopy)
{
    container.AddEvent(event("BBC", TRecEventType::Channel, kNow, 30));
    dialog.SetContainer(&container);
    // The fake main window fails the prepare call, so the start fails before any wait.
    main.failing = "prepare 1";
    dialog.Start();
    EXPECT_FALSE(dialog.Recording());
    EXPECT_EQ(container.Count(), 1);
    EXPECT_EQ(container.State(), TRecState::Waiting);
    EXPECT_FALSE(container.OnCompleted);
    // After the failure the dialog is back in its idle layout with Start available.
    EXPECT_TRUE(dialog.btnStart->isVisibleTo(&dialog));
}

} // namespace
} // namespace kivo::recorder
