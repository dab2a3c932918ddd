// The export dialog through its widgets, on generated databases: fields, options, the window's
// selected rows or all its rows, the question before a file is replaced, and an export that is
// cancelled or closed while it runs. The files are read back by Python's csv module.

#include "database/window/db_child.h"
#include "database/window/db_export_dialog.h"
#include "database/export/testing/export_read_back.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo::database;
using kivo::kdb::Table;

namespace {

using Rows = kivo::database::readback::TRows;

QString exportHome() { return kivo::test::homeFolder(); }

std::unique_ptr<TDBChild> openExportWindow(const QString& file, int rows)
{
    kivo::tools::testing::GenerateTestTable(file, rows, 11);
    auto w = std::make_unique<TDBChild>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setShowError([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    EXPECT_TRUE(w->OpenData(exportHome() + u'/', file));
    w->resize(900, 500);
    w->show();
    return w;
}

Rows readCsv(const QString& path)
{
    return kivo::database::readback::ReadWithPython(kivo::database::readback::kCsvReader, path);
}

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList cellsOf(const kivo::kdb::Row& row, const Table& table, const QStringList& fields)
{
    QStringList cells;
    for (const QString& name : fields)
        cells << row.asString(table.fieldIndex(name));
    return cells;
}

// The dialog's widgets, found by name as a user finds them by caption.
struct Dialog {
    explicit Dialog(TfrmDBChildExport* d) : dialog(d)
    {
        list = d->findChild<QListWidget*>(QStringLiteral("ckList"));
        select = d->findChild<QPushButton*>(QStringLiteral("btnSelect"));
        rowNumbers = d->findChild<QCheckBox*>(QStringLiteral("ckRowNumbers"));
        header = d->findChild<QCheckBox*>(QStringLiteral("ckHeader"));
        format = d->findChild<QComboBox*>(QStringLiteral("cbFormat"));
        fileName = d->findChild<QLineEdit*>(QStringLiteral("edFileName"));
        exportData = d->findChild<QPushButton*>(QStringLiteral("btnExport"));
        cancel = d->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        progress = d->findChild<QProgressBar*>(QStringLiteral("progress"));
        rows = d->findChild<QLabel*>(QStringLiteral("lblRows"));
        d->setShowError([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    }

    void tick(const QStringList& names)
    {
        for (const QString& name : names) {
            const auto found = list->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            found.first()->setCheckState(Qt::Checked);
        }
    }

    // Chooses fields, format and file, clicks "Export Data" and waits for the end.
    bool run(const QStringList& fields, const QString& formatName, const QString& file)
    {
        tick(fields);
        select->click();
        format->setCurrentIndex(format->findText(formatName));
        fileName->setText(file);
        QSignalSpy ended(dialog, &TfrmDBChildExport::exportEnded);
        exportData->click();
        if (!dialog->exporting())
            return false; // nothing was started
        EXPECT_TRUE(ended.wait(60000));
        return ended.size() == 1 && ended.first().first().toBool();
    }

    TfrmDBChildExport* dialog;
    QListWidget* list;
    QPushButton* select;
    QCheckBox* rowNumbers;
    QCheckBox* header;
    QComboBox* format;
    QLineEdit* fileName;
    QPushButton* exportData;
    QPushButton* cancel;
    QProgressBar* progress;
    QLabel* rows;
};

using kivo::test::screenshot;

// Runs the event loop (deferred deletes too) until `done` or ten seconds have passed.
bool waitForExport(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The window's Export command with three rows selected out of order: exactly those rows, in
// the order selected, with row numbers and a header; the dialog closes and leaves only the file.
TEST(ExportDialog, TheWindowsSelectedRowsGoOutInSelectionOrder)
{
    auto w = openExportWindow(QStringLiteral("Selected.db"), 60);
    w->acEnableMulti()->trigger();
    ASSERT_TRUE(w->multiSelect());
    QItemSelectionModel* selection = w->grid()->selectionModel();
    QList<kivo::kdb::Bookmark> keys;
    for (const int row : {7, 2, 5}) {
        selection->select(w->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        keys << w->model()->keyOf(row);
    }
    QAction* command = w->menuBar()->findChild<QAction*>(QStringLiteral("acExport"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), "Export");
    command->trigger();
    QPointer<TfrmDBChildExport> dialog = w->findChild<TfrmDBChildExport*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Export Data");
    EXPECT_EQ(dialog->request().keys, keys);
    EXPECT_FALSE(dialog->request().fieldNames.contains(QStringLiteral("UNIQUE")));

    Dialog d(dialog);
    EXPECT_TRUE(d.rows->text().contains(QLatin1String("3 selected rows")));
    // "Select Fields" waits for a ticked field, "Export Data" for chosen fields and a file name.
    EXPECT_FALSE(d.select->isEnabled());
    EXPECT_FALSE(d.exportData->isEnabled());
    EXPECT_EQ(d.format->currentText(), "Excel");
    EXPECT_TRUE(d.header->isChecked());
    EXPECT_FALSE(d.rowNumbers->isChecked());
    d.tick({"STATION", "FREQ"});
    EXPECT_TRUE(d.select->isEnabled());
    EXPECT_FALSE(d.exportData->isEnabled());
    d.fileName->setText(exportHome() + QStringLiteral("/out/picked.xlsx"));
    EXPECT_FALSE(d.exportData->isEnabled());
    d.select->click();
    EXPECT_TRUE(d.exportData->isEnabled());
    d.fileName->setText(QStringLiteral("  "));
    EXPECT_FALSE(d.exportData->isEnabled());
    screenshot(*dialog, QStringLiteral("export_dialog.png"));

    QDir().mkpath(exportHome() + QStringLiteral("/out"));
    d.rowNumbers->setChecked(true);
    EXPECT_TRUE(d.run({}, QStringLiteral("CSV"), exportHome() + QStringLiteral("/out/picked.xlsx")));
    EXPECT_TRUE(waitForExport([&] { return dialog.isNull(); })); // closed and deleted

    Table table;
    table.open(w->table().path(), kivo::kdb::OpenMode::ReadOnly);
    Rows expected{{"", "FREQ", "STATION"}};
    for (const kivo::kdb::Bookmark key : keys) {
        ASSERT_TRUE(table.gotoBookmark(key));
        expected << QStringList{QString::number(expected.size())} + cellsOf(table.currentRow(), table, {"FREQ", "STATION"});
    }
    EXPECT_EQ(readCsv(exportHome() + QStringLiteral("/out/picked.csv")), expected);
    EXPECT_EQ(filesIn(exportHome() + QStringLiteral("/out")), QStringList{"picked.csv"});
    w->CloseData();
}

// Without a selection every row the window shows goes out, in its order and through its
// filter: conditions, and a record filter of the window's own (as What's on Now sets); without
// the header there is no caption line.
TEST(ExportDialog, AllRowsHonourTheWindowsFilterAndOrder)
{
    auto w = openExportWindow(QStringLiteral("All.db"), 200);
    struct Case {
        const char* name;
        bool conditions;
        bool recordFilter;
    };
    for (const Case c : {Case{"order only", false, false}, Case{"conditions", true, false},
                         Case{"conditions and record filter", true, true}}) {
        SCOPED_TRACE(c.name);
        kivo::kdb::Table& table = w->table();
        table.setIndexName(QStringLiteral("STATION"));
        table.setFilter(c.conditions ? kivo::kdb::Filter{{"MODE", kivo::kdb::CompareOp::Equal, QStringLiteral("AM")}}
                                     : kivo::kdb::Filter{});
        table.setRecordFilter(c.recordFilter ? std::function<bool(kivo::kdb::Bookmark)>(
                                                   [](kivo::kdb::Bookmark key) { return key % 3 != 0; })
                                             : nullptr);
        table.setFiltered(c.conditions || c.recordFilter);
        const int shown = table.recordCount();
        ASSERT_GT(shown, 10);
        const QStringList fields{"FREQ", "MODE", "STATION"};
        Rows expected;
        for (const kivo::kdb::Row& row : table.rows(1, shown))
            expected << cellsOf(row, table, fields);

        TfrmDBChildExport dialog(PrepareExport(*w));
        dialog.show();
        Dialog d(&dialog);
        EXPECT_TRUE(d.rows->text().contains(QStringLiteral("All %1 rows").arg(shown)));
        d.header->setChecked(false);
        const QString file = exportHome() + QStringLiteral("/shown") + QString::number(int(c.conditions) + int(c.recordFilter));
        EXPECT_TRUE(d.run({"STATION", "FREQ", "MODE"}, QStringLiteral("CSV"), file));
        // The fields go out in the table's order, whatever order they were ticked in.
        EXPECT_EQ(dialog.selectedFields(), fields);
        EXPECT_EQ(readCsv(file + QStringLiteral(".csv")), expected);
    }
    w->CloseData();
}

// The export date and the footer line reach a plain-text file, before and after the rows; the
// two options are offered only for the formats that hold lines of their own.
TEST(ExportDialog, TheExportDateAndFooterLineAreWrittenWhereAFormatHoldsThem)
{
    auto w = openExportWindow(QStringLiteral("Lines.db"), 5);
    TfrmDBChildExport dialog(PrepareExport(*w));
    dialog.show();
    Dialog d(&dialog);
    auto* date = dialog.findChild<QCheckBox*>(QStringLiteral("ckExportDate"));
    auto* footer = dialog.findChild<QLineEdit*>(QStringLiteral("edFooterLine"));
    ASSERT_TRUE(date && footer);
    EXPECT_FALSE(date->isChecked());
    EXPECT_TRUE(footer->text().isEmpty());
    for (const TExportChoice& choice : ExportChoices()) {
        SCOPED_TRACE(choice.name.toStdString());
        d.format->setCurrentIndex(d.format->findText(choice.name));
        const bool holds = !choice.format || ExportHoldsLines(*choice.format);
        EXPECT_EQ(date->isEnabled(), holds);
        EXPECT_EQ(footer->isEnabled(), holds);
    }
    date->setChecked(true);
    footer->setText(QStringLiteral("  Logged at the Kew listening post  "));
    screenshot(dialog, QStringLiteral("export_dialog_lines"));
    const QString file = exportHome() + QStringLiteral("/lines");
    ASSERT_TRUE(d.run({"FREQ", "STATION"}, QStringLiteral("Text"), file));
    const QStringList lines = readFile(file + QStringLiteral(".txt")).split(u'\n');
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines.first(), ExportDateLine(QDate::currentDate()));
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("FREQ")));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Logged at the Kew listening post"));
    EXPECT_EQ(lines.size(), 11); // date, blank, captions, 5 rows, blank, footer, end
    w->CloseData();
}

// An existing file is replaced only when the user says yes; no leaves it as it was.
TEST(ExportDialog, AnExistingFileIsReplacedOnlyAfterYes)
{
    auto w = openExportWindow(QStringLiteral("Replace.db"), 20);
    const QString path = exportHome() + QStringLiteral("/rows.csv");
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old contents\n");
        }
        TfrmDBChildExport dialog(PrepareExport(*w));
        dialog.show();
        QStringList asked;
        dialog.setAskConfirm([&](const QString& text) { asked << text; return answer; });
        Dialog d(&dialog);
        EXPECT_EQ(d.run({"FREQ"}, QStringLiteral("CSV"), exportHome() + QStringLiteral("/rows.txt")), answer);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().contains(path));
        if (answer)
            EXPECT_EQ(readCsv(path).size(), 21);
        else
            EXPECT_EQ(readFile(path), "old contents\n");
        EXPECT_EQ(dialog.result(), answer ? QDialog::Accepted : QDialog::Rejected);
    }
    w->CloseData();
}

// Cancel stops the export and leaves no file; the dialog stays for another try. Closing the
// dialog while it exports stops it the same way.
TEST(ExportDialog, CancelOrCloseWhileExportingLeavesNothing)
{
    auto w = openExportWindow(QStringLiteral("Large.db"), 30000);
    const QString folder = exportHome() + QStringLiteral("/large");
    QDir().mkpath(folder);
    {
        TfrmDBChildExport dialog(PrepareExport(*w));
        dialog.show();
        Dialog d(&dialog);
        QObject::connect(d.progress, &QProgressBar::valueChanged, d.cancel, [&](int value) {
            if (value > 0 && d.cancel->isVisible()) {
                screenshot(dialog, QStringLiteral("export_dialog_progress.png"));
                d.cancel->click();
            }
        });
        EXPECT_FALSE(d.cancel->isVisible());
        EXPECT_FALSE(d.run({"FREQ", "STATION", "REMARKS"}, QStringLiteral("Excel"), folder + QStringLiteral("/rows")));
        EXPECT_GT(d.progress->value(), 0); // the window took progress while the rows were written
        EXPECT_TRUE(filesIn(folder).isEmpty());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.exporting());
        EXPECT_TRUE(d.exportData->isEnabled());
        EXPECT_FALSE(d.cancel->isVisible());
    }
    {
        auto* dialog = new TfrmDBChildExport(PrepareExport(*w), w.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QPointer<TfrmDBChildExport> alive(dialog);
        Dialog d(dialog);
        d.tick({"FREQ"});
        d.select->click();
        d.format->setCurrentIndex(d.format->findText(QStringLiteral("CSV")));
        d.fileName->setText(folder + QStringLiteral("/closed"));
        d.exportData->click();
        ASSERT_TRUE(dialog->exporting());
        dialog->close();
        EXPECT_TRUE(waitForExport([&] { return alive.isNull(); }));
        EXPECT_TRUE(filesIn(folder).isEmpty());
    }
    w->CloseData();
}

// The clipboard gets the rows as tab-separated text and as an HTML table, and the user is told.
TEST(ExportDialog, TheClipboardGetsTextAndHtml)
{
    auto w = openExportWindow(QStringLiteral("Clip.db"), 5);
    TfrmDBChildExport dialog(PrepareExport(*w));
    dialog.show();
    QStringList messages;
    dialog.setShowMessage([&](const QString& text) { messages << text; });
    Dialog d(&dialog);
    EXPECT_EQ(d.format->itemText(d.format->count() - 1), "Clipboard");
    EXPECT_TRUE(d.run({"FREQ", "STATION"}, QStringLiteral("Clipboard"), QStringLiteral("unused")));
    EXPECT_EQ(messages, QStringList{QString::fromLatin1(kExportClipboardMessage)});
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QStringList lines = data->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.first(), "FREQ\tSTATION");
    EXPECT_TRUE(data->html().contains(QLatin1String("<th><b>STATION</b></th>")));
    EXPECT_FALSE(QFileInfo::exists(exportHome() + QStringLiteral("/unused.xlsx")));
    w->CloseData();
}
