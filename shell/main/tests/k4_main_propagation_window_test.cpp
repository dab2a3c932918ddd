// The main window's propagation commands: a station picked while the propagation window is
// open is predicted, a new target is predicted, the Propagation Update command follows the
// settings, and the Propagation report command shows the companion's report, which prints.

#include "shell/main/k4_main.h"
#include "shell/propagation/k4_main_propagation.h"
#include "shell/bases/k4_prop_report.h"
#include "shell/bases/DockForm.h"
#include "platform/print/text_print.h"
#include "platform/gui/kivo_application.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

using namespace kivo::shell;
using kivo::test::waitUntil;

namespace {

// Fixture: a started main window with a known home, known solar values and a known station
// frequency, plus a record of every request the propagation component announces through its
// predicted signal.
class MainWindowPropagation : public testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TKIVO4MF>(QStringList{});
        // Settings are changed only after startup reports complete; if that never happens within
        // waitUntil's wait, SetUp stops at this assertion.
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        // The config is copied, changed and set back whole, so predictions use home 38, -77, flux
        // 150 and K index 2, and start from a station frequency of 9500000 that the first test
        // sees replaced.
        TMainConfigRec c = main->config();
        c.HomeLat = 38;
        c.HomeLon = -77;
        c.Flux = 150;
        c.KIndex = 2;
        c.StationFrequency = 9500000;
        main->setConfig(c);
        // Each predicted request is appended to shown, so its size counts predictions and its
        // entries show the inputs used; the output record is ignored.
        QObject::connect(&main->propagation(), &TMainPropagation::predicted,
                         [this](const TPropRequest& r, const kivo::propagation::TPropOutputRec&) { shown.push_back(r); });
    }
    void TearDown() override
    {
        // The window is closed before it is destroyed, so its close handling runs while the object
        // is still whole.
        if (main)
            main->close();
        main.reset();
    }

    std::unique_ptr<TKIVO4MF> main;
    std::vector<TPropRequest> shown;
};

TEST_F(MainWindowPropagation, AStationIsPredictedWhileThePropagationWindowIsOpen)
{
    TTuneRec rec;
    rec.Frequency = 11750000;
    rec.LocationValid = true;
    rec.Location = QStringLiteral("Tokyo");
    rec.Lat = 36;
    rec.Lon = 140;
    // Without a window in the propagation slot, picking the station only records it as the target:
    // nothing is predicted, yet TargetName becomes Tokyo.
    main->StationSelected(rec);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(main->config().TargetName, QStringLiteral("Tokyo"));

    // The form gets main as its Qt parent, which deletes it with the window; placing it in
    // slotProp is what makes the propagation window count as open here.
    auto* window = new TDockableForm(main.get());
    main->setToolWindow(TKIVO4MF::slotProp, window);
    // The same record now yields one prediction that carries the station's latitude and location,
    // and the config's frequency moves from SetUp's 9500000 to the station's 11750000.
    main->StationSelected(rec);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Input.TargetLat, 36.0f);
    EXPECT_EQ(shown[0].Input.Location, QStringLiteral("Tokyo"));
    EXPECT_EQ(main->config().StationFrequency, 11750000);
}

TEST_F(MainWindowPropagation, AMapClickPredictsTheNewTarget)
{
    TPlaceRec place{QStringLiteral("Somewhere"), 51, 0, QString()};
    // Only while the propagation window is open.
    main->SetAway(place, -999, true);
    EXPECT_TRUE(shown.empty());
    main->setToolWindow(TKIVO4MF::slotProp, new TDockableForm(main.get()));
    // With the window open, the same call predicts once, passing latitude 51 and the start value
    // -999 through unchanged.
    main->SetAway(place, -999, true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Input.TargetLat, 51.0f);
    EXPECT_EQ(shown[0].Input.Start, -999);
    // With the last argument false, nothing more is predicted, so shown stays at one entry.
    main->SetAway(place, -999, false);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(MainWindowPropagation, ThePropagationUpdateCommandIsOfferedWithTheCompanionsValues)
{
    // The Help menu is found by its object name; the action's visibility is settled when the menu
    // is about to show, so the test emits that signal instead of opening the menu.
    QMenu* help = main->findChild<QMenu*>(QStringLiteral("mnuHelp"));
    ASSERT_TRUE(help);
    // Both settings are tried in turn: the action must be hidden for false and shown for true.
    for (const bool use : {false, true}) {
        TMainConfigRec c = main->config();
        c.UseCompanionValues = use;
        main->setConfig(c);
        emit help->aboutToShow();
        EXPECT_EQ(main->acPropUpdate()->isVisible(), use);
    }
}

// A plain test without the fixture, so no main window is started.
TEST(PropagationReport, ReadsOnlyARegularReportFile)
{
    const QString folder = kivo::test::homeFolder() + QStringLiteral("/user");
    ASSERT_TRUE(QDir().mkpath(folder));
    // With no propagation.txt in the folder, the reader gives no text.
    EXPECT_EQ(ReadPropagationReport(folder), std::nullopt);

    const QString path = folder + QStringLiteral("/propagation.txt");
    // A FIFO under the report's name must also give no text, and the call returning at all shows
    // that the reader does not wait for a writer; the FIFO is then removed so a regular file can
    // take the name.
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(ReadPropagationReport(folder), std::nullopt);
    ASSERT_TRUE(QFile::remove(path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A regular file with CRLF line ends is read, and its text starts with the report's first
    // line.
    file.write("KIVO Propagation Report\r\n\r\nK:2  Flux:150    (Average Flux:145)\r\n");
    file.close();
    const std::optional<QString> text = ReadPropagationReport(folder);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(QStringLiteral("KIVO Propagation Report")));
}

TEST_F(MainWindowPropagation, TheReportCommandShowsTheCompanionsReport)
{
    // Without a report nothing opens.
    main->acPropReport()->trigger();
    // Checked as soon as trigger returns: with no report, the command opens no modal dialog.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The report is written where the main window looks for it, propagation.txt in its user
    // folder.
    QFile file(QDir(main->userFolder()).filePath(QStringLiteral("propagation.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("KIVO Propagation Report\n\nK:2  Flux:150    (Average Flux:145)\n\nWWV Propagation Report\n"
               "Solar-terrestrial indices for 13 December follow.\nSolar flux 150 and estimated planetary A-index 8.\n");
    file.close();
    QString caption;
    QString text;
    // The viewer is modal, so this callback runs inside its event loop 200 ms on: it copies the
    // caption and text, then rejects the dialog so that trigger() can return. If no modal viewer
    // is up, the callback does nothing and caption stays empty, which fails the check below.
    QTimer::singleShot(200, [&] {
        auto* viewer = qobject_cast<TfrmPropReport*>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        caption = viewer->windowTitle();
        text = viewer->memo()->toPlainText();
        // A picture of the viewer for a look, when asked for.
        if (const QString shot = qEnvironmentVariable("KIVO_SCREENSHOT_REPORT"); !shot.isEmpty())
            viewer->grab().save(shot);
        viewer->reject();
    });
    main->acPropReport()->trigger();
    EXPECT_EQ(caption, QStringLiteral("Propagation Report"));
    EXPECT_TRUE(text.contains(QStringLiteral("Flux:150")));
}

// Print in the report viewer, on a printer that writes a PDF file: the file holds the report's
// lines, each a line of its own; a printer that cannot be opened is told to the user.
QString g_printFile;

// Installed as the linked text printer during the print test: it prints text to a PDF at
// g_printFile, which each case sets before printing, and returns 1 when PrintTextLines finishes,
// or -1 with the exception's message put in *error when it throws.
int PrintToPdfFile(QWidget*, const QString& text, const QFont& font, QString* error)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(g_printFile);
    try {
        kivo::print::PrintTextLines(printer, text, font);
        return 1;
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return -1;
    }
}

TEST_F(MainWindowPropagation, TheReportPrintsItsLines)
{
    QStringList told;
    // Errors meant for the user are collected into told instead of being presented, so the test
    // can count them and read their text.
    kivo::KivoApplication::instance()->setErrorPresenter([&told](const QString&, const QString& m) { told << m; });
    // Print calls reach PrintToPdfFile until the end of the test puts PrintTextLinked back.
    kivo::print::SetLinkedTextPrinter(&PrintToPdfFile);
    const QStringList lines = {QStringLiteral("KIVO Propagation Report"), QStringLiteral("K:2  Flux:150    (Average Flux:145)"),
                               QStringLiteral("Solar flux 150 and estimated planetary A-index 8.")};
    QFile file(QDir(main->userFolder()).filePath(QStringLiteral("propagation.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The report is written as Latin-1, with CRLF after each line including the last.
    file.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    file.close();
    struct Case {
        const char* name;
        QString file;
        bool printed;
    };
    // The second path lies in a folder that does not exist, so the PDF cannot be opened there and
    // the user must be told once.
    const Case cases[] = {
        {"a PDF file", kivo::test::homeFolder() + QStringLiteral("/report.pdf"), true},
        {"a printer that cannot be opened", kivo::test::homeFolder() + QStringLiteral("/no such folder/report.pdf"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_printFile = c.file;
        told.clear();
        bool printVisible = false;
        // Inside the viewer's modal loop, the callback notes whether Print is visible, clicks it
        // and then closes the viewer.
        QTimer::singleShot(200, [&] {
            auto* viewer = qobject_cast<TfrmPropReport*>(QApplication::activeModalWidget());
            if (!viewer)
                return;
            printVisible = viewer->btnPrint()->isVisible();
            viewer->btnPrint()->click();
            viewer->reject();
        });
        main->acPropReport()->trigger();
        EXPECT_TRUE(printVisible);
        // When the printer cannot be opened, no file appears and exactly one message reaches the
        // user, naming report.pdf; the text checks are skipped.
        if (!c.printed) {
            EXPECT_FALSE(QFile::exists(c.file));
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.front().contains(QStringLiteral("report.pdf"))) << told.front().toStdString();
            continue;
        }
        EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
        QProcess tool;
        // pdftotext with -layout writes the PDF's text to standard output, given as "-", keeping
        // each printed line on a line of its own.
        tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), c.file, QStringLiteral("-")});
        ASSERT_TRUE(tool.waitForFinished(30000));
        QStringList printed = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n');
        // Form feeds at page ends are removed and runs of whitespace are folded, so "K:2
        // Flux:150" matches once both sides are simplified.
        for (QString& l : printed)
            l = l.remove(u'\f').simplified();
        // Each expected line is searched for from just past the previous match, so the lines must
        // appear in order, and a missing line gives -1, which fails EXPECT_GE. For example,
        // matches at 0 and 2 move at to 1 and then to 3 before the third line is sought.
        int at = 0;
        for (const QString& line : lines) {
            const int found = printed.indexOf(line.simplified(), at);
            EXPECT_GE(found, at) << line.toStdString() << "\n" << printed.join(u'\n').toStdString();
            at = found + 1;
        }
    }
    // The application's own printer and error presenter are put back for later tests.
    kivo::print::SetLinkedTextPrinter(&kivo::print::PrintTextLinked);
    kivo::KivoApplication::instance()->setErrorPresenter({});
}

} // namespace
