// The "Time Servers" page through its widgets: the buttons' states, the questions of Add, Edit
// and Delete, Test and Set Time; and a picture of it.

#include "netcompanion/sntp/tests/sntp_peers.h"
#include "netcompanion/sntp/time_server_list.h"
#include "netcompanion/window/time_servers_page.h"
#include "netcompanion/sntp/time_sync.h"

#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kivo::net {
namespace {

using namespace std::chrono;

// The page over a list a.example, b.example, c.example with the first selected.
struct PageFixture {
    // The comma expression loads the names into list before page is built over it; this works
    // because list is declared, and so constructed, before page.
    explicit PageFixture(const QByteArray& names = "a.example\nb.example\nc.example\n")
        : sync(setter)
        , page((load(names), list), sync)
    {
        // Every status line and finished result is kept for the tests to check.
        QObject::connect(&sync, &TTimeSync::status, [this](const QString& text, bool) { lines << text; });
        QObject::connect(&sync, &TTimeSync::finished, [this](bool ok) { results.push_back(ok); });
        page.resize(420, 260);
        page.show();
    }
    void load(const QByteArray& names)
    {
        // The folder is removed when dir leaves scope, so the names have to be read during Load;
        // it is passed as both of Load's folders.
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath("user_timesv.txt"));
        file.open(QIODevice::WriteOnly);
        file.write(names);
        file.close();
        list.Load(dir.path(), dir.path());
    }
    QListWidget* lbox() const { return page.findChild<QListWidget*>("lbox"); }
    QPushButton* button(const char* name) const { return page.findChild<QPushButton*>(name); }
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Clicks the centre of the row in the viewport, as a user would.
    void clickRow(int row) const
    {
        QListWidget* box = lbox();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(row)).center());
    }
    QStringList shown() const
    {
        QStringList out;
        for (int i = 0; i < lbox()->count(); ++i)
            out << lbox()->item(i)->text();
        return out;
    }
    // Waits until a child with that object name exists and is visible, and returns whatever was
    // last found, null if none appeared.
    template <class Dialog>
    Dialog* dialog(const char* name) const
    {
        Dialog* d = nullptr;
        kivo::test::waitUntil([&] { return (d = page.findChild<Dialog*>(name)) && d->isVisible(); });
        return d;
    }

    // Declaration order is construction order: sync needs setter, and page needs list and sync.
    TTimeServerList list;
    test::RecordingClockSetter setter;
    TTimeSync sync;
    TTimeServersPage page;
    QStringList lines;
    std::vector<bool> results;
};

TEST(TimeServersPage, ButtonsAreEnabledWhereTheSelectionAllows)
{
    PageFixture f;
    EXPECT_EQ(f.shown(), QStringList({"a.example", "b.example", "c.example"}));
    struct Row {
        int row;
        bool up;
        bool down;
    };
    // Up is off on the first row and Down on the last; the other buttons and the set-time action
    // stay on.
    for (const Row& r : {Row {0, false, true}, Row {1, true, true}, Row {2, true, false}}) {
        f.clickRow(r.row);
        EXPECT_EQ(f.list.selected(), r.row);
        EXPECT_EQ(f.button("btnUp")->isEnabled(), r.up) << r.row;
        EXPECT_EQ(f.button("btnDown")->isEnabled(), r.down) << r.row;
        for (const char* name : {"btnEdit", "btnDelete", "btnTest", "btnSetTime", "btnAdd"})
            EXPECT_TRUE(f.button(name)->isEnabled()) << name;
        EXPECT_TRUE(f.page.setTimeAction()->isEnabled());
    }
    // Clearing the selection through the list leaves only Add enabled, and the page follows
    // without a click.
    f.list.select(-1);
    for (const char* name : {"btnUp", "btnDown", "btnEdit", "btnDelete", "btnTest", "btnSetTime"})
        EXPECT_FALSE(f.button(name)->isEnabled()) << name;
    EXPECT_TRUE(f.button("btnAdd")->isEnabled());
    EXPECT_FALSE(f.page.setTimeAction()->isEnabled());
    EXPECT_EQ(f.page.setTimeAction()->text(), "Synchronize the PC Clock");
}

TEST(TimeServersPage, UpAndDownMoveTheSelectedName)
{
    PageFixture f;
    f.clickRow(1);
    // b.example rises to the top and the selection follows it to row 0; two Downs then carry it to
    // the last row.
    f.click("btnUp");
    EXPECT_EQ(f.shown(), QStringList({"b.example", "a.example", "c.example"}));
    EXPECT_EQ(f.lbox()->currentRow(), 0);
    f.click("btnDown");
    f.click("btnDown");
    EXPECT_EQ(f.shown(), QStringList({"a.example", "c.example", "b.example"}));
    EXPECT_EQ(f.lbox()->currentRow(), 2);
    EXPECT_FALSE(f.button("btnDown")->isEnabled());
    // The list's own names match what the box shows.
    EXPECT_EQ(f.list.names(), f.shown());
}

TEST(TimeServersPage, AddAsksForAnAddressAndPutsItOnTop)
{
    PageFixture f;
    f.clickRow(2);
    f.click("btnAdd");
    auto* ask = f.dialog<QInputDialog>("AddTimeServer");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->windowTitle(), "Add Time Server");
    EXPECT_EQ(ask->labelText(), "Enter a Time Server Address");
    EXPECT_EQ(ask->textValue(), "");
    ask->setTextValue("new.example:4123");
    ask->accept();
    // The new name goes on top and is selected even though row 2 was selected; the port stays in
    // the text.
    EXPECT_EQ(f.shown(), QStringList({"new.example:4123", "a.example", "b.example", "c.example"}));
    EXPECT_EQ(f.lbox()->currentRow(), 0);

    f.click("btnAdd");
    ask = f.dialog<QInputDialog>("AddTimeServer");
    ASSERT_TRUE(ask);
    ask->setTextValue("never.example");
    // Cancelling adds nothing, so the count stays at 4.
    ask->reject();
    EXPECT_EQ(f.list.count(), 4);
}

TEST(TimeServersPage, EditOffersTheSelectedNameAndReplacesIt)
{
    PageFixture f;
    f.clickRow(1);
    f.click("btnEdit");
    auto* ask = f.dialog<QInputDialog>("EditTimeServer");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->windowTitle(), "Edit Time Server");
    EXPECT_EQ(ask->labelText(), "Change Time Server Name");
    // Edit starts from the selected name; the replacement keeps its row and the selection.
    EXPECT_EQ(ask->textValue(), "b.example");
    ask->setTextValue("b2.example");
    ask->accept();
    EXPECT_EQ(f.shown(), QStringList({"a.example", "b2.example", "c.example"}));
    EXPECT_EQ(f.lbox()->currentRow(), 1);
}

TEST(TimeServersPage, DeleteAsksFirstAndAListEmptiedByDeleteHasNoServerToTest)
{
    PageFixture f("only.example\nother.example\n");
    f.clickRow(0);
    f.click("btnDelete");
    auto* box = f.dialog<QMessageBox>("DeleteTimeServer");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Delete only.example?");
    // Answering No keeps both names.
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    EXPECT_EQ(f.list.count(), 2);

    for (const char* name : {"only.example", "other.example"}) {
        f.click("btnDelete");
        box = f.dialog<QMessageBox>("DeleteTimeServer");
        ASSERT_TRUE(box);
        // After each Yes the next name is selected, so the second delete asks about other.example.
        EXPECT_EQ(box->text(), QStringLiteral("Delete %1?").arg(name));
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    }
    EXPECT_EQ(f.lbox()->count(), 0);
    EXPECT_FALSE(f.button("btnTest")->isEnabled());
    // The button is disabled, so the slot is called directly; with no servers sync still finishes
    // and reports only "Invalid Time Server".
    f.page.btnTestClick();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !f.results.empty(); }));
    EXPECT_EQ(f.lines, QStringList({"Invalid Time Server"}));
}

TEST(TimeServersPagePeer, TestQueriesTheSelectedServerAndSetTimeSetsTheClock)
{
    // A local chrony server; its name is used as the first server address.
    test::ChronyServer chrony;
    QString error;
    ASSERT_TRUE(chrony.start(&error)) << error.toStdString();
    PageFixture f(chrony.name().toUtf8() + "\nunused.example\n");
    f.click("btnTest");
    ASSERT_TRUE(kivo::test::waitUntil([&] { return f.results.size() == 1; }));
    EXPECT_TRUE(f.lines.value(0).startsWith("OK " + chrony.name() + "  ping ")) << f.lines.join(" | ").toStdString();

    f.click("btnSetTime");
    ASSERT_TRUE(kivo::test::waitUntil([&] { return f.results.size() == 2; }));
    // Test does not set the clock and Set Time sets it once, so the setter records a single time.
    EXPECT_EQ(f.results, (std::vector<bool> {true, true}));
    EXPECT_EQ(f.setter.times.size(), 1u);
    EXPECT_TRUE(f.lines.value(1).startsWith("Time Synchronized from " + chrony.name())) << f.lines.join(" | ").toStdString();

    // With no row selected Test takes the first server.
    f.list.select(-1);
    // Called directly because the buttons are off with no selection; the first server answers.
    f.page.btnTestClick();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return f.results.size() == 3; }));
    EXPECT_TRUE(f.lines.value(2).startsWith("OK " + chrony.name()));
}

// With KIVO_SCREENSHOT_DIR naming a folder, a picture of the page is saved there.
TEST(TimeServersPage, Picture)
{
    // Four names, one a local address with a port, with row 1 selected for the picture.
    PageFixture f("pool.ntp.org\ntime.nist.gov\nptbtime1.ptb.de\n127.0.0.1:12323\n");
    f.clickRow(1);
    // Lets the selection repaint before the page is grabbed.
    QApplication::processEvents();
    const QPixmap picture = f.page.grab();
    EXPECT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(picture.save(QDir(folder).filePath("time_servers_page.png")));
}

} // namespace
} // namespace kivo::net
