// The updater's window through its widgets: the start after its timer, the status line and the
// progress bar, the close refused while the run is busy, the question (default No), the log
// saved into the user folder under the name that tells whether the list was found.

#include "updater/run/tests/update_run_fakes.h"
#include "updater/window/frm_kivo_update.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kivo::update;
using namespace kivo::update::test;
using kivo::test::waitUntil;

namespace {

using kivo::test::screenshot;

// A missing file reads as "<missing>", not as empty, so a failed check prints something telling.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

class UpdateWindow : public testing::Test {
protected:
    void SetUp() override
    {
        config.TempFolder = QStringLiteral("/opt/kivo4/temp_update/");
        config.TempFolderReady = true;
        steps.listing = {"k4up.ini", "k4up.ini.sig", "main.cab"};
        steps.load.Ok = true;
        steps.load.List.TimeOfUpdate = 20;
        steps.load.List.Entries = {Entry("kivo4", "4.1.0.7", "main.cab")};
        // It ends in '/' because the window joins log names straight onto it.
        userFolder = kivo::test::homeFolder() + QStringLiteral("/user/");
        QDir().mkpath(userFolder);
    }

    std::unique_ptr<TfrmKivoUpdate> makeWindow()
    {
        auto w = std::make_unique<TfrmKivoUpdate>(
            steps, settings, config, QStringList{"Update 4.1.0.0 Launched from Kivo", "Production Update"}, userFolder);
        // The unique_ptr owns the window, so a test can still inspect it after it has closed.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }

    // The fake steps journal each file replacement as a line starting "replace".
    bool journalHasReplace() const
    {
        return std::any_of(journal.begin(), journal.end(), [](const QString& l) { return l.startsWith("replace"); });
    }

    QMessageBox* question(QWidget& w)
    {
        QMessageBox* box = nullptr;
        // The question opens only after the delayed start and the listing, so this waits until it
        // is visible.
        waitUntil([&] { return (box = w.findChild<QMessageBox*>("questionBox")) != nullptr && box->isVisible(); });
        return box;
    }

    TUpdateRunConfig config;
    TMemoryUpdateSettings settings;
    QStringList journal;
    FakeSteps steps{journal};
    QString userFolder;
};

TEST_F(UpdateWindow, TheRunStartsAfterItsTimerAndTheWindowWillNotCloseWhileItIsBusy)
{
    // The test counts on hold keeping the run busy after its listing step. That is what makes the
    // later close be refused.
    steps.hold = true;
    auto w = makeWindow();
    auto* status = w->findChild<QLabel*>("lblStatus");
    auto* bar = w->findChild<QProgressBar*>("pbar");
    ASSERT_TRUE(status && bar);
    EXPECT_EQ(w->windowTitle(), "KIVO4 Program Update");
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    // Before the timer fires, the status line shows the last header line.
    EXPECT_EQ(status->text(), "Production Update");
    EXPECT_FALSE(bar->isVisible()) << "hidden until the run starts";
    EXPECT_TRUE(journal.isEmpty());

    // The first journal entry appears only once the start timer has fired.
    ASSERT_TRUE(waitUntil([&] { return !journal.isEmpty(); }));
    EXPECT_EQ(journal, QStringList{"list pub/kivo4update"});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(status->text(), "Looking for Update");
    screenshot(*w, "update_running.png");

    // closeEvent ignores the close, so close() returns false and no log is written.
    EXPECT_FALSE(w->close()) << "refused while busy";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->SavedLog().isEmpty());
}

TEST_F(UpdateWindow, TheQuestionDefaultsToNoAndNoCancelsTheUpdate)
{
    auto w = makeWindow();
    QSignalSpy ended(w.get(), &TfrmKivoUpdate::runEnded);
    QMessageBox* box = question(*w);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "An Update Is Available.  Do you wish to install it now?\n"
                           "Programs may close temporarily, and then restart.");
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    screenshot(*w, "update_window_asking.png");
    screenshot(*box, "update_question.png");

    // Return presses the default button, No.
    QTest::keyClick(box, Qt::Key_Return); // the default button
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
    // A cancelled run ends with false. The list was found, so the log takes the normal name.
    EXPECT_FALSE(ended[0][0].toBool());
    EXPECT_FALSE(journalHasReplace());
    EXPECT_FALSE(w->isVisible()) << "the window closes when the run has ended";
    EXPECT_EQ(w->SavedLog(), userFolder + "kivo4updatelog.txt");
    const QString log = readFile(userFolder + "kivo4updatelog.txt");
    EXPECT_TRUE(log.startsWith("Update 4.1.0.0 Launched from Kivo\nProduction Update\nConnecting to Server\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\nUpdate Cancelled by User\nFTP Connection Failure E1 in RunUpdate\n")) << log.toStdString();
    // Checks that the log was written with UserOnly access.
    EXPECT_EQ(QFile(w->SavedLog()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(UpdateWindow, YesInstallsAndTheLogOfARunWithoutAListIsTheErrorLog)
{
    {
        auto w = makeWindow();
        QSignalSpy ended(w.get(), &TfrmKivoUpdate::runEnded);
        QMessageBox* box = question(*w);
        ASSERT_TRUE(box);
        box->button(QMessageBox::Yes)->click();
        ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
        EXPECT_TRUE(ended[0][0].toBool());
        EXPECT_TRUE(journal.contains("replace kivo4 <- /opt/kivo4/temp_update/kivo4"));
        EXPECT_TRUE(readFile(userFolder + "kivo4updatelog.txt").contains("\nReplaced kivo4\n"));
    }
    // Without k4up.ini in the listing, the run ends without asking, and no list was found.
    steps.listing = {"main.cab"};
    auto w = makeWindow();
    QSignalSpy ended(w.get(), &TfrmKivoUpdate::runEnded);
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
    EXPECT_EQ(w->SavedLog(), userFolder + "kivo4updatelog_error.txt");
    EXPECT_TRUE(readFile(w->SavedLog()).contains("k4up.ini is missing from FTP site.  Quitting.\n"));
    // The two log names differ, so the first run's normal log survives the error run.
    EXPECT_TRUE(readFile(userFolder + "kivo4updatelog.txt").contains("\nReplaced kivo4\n"))
        << "the earlier normal log is kept";
}

TEST_F(UpdateWindow, AWindowClosedBeforeItsRunStartsRunsNothing)
{
    auto w = makeWindow();
    QSignalSpy closed(w.get(), &TfrmKivoUpdate::closed);
    // The run is not busy yet, so the close is accepted and the start timer is stopped.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(closed.size(), 1);
    // Waits past the start delay to show that the stopped timer never fires.
    QTest::qWait(TfrmKivoUpdate::kStartDelayMs + 200);
    EXPECT_TRUE(journal.isEmpty()) << "the run did not start";
    // The log is still saved, under the error name because no list was found.
    EXPECT_EQ(w->SavedLog(), userFolder + "kivo4updatelog_error.txt");
}

} // namespace
