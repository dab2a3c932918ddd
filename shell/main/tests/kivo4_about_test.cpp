/*
 * Tests the About box and splash: the lines made from the program's version facts, what building a
 * box reads from and writes to the machine settings, the two window variants, the program icon
 * checked against its SVG emblem, and the memo that shows the lines. The tests share process-wide
 * state (the program version record, beta mode, the system settings path, the registry, the
 * application icon), so the ones that change it reset it themselves. On a mismatch the image tests
 * save their pictures to the folder named by KIVO_SCREENSHOT_DIR.
 */
#include "shell/main/kivo4_about.h"
#include "core/kivo4_common.h"
#include "core/kivo4_folders.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"
#include "platform/registry/registry.h"
#include "platform/app/version_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QLabel>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {
QStringList linesOf(const TfrmAbout& about)
{
    // Splitting on newline gives one entry per shown line, so tests can check a line with
    // contains() or by index.
    return about.mem->toPlainText().split('\n');
}
} // namespace

TEST(AboutBox, ShowsTheVersionItemsOwnerAndRemoteState)
{
    TAboutFacts f{"KIVO 4 main program", "Halvex 2026", "4.1.0.7", "Ann Listener", true, false};
    EXPECT_EQ(AboutLines(f), (QStringList{"KIVO 4 main program", "Copyright Halvex 2026", "  File Version: 4.1.0.7",
                                          "User: Ann Listener", "DCOM Active"}));
    f.dcomEnabled = false;
    EXPECT_EQ(AboutLines(f).last(), "DCOM NOT Active");
    EXPECT_EQ(AboutProgramName(false), "KIVO 4");
    EXPECT_EQ(AboutProgramName(true), "KIVO 4 Beta");
}

TEST(AboutBox, WithoutAVersionRecordTheFirstLinesAreBare)
{
    // With no version record, the name line is empty and the next two lines are their bare
    // prefixes.
    kivo::clearProgramVersion();
    TfrmAbout about(TfrmAbout::Dialog);
    const QStringList lines = linesOf(about);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Copyright ");
    EXPECT_EQ(lines[2], "  File Version: ");
}

TEST(AboutBox, RecordsTheSystemAndTheRemoteStateForTheOtherPrograms)
{
    const QString system = kivo::test::homeFolder() + "/etc-xdg";
    // Points the machine-wide INI settings at a folder under the test home before the machine key
    // is written.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system);
    // "N" switches the remote layer off for the splash built next. Building it also stores the
    // result where GetDCOMAvailable reads it, and the system name where GetRegOS reads it.
    kivo::registry::Registry::localMachine().openKey("SOFTWARE\\Microsoft\\OLE", true)->writeString("EnableDCOM", "N");

    TfrmAbout about(TfrmAbout::Splash);
    EXPECT_TRUE(linesOf(about).contains("DCOM NOT Active"));
    EXPECT_FALSE(kivo::GetDCOMAvailable());
    EXPECT_EQ(kivo::GetRegOS(), kivo::GetOSName());
    EXPECT_FALSE(kivo::GetRegOS().isEmpty());
    EXPECT_TRUE(linesOf(about).contains("User: " + RegisteredOwner()));
}

TEST(AboutBox, TellsTheRemoteLayerOnUnlessTheMachineSwitchesItOff)
{
    const QString system = kivo::test::homeFolder() + "/etc-xdg";
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system);
    // Cleared beforehand, so a true afterwards shows that building the splash stored it.
    kivo::SetDCOMAvailable(false);
    {
        // Nothing in the machine settings: the remote receivers of this build can be used.
        TfrmAbout about(TfrmAbout::Splash);
        EXPECT_TRUE(linesOf(about).contains("DCOM Active")) << qPrintable(linesOf(about).join('\n'));
        EXPECT_TRUE(kivo::GetDCOMAvailable());
    }
    // The key is written only after the first box is gone, and the second box built after it reads
    // the new value.
    kivo::registry::Registry::localMachine().openKey("SOFTWARE\\Microsoft\\OLE", true)->writeString("EnableDCOM", "N");
    TfrmAbout about(TfrmAbout::Splash);
    EXPECT_TRUE(linesOf(about).contains("DCOM NOT Active"));
    EXPECT_FALSE(kivo::GetDCOMAvailable());
}

TEST(AboutBox, NamesTheBetaProgram)
{
    // The beta flag is read when each box is built. It is set back to false so later tests see the
    // plain name.
    kivo::SetBetaModeEnabled(true);
    TfrmAbout about(TfrmAbout::Dialog);
    EXPECT_EQ(about.lblProgramName->text(), "KIVO 4 Beta");
    kivo::SetBetaModeEnabled(false);
    TfrmAbout normal(TfrmAbout::Dialog);
    EXPECT_EQ(normal.lblProgramName->text(), "KIVO 4");
}

TEST(AboutBox, SplashHasNoBorderAndNoButton)
{
    TfrmAbout splash(TfrmAbout::Splash);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.btnAbout->isHidden());
    EXPECT_FALSE(splash.btnAbout->isEnabled());
    // The splash keeps the panel's frame and the dialog drops it, the reverse of the window
    // border.
    EXPECT_NE(splash.Panel1->frameShape(), QFrame::NoFrame);

    TfrmAbout dialog(TfrmAbout::Dialog);
    EXPECT_EQ(dialog.windowTitle(), "About");
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(dialog.btnAbout->isHidden());
    EXPECT_EQ(dialog.btnAbout->text(), "Close");
    EXPECT_EQ(dialog.Panel1->frameShape(), QFrame::NoFrame);
}

TEST(AboutBox, CloseButtonAndEscCloseTheDialog)
{
    // As the main program registers itself at start.
    kivo::registerProgramVersion({QStringLiteral("KIVO 4 main program"), QStringLiteral("kivo4"), QStringLiteral("kivo4")});
    for (bool useEsc : {false, true}) {
        TfrmAbout dialog(TfrmAbout::Dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(kivo::test::screenshot(dialog, QStringLiteral("about")));
        // Each pass builds and shows a fresh dialog, so one pass closes by Escape and the other by
        // the button.
        if (useEsc)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.btnAbout, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << useEsc;
    }
    kivo::clearProgramVersion();
}

TEST(AboutBox, SplashShowsTheProgramIconBesideItsName)
{
    // As the main program sets its icon at start.
    QApplication::setWindowIcon(ProgramIcon());
    TfrmAbout splash(TfrmAbout::Splash);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_TRUE(kivo::test::screenshot(splash, QStringLiteral("splash")));
    const QPixmap icon = splash.Image1->pixmap();
    ASSERT_FALSE(icon.isNull()) << "the splash shows the program's icon";
    EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(48, 48));
    EXPECT_EQ(splash.lblProgramName->text(), "KIVO 4");
}

// The program's icon is its emblem drawn beforehand: each picture must be what the emblem draws
// at that size (a picture left behind by a change of the emblem shows here; on a failure the
// emblem's own drawing is left in the screenshot folder, KIVO_SCREENSHOT_DIR, to replace the
// picture in data/icons with).
TEST(ProgramIcon, EachPictureIsTheEmblemDrawnAtItsSize)
{
    const QIcon emblem(QStringLiteral(":/kivo4/kivo4.svg"));
    const QIcon icon = ProgramIcon();
    for (int side : ProgramIconSizes()) {
        const QImage expected = emblem.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage shown = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(side, side)) << side;
        // This is the largest difference in any channel, alpha included, over all pixels; up to 2
        // of 255 is let through.
        int worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb a = expected.pixel(x, y), b = shown.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // The emblem's drawing is saved only on a failure and only when the folder is set, named
        // by its side, for example kivo4-32.png.
        if (const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); worst > 2 && !folder.isEmpty())
            expected.save(folder + QStringLiteral("/kivo4-%1.png").arg(side));
        EXPECT_LE(worst, 2) << "the picture of " << side << " pixels is not the emblem's";
    }
}

TEST(ProgramIcon, SizesBetweenAndBeyondThePicturesAreServed)
{
    const QIcon icon = ProgramIcon();
    EXPECT_FALSE(icon.isNull());
    // The icon has one picture for each listed size.
    EXPECT_EQ(icon.availableSizes().size(), ProgramIconSizes().size());
    const struct {
        int asked;
        QSize got;
    } cases[] = {{40, {40, 40}}, {20, {20, 20}}, {8, {8, 8}}, {300, {256, 256}}, {1024, {256, 256}}};
    for (const auto& c : cases) {
        const QPixmap picture = icon.pixmap(c.asked, c.asked);
        EXPECT_EQ(picture.size(), c.got) << c.asked;
        // A centre pixel of 0 is fully transparent black, meaning nothing was drawn there.
        EXPECT_FALSE(picture.toImage().pixel(c.got.width() / 2, c.got.height() / 2) == 0) << c.asked << ": not drawn";
        EXPECT_EQ(icon.actualSize(QSize(c.asked, c.asked)), c.got) << c.asked;
    }
    // A disabled command shows the icon greyed, not missing.
    EXPECT_FALSE(icon.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
}

// The box's lines are drawn as a borderless read-only editor in the panel's colour draws them:
// same place, same line spacing, same colour.
TEST(AboutMemo, DrawsItsLinesAsABorderlessEditorDoes)
{
    // The second list is what a box shows with no version record.
    const QStringList cases[] = {
        {"KIVO 4 main program", "Copyright (C) 2026 the Kivo 4 developers", "  File Version: 4.0.0.0", "User: Ann Listener",
         "DCOM Active"},
        {"", "Copyright ", "  File Version: ", "User: root", "DCOM NOT Active"},
    };
    for (const QStringList& lines : cases) {
        QFrame memoPanel, editorPanel;
        // Both panels get the same font for their children to use, so the two widgets measure text
        // alike.
        for (QFrame* panel : {&memoPanel, &editorPanel})
            panel->setFont(QApplication::font("QMenu"));
        TAboutMemo memo(lines, false, &memoPanel);
        QPlainTextEdit editor(&editorPanel);
        editor.setReadOnly(true);
        editor.setFrameStyle(QFrame::NoFrame);
        editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor.viewport()->setAutoFillBackground(false);
        // The editor is made transparent so the panel's colour shows through, as it does behind
        // the memo.
        QPalette clear = editor.palette();
        clear.setBrush(QPalette::Base, Qt::transparent);
        editor.setPalette(clear);
        editor.setPlainText(lines.join('\n'));
        // The editor is sized from the memo, and then the memo and both panels are given that
        // size, so the two grabs are the same size and can be compared pixel for pixel.
        editor.setFixedSize(memo.minimumWidth(), memo.height());
        memo.resize(editor.size());
        memoPanel.resize(memo.size());
        editorPanel.resize(editor.size());
        EXPECT_EQ(memo.toPlainText(), lines.join('\n'));
        // Both grabs are converted to RGB32, which drops alpha, so only the visible colours are
        // compared.
        const QImage drawn = memoPanel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = editorPanel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const bool same = drawn == expected;
        // On a mismatch both pictures are saved, named by the line count, so they can be compared
        // side by side.
        if (const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !same && !folder.isEmpty()) {
            drawn.save(folder + QString("/about-memo-%1.png").arg(lines.size()));
            expected.save(folder + QString("/about-memo-editor-%1.png").arg(lines.size()));
        }
        EXPECT_TRUE(same) << qPrintable(lines.first());
    }
}

// In the About dialog the lines can be selected with the mouse and copied; the splash only shows them.
TEST(AboutMemo, TheDialogsLinesCanBeSelectedAndCopied)
{
    TfrmAbout dialog(TfrmAbout::Dialog, TAboutFacts{"KIVO 4 main program", "Halvex 2026", "4.1.0.7", "Ann", true, false});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::clipboard()->clear();
    // A point inside the first word: one margin plus the width of "KI" across, and half a line
    // height down from the top margin.
    const QPoint firstWord(TAboutMemo::kMargin + dialog.mem->fontMetrics().horizontalAdvance("KI"),
                           TAboutMemo::kMargin + dialog.mem->fontMetrics().height() / 2);
    QTest::mouseDClick(dialog.mem, Qt::LeftButton, {}, firstWord);
    EXPECT_TRUE(dialog.mem->hasFocus());
    EXPECT_EQ(dialog.mem->selectedText(), "KIVO");
    QTest::keyClick(dialog.mem, Qt::Key_C, Qt::ControlModifier);
    // The clipboard can change after the key press returns, so the check retries for up to 20
    // seconds. The dialog stays open after the copy.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QString("KIVO"), 20000);
    EXPECT_TRUE(dialog.isVisible());

    TfrmAbout splash(TfrmAbout::Splash);
    // The splash memo cannot be selected with the mouse.
    EXPECT_FALSE(splash.mem->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}
