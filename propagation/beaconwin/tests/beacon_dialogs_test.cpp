// The beacon window's three dialogs through their widgets: the band and place selection with
// its checked drop-down list and memo, the custom matrix, and the configuration.

#include "propagation/beaconwin/beacon_select.h"
#include "propagation/beaconwin/beacons_config_form.h"
#include "propagation/beaconwin/checked_combo_box.h"
#include "propagation/beaconwin/matrix_select.h"
#include "propagation/beaconwin/tests/beacon_window_test_support.h"
#include "propagation/beacons/beacon_list.h"
#include "tests/support/kivo_test_support.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo::propagation;
using kivo::propagation::test::DialogAnswers;

namespace {

TBeaconTable fixtureTable()
{
    // The beacon list text from the test support, parsed as Latin-1 bytes into the 18-beacon table
    // every dialog here is built from.
    return ParseBeaconList(kivo::propagation::test::beaconListText().toLatin1());
}

// Clicks item `index` in the open list of a checked drop-down.
void clickItem(TCheckedComboBox& combo, int index)
{
    // The list must be open for the item's rectangle to lie on screen and for the click to reach
    // the viewport filter.
    combo.showPopup();
    QAbstractItemView* view = combo.view();
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    // The release half of the click is the one that toggles the item.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// ------------------------------------------------------------------ TBeaconSelect

TEST(BeaconSelect, BandsFromTheStoredFlagsAndTheMemoFollowsEveryClick)
{
    TBeaconSelect select(nullptr, false, TBeaconSelectKind::Bands, fixtureTable());
    EXPECT_EQ(select.windowTitle(), "Select Beacon Frequencies");
    // Flags 1,0,0,0,1 check the first and last bands. The memo lists them one per line, and the
    // closed box joins them with ", ".
    select.SetFlags(std::array<std::uint8_t, 5>{1, 0, 0, 0, 1});
    select.show();
    ASSERT_EQ(select.cbSelect->count(), 5);
    EXPECT_EQ(select.mem->toPlainText(), " 14.1\n 28.2");
    EXPECT_TRUE(select.mem->isReadOnly());
    EXPECT_EQ(select.cbSelect->displayText(), " 14.1,  28.2");

    // The list stays open while items are clicked.
    clickItem(*select.cbSelect, 2);
    // The filter consumed the release, so the popup is still shown after the click.
    EXPECT_TRUE(select.cbSelect->view()->isVisible());
    clickItem(*select.cbSelect, 0);
    // Item 2 was toggled on and item 0 off, leaving bands 2 and 4: 21.2 and 28.2.
    EXPECT_EQ(select.mem->toPlainText(), " 21.2\n 28.2");
    EXPECT_EQ(select.Flags(), (std::vector<std::uint8_t>{0, 0, 1, 0, 1}));
    // Space toggles the current item as well.
    select.cbSelect->view()->setCurrentIndex(select.cbSelect->view()->model()->index(3, 0));
    // Space toggles the current item, 24.9, on without closing the list.
    QTest::keyClick(select.cbSelect->view(), Qt::Key_Space);
    EXPECT_TRUE(select.cbSelect->view()->isVisible());
    EXPECT_EQ(select.Flags(), (std::vector<std::uint8_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(select.mem->toPlainText(), " 21.2\n 24.9\n 28.2");
    // The list is closed before the screenshot so that the dialog itself is captured.
    select.cbSelect->hidePopup();
    kivo::propagation::test::screenshot(select, QStringLiteral("beacon-select-bands.png"));
}

TEST(BeaconSelect, LocationsOfTheActiveBeaconsWithAScrollBarFromThirteenLines)
{
    const TBeaconTable table = fixtureTable();
    // A scheduled selection appends "  Scheduled" to its title.
    TBeaconSelect select(nullptr, true, TBeaconSelectKind::Locations, table);
    EXPECT_EQ(select.windowTitle(), "Select Beacon Locations  Scheduled");
    std::array<std::uint8_t, kBeaconCount> flags{};
    for (int i = 0; i < 12; ++i)
        flags[i] = 1;
    flags[test::kSilent] = 1; // stored, but the silent beacon is offered nowhere
    select.SetFlags(flags);
    select.show();

    // 17 of the 18 beacons are heard somewhere.
    ASSERT_EQ(select.cbSelect->count(), kBeaconCount - 1);
    for (int i = 0; i < select.cbSelect->count(); ++i)
        EXPECT_NE(select.cbSelect->itemText(i), table[test::kSilent].Location);
    // Twelve checked beacons give twelve memo lines. The silent beacon's stored flag shows
    // nowhere.
    EXPECT_EQ(select.mem->toPlainText().split('\n').size(), 12);
    // Twelve lines still fit, so the memo has no scroll bar. The thirteenth line below turns it on
    // for good.
    EXPECT_EQ(select.mem->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    select.cbSelect->setChecked(12, true);
    EXPECT_EQ(select.mem->toPlainText().split('\n').size(), 13);
    EXPECT_EQ(select.mem->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    kivo::propagation::test::screenshot(select, QStringLiteral("beacon-select-locations.png"));

    std::array<std::uint8_t, kBeaconCount> expected{};
    for (int i = 0; i < 13; ++i)
        expected[i] = 1;
    // Only offered items come back set, so the silent beacon's stored 1 returns as 0 here.
    EXPECT_EQ(select.Flags(), std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// ------------------------------------------------------------------ TMatrixSelect

TEST(MatrixSelect, BoxesCarryTheirTagsAndFollowWhereEachBeaconIsHeard)
{
    const TBeaconTable table = fixtureTable();
    TMatrixSelect matrix(nullptr, false, table);
    EXPECT_EQ(matrix.windowTitle(), "Edit Custom Beacon Matrix");
    EXPECT_EQ(TMatrixSelect(nullptr, true, table).windowTitle(), "Edit Scheduled Custom Beacon Matrix");
    // 18 beacons times 6 columns gives all 108 boxes.
    EXPECT_EQ(matrix.findChildren<QCheckBox*>().size(), kMatrixSize);

    for (int i = 0; i < kBeaconCount; ++i) {
        QCheckBox* row = matrix.findChild<QCheckBox*>(QStringLiteral("ck%1").arg(10 + i));
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row->property("tag").toInt(), 10 + i);
        EXPECT_EQ(row->text(), QString::fromLatin1(kMatrixRowCaptions[i]));
        // Row boxes are enabled for every beacon except the silent one.
        EXPECT_EQ(row->isEnabled(), i != test::kSilent) << i;
    }
    // Kenya is heard only on 15 m: its row box and only its 15 m box.
    const int kenya = test::kOnly15m;
    for (int band = 1; band <= kBeaconBandCount; ++band) {
        // Band tags are 100 * band + 10 + beacon. Band 3 is the third header column, 15 m.
        QCheckBox* box = matrix.boxOfTag(100 * band + 10 + kenya);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->property("tag").toInt(), 100 * band + 10 + kenya);
        EXPECT_EQ(box->isEnabled(), band == 3) << band;
        EXPECT_FALSE(matrix.boxOfTag(100 * band + 10 + test::kSilent)->isEnabled());
        // Beacon 0 is heard on all five bands, so each of its band boxes is enabled.
        EXPECT_TRUE(matrix.boxOfTag(100 * band + 10)->isEnabled());
    }
    EXPECT_TRUE(matrix.findChild<QLabel*>(QStringLiteral("lblBeacons")));
    EXPECT_EQ(matrix.findChild<QLabel*>(QStringLiteral("lblBands"))->text(), "20      17       15       12        10");
    matrix.show();
    kivo::propagation::test::screenshot(matrix, QStringLiteral("beacon-matrix.png"));
}

TEST(MatrixSelect, EachByteIsTheBoxOfItsTag)
{
    struct Case {
        int byte, tag;
    };
    // Byte = beacon * 6 + column. For example, byte 9 is beacon 1, column 3, giving tag 10 + 1 +
    // 300 = 311; byte 107 is beacon 17, column 5, giving tag 527.
    const Case cases[] = {{0, 10}, {1, 110}, {5, 510}, {6, 11}, {9, 311}, {66, 21}, {69, 321}, {107, 527}};
    const TBeaconTable table = fixtureTable();
    for (const Case& c : cases) {
        TMatrixSelect matrix(nullptr, false, table);
        TBeaconMatrix bytes{};
        bytes[c.byte] = 1;
        matrix.SetMatrix(bytes);
        for (QCheckBox* box : matrix.findChildren<QCheckBox*>())
            EXPECT_EQ(box->isChecked(), box->property("tag").toInt() == c.tag) << c.byte << " " << box->objectName().toStdString();

        // The reverse direction: clear every box, check the one tag, and Matrix must give back the
        // single byte.
        matrix.SetMatrix(TBeaconMatrix{});
        matrix.boxOfTag(c.tag)->setChecked(true);
        EXPECT_EQ(matrix.Matrix(), bytes) << c.tag;
    }
}

// ------------------------------------------------------------------ TFormBeaconsConfig

TBeaconConfigRec filledConfig()
{
    // Each field is moved off its default, so a field the dialog drops or mixes up fails the round
    // trip.
    TBeaconConfigRec c = TBeaconConfigRec::Defaults();
    c.PreferredRadio = TBeaconConfigRec::kRadio2;
    c.DataPoints = TBeaconConfigRec::kDataAverage;
    c.ScanMode = TBeaconConfigRec::kScanLocation;
    c.FileName = QStringLiteral("beacons.TXT");
    c.FolderName = QStringLiteral("/tmp/beacons");
    c.IncludePropagation = true;
    c.Metric = TBeaconConfigRec::kMetricRatio;
    c.ScheduleRecording = true;
    // Times are fractions of a day: 13.5 / 24 = 0.5625 is 13:30.
    c.StartTime = 13.5 / 24;         // 13:30
    c.StopTime = (22 + 45.0 / 60) / 24; // 22:45
    c.UpdateMapAndProp = true;
    c.SynchronizeClock = false;
    c.ScheduledLocations[3] = 1;
    c.MonitorMatrix[7] = 1;
    return c;
}

QList<QWidget*> scheduleControls(const TFormBeaconsConfig& form)
{
    // The eleven controls that carry kScheduleTag and follow the schedule check box.
    return {form.ckInclude,    form.rgMetric,       form.rgDataPoints, form.edFileName,
            form.btnFileName,  form.edFolderName,   form.edFolderButton, form.dtStartTime,
            form.dtStopTime,   form.cbScanMode,     form.btnConfig};
}

TEST(BeaconsConfigForm, FillsEveryControlAndReadsThemBack)
{
    const TBeaconConfigRec config = filledConfig();
    TFormBeaconsConfig form(nullptr, fixtureTable());
    EXPECT_EQ(form.windowTitle(), "Beacons Configuration");
    form.SetConfig(config);
    form.show();

    EXPECT_EQ(form.cbRadio->currentText(), "Radio 2");
    EXPECT_EQ(form.cbScanMode->currentText(), "Location");
    EXPECT_TRUE(form.ckSchedule->isChecked());
    EXPECT_TRUE(form.ckInclude->isChecked());
    EXPECT_TRUE(form.ckUpdate->isChecked());
    EXPECT_FALSE(form.ckSynch->isChecked());
    EXPECT_EQ(form.edFileName->text(), "beacons.TXT");
    EXPECT_EQ(form.edFolderName->text(), "/tmp/beacons");
    EXPECT_EQ(form.rgMetricButtons->checkedButton()->text(), "Ratio");
    EXPECT_EQ(form.rgDataPointsButtons->checkedButton()->text(), "Average");
    EXPECT_EQ(form.dtStartTime->displayFormat(), "HH:mm 'UTC'");
    EXPECT_EQ(form.dtStartTime->timeSpec(), Qt::UTC);
    EXPECT_EQ(form.dtStartTime->text(), "13:30 UTC");
    EXPECT_EQ(form.dtStopTime->text(), "22:45 UTC");
    kivo::propagation::test::screenshot(form, QStringLiteral("beacon-config.png"));

    // Unchanged, the record comes back as it went in.
    EXPECT_EQ(form.Config(), config);

    form.cbRadio->setCurrentIndex(0);
    form.cbScanMode->setCurrentIndex(2);
    form.ckSynch->setChecked(true);
    form.ckUpdate->setChecked(false);
    form.ckInclude->setChecked(false);
    // Button ids follow the record's constants: id 0 gives kMetricDbm and id 2 gives kDataPeak, as
    // the expectations below show.
    form.rgMetricButtons->button(0)->setChecked(true);
    form.rgDataPointsButtons->button(2)->setChecked(true);
    // 200 characters go in and only the first 128 come back as FileName.
    form.edFileName->setText(QString(200, u'f'));
    form.edFolderName->setText(QStringLiteral("/srv/logs"));
    form.dtStartTime->setTime(QTime(0, 5));
    form.dtStopTime->setTime(QTime(23, 59));
    const TBeaconConfigRec back = form.Config();
    EXPECT_EQ(back.PreferredRadio, TBeaconConfigRec::kRadioAutomatic);
    EXPECT_EQ(back.ScanMode, TBeaconConfigRec::kScanMatrix);
    EXPECT_TRUE(back.SynchronizeClock);
    EXPECT_FALSE(back.UpdateMapAndProp);
    EXPECT_FALSE(back.IncludePropagation);
    EXPECT_EQ(back.Metric, TBeaconConfigRec::kMetricDbm);
    EXPECT_EQ(back.DataPoints, TBeaconConfigRec::kDataPeak);
    EXPECT_EQ(back.FileName, QString(128, u'f'));
    EXPECT_EQ(back.FolderName, "/srv/logs");
    // StartTime times 1440 gives minutes, so 0:05 is 5.
    EXPECT_NEAR(back.StartTime * 24 * 60, 5, 1e-6);
    EXPECT_NEAR(back.StopTime * 24 * 60, 23 * 60 + 59, 1e-6);
    // What the dialog does not edit stays.
    EXPECT_EQ(back.MonitorMatrix, config.MonitorMatrix);
    EXPECT_EQ(back.ScheduledLocations, config.ScheduledLocations);
}

TEST(BeaconsConfigForm, ScheduleControlsOnlyWhileScheduleIsChecked)
{
    TFormBeaconsConfig form(nullptr, fixtureTable());
    TBeaconConfigRec config = filledConfig();
    // With the schedule off, SetConfig leaves all eleven schedule controls disabled.
    config.ScheduleRecording = false;
    form.SetConfig(config);
    form.show();
    for (QWidget* control : scheduleControls(form)) {
        EXPECT_EQ(control->property("tag").toInt(), kScheduleTag) << control->objectName().toStdString();
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    for (QWidget* other : QList<QWidget*>{form.cbRadio, form.ckSynch, form.ckUpdate, form.ckSchedule, form.btnOk})
        EXPECT_TRUE(other->isEnabled()) << other->objectName().toStdString();
    kivo::propagation::test::screenshot(form, QStringLiteral("beacon-config-unscheduled.png"));

    // A real click runs ckScheduleClick, which enables the controls. A second click disables them
    // again.
    QTest::mouseClick(form.ckSchedule, Qt::LeftButton);
    ASSERT_TRUE(form.ckSchedule->isChecked());
    for (QWidget* control : scheduleControls(form))
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    QTest::mouseClick(form.ckSchedule, Qt::LeftButton);
    for (QWidget* control : scheduleControls(form))
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(form.Config().ScheduleRecording);
}

TEST(BeaconsConfigForm, SelectOpensTheScheduledSelectionOfTheScanMode)
{
    struct Case {
        int scanMode;
        const char* title;
    };
    const Case cases[] = {
        {TBeaconConfigRec::kScanFrequency, "Select Beacon Frequencies  Scheduled"},
        {TBeaconConfigRec::kScanLocation, "Select Beacon Locations  Scheduled"},
        {TBeaconConfigRec::kScanMatrix, "Edit Scheduled Custom Beacon Matrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const TBeaconConfigRec config = TBeaconConfigRec::Defaults();
        // The answers are used in order, each one instead of running the shown dialog. titles
        // records the title of every dialog shown.
        DialogAnswers answers;
        // Changes the first item (or the first beacon's row box) and answers `result`.
        const auto changeFirst = [](int result) {
            return [result](QDialog& d) {
                if (auto* select = qobject_cast<TBeaconSelect*>(&d))
                    select->cbSelect->setChecked(0, !select->cbSelect->isChecked(0));
                if (auto* matrix = qobject_cast<TMatrixSelect*>(&d))
                    matrix->box(0, 0)->setChecked(true);
                return result;
            };
        };
        // The first time Cancel: the dialog's copy stays; then Ok.
        answers.add(changeFirst(QDialog::Rejected));
        answers.add(changeFirst(QDialog::Accepted));
        TFormBeaconsConfig form(nullptr, fixtureTable(), answers.runner());
        form.SetConfig(config);
        form.ckSchedule->setChecked(true);
        // setChecked emits no clicked signal, so the handler is run directly to enable btnConfig
        // before it is clicked.
        form.ckScheduleClick();
        // The combo's index equals the scan mode constant.
        form.cbScanMode->setCurrentIndex(c.scanMode);
        QTest::mouseClick(form.btnConfig, Qt::LeftButton);
        // After the first dialog is cancelled, all three scheduled sets are still the defaults.
        EXPECT_EQ(form.Config().ScheduledBands, config.ScheduledBands);
        EXPECT_EQ(form.Config().ScheduledLocations, config.ScheduledLocations);
        EXPECT_EQ(form.Config().ScheduledMatrix, config.ScheduledMatrix);
        QTest::mouseClick(form.btnConfig, Qt::LeftButton);
        // Both visits opened the scheduled dialog for the chosen scan mode.
        EXPECT_EQ(answers.titles(), QStringList(2, QString::fromLatin1(c.title)));

        TBeaconConfigRec expected = config;
        expected.ScheduleRecording = true;
        expected.ScanMode = c.scanMode;
        if (c.scanMode == TBeaconConfigRec::kScanFrequency)
            expected.ScheduledBands[0] = 0; // all bands are on by default
        else if (c.scanMode == TBeaconConfigRec::kScanLocation)
            expected.ScheduledLocations[0] = 1;
        else
            expected.ScheduledMatrix[0] = 1;
        // Only the scheduled set of the chosen scan mode changed: its first item was flipped.
        EXPECT_EQ(form.Config(), expected);
        // The monitor sets are not the dialog's to change.
        EXPECT_EQ(form.Config().MonitorBands, config.MonitorBands);
    }
}

TEST(BeaconsConfigForm, FolderAndFileDialogsStartInTheEditedFolder)
{
    // The folder the dialogs should start in. A second folder, Chosen, is what the folder dialog
    // answers.
    const QString folder = kivo::test::homeFolder() + QStringLiteral("/Logs");
    QDir().mkpath(folder);
    const QString chosen = kivo::test::homeFolder() + QStringLiteral("/Chosen");
    QDir().mkpath(chosen);

    DialogAnswers answers;
    QString folderStart, saveStart, saveSuffix;
    answers.add([&](QDialog& d) {
        auto& dialog = static_cast<QFileDialog&>(d);
        EXPECT_EQ(dialog.windowTitle(), "Select or Create a Folder");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        folderStart = dialog.directory().absolutePath();
        dialog.setDirectory(chosen);
        // The folder dialog returns the selected file, so selecting the folder itself makes it the
        // dialog's result.
        dialog.selectFile(chosen);
        return int(QDialog::Accepted);
    });
    answers.add([&](QDialog& d) {
        auto& dialog = static_cast<QFileDialog&>(d);
        EXPECT_EQ(dialog.windowTitle(), "Select or Create a FileName");
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        saveStart = dialog.directory().absolutePath();
        saveSuffix = dialog.defaultSuffix();
        dialog.selectFile(chosen + QStringLiteral("/night.TXT"));
        return int(QDialog::Accepted);
    });
    TFormBeaconsConfig form(nullptr, fixtureTable(), answers.runner());
    TBeaconConfigRec config = filledConfig();
    config.FolderName = folder;
    form.SetConfig(config);
    EXPECT_EQ(form.edFolderButton->toolTip(), "Select or Create Folder");
    EXPECT_EQ(form.btnFileName->toolTip(), "Select or Create Filename");

    QTest::mouseClick(form.edFolderButton, Qt::LeftButton);
    // The folder dialog opened in the folder from the edit box.
    EXPECT_EQ(folderStart, folder);
    EXPECT_EQ(form.edFolderName->text(), chosen);
    QTest::mouseClick(form.btnFileName, Qt::LeftButton);
    // The file dialog starts in the folder just chosen, because edFolderName was updated first.
    EXPECT_EQ(saveStart, chosen);
    EXPECT_EQ(saveSuffix, "TXT");
    // The edit box receives the full path the save dialog returned.
    EXPECT_EQ(form.edFileName->text(), chosen + QStringLiteral("/night.TXT"));

    // A folder that does not exist is not where the dialogs start; Cancel changes nothing.
    form.edFolderName->setText(kivo::test::homeFolder() + QStringLiteral("/Gone"));
    answers.add([&](QDialog& d) {
        folderStart = static_cast<QFileDialog&>(d).directory().absolutePath();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(form.edFolderButton, Qt::LeftButton);
    // A folder that does not exist is not used as the starting directory.
    EXPECT_NE(folderStart, kivo::test::homeFolder() + QStringLiteral("/Gone"));
    EXPECT_EQ(form.edFolderName->text(), kivo::test::homeFolder() + QStringLiteral("/Gone"));
}

} // namespace
