// The custom import driven through the wizard's window offscreen: a dBase station list chosen on
// the file page, its sample and fields on the field page (a field renamed and moved, the ignore
// rule set), the roles and the modes read from the source, the progress page with its report of
// the rows skipped, and the new database read back by the sqlite3 tool; a source that cannot be
// read, and an import cancelled on the progress page.

#include "database/definition/db_side_files.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "datawizard/imports/tests/station_list_fixture.h"
#include "datawizard/wizard/dsi_routes.h"
#include "datawizard/wizard/k4dsi_1.h"
#include "datawizard/wizard/tests/dsi_wizard_harness.h"
#include "tests/support/kivo_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kivo::dsi;
using kivo::dsi::test::sqliteTool;
using kivo::dsi::fixtures::WriteStationList;
using kivo::dsi::test::TWizardDriver;
using kivo::test::homeFolder;

namespace {

class DsiCustomImport : public testing::Test {
protected:
    void SetUp() override
    {
        handBack = std::make_unique<TDsiHandBack>(false);
        form = std::make_unique<TfrmDSI>(*handBack);
        drive = std::make_unique<TWizardDriver>(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QString path(const QString& name) const { return homeFolder() + "/" + name; }
    QString stations(int rows) const
    {
        const QString p = path("stations.dbf");
        EXPECT_TRUE(WriteStationList(p, rows));
        return p;
    }
    // Mode page to the field page with `source` and `target` chosen.
    void toFields(const QString& source, const QString& target)
    {
        drive->startRoute(TDsiRoute::ImportCustom);
        ASSERT_EQ(form->currentId(), tabImportCustom);
        EXPECT_EQ(form->page(tabImportCustom)->title(), "Select Files");
        EXPECT_FALSE(drive->canGoOn());
        drive->child<TFileEdit>("edSourceCustom")->setText(source);
        EXPECT_FALSE(drive->canGoOn());
        drive->child<TFileEdit>("edTargetCustom")->setText(target);
        EXPECT_TRUE(drive->canGoOn());
        drive->next();
    }
    void chooseRole(int role, const QString& field)
    {
        auto* roles = drive->child<QTreeWidget>("listControlFunctions");
        roles->setCurrentItem(roles->topLevelItem(role));
        auto* choice = drive->child<QComboBox>("cbAssociatedField");
        choice->setCurrentIndex(choice->findText(field));
        emit choice->activated(choice->currentIndex());
    }
    // Field page to the progress page: Frequency and Mode given to FREQ and MODE.
    void toProgress()
    {
        drive->next();
        ASSERT_EQ(form->currentId(), tabSelectIndices);
        drive->next();
        ASSERT_EQ(form->currentId(), tabAssociateFields);
        EXPECT_FALSE(drive->canGoOn()) << "an import starts with no roles";
        chooseRole(0, "FREQ");
        // The role's field shown on the sample, a row at a time.
        auto* grid = drive->child<QTableWidget>("grdSample");
        int freq = 0;
        while (freq < grid->columnCount() && grid->horizontalHeaderItem(freq)->text() != "FREQ")
            ++freq;
        ASSERT_LT(freq, grid->columnCount());
        auto* value = drive->child<QLineEdit>("edSampleValue");
        EXPECT_TRUE(drive->child<QWidget>("pnlSampleField")->isVisibleTo(form.get()));
        EXPECT_EQ(value->text(), grid->item(0, freq)->text());
        EXPECT_FALSE(drive->child<QToolButton>("btnSamplePrior")->isEnabled());
        drive->child<QToolButton>("btnSampleNext")->click();
        EXPECT_EQ(value->text(), grid->item(1, freq)->text());
        drive->shoot(QStringLiteral("custom_roles"));
        drive->child<QToolButton>("btnSampleLast")->click();
        EXPECT_EQ(value->text(), grid->item(grid->rowCount() - 1, freq)->text());
        EXPECT_FALSE(drive->child<QToolButton>("btnSampleNext")->isEnabled());
        drive->child<QToolButton>("btnSampleFirst")->click();
        EXPECT_EQ(value->text(), grid->item(0, freq)->text());
        chooseRole(1, "MODE");
        ASSERT_TRUE(drive->canGoOn());
        drive->next();
        ASSERT_EQ(form->currentId(), tabAssociateModes);
    }

    std::unique_ptr<TDsiHandBack> handBack;
    std::unique_ptr<TfrmDSI> form;
    std::unique_ptr<TWizardDriver> drive;
};

} // namespace

TEST_F(DsiCustomImport, AStationListBecomesADatabaseWithItsReport)
{
    const QString source = stations(300);
    const QString target = path("Imported.db");
    ASSERT_NO_FATAL_FAILURE(toFields(source, target));
    ASSERT_EQ(form->currentId(), tabSelectFields);

    // The sample shows the source as it is, UNIQUE too; the fields leave UNIQUE out.
    auto* grid = drive->child<QTableWidget>("grdSample");
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->rowCount(), 100);
    EXPECT_EQ(grid->item(1, 2)->text(), "XX Unknown");
    auto* fields = drive->child<QListWidget>("ckListSelectFields");
    ASSERT_EQ(fields->count(), 49);
    const QStringList firstNames{fields->item(0)->text(), fields->item(1)->text(), fields->item(2)->text(),
                                 fields->item(3)->text(), fields->item(4)->text()};
    EXPECT_EQ(firstNames, QStringList({"STATION", "FREQ", "COUNTRY", "MODE", "HEARD"}));
    EXPECT_EQ(fields->item(5)->text(), "Custom6");
    auto* ignoreField = drive->child<QComboBox>("cbIgnoreField");
    EXPECT_EQ(ignoreField->count(), 5);
    EXPECT_FALSE(ignoreField->isEnabled());

    // STATION renamed NAME and moved below FREQ: it keeps the stations.
    fields->setCurrentRow(0);
    auto* name = drive->child<QLineEdit>("edFieldName");
    name->selectAll();
    QTest::keyClicks(name, "NAME");
    EXPECT_EQ(fields->item(0)->text(), "NAME");
    drive->child<QToolButton>("btnDownSF")->click();
    EXPECT_EQ(fields->item(1)->text(), "NAME");
    // Rows whose country holds "XX" are left out.
    drive->child<QCheckBox>("ckIgnoreRows")->click();
    EXPECT_TRUE(ignoreField->isEnabled());
    QTest::keyClicks(drive->child<QLineEdit>("edIgnoreText"), "XX");
    ignoreField->setCurrentIndex(ignoreField->findText("COUNTRY"));
    drive->shoot("import_5_select_fields");

    ASSERT_NO_FATAL_FAILURE(toProgress());
    // The modes are the source's distinct MODE texts, "am" and "AM" as one, no empty one.
    auto* modes = drive->child<QTreeWidget>("listModes");
    ASSERT_EQ(modes->topLevelItemCount(), 4);
    EXPECT_EQ(modes->topLevelItem(0)->text(0), "AM");
    EXPECT_EQ(modes->topLevelItem(3)->text(0), "USB");

    drive->next();
    ASSERT_EQ(form->currentId(), tabShowProgress);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !form->working() && drive->canGoOn(); }, 60000));
    // A report of what was skipped holds the wizard on the progress page until the user goes on.
    EXPECT_EQ(form->currentId(), tabShowProgress);
    const QString memo = drive->child<QPlainTextEdit>("memoProgress")->toPlainText();
    EXPECT_TRUE(memo.startsWith("Importing stations.dbf")) << qPrintable(memo);
    EXPECT_TRUE(memo.endsWith("200 rows imported, 100 rows skipped.")) << qPrintable(memo);
    EXPECT_TRUE(memo.contains("Row 2: COUNTRY \"XX Unknown\" contains \"XX\"")) << qPrintable(memo);
    EXPECT_TRUE(drive->told.isEmpty()) << qPrintable(drive->told.join('\n'));
    drive->shoot("import_9_show_progress");

    drive->next();
    ASSERT_EQ(form->currentId(), tabFinished);
    drive->button(QWizard::FinishButton)->click();
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(sqliteTool(target, "SELECT count(*), max(\"UNIQUE\") FROM data"), "200|200");
    EXPECT_EQ(sqliteTool(target, "SELECT \"FREQ\", \"NAME\", \"MODE\" FROM data WHERE \"UNIQUE\" = 2"),
              "5002.25|Station 2|LSB");
    kivo::database::TDBDefinition stored;
    ASSERT_TRUE(kivo::database::ReadDefinition(kivo::database::FindSideFile(target, kivo::database::kDefinitionExt),
                                               stored));
    EXPECT_EQ(stored.roleFieldName(kivo::database::frMode), "MODE");
    EXPECT_EQ(stored.Fields[1].Name, "NAME");
}

TEST_F(DsiCustomImport, ASourceThatCannotBeReadKeepsTheFilePage)
{
    QFile text(path("notes.dbf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no table here\n");
    text.close();
    ASSERT_NO_FATAL_FAILURE(toFields(path("notes.dbf"), path("Imported.db")));
    EXPECT_EQ(form->currentId(), tabImportCustom);
    ASSERT_EQ(drive->told.size(), 1);
    // The source as its own target is refused before anything is read.
    drive->told.clear();
    const QString source = stations(3);
    drive->child<TFileEdit>("edSourceCustom")->setText(source);
    drive->child<TFileEdit>("edTargetCustom")->setText(source);
    drive->next();
    EXPECT_EQ(form->currentId(), tabImportCustom);
    ASSERT_EQ(drive->told.size(), 1);
    EXPECT_EQ(drive->told.first(), "The new database cannot replace its own source.");
}

// A source that is a named pipe: opening it waits until a writer comes, a gate the test opens.
// The wizard opens its source off its own thread: its timers go on meanwhile, its box shows,
// and Cancel in the box leaves the opening.
TEST_F(DsiCustomImport, TheWizardGoesOnWhileItsSourceOpensAndCancelLeavesTheOpening)
{
    struct Case {
        const char* what;
        bool cancel;
    };
    const Case cases[] = {{"the source arrives", false}, {"Cancel in the box", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = path(QStringLiteral("slow.db"));
        QFile::remove(source);
        ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        // Lets the waiting reader go on; false while it has not opened the pipe yet.
        const auto release = [&source] {
            const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return false;
            ::close(fd);
            return true;
        };
        // Should the window's timer never run, the reader is let go after a minute.
        std::atomic<bool> released{false}, byWatchdog{false};
        std::thread watchdog([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!released) {
                if (std::chrono::steady_clock::now() >= deadline && release()) {
                    byWatchdog = true;
                    released = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        drive->told.clear();
        bool boxShown = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = form->findChild<QProgressDialog*>(QStringLiteral("dlgSourceRead"));
            if (released || !box || !box->isVisible())
                return;
            boxShown = true;
            drive->shoot(QStringLiteral("custom_opening"));
            if (const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !dir.isEmpty())
                box->grab().save(dir + QStringLiteral("/kivo4dsi_custom_opening_box.png"));
            if (c.cancel)
                box->findChild<QPushButton*>()->click();
            else if (release())
                released = true;
        });
        timer.start(10);
        ASSERT_NO_FATAL_FAILURE(toFields(source, path("Imported.db")));
        timer.stop();
        EXPECT_TRUE(boxShown);
        EXPECT_EQ(form->currentId(), tabImportCustom);
        if (c.cancel) {
            EXPECT_TRUE(drive->told.isEmpty()) << drive->told.join('\n').toStdString();
            ASSERT_TRUE(kivo::test::waitUntil([&] { return released || release(); }, 60000));
            released = true;
        } else {
            // An empty pipe is no table: refused as today, by name.
            ASSERT_EQ(drive->told.size(), 1);
            EXPECT_TRUE(drive->told.first().contains("\"slow.db\"")) << drive->told.first().toStdString();
        }
        watchdog.join();
        EXPECT_FALSE(byWatchdog) << "the window did not turn while its source was opened";
        drive->child<TFileEdit>("edSourceCustom")->setText(QString());
        drive->child<TFileEdit>("edTargetCustom")->setText(QString());
        drive->back();
        ASSERT_EQ(form->currentId(), tabSelectMode);
    }
}

TEST_F(DsiCustomImport, ACancelledImportLeavesNothing)
{
    const QString source = stations(50000);
    const QString target = path("Imported.db");
    ASSERT_NO_FATAL_FAILURE(toFields(source, target));
    ASSERT_NO_FATAL_FAILURE(toProgress());
    drive->next();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return form->working(); }));
    auto* cancel = drive->child<QPushButton>("btnCancelImport");
    EXPECT_TRUE(cancel->isVisible());
    // The window answers while the rows go in: its bar moves.
    auto* bar = drive->child<QProgressBar>("pbProgress");
    ASSERT_TRUE(kivo::test::waitUntil([&] { return bar->isVisible() && bar->value() > bar->minimum(); }, 60000));
    drive->shoot(QStringLiteral("custom_importing"));
    cancel->click();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !form->working(); }, 60000));
    EXPECT_EQ(form->currentId(), tabShowProgress);
    EXPECT_FALSE(drive->canGoOn());
    EXPECT_TRUE(drive->button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(drive->child<QPlainTextEdit>("memoProgress")->toPlainText().contains(
        "The import was cancelled: no database was made."));
    QStringList left = QDir(homeFolder()).entryList({"Imported*", ".Imported*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(' '));
}
