// The event editor and the frequency editors through their widgets, offscreen: what OK refuses
// and where the focus goes, the layout of each event type, the radios offered, and the
// frequency buttons that open the editors.

#include "audio/recorderwindow/rec_frequency_edit.h"
#include "audio/recorderwindow/recorder_properties.h"
#include "audio/recorderwindow/tests/rec_test_support.h"

#include "tests/support/kivo_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivo::recorder {
namespace {

using test::TAskRecorder;

// The one folder the editor's existence check accepts, so each other folder counts as missing.
const QString kDialogsFolder = QStringLiteral("/data/logs");

// A channel event that passes every check; each case changes one field of it, so that field alone
// can cause the refusal.
TRecEventValues channelEvent()
{
    TRecEventValues v;
    v.EventType = TRecEventType::Channel;
    v.Radios = kRecRadio1;
    v.Folder = kDialogsFolder;
    v.FileName = QStringLiteral("bbc");
    v.Label = QStringLiteral("BBC World Service");
    v.FrequencyText = QStringLiteral("9410");
    v.Mode = TRecMode::AM;
    v.Start = QDateTime(QDate(2026, 12, 14), QTime(19, 30), Qt::UTC);
    v.Duration = 30;
    v.Interval = 400;
    v.Samples = 3;
    v.Sleep = 1;
    v.Sampling = TRecSamplingKind::Average;
    return v;
}

// The editor is built with both radios assigned, and its boxes go to asked. It is shown so that
// visibility and focus can be checked.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<TfrmRecorderProperties>(kRecBothRadios);
        editor->setAsk(asked.ask());
        editor->setFolderExists([](const QString& folder) { return folder == kDialogsFolder; });
        editor->SetValues(channelEvent());
        editor->show();
    }
    // OK pressed: whether the dialog took the values.
    bool pressOk()
    {
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
        return editor->result() == QDialog::Accepted;
    }

    TAskRecorder asked;
    std::unique_ptr<TfrmRecorderProperties> editor;
};

struct RefusalCase {
    const char* name;
    std::function<void(TfrmRecorderProperties&)> change;
    const char* message;
    const char* focused; // the field in error
};

TEST_F(EditorFixture, EachRefusalNamesItsFieldAndKeepsTheDialogOpen)
{
    const std::vector<RefusalCase> cases = {
        {"no folder", [](TfrmRecorderProperties& e) { e.edFolderName->clear(); }, "Invalid Data Folder Name", "edFolderName"},
        {"missing folder", [](TfrmRecorderProperties& e) { e.edFolderName->setText("/nowhere"); },
         "Invalid Data Folder Name", "edFolderName"},
        {"file with an extension", [](TfrmRecorderProperties& e) { e.edFileName->setText("bbc.txt"); },
         "Invalid File Name", "edFileName"},
        {"blank info", [](TfrmRecorderProperties& e) { e.edLabel->clear(); }, "Info Field Cannot Be Blank", "edLabel"},
        {"channel without frequency", [](TfrmRecorderProperties& e) { e.edFrequency->clear(); },
         "Frequency Field Cannot Be Blank", "edFrequency"},
        {"channel frequency in letters", [](TfrmRecorderProperties& e) { e.edFrequency->setText("nine"); },
         "Invalid Frequency Entry", "edFrequency"},
        {"audio frequency in letters",
         [](TfrmRecorderProperties& e) {
             // Index 3 is Audio, whose field is typed in, and text with a unit is refused.
             e.cboType->setCurrentIndex(3);
             e.edFrequency->setText("9410 kHz");
         },
         "Invalid Frequency Entry", "edFrequency"},
        {"multichannel without its list", [](TfrmRecorderProperties& e) { e.cboType->setCurrentIndex(2); },
         "Frequency Field Cannot Be Blank", "edFrequency"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the valid event, with result 0 and no boxes, so what is
        // checked comes only from this case's press.
        editor->SetValues(channelEvent());
        editor->setResult(0);
        asked.told.clear();
        asked.icons.clear();
        c.change(*editor);
        EXPECT_FALSE(pressOk());
        ASSERT_EQ(asked.told, QStringList{c.message});
        EXPECT_EQ(asked.icons.front(), QMessageBox::Critical);
        ASSERT_NE(editor->focusWidget(), nullptr);
        EXPECT_EQ(editor->focusWidget()->objectName(), c.focused);
        const auto* field = qobject_cast<QLineEdit*>(editor->focusWidget());
        ASSERT_NE(field, nullptr);
        // The field in error has its whole text selected, so typing replaces it.
        EXPECT_EQ(field->selectedText(), field->text());
    }
}

// A duration of 0 means continuous recording. No keeps the dialog open, and Yes accepts it with
// Duration 0.
TEST_F(EditorFixture, ContinuousRecordingIsConfirmedFirst)
{
    editor->spinDuration->setValue(0);
    asked.answers = {QMessageBox::No};
    EXPECT_FALSE(pressOk());
    EXPECT_EQ(asked.told, QStringList{"Confirm Continuous Recording"});
    asked.answers = {QMessageBox::Yes};
    EXPECT_TRUE(pressOk());
    EXPECT_EQ(editor->Values().Duration, 0);
}

// A spectrum hides its duration, so a 0 there is taken without the confirmation box.
TEST_F(EditorFixture, ASpectrumSweepIsNotAskedAboutItsHiddenDuration)
{
    editor->cboType->setCurrentIndex(0);
    editor->edFrequency->setText("5900;6200;5");
    editor->spinDuration->setValue(0);
    EXPECT_TRUE(pressOk());
    EXPECT_TRUE(asked.told.isEmpty());
}

TEST_F(EditorFixture, TheValuesComeBackAsFilled)
{
    TRecEventValues v = channelEvent();
    v.Weekdays = (1u << 2) | (1u << 4) | (1u << 6); // Monday, Wednesday, Friday
    v.Start = QDateTime(QDate(2026, 12, 20), QTime(7, 45, 33), Qt::UTC);
    v.Mode = TRecMode::LSB;
    v.Radios = kRecBothRadios;
    v.Sampling = TRecSamplingKind::Peak;
    v.Solar = true;
    v.LastRun = QStringLiteral("Last Completed on Monday, 14 December 2026 0800 UTC");
    editor->SetValues(v);
    // Events with weekdays open with days of the week chosen, and the time is shown without
    // seconds.
    EXPECT_TRUE(editor->rbDay->isChecked());
    EXPECT_EQ(editor->dtTime->text(), "07:45 UTC");
    const TRecEventValues back = editor->Values();
    EXPECT_EQ(back.Weekdays, v.Weekdays);
    // Values() gives the start in whole minutes, so the 33 seconds set above are dropped.
    EXPECT_EQ(back.Start, QDateTime(QDate(2026, 12, 20), QTime(7, 45), Qt::UTC)); // whole minutes
    EXPECT_EQ(back.Mode, TRecMode::LSB);
    EXPECT_EQ(back.Radios, kRecBothRadios);
    EXPECT_EQ(back.Sampling, TRecSamplingKind::Peak);
    EXPECT_TRUE(back.Solar);
    EXPECT_EQ(back.LastRun, v.LastRun);
    EXPECT_EQ(back.Label, v.Label);
    EXPECT_EQ(back.FrequencyText, v.FrequencyText);

    // By calendar: the weekdays are dropped.
    editor->rbCalendar->setChecked(true);
    EXPECT_EQ(editor->Values().Weekdays, 0);
}

// When a type has a frequency button, its frequency field is read-only (row 694): the list is
// entered only through the button's editor.
struct LayoutCase {
    int typeIndex;
    bool duration;
    bool frequencyButton;
    bool sampling;
};

TEST_F(EditorFixture, LayoutByTypeAndWhatChangingTheTypeClears)
{
    test::keepScreenshot(editor.get(), "recorder_configuration_channel");
    const std::vector<LayoutCase> cases = {
        {0, false, true, true}, // Spectrum
        {1, true, false, true}, // Channel
        {2, true, true, true},  // MultiChannel
        {3, true, false, false}, // Audio
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.typeIndex);
        // Each row starts from a channel event, so index 1 is no change of type and keeps "9410";
        // that is why row 697 leaves index 1 out.
        editor->SetValues(channelEvent());
        editor->cboType->setCurrentIndex(c.typeIndex);
        EXPECT_EQ(editor->spinDuration->isVisible(), c.duration);
        EXPECT_EQ(editor->btnFrequency->isVisible(), c.frequencyButton);
        EXPECT_EQ(editor->edFrequency->isReadOnly(), c.frequencyButton);
        EXPECT_EQ(editor->grpSampling->isVisible(), c.sampling);
        EXPECT_EQ(editor->ckShowPropagation->isVisible(), c.sampling);
        if (c.typeIndex != 1) // a change of type empties the frequency
            EXPECT_TRUE(editor->edFrequency->text().isEmpty());
        // A spectrum sets the sleep to 0.
        if (c.typeIndex == 0)
            EXPECT_EQ(editor->spinSleep->value(), 0);
        if (c.typeIndex == 0)
            test::keepScreenshot(editor.get(), "recorder_configuration_spectrum");
    }
    // Average needs more than one point.
    editor->spinPoints->setValue(1);
    EXPECT_FALSE(editor->rbAverage->isEnabled());
    editor->spinPoints->setValue(2);
    EXPECT_TRUE(editor->rbAverage->isEnabled());
    // The history shows only when there is one.
    EXPECT_FALSE(editor->lblHistory->isVisible());
    editor->SetHistory("Last Completed on Monday 1930 UTC");
    EXPECT_TRUE(editor->lblHistory->isVisible());
}

// The dialog is as high as what the type shows: an Audio event, without the Sampling group,
// leaves no empty space where the group was, and the group finds its room again after.
// The dialog is as high as what it shows when it opens, and again when the start changes
// between a calendar date and days of the week: no empty space where the hidden part was.
TEST_F(EditorFixture, OpensAndStaysAsHighAsWhatItShows)
{
    // The first step clicks nothing and checks the height as the dialog opened.
    struct Step {
        const char* what;
        QRadioButton* click;
    } const steps[] = {{"as opened", nullptr},
                       {"days of the week", editor->rbDay},
                       {"a calendar date", editor->rbCalendar}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.click)
            step.click->click();
        // The height is polled, not read once, so the dialog has time to lay itself out after each
        // change before the test gives up.
        EXPECT_TRUE(kivo::test::waitUntil([&] { return editor->height() == editor->sizeHint().height(); }, 20000))
            << editor->height() << " high, " << editor->sizeHint().height() << " needed";
    }
}

TEST_F(EditorFixture, ChangingTheTypeLaysTheDialogOutAgain)
{
    const int audio = 3;
    // The sequence goes into and out of Audio twice, so both hiding the Sampling group and showing
    // it again are checked.
    for (int type : {audio, 0, audio, 2, 1}) {
        SCOPED_TRACE(type);
        editor->cboType->setCurrentIndex(type);
        EXPECT_TRUE(kivo::test::waitUntil([&] { return editor->height() == editor->sizeHint().height(); }, 20000))
            << editor->height() << " high, " << editor->sizeHint().height() << " needed";
        if (type == audio)
            test::keepScreenshot(editor.get(), "recorder_configuration_audio");
    }
}

TEST(RecorderEditorRadios, BothIsOfferedOnlyWithBothRadiosAssigned)
{
    // The radios offered follow the assigned mask: none for 0, one item for one radio, and Both
    // only when both are assigned.
    const std::vector<std::pair<int, QStringList>> cases = {
        {0, {}},
        {kRecRadio1, {"Radio 1"}},
        {kRecRadio2, {"Radio 2"}},
        {kRecBothRadios, {"Radio 1", "Radio 2", "Both"}},
    };
    for (const auto& [assigned, offered] : cases) {
        TfrmRecorderProperties editor(assigned);
        QStringList items;
        for (int i = 0; i < editor.cboRadio->count(); ++i)
            items << editor.cboRadio->itemText(i);
        EXPECT_EQ(items, offered) << assigned;
    }
    // An event on a radio no longer assigned: no radio chosen, mask 0.
    TfrmRecorderProperties editor(kRecRadio1);
    TRecEventValues v = channelEvent();
    v.Radios = kRecRadio2;
    editor.SetValues(v);
    EXPECT_EQ(editor.Values().Radios, 0);
    EXPECT_EQ(TfrmRecorderProperties::RadioMaskOf("Both"), kRecBothRadios);
    EXPECT_EQ(TfrmRecorderProperties::RadioMaskOf("Radio 3"), 0);
}

// Runs `inside` on the next modal dialog of type T once it is shown.
template <class T>
void onModal(std::function<void(T&)> inside)
{
    // The click that opens the dialog does not return until the dialog closes, so the work is
    // queued first. The timer fires inside the modal loop, waits for a modal widget of type T,
    // then acts on it.
    QTimer::singleShot(0, [inside] {
        ASSERT_TRUE(kivo::test::waitUntil([] { return qobject_cast<T*>(QApplication::activeModalWidget()) != nullptr; }));
        inside(*qobject_cast<T*>(QApplication::activeModalWidget()));
    });
}

TEST_F(EditorFixture, TheFrequencyButtonOpensTheEditorOfTheType)
{
    editor->cboType->setCurrentIndex(0); // Spectrum
    editor->edFrequency->setText("7000;7300;5");
    // The spectrum editor opens with the fields of the current text, and OK writes the joined list
    // back into the event's field.
    onModal<TfrmRecSpectrumEdit>([](TfrmRecSpectrumEdit& spectrum) {
        EXPECT_EQ(spectrum.windowTitle(), "Edit Spectrum");
        EXPECT_EQ(spectrum.edstart->text(), "7000");
        spectrum.edStop->setText("7500");
        spectrum.edStep->setText("10");
        QTest::mouseClick(spectrum.btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(editor->btnFrequency, Qt::LeftButton);
    EXPECT_EQ(editor->edFrequency->text(), "7000;7500;10");

    editor->cboType->setCurrentIndex(2); // MultiChannel
    // Only fields 0 and 3 are filled, and the gaps are skipped in the result "9410;6195".
    onModal<TfrmRecMultiEdit>([](TfrmRecMultiEdit& multi) {
        EXPECT_EQ(multi.windowTitle(), "Edit Multiple Channel Frequencies");
        multi.ed[0]->setText("9410");
        multi.ed[3]->setText("6195");
        QTest::mouseClick(multi.btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(editor->btnFrequency, Qt::LeftButton);
    EXPECT_EQ(editor->edFrequency->text(), "9410;6195");

    // Cancel keeps the list.
    onModal<TfrmRecMultiEdit>([](TfrmRecMultiEdit& multi) {
        multi.ed[0]->setText("1");
        QTest::mouseClick(multi.btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(editor->btnFrequency, Qt::LeftButton);
    EXPECT_EQ(editor->edFrequency->text(), "9410;6195");
    // The list the editor built passes the event check, so OK now accepts.
    EXPECT_TRUE(pressOk());
}

TEST(RecFrequencyEditors, RefusalsFocusTheFieldInError)
{
    TAskRecorder asked;
    // The spectrum editor on its own, with its fields taken from the list; each refusal moves the
    // focus to the field in error.
    TfrmRecSpectrumEdit spectrum("7000;7300;5");
    spectrum.setAsk(asked.ask());
    spectrum.show();
    test::keepScreenshot(&spectrum, "edit_spectrum");
    spectrum.edStep->setText("250.1");
    QTest::mouseClick(spectrum.btnOK, Qt::LeftButton);
    EXPECT_NE(spectrum.result(), QDialog::Accepted);
    EXPECT_EQ(asked.told, QStringList{"Step Size must be 0.1 kHz to 250 kHz"});
    EXPECT_EQ(spectrum.focusWidget(), spectrum.edStep);
    // The whole text of the step field is selected after its refusal.
    EXPECT_EQ(spectrum.edStep->selectedText(), "250.1");
    // With the step fixed, the stop below the start is refused next, and the focus moves to the
    // stop field.
    spectrum.edStop->setText("6900");
    spectrum.edStep->setText("250");
    QTest::mouseClick(spectrum.btnOK, Qt::LeftButton);
    EXPECT_EQ(asked.told.last(), "Stop Frequency Must be Above Start Frequency");
    EXPECT_EQ(spectrum.focusWidget(), spectrum.edStop);
    spectrum.edStop->setText("7300");
    QTest::mouseClick(spectrum.btnOK, Qt::LeftButton);
    EXPECT_EQ(spectrum.result(), QDialog::Accepted);
    EXPECT_EQ(spectrum.FrequencyText(), "7000;7300;250");

    // The multichannel editor fills its fields from the list in order and leaves the rest empty.
    TfrmRecMultiEdit multi("9410;6195");
    multi.setAsk(asked.ask());
    multi.show();
    test::keepScreenshot(&multi, "edit_multiple_channel_frequencies");
    EXPECT_EQ(multi.ed[1]->text(), "6195");
    EXPECT_TRUE(multi.ed[2]->text().isEmpty());
    // Field 6 is refused with its own text, and the focus goes to that field.
    multi.ed[6]->setText("61g5");
    QTest::mouseClick(multi.btnOK, Qt::LeftButton);
    EXPECT_EQ(asked.told.last(), "Error in - 61g5");
    EXPECT_EQ(multi.focusWidget(), multi.ed[6]);
    // With every field empty, the editor refuses with the at-least-one message and stays open.
    for (QLineEdit* ed : multi.ed)
        ed->clear();
    QTest::mouseClick(multi.btnOK, Qt::LeftButton);
    EXPECT_EQ(asked.told.last(), "You Must Include at Least One Frequency");
    EXPECT_NE(multi.result(), QDialog::Accepted);
}

} // namespace
} // namespace kivo::recorder
