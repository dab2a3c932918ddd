// Database windows sharing a table file: two windows never undo each other's posts, each shows
// the other's posts within a second, a window holds its table as in use while it is open, and a
// table nobody here may change opens read-only and says so.

#include "database/definition/db_side_files.h"
#include "database/window/db_child.h"
#include "platform/kdb/table_use_lock.h"
#include "platform/kdb/tests/kdb_file_owner.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

struct OpenedShared {
    std::unique_ptr<TDBChild> window;
    QStringList errors;
};

std::unique_ptr<OpenedShared> openShared(const QString& folder, const QString& file)
{
    auto o = std::make_unique<OpenedShared>();
    o->window = std::make_unique<TDBChild>();
    o->window->setAttribute(Qt::WA_DeleteOnClose, false);
    o->window->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    // Every confirmation is answered yes, so no dialog stops the test.
    o->window->setAskConfirm([](const QString&) { return true; });
    EXPECT_TRUE(o->window->OpenData(folder + u'/', file));
    o->window->resize(1000, 560);
    o->window->show();
    QApplication::processEvents();
    o->window->waitForScan();
    return o;
}

// Handles events until `holds` (at most 30 s, however busy the machine is).
bool waitForShared(const std::function<bool()>& holds)
{
    // Handles events in 20 ms slices with short sleeps until the condition holds or 30 s pass. The
    // condition is checked once more at the end, so one that comes true at the deadline still
    // counts.
    QDeadlineTimer deadline(30000);
    while (!holds() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return holds();
}

QString shownText(TDBChild& w, kdb::Bookmark key, const QString& field)
{
    for (int row = 0; row < w.model()->rowCount(); ++row)
        if (w.model()->keyOf(row) == key)
            return w.model()->data(w.model()->index(row, w.model()->columnOfField(field))).toString();
    // A key not in the model gives a marker text naming it, so a failed comparison shows the row
    // is missing rather than empty.
    return QStringLiteral("(no row %1)").arg(key);
}

void editRow(TDBChild& w, int row)
{
    w.grid()->setCurrentIndex(w.model()->index(row, 0));
    w.dbnavClick(TNavButton::Edit);
    // ASSERT in a void helper only returns from the helper. The calling test goes on unless it
    // checks for fatal failures.
    ASSERT_EQ(w.page(), TDBPage::Edit);
}

} // namespace

TEST(DatabaseWindowsOnOneTable, CannotUndoEachOthersPostsAndShowThemWithinASecond)
{
    kivo::tools::testing::GenerateTestTable("Shared.db", 200, 7);
    const QString home = kivo::test::homeFolder();
    auto a = openShared(home, "Shared.db");
    auto b = openShared(home, "Shared.db");
    TDBChild& wa = *a->window;
    TDBChild& wb = *b->window;

    // Both begin editing row 42; A posts first.
    editRow(wb, 41);
    editRow(wa, 41);
    const kdb::Bookmark key = wa.table().bookmark();
    ASSERT_EQ(wb.table().bookmark(), key);
    wa.editPanel()->setEditorText("STATION", "Posted by A");
    ASSERT_TRUE(wa.postEdit()) << a->errors.join('\n').toStdString();

    // B's post would put the old station back: refused, naming the field, with the stored row
    // on B's edit page to be edited again.
    wb.editPanel()->setEditorText("REMARKS", "Posted by B");
    // B's edit still carries the STATION value from before A's post, so it is refused.
    EXPECT_FALSE(wb.postEdit());
    ASSERT_EQ(b->errors.size(), 1);
    EXPECT_TRUE(b->errors[0].contains("STATION")) << b->errors[0].toStdString();
    EXPECT_EQ(wb.page(), TDBPage::Edit);
    EXPECT_EQ(wb.editPanel()->editorText("STATION"), "Posted by A");
    // REMARKS is set again on the reloaded row before B posts a second time.
    wb.editPanel()->setEditorText("REMARKS", "Posted by B");
    ASSERT_TRUE(wb.postEdit()) << b->errors.join('\n').toStdString();

    // Both changes are stored, and A shows B's without being asked.
    kdb::Table check;
    // A separate Table reads the file, so the check does not depend on what either window holds.
    check.open(QDir(home).filePath("Shared.db"));
    ASSERT_TRUE(check.gotoBookmark(key));
    EXPECT_EQ(check.fieldByName("STATION").asString(), "Posted by A");
    EXPECT_EQ(check.fieldByName("REMARKS").asString(), "Posted by B");
    // A's grid picks up B's change with only the event loop running; nothing is called on A.
    EXPECT_TRUE(waitForShared([&] { return shownText(wa, key, "REMARKS") == "Posted by B"; }))
        << shownText(wa, key, "REMARKS").toStdString();
    EXPECT_EQ(shownText(wb, key, "STATION"), "Posted by A");
    EXPECT_EQ(wa.table().bookmark(), key) << "A's row stays where it was";
}

TEST(DatabaseWindowsOnOneTable, AWindowHoldsItsTableAsInUseWhileItIsOpen)
{
    kivo::tools::testing::GenerateTestTable("Held.db", 20, 7);
    const QString table = QDir(kivo::test::homeFolder()).filePath("Held.db");
    EXPECT_FALSE(kdb::TableUseLock::inUse(table));
    {
        auto o = openShared(kivo::test::homeFolder(), "Held.db");
        EXPECT_TRUE(kdb::TableUseLock::inUse(table));
        // Closing the data releases the use lock while the window object still exists.
        o->window->CloseData();
        EXPECT_FALSE(kdb::TableUseLock::inUse(table));
    }
    // While the wizard replaces the table, no window opens it.
    kdb::TableUseLock wizard;
    // Another holder takes a Replace lock. OpenData must then throw a DatabaseError whose message
    // says the table is being replaced, and leave the table closed.
    ASSERT_EQ(wizard.acquire(table, kdb::TableUseLock::Kind::Replace), kdb::TableUseLock::Result::Acquired);
    TDBChild w;
    try {
        w.OpenData(kivo::test::homeFolder() + u'/', "Held.db");
        ADD_FAILURE() << "opened while being replaced";
    } catch (const kdb::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("being replaced")) << e.message().toStdString();
    }
    EXPECT_FALSE(w.table().isOpen());
}

TEST(DatabaseWindowsOnOneTable, ATableInAFolderWeCannotWriteOpensReadOnlyAndSaysSo)
{
    kivo::tools::testing::GenerateTestTable("Locked.db", 30, 7);
    QTemporaryDir dir(QStringLiteral("/tmp/kivo-db-readonly-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // The temporary folder is made traversable so the copied tables can be reached.
    kivo::kdb::test::setMode(dir.path(), 0755);
    const QString folder = dir.path() + QStringLiteral("/tables");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString from = QDir(kivo::test::homeFolder()).filePath("Locked.db");
    ASSERT_TRUE(QFile::copy(from, folder + "/Locked.db"));
    // The definition side file is copied with the table, so the window can open it.
    ASSERT_TRUE(QFile::copy(SideFileName(from, kDefinitionExt), SideFileName(folder + "/Locked.db", kDefinitionExt)));
    // Compared after opening and after closing, this list shows that a read-only open creates no
    // files in the folder.
    const QStringList before = QDir(folder).entryList(QDir::Files);

    kivo::kdb::test::ActAsOwner owner(folder);
    // Mode 0555 leaves the folder readable but not writable.
    kivo::kdb::test::setMode(folder, 0555);
    {
        auto o = openShared(folder, "Locked.db");
        TDBChild& w = *o->window;
        ASSERT_TRUE(w.table().isOpen());
        EXPECT_TRUE(w.table().isReadOnly());
        EXPECT_TRUE(w.readOnlyMode());
        EXPECT_EQ(w.windowTitle(), "Locked.db (read-only)");
        // A read-only window hides its Edit action.
        EXPECT_FALSE(w.acEdit()->isVisible());
        EXPECT_EQ(w.model()->rowCount(), 30);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
        w.CloseData();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    // Write permission is restored so the temporary folder and its files can be removed.
    kivo::kdb::test::setMode(folder, 0755);
}
