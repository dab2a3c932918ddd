#include "shell/main/kivo4_about.h"
#include "shell/common/kivo4_common.h"
#include "shell/common/kivo4_folders.h"
#include "shell/common/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"
#include "platform/registry/registry.h"
#include "platform/app/version_info.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {
QStringList linesOf(const TfrmAbout& about)
{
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
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system);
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
    kivo::SetDCOMAvailable(false);
    {
        // Nothing in the machine settings: the remote receivers of this build can be used.
        TfrmAbout about(TfrmAbout::Splash);
        EXPECT_TRUE(linesOf(about).contains("DCOM Active")) << qPrintable(linesOf(about).join('\n'));
        EXPECT_TRUE(kivo::GetDCOMAvailable());
    }
    kivo::registry::Registry::localMachine().openKey("SOFTWARE\\Microsoft\\OLE", true)->writeString("EnableDCOM", "N");
    TfrmAbout about(TfrmAbout::Splash);
    EXPECT_TRUE(linesOf(about).contains("DCOM NOT Active"));
    EXPECT_FALSE(kivo::GetDCOMAvailable());
}

TEST(AboutBox, NamesTheBetaProgram)
{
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
        if (useEsc)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.btnAbout, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << useEsc;
    }
    kivo::clearProgramVersion();
}
