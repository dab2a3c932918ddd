// The lookups of a database window over generated tables, with a small host of the test's own
// in place of the window: the scan's end (lists, menu, air times), the Lookup dialog and
// button, the highlight, rows posted while the scan runs, a scan that fails half way, and
// locating a place or a country chosen on the map.

#include "database/window/db_lookup.h"
#include "database/window/pick_list_dialog.h"
#include "core/kivo4_common.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

// Hands the test-table generator the file name and row count; tests pass the returned path to both
// the fixture and RunSqlite, so the same file is edited and scanned.
QString generateLookupTable(const QString& name, int rows)
{
    return kivo::tools::testing::GenerateTestTable(name, rows, 5);
}

using kivo::test::screenshot;

// The window's part, done on the test's own connection to the table.
class TestHost : public TDBLookupHost {
public:
    // Puts the cursor on the first row at once, so current() and lookupSendCurrentRow() have a row
    // before any lookup moves it.
    explicit TestHost(const QString& path) { table.open(path); table.first(); }

    // The names come in the table's field-definition order.
    QStringList lookupFieldNames() const override
    {
        QStringList names;
        for (const kdb::FieldDef& f : table.fieldDefs())
            names << f.name;
        return names;
    }
    // Every click is recorded, but the order changes only when the table has an index on that
    // field, so a table without one keeps its index name.
    void lookupTitleClick(const QString& fieldName) override
    {
        titleClicks << fieldName;
        if (table.hasIndex(fieldName))
            table.setIndexName(fieldName);
    }
    // Uses the same LocateNearest that the last test checks directly, so the lookup moves this
    // host's cursor by index search or by scanning rows.
    void lookupMoveToNearest(const QString& fieldName, const QString& value) override
    {
        LocateNearest(table, fieldName, value);
    }
    // Records the bookmark of the row the cursor stands on, so tests can check that the row sent
    // is the one the lookup moved to.
    void lookupSendCurrentRow() override { sent << table.bookmark(); }
    QString lookupCurrentText(const QString& fieldName) const override
    {
        const int field = table.fieldIndex(fieldName);
        // An unknown field (fieldIndex below zero) or an empty table gives an empty string rather
        // than reading a row.
        return field < 0 || table.isEmpty() ? QString() : table.currentRow().asString(field);
    }
    // Counts calls only; tests compare the count before and after an action to see that a repaint
    // was asked for.
    void lookupRepaint() override { ++repaints; }
    // Tests change utc and then call refreshOnAir, so this is the clock that on-air results are
    // checked against.
    kivo::records::SystemTime lookupUtcNow() const override { return utc; }
    QWidget* lookupDialogParent() const override { return nullptr; }

    QString current(const QString& fieldName) const { return lookupCurrentText(fieldName); }

    // Mutable so the const overrides can move and read the table's cursor.
    mutable kdb::Table table;
    QStringList titleClicks;
    QList<kdb::Bookmark> sent;
    int repaints = 0;
    // 12:30 becomes 1230 in onAirFromRow's hour * 100 + minute form.
    kivo::records::SystemTime utc = [] {
        kivo::records::SystemTime t;
        t.dayOfWeek = 3; // Wednesday
        t.hour = 12;
        t.minute = 30;
        return t;
    }();
};

// Members are built in declaration order, so host and button exist before lookup's constructor
// takes the host and attaches the button, and lookup is destroyed first.
struct LookupFixture {
    explicit LookupFixture(const QString& path, const TDBDefinition& definition = kivo::tools::GeneratedDefinition())
        : host(path)
        , lookup(path, definition, host)
    {
        lookup.attachLookupButton(&button);
    }
    // The spy is made before the running check, so a scanFinished that arrives during wait() is
    // caught; when no scan is running it returns true at once, otherwise it waits up to 60 s.
    bool scanned()
    {
        QSignalSpy ended(&lookup, &TDBLookup::scanFinished);
        return lookup.presetRunning() ? ended.wait(60000) : true;
    }

    TestHost host;
    QToolButton button;
    TDBLookup lookup;
};

// Answers the next pick-list dialog with `act` once it is shown.
void whenDialogShows(std::function<void(TfrmPickList&)> act)
{
    // The timer lives on the heap because it must outlive this call; it polls every 10 ms, and
    // those timeouts run inside the modal dialog's own event loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<TfrmPickList*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so a click that closes the dialog while the loop still
            // spins cannot answer it twice.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start(10);
}

// Posts a new row with `values` (field, text) on `t` and leaves the cursor on it.
int postRow(kdb::Table& t, const QList<QPair<QString, QString>>& values)
{
    // The cursor stays on the new row, so callers can pass t.currentRow() to rowPosted; the
    // returned bookmark is used as the row's key in onAir and the time index.
    t.append();
    for (const auto& [field, text] : values)
        t.fieldByName(field).setString(text);
    t.post();
    return int(t.bookmark());
}

// Recomputes on-air by hand from the row's START, STOP and DAYSOFWEEK, with unparsable times taken
// as 0; at 12:30 the current time passed is 1230.
bool onAirFromRow(const kdb::Row& row, const kdb::Table& table, const kivo::records::SystemTime& utc)
{
    const int start = kivo::ParseTimeHHMM(row.asString(table.fieldIndex("START")), 0);
    const int stop = kivo::ParseTimeHHMM(row.asString(table.fieldIndex("STOP")), 0);
    const std::uint8_t days = WeekdayBits(row.asString(table.fieldIndex("DAYSOFWEEK")));
    return IsOnAir(start, stop, days, utc.hour * 100 + utc.minute, utc.dayOfWeek);
}

} // namespace

TEST(DatabaseLookup, TheScansEndGivesListsMenuButtonAndAirTimes)
{
    const QString path = generateLookupTable("Broadcast.db", 2000);
    LookupFixture f(path);
    // Before start() nothing has been scanned, so the button is still disabled.
    EXPECT_FALSE(f.button.isEnabled());
    QSignalSpy progress(&f.lookup, &TDBLookup::progress);
    f.lookup.start();
    EXPECT_TRUE(f.lookup.presetRunning());
    EXPECT_FALSE(f.button.isEnabled()) << "the Lookup button waits for the scan";
    // While the scan runs, onAir answers false even for rows that are on the air.
    EXPECT_FALSE(f.lookup.onAir(1));
    ASSERT_TRUE(f.scanned());

    EXPECT_FALSE(f.lookup.presetRunning());
    EXPECT_FALSE(f.lookup.onAirRunning());
    EXPECT_EQ(f.lookup.rowsScanned(), 2000);
    EXPECT_TRUE(f.lookup.scanError().isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    // The last progress signal carries 2000 of 2000 rows.
    EXPECT_EQ(progress.last(), (QList<QVariant>{2000, 2000}));
    EXPECT_TRUE(f.button.isEnabled());
    EXPECT_EQ(f.button.toolTip(), "Lookup Fields by Value");
    EXPECT_EQ(f.button.menu(), f.lookup.lookupMenu());
    QStringList captions;
    for (QAction* a : f.lookup.lookupMenu()->actions())
        captions << a->text();
    // The menu order matters: action 2 is "Country", which the dialog test triggers by index.
    EXPECT_EQ(captions, (QStringList{"Mode", "Station", "Country", "Location", "Language"}));
    EXPECT_TRUE(f.lookup.pickListValues("country").contains("Germany"));
    // A field with no list gives an empty list rather than failing.
    EXPECT_TRUE(f.lookup.pickListValues("REMARKS").isEmpty());

    // The air times were refreshed at the scan's end with the host's time: every row agrees
    // with its own times.
    EXPECT_GE(f.host.repaints, 1);
    int onAir = 0;
    // Walks the host's own cursor, so this also moves the row the host would send.
    for (f.host.table.first(); !f.host.table.eof(); f.host.table.next()) {
        const kdb::Row row = f.host.table.currentRow();
        const bool expected = onAirFromRow(row, f.host.table, f.host.utc);
        ASSERT_EQ(f.lookup.onAir(int(row.key())), expected) << "key " << row.key();
        onAir += expected;
    }
    // Both on-air and off-air rows must exist, or the per-row check could pass with a constant
    // answer.
    EXPECT_GT(onAir, 0);
    EXPECT_LT(onAir, 2000);

    // The next minute's refresh.
    f.host.utc.hour = 3;
    f.lookup.refreshOnAir(f.host.utc);
    f.host.table.first();
    // The 100th row: first row plus 99 moves.
    f.host.table.moveBy(99);
    const kdb::Row row = f.host.table.currentRow();
    EXPECT_EQ(f.lookup.onAir(int(row.key())), onAirFromRow(row, f.host.table, f.host.utc));
}

TEST(DatabaseLookup, TheDialogChoosesAValueThatIsHighlightedAndMovedTo)
{
    const QString path = generateLookupTable("Broadcast.db", 1500);
    LookupFixture f(path);
    f.lookup.start();
    ASSERT_TRUE(f.scanned());
    const QStringList countries = f.lookup.pickListValues("COUNTRY");

    QString caption;
    QStringList offered;
    QString firstShown;
    // Set up before the trigger, because trigger() blocks until the modal dialog is closed.
    whenDialogShows([&](TfrmPickList& d) {
        caption = d.windowTitle();
        firstShown = d.value();
        for (int i = 0; i < d.comboBox()->count(); ++i)
            offered << d.comboBox()->itemText(i);
        d.comboBox()->setCurrentText("Germany");
        d.resize(320, d.sizeHint().height());
        screenshot(d, "pick-list-dialog.png");
        d.okayButton()->click();
    });
    f.lookup.lookupMenu()->actions().at(2)->trigger(); // "Country"

    EXPECT_EQ(caption, "Look Up Country");
    EXPECT_EQ(offered, countries);
    EXPECT_EQ(firstShown, countries.first());
    // The dialog's choice goes through one title click, which switched the order to the COUNTRY
    // index.
    EXPECT_EQ(f.host.titleClicks, QStringList{"COUNTRY"});
    EXPECT_EQ(f.host.table.indexName(), "COUNTRY");
    EXPECT_EQ(f.host.current("COUNTRY"), "Germany");
    ASSERT_EQ(f.host.sent.size(), 1);
    EXPECT_EQ(f.host.sent.first(), f.host.table.bookmark());
    EXPECT_TRUE(f.lookup.hasHighlight());
    EXPECT_EQ(f.lookup.highlightField(), "COUNTRY");
    EXPECT_EQ(f.lookup.highlightValue(), "Germany");
    // Field names match without regard to letter case; values must match exactly, and a value
    // under another field never highlights.
    EXPECT_TRUE(f.lookup.highlights("Country", "Germany"));
    EXPECT_FALSE(f.lookup.highlights("COUNTRY", "GERMANY"));
    EXPECT_FALSE(f.lookup.highlights("LOCATION", "Germany"));
    EXPECT_EQ(f.button.toolTip(), "Click to Remove Lookup");

    // The Lookup button removes the highlight.
    const int repaints = f.host.repaints;
    f.button.click();
    EXPECT_FALSE(f.lookup.hasHighlight());
    EXPECT_EQ(f.button.toolTip(), "Lookup Fields by Value");
    EXPECT_GT(f.host.repaints, repaints);

    // Cancel changes nothing.
    whenDialogShows([](TfrmPickList& d) { d.cancelButton()->click(); });
    // Reaches the same dialog by caption rather than by action index.
    f.lookup.lookupMenuClick("Mode");
    EXPECT_FALSE(f.lookup.hasHighlight());
    // Cancel sends no title click and no row, so both counts are as before.
    EXPECT_EQ(f.host.titleClicks.size(), 1);
    EXPECT_EQ(f.host.sent.size(), 1);
}

TEST(DatabaseLookup, TheMenuShowsOneItemPerList)
{
    const QString path = generateLookupTable("Broadcast.db", 300);
    LookupFixture f(path);
    f.lookup.start();
    ASSERT_TRUE(f.scanned());
    QMenu& menu = *f.lookup.lookupMenu();
    menu.popup(QPoint(10, 10));
    // The popup shows through the event loop, so the screenshot waits until it is visible.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return menu.isVisible(); }));
    screenshot(menu, "lookup-menu.png");
    EXPECT_EQ(menu.actions().size(), 5);
    menu.hide();
}

TEST(DatabaseLookup, RowsPostedWhileTheScanRunsAreInTheListsAndIndexAfterIt)
{
    // 20000 rows keep the scan running while this test posts rows.
    const QString path = generateLookupTable("Large.db", 20000);
    LookupFixture f(path);
    kdb::Table& t = f.host.table;
    QSignalSpy changed(&f.lookup, &TDBLookup::pickListsChanged);
    f.lookup.start();

    // Nothing has run the event loop: the scan's end cannot have been handled yet.
    ASSERT_TRUE(f.lookup.presetRunning());
    // 00.00 to 24.00 covers the whole day, so this row is on the air once air times are refreshed.
    const int added = postRow(t, {{"FREQ", "6000"}, {"MODE", "AM"}, {"STATION", "Radio Atlantis"},
                                  {"COUNTRY", "Atlantis"}, {"START", "00.00"}, {"STOP", "24.00"}});
    f.lookup.rowPosted(t.currentRow());
    // Edits an existing row rather than adding one: row 1 now lies outside the lists' old values
    // and starts and stops at the same time.
    ASSERT_TRUE(t.gotoBookmark(1));
    t.edit();
    t.fieldByName("COUNTRY").setString("Lemuria");
    t.fieldByName("START").setString("10.00");
    t.fieldByName("STOP").setString("10.00"); // never on the air
    t.post();
    f.lookup.rowPosted(t.currentRow());
    // A refresh during the scan leaves onAir false for the new all-day row.
    f.lookup.refreshOnAir(f.host.utc); // nothing until the scan's end, which refreshes
    EXPECT_FALSE(f.lookup.onAir(added));
    // No pickListsChanged is emitted while the scan runs; the posted values are held until it
    // ends.
    EXPECT_EQ(changed.size(), 0);

    ASSERT_TRUE(f.scanned());
    TTimeIndex& index = f.lookup.timeIndex();
    int seen = 0;
    for (int i = 1; i < index.Count(); ++i)
        seen += index.At(i).Key == added;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(index.Count(), 20002);
    EXPECT_TRUE(f.lookup.onAir(added));
    EXPECT_FALSE(f.lookup.onAir(1));
    // The edit reached the index: "10.00" is stored as Start 1000.
    EXPECT_EQ(index.At(index.Find(1)).Start, 1000);
    EXPECT_TRUE(f.lookup.pickListValues("COUNTRY").contains("Atlantis"));
    EXPECT_TRUE(f.lookup.pickListValues("COUNTRY").contains("Lemuria"));

    // After the scan a post reaches the lists and the air times at once.
    const int mu = postRow(t, {{"FREQ", "7000"}, {"MODE", "AM"}, {"STATION", "Radio Mu"}, {"START", "12.00"},
                               {"STOP", "13.00"}});
    f.lookup.rowPosted(t.currentRow());
    // After the scan each post emits pickListsChanged at once.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(f.lookup.pickListValues("STATION").contains("Radio Mu"));
    EXPECT_TRUE(f.lookup.onAir(mu));
}

TEST(DatabaseLookup, AScanThatFailsHalfWayLeavesAUsableLookup)
{
    const QString path = generateLookupTable("Damaged.db", 300);
    // Row 120 gets a FREQ that cannot be read, so the scan stops there with 119 rows counted.
    kivo::tools::testing::RunSqlite(path, "UPDATE data SET FREQ='abc' WHERE \"UNIQUE\"=120");
    LookupFixture f(path);
    f.lookup.start();
    ASSERT_TRUE(f.scanned());
    EXPECT_FALSE(f.lookup.scanError().isEmpty());
    EXPECT_EQ(f.lookup.rowsScanned(), 119);
    EXPECT_TRUE(f.button.isEnabled());
    EXPECT_EQ(f.lookup.lookupMenu()->actions().size(), 5);
    EXPECT_FALSE(f.lookup.pickListValues("LOCATION").isEmpty());
    // Locating still works on a table whose scan failed.
    f.lookup.LocateLocation("Nauen");
    EXPECT_EQ(f.host.current("LOCATION"), "Nauen");

    // A table the scan cannot open at all: the window still gets its (empty) lists.
    LookupFixture missing(path);
    QFile::rename(path, path + ".gone");
    missing.lookup.start();
    ASSERT_TRUE(missing.scanned());
    EXPECT_FALSE(missing.lookup.scanError().isEmpty());
    EXPECT_TRUE(missing.button.isEnabled());
    EXPECT_EQ(missing.lookup.lookupMenu()->actions().size(), 5);
}

TEST(DatabaseLookup, LocateCountryFollowsTheTablesLetterCase)
{
    const struct {
        const char* name;
        bool capitals;
        bool dropIndex;
        const char* highlighted;
    } cases[] = {
        {"Mixed.db", false, false, "Germany"},
        {"Capitals.db", true, false, "GERMANY"},
        {"CapitalsNoIndex.db", true, true, "GERMANY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = generateLookupTable(QString::fromLatin1(c.name), 800);
        if (c.capitals)
            kivo::tools::testing::RunSqlite(path, "UPDATE data SET COUNTRY=upper(COUNTRY)");
        LookupFixture f(path);
        if (c.dropIndex)
            f.host.table.deleteIndex("COUNTRY");
        f.lookup.start();
        ASSERT_TRUE(f.scanned());
        // The row the window stands on decides the letter case (one of "Spain", "SPAIN").
        ASSERT_TRUE(LocateNearest(f.host.table, "COUNTRY", "Spain"));
        // An empty country sets no highlight.
        f.lookup.LocateCountry("");
        EXPECT_FALSE(f.lookup.hasHighlight());
        f.lookup.LocateCountry("Germany");
        EXPECT_EQ(f.lookup.highlightField(), "COUNTRY");
        EXPECT_EQ(f.lookup.highlightValue(), QString::fromLatin1(c.highlighted));
        EXPECT_EQ(f.host.current("COUNTRY"), QString::fromLatin1(c.highlighted));
        // With no COUNTRY index the index name stays empty.
        EXPECT_EQ(f.host.table.indexName(), c.dropIndex ? QString() : QString("COUNTRY"));
        // Each case has a fresh fixture, so exactly one row was sent per case.
        EXPECT_EQ(f.host.sent.size(), 1);
    }
}

TEST(DatabaseLookup, LocateLocationNeedsALocationField)
{
    const QString path = generateLookupTable("Broadcast.db", 600);
    {
        LookupFixture f(path);
        f.lookup.start();
        ASSERT_TRUE(f.scanned());
        EXPECT_TRUE(f.lookup.hasLocation());
        f.lookup.LocateLocation("");
        EXPECT_FALSE(f.lookup.hasHighlight());
        f.lookup.LocateLocation("Kranji");
        EXPECT_EQ(f.lookup.highlightField(), "LOCATION");
        EXPECT_EQ(f.lookup.highlightValue(), "Kranji");
        EXPECT_EQ(f.host.current("LOCATION"), "Kranji");
        EXPECT_EQ(f.host.titleClicks, QStringList{"LOCATION"});
    }
    TDBDefinition noLocation = kivo::tools::GeneratedDefinition();
    // -1 marks the location role as absent in this definition.
    noLocation.RoleField[frLocation] = -1;
    LookupFixture f(path, noLocation);
    f.lookup.start();
    ASSERT_TRUE(f.scanned());
    EXPECT_FALSE(f.lookup.hasLocation());
    f.lookup.LocateLocation("Kranji");
    EXPECT_FALSE(f.lookup.hasHighlight());
    // Without a location field nothing is located and no row is sent.
    EXPECT_TRUE(f.host.sent.isEmpty());
}

TEST(DatabaseLookup, LocateNearestUsesTheFieldsIndexOrLooksAtEveryRow)
{
    const QString path = generateLookupTable("Broadcast.db", 700);
    // A separate table of its own, so LocateNearest is tested apart from any lookup.
    kdb::Table t;
    t.open(path);
    t.first();
    t.moveBy(10);
    const kdb::Bookmark start = t.bookmark();

    // The primary order: the first row that holds the value, letter case ignored.
    EXPECT_TRUE(LocateNearest(t, "location", "NAUEN"));
    EXPECT_EQ(t.fieldByName("LOCATION").asString(), "Nauen");
    const kdb::Bookmark first = t.bookmark();
    // Checks that no row before the found one holds "Nauen", so the result is the first match and
    // not merely a match.
    for (t.first(); t.bookmark() != first; t.next())
        ASSERT_NE(t.fieldByName("LOCATION").asString(), "Nauen");
    // No row holds it, or no such field: it stays.
    ASSERT_TRUE(t.gotoBookmark(start));
    // A failed search leaves the cursor where it was, whether the value or the field is missing.
    EXPECT_FALSE(LocateNearest(t, "LOCATION", "Atlantis"));
    EXPECT_EQ(t.bookmark(), start);
    EXPECT_FALSE(LocateNearest(t, "PLANET", "Mars"));
    EXPECT_EQ(t.bookmark(), start);

    // On the field's own index: the nearest row at or after the value.
    t.setIndexName("LOCATION");
    // "Nauem" sorts just before "Nauen", so the nearest row at or after it on that index is a
    // Nauen row.
    EXPECT_TRUE(LocateNearest(t, "LOCATION", "Nauem"));
    EXPECT_EQ(t.fieldByName("LOCATION").asString(), "Nauen");
}
