// The scan window's dialogs through their widgets: the channel's frequency in kHz, the
// profile's end and radar box, the parameters' time lists and threshold.

#include "database/scanwindow/edit_profile_dialog.h"
#include "database/scanwindow/profile_params_dialog.h"
#include "database/scanwindow/scan_edit_record_dialog.h"
#include "database/scanwindow/tests/scan_window_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "receiver/K4Receiver90LIB_TLB.h"

#include <gtest/gtest.h>

using namespace kivo::scanwindow;

// SetValues takes the frequency in Hz and the edit shows it in kHz with two decimals, so 6070000
// Hz reads "6070.00", and the mode constant shows as its name in the combo.
TEST(ScanEditRecordDialog, AcceptsKilohertzAndKeepsABadEntryOpen)
{
    TfrmScanEditRecord dialog;
    QStringList errors;
    // Error texts are collected rather than shown, so the exact message can be compared and the
    // dialog can be seen to stay open after accept().
    dialog.setShowError([&](const QString& text) { errors << text; });
    dialog.SetValues(6070000, "CFRX", kivo::drivers::gmUSB);
    EXPECT_EQ(dialog.windowTitle(), "Edit Scan Record");
    EXPECT_EQ(dialog.edFrequency->text(), "6070.00");
    EXPECT_EQ(dialog.cbMode->currentText(), "USB");
    test::saveShot(dialog, "scan-edit-record");

    dialog.show();
    dialog.edFrequency->setText("60x70");
    // accept() checks the frequency text before closing: "60x70" does not parse, so the error is
    // reported, the result stays Rejected, the dialog stays visible and the bad text is selected
    // for retyping.
    dialog.accept();
    EXPECT_EQ(errors, QStringList{"Invalid Frequency Entry"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.edFrequency->selectedText(), "60x70");

    // 9505.0004 kHz is 9505000.4 Hz, and Frequency() gives 9505000, so the part under one hertz is
    // not kept.
    dialog.edFrequency->setText("9505.0004");
    dialog.cbMode->setCurrentText("AMSL");
    dialog.edName->setText("Radio Nord");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Frequency(), 9505000);
    EXPECT_EQ(dialog.Mode(), kivo::drivers::gmAMSLower);
    EXPECT_EQ(dialog.StationName(), "Radio Nord");
}

TEST(EditProfileDialog, ShowsWhereTheProfileEndsAndRadarOnlyWithNineKilohertz)
{
    TfrmEditProfile dialog;
    // Default values give start 9500 kHz, step 5 kHz and count 20, and the label works out 9500 +
    // 20 × 5 = 9600, hence "Ending at 9,600.00 kHz"; the radar box is hidden because the step is
    // not 9 kHz.
    dialog.SetValues(TProfileValues{});
    EXPECT_EQ(dialog.windowTitle(), "Edit Profile");
    EXPECT_EQ(dialog.edStart->text(), "9500");
    EXPECT_EQ(dialog.cbStep->currentText(), "5 kHz");
    EXPECT_EQ(dialog.spCount->value(), 20);
    EXPECT_EQ(dialog.lblEnding->text(), "Ending at 9,600.00 kHz");
    EXPECT_TRUE(dialog.ckRadar->isHidden());
    test::saveShot(dialog, "scan-edit-profile");

    // The count stays between 10 and 600 and is not typed.
    dialog.spCount->setValue(5);
    EXPECT_EQ(dialog.spCount->value(), 10);
    dialog.spCount->setValue(900);
    EXPECT_EQ(dialog.spCount->value(), 600);
    // The spin box's own line edit is read-only, so the count changes only through its arrows or
    // setValue, which clamp it to 10..600.
    EXPECT_TRUE(dialog.spCount->findChild<QLineEdit*>()->isReadOnly());
    dialog.spCount->setValue(20);

    // Text that is not a number leaves the label as it was.
    dialog.edStart->setText("95x");
    EXPECT_EQ(dialog.lblEnding->text(), "Ending at 9,600.00 kHz");
    dialog.edStart->setText("531");
    dialog.cbStep->setCurrentText("9 kHz");
    // 531 + 20 × 9 = 711 kHz, and the 9 kHz step is the one case that shows the radar box.
    EXPECT_EQ(dialog.lblEnding->text(), "Ending at 711.00 kHz");
    EXPECT_FALSE(dialog.ckRadar->isHidden());
    dialog.ckRadar->setChecked(true);
    EXPECT_TRUE(dialog.Values().Radar);

    // Away from 9 kHz the box goes, ticked or not, and the profile is made without radar.
    dialog.cbStep->setCurrentText("10 kHz");
    EXPECT_TRUE(dialog.ckRadar->isHidden());
    // Values() reports Radar false once the step leaves 9 kHz, even though the hidden box is still
    // ticked.
    EXPECT_FALSE(dialog.Values().Radar);

    dialog.edDescription->setText(QString(40, u'x'));
    dialog.cbMode->setCurrentText("CW");
    const TProfileValues v = dialog.Values();
    EXPECT_EQ(v.StartFrequency, 531000);
    EXPECT_EQ(v.Step, 10000);
    EXPECT_EQ(v.Count, 20);
    EXPECT_EQ(v.Mode, kivo::drivers::gmCW);
    // Forty characters are typed and Values() keeps only the first 32.
    EXPECT_EQ(v.Description.size(), 32);
}

TEST(EditProfileDialog, AStartThatIsNotANumberKeepsTheDialogOpen)
{
    TfrmEditProfile dialog;
    QStringList errors;
    dialog.setShowError([&](const QString& text) { errors << text; });
    dialog.show();
    dialog.edStart->setText("nine");
    // "nine" does not parse, so the same error is given as in the channel dialog and accept()
    // leaves the dialog open.
    dialog.accept();
    EXPECT_EQ(errors, QStringList{"Invalid Frequency Entry"});
    EXPECT_TRUE(dialog.isVisible());
    dialog.edStart->setText("7200.5");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A decimal start is taken as kHz: 7200.5 kHz becomes 7200500 Hz.
    EXPECT_EQ(dialog.Values().StartFrequency, 7200500);
}

TEST(ProfileParamsDialog, TimeListsAreSecondsAndThresholdsHaveThreeLevels)
{
    TfrmProfileParams dialog;
    TScanParameters in;
    in.GazeTime = 3;
    in.DwellTime = 0;
    in.DeadTime = 12;
    in.Threshold = 65;
    in.FastAgc = true;
    in.BackgroundScan = false;
    dialog.SetValues(in);
    EXPECT_EQ(dialog.windowTitle(), "Set Scan Parameters");
    EXPECT_EQ(dialog.cbGaze->currentText(), "3 seconds");
    // A time of 0 maps to the first item, which for dwell reads "Until Signal Drops".
    EXPECT_EQ(dialog.cbDwell->currentText(), "Until Signal Drops");
    // A dead time of 12 maps to item 12, which reads "13 seconds": from the tenth item on, each
    // label is one second more than the value it stores.
    EXPECT_EQ(dialog.cbDead->currentText(), "13 seconds");
    // A threshold of 65 lies in the top band (51 and up), so it shows as High.
    EXPECT_EQ(dialog.cbThreshold->currentText(), "High (S9)");
    // The fast AGC box cannot be changed here, yet it shows the value passed in, and Values()
    // hands that value back unchanged.
    EXPECT_FALSE(dialog.ckFastAgc->isEnabled());
    EXPECT_TRUE(dialog.ckFastAgc->isChecked());
    test::saveShot(dialog, "scan-parameters");

    dialog.cbDwell->setCurrentText("11 seconds");
    dialog.cbGaze->setCurrentText("Check Immediately");
    dialog.cbThreshold->setCurrentText("Low (S3)");
    dialog.ckBackground->setChecked(true);
    const TScanParameters out = dialog.Values();
    // The item reading "11 seconds" is stored as 10.
    EXPECT_EQ(out.DwellTime, 10);
    EXPECT_EQ(out.GazeTime, 0);
    EXPECT_EQ(out.DeadTime, 12);
    // Low stores 20, the top of its band, not the value the dialog was opened with.
    EXPECT_EQ(out.Threshold, 20);
    EXPECT_TRUE(out.FastAgc);
    EXPECT_TRUE(out.BackgroundScan);
}
