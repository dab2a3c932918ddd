// "Make Scan List" of a database window on generated tables: the rows the window shows, in
// its order and through its filter, written as a scan list and read back through the scan's
// own reader; Cancel, an OK without a file and a file that cannot be written.

#include "database/definition/db_filter_build.h"
#include "database/scan/k4scan_container.h"
#include "database/scan/tests/scan_test_doubles.h"
#include "database/scanlist/make_scan_list_dialog.h"
#include "database/window/db_child.h"
#include "database/window/db_scan_list_command.h"
#include "platform/app/user_folder.h"
#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

QString scanListHome() { return kivo::test::homeFolder(); }

struct ScanListWindow {
    std::unique_ptr<TDBChild> w;
    TDBScanListCommand* command = nullptr;
    QStringList errors;
};

// A window on a generated table with its background scan ended; errors are collected.
std::unique_ptr<ScanListWindow> openScanListWindow(const QString& file, int rows)
{
    kivo::tools::testing::GenerateTestTable(file, rows, 11);
    auto o = std::make_unique<ScanListWindow>();
    o->w = std::make_unique<TDBChild>();
    o->w->setAttribute(Qt::WA_DeleteOnClose, false);
    o->w->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    EXPECT_TRUE(o->w->OpenData(scanListHome() + u'/', file));
    o->w->resize(900, 500);
    o->w->show();
    o->w->waitForScan();
    o->command = o->w->findChild<TDBScanListCommand*>();
    o->command->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    return o;
}

// "Make Scan List" from the Data menu: the dialog it opens.
TfrmMakeScanList* openDialog(TDBChild& w)
{
    QAction* action = w.findChild<QAction*>("acCreateScanList");
    EXPECT_TRUE(action && action->text() == "Make Scan List");
    if (!action)
        return nullptr;
    action->trigger();
    // Dialogs closed before are deleted later: the one open now is the visible one.
    for (TfrmMakeScanList* d : w.findChildren<TfrmMakeScanList*>())
        if (d->isVisible())
            return d;
    return nullptr;
}

void clickOk(TfrmMakeScanList& d)
{
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

struct Channel {
    std::int32_t frequency;
    QString name;
    friend bool operator==(const Channel&, const Channel&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Channel& c)
    {
        return os << c.frequency << '/' << c.name.toStdString();
    }
};

QList<Channel> channelsIn(const QString& path, QString* description = nullptr)
{
    kivo::scan::testing::FakeTiming timing;
    kivo::scan::TK4ScanContainer scan(timing);
    scan.Clear();
    scan.SetFileName(path);
    scan.LoadFromFile(path);
    if (description)
        *description = scan.Description();
    QList<Channel> channels;
    for (int i = 0; i < scan.Count(); ++i)
        channels << Channel{scan.Frequency(i), scan.Name(i)};
    return channels;
}

// What the window shows, row by row as its grid lists them, each frequency once (the first
// row that has it): read by key from the table file itself.
QList<Channel> shownOnce(TDBChild& w, const QString& tablePath)
{
    kdb::Table all;
    all.open(tablePath, kdb::OpenMode::ReadOnly);
    const int freq = all.fieldIndex("FREQ"), station = all.fieldIndex("STATION");
    std::map<qint64, Channel> byKey;
    for (const kdb::Row& r : all.rows(1, all.recordCount()))
        byKey[r.key()] = Channel{std::int32_t(std::llround(r.asFloat(freq) * 1000)), r.asString(station)};
    QList<Channel> shown;
    QSet<std::int32_t> seen;
    for (int row = 0; row < w.model()->rowCount(); ++row) {
        const Channel& c = byKey.at(w.model()->keyOf(row));
        if (!seen.contains(c.frequency)) {
            seen.insert(c.frequency);
            shown << c;
        }
    }
    return shown;
}

using kivo::test::screenshot;

} // namespace

TEST(DatabaseMakeScanList, TheFilteredRowsInTheWindowsOrderBecomeTheListEachFrequencyOnce)
{
    auto o = openScanListWindow("Broadcast.db", 1500);
    TDBChild& w = *o->w;
    const TFilterDialogSetup setup = w.filters()->dialogSetup();
    TFilterChoices range = DefaultFilterChoices(setup, QDate::currentDate());
    range.FreqLowOn = range.FreqHighOn = true;
    range.FreqLowKHz = 5000;
    range.FreqHighKHz = 10000;
    w.ApplyFilter(BuildFilterText(setup, range));
    w.gridTitleClick(w.model()->columnOfField("FREQ"));
    const QList<Channel> expected = shownOnce(w, w.tablePath());
    ASSERT_GT(expected.size(), 20);
    ASSERT_LT(expected.size(), w.model()->rowCount()) << "the table should repeat frequencies";
    w.grid()->setCurrentIndex(w.model()->index(17, 0));
    const kdb::Bookmark current = w.table().bookmark();

    TfrmMakeScanList* dialog = openDialog(w);
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("edFileName")->setText("Tropical bands");
    dialog->findChild<QLineEdit*>("edDescription")->setText("5 to 10 MHz");
    screenshot(w, "database-make-scan-list.png");
    screenshot(*dialog, "database-make-scan-list-dialog.png");
    clickOk(*dialog);

    const QString file = QDir::cleanPath(kivo::userFolder()) + "/Tropical bands.K61";
    QString description;
    EXPECT_EQ(channelsIn(file, &description), expected);
    EXPECT_EQ(description, "5 to 10 MHz");
    EXPECT_EQ(kivo::GetMostRecentProfile(), file);
    EXPECT_EQ(w.table().bookmark(), current);
    EXPECT_TRUE(o->errors.isEmpty()) << o->errors.join('\n').toStdString();
}

TEST(DatabaseMakeScanList, CancelOrNoFileWritesNothingAndAFileThatCannotBeWrittenIsReported)
{
    auto o = openScanListWindow("Broadcast.db", 200);
    TDBChild& w = *o->w;
    const QDir user(QDir::cleanPath(kivo::userFolder()));
    ASSERT_TRUE(user.mkpath("."));

    TfrmMakeScanList* dialog = openDialog(w);
    ASSERT_TRUE(dialog);
    dialog->reject();
    dialog = openDialog(w);
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("edFileName")->clear();
    clickOk(*dialog);
    EXPECT_TRUE(user.entryList({"*.K61"}).isEmpty());
    EXPECT_TRUE(kivo::GetMostRecentProfile().isEmpty());

    // A folder where the file should go.
    ASSERT_TRUE(user.mkdir("Taken.K61"));
    dialog = openDialog(w);
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("edFileName")->setText("Taken.K61");
    clickOk(*dialog);
    ASSERT_EQ(o->errors.size(), 1);
    EXPECT_TRUE(o->errors.first().contains("Taken.K61")) << o->errors.first().toStdString();
    EXPECT_TRUE(QFileInfo(user.filePath("Taken.K61")).isDir());
    EXPECT_TRUE(kivo::GetMostRecentProfile().isEmpty());
}
