// The database window's grid, detail and edit pages on generated databases: editing and
// posting rows (read back with the sqlite3 tool), refused posts, title clicks, read-only mode,
// multiple selection, the role buttons of the edit page, and how the pages look.

#include "database/definition/db_side_files.h"
#include "database/window/db_child.h"
#include "database/window/db_edit_rules.h"
#include "database/window/db_panel_layout.h"
#include "database/window/db_record_audio.h"
#include "database/window/text_viewer.h"
#include "platform/kdb/kdb_table.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/db_generator.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

// Every database, definition side file and WAV that these tests create lives in this folder, and
// the window is later opened with the same folder plus a trailing slash.
QString pagesHome()
{
    return kivo::test::homeFolder();
}

// The generated Standard list, plus (withLog) the fields of a listening log: the date heard,
// the time on, flux, K index, power, long notes and a recording.
QString makeDatabase(const QString& name, int rows, bool withLog = false, bool readOnly = false)
{
    const QString path = pagesHome() + u'/' + name;
    kivo::tools::TGeneratorOptions options;
    options.rows = rows;
    options.seed = 11;
    kivo::tools::GenerateFrequencyDatabase(path, options);
    // Without log fields and not read-only, the generated definition side file is left exactly as
    // the generator wrote it.
    if (!withLog && !readOnly)
        return path;
    // The definition is read from the side file that belongs to the database and is written back
    // at the end, once the flag or the new fields are set.
    TDBDefinition d;
    ReadDefinition(SideFileName(path, kDefinitionExt), d);
    d.ReadOnly = readOnly ? 1 : 0;
    if (withLog) {
        // A role of -1 marks a field with no role, as for NOTES. Such a field is added to the
        // definition but gets no RoleField or RoleFormat entry.
        struct Extra {
            const char* name;
            const char* display;
            int type;
            int width;
            int role;
            int format;
        } extras[] = {
            {"LOGDATE", "Date Heard", kFieldTypeDate, 0, frDate, 0},
            {"TIMEON", "Time On", kFieldTypeText, 4, frLogOn, 1},
            {"FLUX", "Flux", kFieldTypeInteger, 0, frFlux, 0},
            {"KINDEX", "K Index", kFieldTypeInteger, 0, frKIndex, 0},
            {"POWER", "Power", kFieldTypeText, 8, frPower, 1},
            {"NOTES", "Notes", kFieldTypeText, 200, frNone, -1},
            {"AUDIO", "Recording", kFieldTypeText, 128, frAudio, 0},
        };
        // The selected fields are taken to fill the slots from 0 upwards, so the first slot that
        // is not selected is where the seven extra fields start.
        int at = 0;
        while (at < kDefinitionFieldCount && d.Fields[at].Selected == 1)
            ++at;
        for (const Extra& e : extras) {
            TDBFieldDef& f = d.Fields[at];
            f.Name = QLatin1String(e.name);
            f.DisplayName = QLatin1String(e.display);
            f.FieldType = std::uint8_t(e.type);
            f.Width = e.width;
            f.Selected = 1;
            f.Displayed = 1;
            f.Role = e.role;
            // Only fields with a role register their slot and format under that role. This is what
            // lets role lookups, such as the date or flux buttons, find them.
            if (e.role >= 0) {
                d.RoleField[e.role] = at;
                d.RoleFormat[e.role] = e.format;
            }
            ++at;
        }
        // The count now covers the generated selected fields plus the seven extras.
        d.SelectedCount = at;
        // The table again, with the new fields, and rows copied from the generated one.
        kdb::Table source;
        source.open(path);
        // All generated rows are held in memory, and the source is closed, before the table is
        // created again at the same path with the widened schema.
        std::vector<kdb::Row> old = source.rows(1, rows);
        const QList<kdb::FieldDef> oldFields = source.fieldDefs();
        source.close();
        kdb::Table::create(path, kivo::tools::SchemaOf(d));
        kdb::Table t;
        t.open(path);
        // The appends run inside one transaction, committed after the loop.
        t.startTransaction();
        for (const kdb::Row& r : old) {
            t.append();
            // Field 0 of the old table is skipped. The other values are matched by name, so their
            // position in the new schema does not matter.
            for (int i = 1; i < oldFields.size(); ++i)
                t.fieldByName(oldFields[i].name).setValue(r.value(i));
            // Every copied row gets the same log date, time on and flux. POWER, KINDEX, NOTES and
            // AUDIO are left empty.
            t.fieldByName("LOGDATE").setDate(QDate(2026, 3, 14));
            t.fieldByName("TIMEON").setString("2130");
            t.fieldByName("FLUX").setInteger(142);
            t.post();
        }
        t.commit();
    }
    // The definition is written back in both cases, so a read-only database differs from a plain
    // one only by this flag.
    WriteDefinition(SideFileName(path, kDefinitionExt), d);
    return path;
}

// The window's hooks fill this record. `errors` keeps each message that would be shown, and
// `stationsSent` counts rows sent as stations.
struct OpenedPages {
    std::unique_ptr<TDBChild> window;
    QStringList errors;
    int stationsSent = 0;
};

std::unique_ptr<OpenedPages> openPages(const QString& file, bool waitForScan = true)
{
    auto o = std::make_unique<OpenedPages>();
    o->window = std::make_unique<TDBChild>();
    // Without this, closing the window could delete it while the unique_ptr still owns it.
    o->window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The lambdas hold a raw pointer to the record that also owns the window, so the record
    // outlives every call made through them.
    o->window->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    // Each confirmation is answered Yes, so commands that ask do not stop the test.
    o->window->setAskConfirm([](const QString&) { return true; });
    o->window->setSendStation([p = o.get()](int) { ++p->stationsSent; });
    // A failed open is reported, but the window is still returned, and the test goes on to fail at
    // its first check.
    EXPECT_TRUE(o->window->OpenData(pagesHome() + u'/', file));
    o->window->resize(1000, 560);
    o->window->show();
    // Pending events are handled so the shown window is laid out before the optional wait for its
    // scan.
    QApplication::processEvents();
    if (waitForScan)
        o->window->waitForScan();
    return o;
}


using kivo::test::screenshot;

// This returns the text of a field's editor on the window's edit page, as it stands before
// posting.
QString editorText(TDBChild& w, const QString& field)
{
    return w.editPanel()->editorText(field);
}

} // namespace

TEST(DatabasePages, AnEditedRowIsPostedAndReadBack)
{
    const QString file = makeDatabase("Broadcast.db", 300);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    // Grid row 41 is the 42nd row, and in the generated table its bookmark key is 42, which the
    // sqlite3 queries use as "UNIQUE".
    w.grid()->setCurrentIndex(w.model()->index(41, 0));
    const qint64 key = w.table().bookmark();
    ASSERT_EQ(key, 42);

    w.dbnavClick(TNavButton::Edit);
    ASSERT_EQ(w.page(), TDBPage::Edit);
    EXPECT_EQ(w.table().state(), kdb::DataSetState::Edit);
    // The edit page shows the row in the edit formats: kHz with three decimals.
    EXPECT_TRUE(editorText(w, "FREQ").endsWith(".000")) << editorText(w, "FREQ").toStdString();
    // The value is typed with a thousands separator. It is stored as 9505.5 and shown in the grid
    // again as "9,505.5".
    w.editPanel()->setEditorText("FREQ", "9,505.5");
    w.editPanel()->setEditorText("STATION", "Radio Test");
    // The apostrophe checks that the text reaches the file unchanged.
    w.editPanel()->setEditorText("REMARKS", "it's a test");
    // A refused post returns false, and the collected messages are printed with the failure.
    ASSERT_TRUE(w.postEdit()) << o->errors.join('\n').toStdString();
    EXPECT_TRUE(o->errors.isEmpty());
    EXPECT_EQ(w.page(), TDBPage::Grid);
    EXPECT_EQ(w.table().state(), kdb::DataSetState::Browse);
    // The grid shows the posted row, the frequency in its display format.
    const int row = w.grid()->currentIndex().row();
    // After the post, the grid's current row still holds the edited key.
    EXPECT_EQ(w.model()->keyOf(row), key);
    EXPECT_EQ(w.model()->data(w.model()->index(row, w.frequencyColumn())).toString(), "9,505.5");

    // Read back through another connection and by the sqlite3 tool.
    kdb::Table t;
    // A second, read-only connection sees the committed row, independently of the window's own
    // table.
    t.open(file, kdb::OpenMode::ReadOnly);
    ASSERT_TRUE(t.findKey({QVariant(key)}));
    EXPECT_EQ(t.fieldByName("STATION").asString(), "Radio Test");
    EXPECT_DOUBLE_EQ(t.fieldByName("FREQ").asFloat(), 9505.5);
    // The sqlite3 tool joins columns with '|'. UNIQUE is quoted because it is an SQL keyword.
    EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT STATION, FREQ, REMARKS FROM data WHERE \"UNIQUE\" = 42"),
              "Radio Test|9505.5|it's a test");
}

TEST(DatabasePages, ARowInsertedFromTheNavigatorIsPosted)
{
    const QString file = makeDatabase("Broadcast.db", 20);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    w.dbnavClick(TNavButton::Insert);
    ASSERT_EQ(w.table().state(), kdb::DataSetState::Insert);
    w.editPanel()->setEditorText("FREQ", "6070");
    w.editPanel()->setEditorText("MODE", "AM");
    w.editPanel()->setEditorText("STATION", "CFRX");
    // START is typed with a dot between hours and minutes, as its input mask expects.
    w.editPanel()->setEditorText("START", "23.00");
    ASSERT_TRUE(w.postEdit()) << o->errors.join('\n').toStdString();
    // The status text in panel 0 shows the row count in the locale's number format.
    EXPECT_EQ(w.model()->rowCount(), 21);
    EXPECT_EQ(w.statusText(0), QLocale().toString(21));
    // FREQ is stored as a floating value, so 6070 reads back as "6070.0".
    EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT FREQ, MODE, STATION, START FROM data WHERE STATION = 'CFRX'"), "6070.0|AM|CFRX|23.00");
}

TEST(DatabasePages, ARequiredFieldLeftEmptyIsRefusedAndNothingIsLost)
{
    const QString file = makeDatabase("Broadcast.db", 50);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    const QString before = kivo::test::sqliteTool(file, "SELECT STATION FROM data WHERE \"UNIQUE\" = 1");
    w.dbnavClick(TNavButton::Edit);
    // STATION is a required field, so an empty editor makes the post fail.
    w.editPanel()->setEditorText("STATION", "");
    w.editPanel()->setEditorText("REMARKS", "typed before the refusal");
    EXPECT_FALSE(w.postEdit());
    ASSERT_EQ(o->errors.size(), 1);
    EXPECT_EQ(o->errors[0], "Field 'STATION' must have a value");
    // Still editing, with everything typed.
    EXPECT_EQ(w.page(), TDBPage::Edit);
    EXPECT_EQ(w.table().state(), kdb::DataSetState::Edit);
    EXPECT_EQ(editorText(w, "REMARKS"), "typed before the refusal");
    // The refused post changed nothing in the file.
    EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT STATION FROM data WHERE \"UNIQUE\" = 1"), before);
    // Filled in, the same row posts.
    w.editPanel()->setEditorText("STATION", "Mended");
    // The same edit, still open, posts once the required field is filled. The REMARKS text typed
    // before the refusal is stored with it.
    EXPECT_TRUE(w.postEdit());
    EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT STATION, REMARKS FROM data WHERE \"UNIQUE\" = 1"), "Mended|typed before the refusal");

    // Cancel leaves the row as it was and returns to the page shown before.
    w.showPage(TDBPage::Detail);
    w.dbnavClick(TNavButton::Edit);
    w.editPanel()->setEditorText("STATION", "Never posted");
    w.dbnavClick(TNavButton::Cancel);
    EXPECT_EQ(w.page(), TDBPage::Detail);
    EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT STATION FROM data WHERE \"UNIQUE\" = 1"), "Mended");
}

TEST(DatabasePages, CoordinatesAreWholeDegreesAndAFractionOrAnOutOfRangeValueIsRefused)
{
    const QString file = makeDatabase("Broadcast.db", 5);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    const QString before = kivo::test::sqliteTool(file, "SELECT LAT, LON FROM data WHERE \"UNIQUE\" = 1");
    w.dbnavClick(TNavButton::Edit);
    auto* lat = qobject_cast<QLineEdit*>(w.editPanel()->editor("LAT"));
    auto* lon = qobject_cast<QLineEdit*>(w.editPanel()->editor("LON"));
    ASSERT_TRUE(lat && lon);
    // Typed key by key, as the listener types: the point stays where it was typed.
    struct Case {
        const char* lat;
        const char* lon;
        // A refusal is matched only on its start, because the message goes on after that text.
        const char* refusal; // the start of the message, or "" when the row posts
        const char* stored;
    };
    // The five refused cases come before the two accepted ones, so `before` still matches the file
    // each time a refusal is checked. The accepted pair -90 and 180 checks the inclusive range
    // ends.
    const Case cases[] = {
        {"52.3", "-2", "Lat: \"52.3\" is not a latitude. Degrees are kept whole", ""},
        {"52", "-2.7", "Lon: \"-2.7\" is not a longitude. Degrees are kept whole", ""},
        {"523", "-2", "Lat: \"523\" is not a latitude. Whole degrees from -90 to 90 are expected", ""},
        {"-91", "-2", "Lat: \"-91\" is not a latitude.", ""},
        {"52", "-181", "Lon: \"-181\" is not a longitude. Whole degrees from -180 to 180 are expected", ""},
        {"-90", "180", "", "-90.0|180.0"},
        {"52", "-2", "", "52.0|-2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat + std::string(" ") + c.lon);
        o->errors.clear();
        // A refused post leaves the table in Edit, so Edit is clicked again only after a post has
        // returned it to Browse.
        if (w.table().state() != kdb::DataSetState::Edit)
            w.dbnavClick(TNavButton::Edit);
        // Each character is sent as a key click, so the editor's own input rules apply. The
        // display text then shows that nothing was dropped or reformatted.
        for (auto [edit, text] : {std::pair{lat, c.lat}, std::pair{lon, c.lon}}) {
            edit->clear();
            QTest::keyClicks(edit, QLatin1String(text));
            EXPECT_EQ(edit->displayText(), QLatin1String(text));
        }
        const bool posted = w.postEdit();
        // A non-empty refusal text, meaning its first character is not the terminator, marks a
        // case that must be refused.
        if (*c.refusal) {
            EXPECT_FALSE(posted);
            ASSERT_EQ(o->errors.size(), 1);
            EXPECT_TRUE(o->errors[0].startsWith(QLatin1String(c.refusal))) << o->errors[0].toStdString();
            // Every refusal, whatever its reason, mentions degrees.
            EXPECT_TRUE(o->errors[0].contains("degrees")) << o->errors[0].toStdString();
            // Nothing stored, still editing with what was typed.
            EXPECT_EQ(w.table().state(), kdb::DataSetState::Edit);
            EXPECT_EQ(lat->displayText(), QLatin1String(c.lat));
            EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT LAT, LON FROM data WHERE \"UNIQUE\" = 1"), before);
        } else {
            EXPECT_TRUE(posted) << o->errors.join('\n').toStdString();
            // The coordinates are stored as floating values, so -90 reads back as "-90.0".
            EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT LAT, LON FROM data WHERE \"UNIQUE\" = 1"), c.stored);
        }
    }
}

TEST(DatabasePages, ADateOfDayZeroIsStoredAsNoDate)
{
    const QString file = makeDatabase("Log.db", 5, true);
    auto o = openPages("Log.db");
    TDBChild& w = *o->window;
    ASSERT_GE(w.table().fieldIndex("LOGDATE"), 0);
    // The day-zero date is stored as NULL, which ifnull turns into an empty text. An ordinary date
    // is stored as ISO text.
    struct Case {
        QDate date;
        const char* stored;
    } cases[] = {
        {QDate(1899, 12, 30), ""},
        {QDate(2026, 12, 14), "2026-12-14"},
    };
    for (const Case& c : cases) {
        // These two cases use the table directly: first row, edit, set the date, post. No page is
        // involved.
        w.table().first();
        w.table().edit();
        w.table().fieldByName("LOGDATE").setDate(c.date);
        w.table().post();
        EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT ifnull(LOGDATE, '') FROM data WHERE \"UNIQUE\" = 1"), QLatin1String(c.stored));
    }
    // Through the edit page: the date typed in the locale's short format.
    w.dbnavClick(TNavButton::Edit);
    // The date is typed in the locale's short format, so the check holds in any locale, and the
    // file still holds ISO "2025-07-04".
    w.editPanel()->setEditorText("LOGDATE", QLocale().toString(QDate(2025, 7, 4), QLocale().dateFormat(QLocale::ShortFormat)));
    ASSERT_TRUE(w.postEdit()) << o->errors.join('\n').toStdString();
    EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT LOGDATE FROM data WHERE \"UNIQUE\" = 1"), "2025-07-04");
}

TEST(DatabasePages, ATitleClickSortsByTheColumnsIndexAndMovesTheGreyTitle)
{
    makeDatabase("Broadcast.db", 400);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    const int station = w.model()->columnOfField("STATION");
    const int remarks = w.model()->columnOfField("REMARKS");
    // The grey marking of the sorted column is read from the header's background role.
    auto titleBackground = [&](int column) {
        return w.model()->headerData(column, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color();
    };
    const QColor grey(0x80, 0x80, 0x80);

    // STATION has an index, so clicking its title switches the table to that index and reorders
    // the rows.
    w.gridTitleClick(station);
    EXPECT_EQ(w.table().indexName(), "STATION");
    EXPECT_EQ(w.sortedColumn(), station);
    EXPECT_EQ(titleBackground(station), grey);
    QStringList stations;
    // The first 50 rows must already be in case-insensitive order, so sorting a copy must give the
    // same list.
    for (int r = 0; r < 50; ++r)
        stations << w.model()->data(w.model()->index(r, station)).toString();
    QStringList sorted = stations;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(stations, sorted);

    // REMARKS has no index: the order stays, the grey title moves.
    const qint64 firstKey = w.model()->keyOf(0);
    w.gridTitleClick(remarks);
    EXPECT_EQ(w.table().indexName(), "STATION");
    EXPECT_EQ(w.model()->keyOf(0), firstKey);
    EXPECT_EQ(w.sortedColumn(), remarks);
    EXPECT_EQ(titleBackground(remarks), grey);
    EXPECT_NE(titleBackground(station), grey);
    // The STATION title loses its grey background, and its text is black again.
    EXPECT_EQ(w.model()->headerData(station, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    screenshot(w, "database-grid.png");
}

TEST(DatabasePages, AReadOnlyDatabaseOnlyMoves)
{
    const QString file = makeDatabase("Fixed.db", 30, false, true);
    auto o = openPages("Fixed.db");
    TDBChild& w = *o->window;
    EXPECT_TRUE(w.readOnlyMode());
    EXPECT_FALSE(w.acEdit()->isVisible());
    // The 120-pixel width matches the read-only grid layout checked in the next test.
    EXPECT_EQ(w.navigator()->width(), 120);
    for (TNavButton b : {TNavButton::First, TNavButton::Prior, TNavButton::Next, TNavButton::Last})
        EXPECT_TRUE(w.navigator()->isShown(b));
    for (TNavButton b : {TNavButton::Insert, TNavButton::Delete, TNavButton::Edit, TNavButton::Refresh, TNavButton::Post})
        EXPECT_FALSE(w.navigator()->isShown(b));
    // In read-only mode, Edit, Insert and Delete do nothing: the page, the table state and the row
    // count stay as they were.
    w.dbnavClick(TNavButton::Edit);
    w.dbnavClick(TNavButton::Insert);
    w.dbnavClick(TNavButton::Delete);
    EXPECT_EQ(w.page(), TDBPage::Grid);
    EXPECT_EQ(w.table().state(), kdb::DataSetState::Browse);
    EXPECT_EQ(kivo::test::sqliteTool(file, "SELECT count(*) FROM data"), "30");
    // Moves send the row as a station.
    w.dbnavClick(TNavButton::Last);
    EXPECT_EQ(w.model()->keyOf(w.grid()->currentIndex().row()), 30);
    EXPECT_EQ(o->stationsSent, 1);
}

TEST(DatabasePages, TheNavigatorFollowsThePageAndTheMode)
{
    struct Case {
        TDBPage page;
        bool readOnly;
        int width;
        // Each character of `shown` is one button, in the order given by this comment. For
        // example, "0000000110" on the Edit page shows only Post and Cancel.
        const char* shown; // First Prior Next Last Insert Delete Edit Post Cancel Refresh
    } cases[] = {
        {TDBPage::Grid, false, 150, "1111111001"},
        {TDBPage::Detail, false, 150, "1111111001"},
        {TDBPage::Grid, true, 120, "1111000000"},
        {TDBPage::Edit, false, 50, "0000000110"},
        {TDBPage::Edit, true, 50, "0000000110"},
    };
    for (const Case& c : cases) {
        const TNavigatorLayout l = NavigatorLayoutFor(c.page, c.readOnly);
        QString shown;
        // The flags are read in button order to build the same ten-character string.
        for (bool v : l.visible)
            shown += v ? u'1' : u'0';
        EXPECT_EQ(shown, QLatin1String(c.shown)) << int(c.page) << c.readOnly;
        EXPECT_EQ(l.width, c.width);
    }

    makeDatabase("Broadcast.db", 10);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    w.dbnavClick(TNavButton::Edit);
    QApplication::processEvents();
    // While editing, the Lookup button is hidden and the page button is disabled. Cancel brings
    // both back.
    EXPECT_FALSE(w.findChild<QToolButton*>("tbutLookup")->isVisible());
    EXPECT_FALSE(w.pageButton()->isEnabled());
    w.dbnavClick(TNavButton::Cancel);
    QApplication::processEvents();
    EXPECT_TRUE(w.findChild<QToolButton*>("tbutLookup")->isVisible());
    // The navigator keeps its room: the Lookup button starts after it.
    EXPECT_GE(w.findChild<QToolButton*>("tbutLookup")->x(), w.navigator()->x() + w.navigator()->width());
    EXPECT_TRUE(w.pageButton()->isEnabled());
    // The page button's text names the page shown, and clicking it moves from Grid to Detail.
    EXPECT_EQ(w.pageButton()->text(), "Grid");
    w.pageButton()->click();
    EXPECT_EQ(w.page(), TDBPage::Detail);
    EXPECT_EQ(w.pageButton()->text(), "Detail");
}

TEST(DatabasePages, WithMultipleSelectionClicksSelectRowsAndSendNothing)
{
    makeDatabase("Broadcast.db", 100);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    // A real mouse click at the centre of column 2 of the row goes through the grid's viewport, as
    // a user's click would.
    auto click = [&](int row, Qt::KeyboardModifiers mods = {}) {
        const QRect r = w.grid()->visualRect(w.model()->index(row, 2));
        QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, mods, r.center());
    };
    click(3);
    click(5);
    // In single selection, each click on a new row sends that row, giving two sends.
    EXPECT_EQ(o->stationsSent, 2);

    // In multiple selection, plain and Ctrl clicks build a selection of 3 rows. Neither these
    // clicks nor the Next button send anything.
    w.acEnableMulti()->trigger();
    ASSERT_TRUE(w.multiSelect());
    click(2);
    click(4, Qt::ControlModifier);
    click(7, Qt::ControlModifier);
    EXPECT_EQ(o->stationsSent, 2);
    EXPECT_EQ(w.grid()->selectionModel()->selectedRows().size(), 3);
    w.dbnavClick(TNavButton::Next);
    EXPECT_EQ(o->stationsSent, 2);

    // Triggering the action again turns multiple selection off, and the next click sends once
    // more.
    w.acEnableMulti()->trigger();
    click(9);
    EXPECT_EQ(o->stationsSent, 3);
}

TEST(DatabasePages, TheDetailAndEditPagesFollowTheDefinition)
{
    makeDatabase("Log.db", 40, true);
    auto o = openPages("Log.db");
    TDBChild& w = *o->window;

    // Captions: the display name and the role's unit; required ones blue and bold.
    QLabel* freq = w.editPanel()->captionLabel("FREQ");
    ASSERT_TRUE(freq);
    EXPECT_EQ(freq->text(), "Frequency kHz");
    EXPECT_EQ(freq->palette().color(QPalette::WindowText), QColor(0, 0, 0xFF));
    EXPECT_TRUE(freq->font().bold());
    QLabel* remarks = w.editPanel()->captionLabel("REMARKS");
    EXPECT_FALSE(remarks->font().bold());
    EXPECT_EQ(w.editPanel()->captionLabel("START")->text(), "Start UTC");
    EXPECT_EQ(w.editPanel()->captionLabel("POWER")->text(), "Power Kilowatts");
    EXPECT_EQ(w.editPanel()->captionLabel("DAYSOFWEEK")->text(),
              "Days of Week  " + QLocale().dayName(1, QLocale::ShortFormat) + "=1");
    EXPECT_EQ(w.detailPanel()->captionLabel("FREQ")->palette().color(QPalette::WindowText), QColor(0x80, 0, 0x80));
    // Pick-list fields get combo boxes; others line edits with the role's mask.
    EXPECT_TRUE(qobject_cast<QComboBox*>(w.editPanel()->editor("MODE")));
    // In the Qt mask "99.99;*", each 9 is a required digit, the dot is fixed, and '*' fills the
    // blanks.
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.editPanel()->editor("START"))->inputMask(), "99.99;*");
    // The long-text button is on; the audio commands' button waits for them, off.
    QToolButton* text = w.editPanel()->button("btnEditText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isEnabled());
    EXPECT_EQ(text->toolTip(), "Press to Edit Text");
    EXPECT_TRUE(w.editPanel()->button("btnAudio")->isEnabled());
    // The radio button shows only while the window is linked to a radio.
    w.dbnavClick(TNavButton::Edit);
    EXPECT_FALSE(w.editPanel()->button("btnReadRadio")->isVisible());
    w.setRadioSlot(1);
    EXPECT_TRUE(w.editPanel()->button("btnReadRadio")->isVisible());
    w.setRadioSlot(0);

    // The days list: an empty field becomes every day; the field follows the checks.
    w.editPanel()->setEditorText("DAYSOFWEEK", "");
    w.editPanel()->showDaysList();
    EXPECT_EQ(editorText(w, "DAYSOFWEEK"), "1234567");
    QListWidget* days = w.editPanel()->daysList();
    ASSERT_TRUE(days && days->isVisible());
    // List item d is day d+1, so unchecking items 1, 3, 4 and 5 turns days 2, 4, 5 and 6 into
    // dots: "1.3...7".
    for (int d : {1, 3, 4, 5})
        days->item(d)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(editorText(w, "DAYSOFWEEK"), "1.3...7");
    days->hide();
    screenshot(w, "database-edit.png");
    w.dbnavClick(TNavButton::Cancel);

    // The detail page shows the current row as the grid does.
    w.showPage(TDBPage::Detail);
    const int row = w.grid()->currentIndex().row();
    // On the detail page, the frequency uses the grid's display text, and other fields use the
    // model's raw text.
    EXPECT_EQ(w.detailPanel()->valueLabel("FREQ")->text(),
              w.model()->data(w.model()->index(row, w.frequencyColumn())).toString());
    EXPECT_EQ(w.detailPanel()->valueLabel("STATION")->text(),
              w.model()->textOf(row, w.table().fieldIndex("STATION")));
    screenshot(w, "database-detail.png");
}

TEST(DatabasePages, TheRoleButtonsFillTheirFields)
{
    const QString file = makeDatabase("Log.db", 3, true);
    kdb::Table t;
    t.open(file);
    TDBDefinition d;
    ReadDefinition(SideFileName(file, kDefinitionExt), d);
    // The panel is built on its own from the table and definition, with every outside service
    // stubbed, so no window or radio is needed.
    const QList<TPanelField> fields = PanelFields(t, d, TRoleLocale{});
    int linked = 0;
    TEditPanelServices s;
    // The linked slot is captured by reference, so setting `linked` to 2 later changes what the
    // panel sees.
    s.linkedRadio = [&] { return linked; };
    // Only slot 2 reports a frequency. 9505000 is shown as "9505.000", three decimals in the edit
    // unit.
    s.radioFrequency = [](int slot) { return slot == 2 ? 9505000 : 0; };
    s.radioMode = [](int) { return 1; }; // AM
    s.utcNow = [] { return QDateTime(QDate(2026, 12, 14), QTime(7, 5), Qt::UTC); };
    s.propagation = [](kivo::TPropagationSettings& p) {
        p.Flux = 156;
        p.K = 3;
        return true;
    };
    // A place's lookup item joins its first and last texts with "; ", as in "Bonaire; Bonaire".
    s.places = [] {
        return QList<kivo::shell::TPlaceRec>{{"Nauen", 53, 13, "Germany"}, {"Bonaire", 12, -68, "Bonaire"}};
    };
    TDBEditPanel panel(fields, d, TRoleLocale{}, TMaskSeparators{}, s);
    panel.show();

    // With no radio linked, reading the frequency leaves FREQ and MODE untouched.
    panel.readFrequencyFromRadio(); // not linked: nothing
    EXPECT_EQ(panel.editorText("FREQ"), "");
    linked = 2;
    panel.readFrequencyFromRadio();
    EXPECT_EQ(panel.editorText("FREQ"), "9505.000");
    EXPECT_EQ(panel.editorText("MODE"), "AM");

    panel.readFluxFromKivo();
    EXPECT_EQ(panel.editorText("FLUX"), "156");
    EXPECT_EQ(panel.editorText("KINDEX"), "3");

    panel.readDateFromComputer();
    EXPECT_EQ(panel.editorText("LOGDATE"), QLocale().toString(QDate(2026, 12, 14), TRoleLocale{}.shortDateFormat));
    // The time on is written as four digits with no separator: 07:05 gives "0705".
    EXPECT_EQ(panel.editorText("TIMEON"), "0705");

    panel.showPlaceLookup();
    ASSERT_TRUE(panel.placeLookup()->isVisible());
    EXPECT_EQ(panel.placeLookup()->itemText(1), "Bonaire; Bonaire");
    // Choosing a place fills the location and its whole-degree coordinates, then hides the list.
    panel.placeChosen(1);
    EXPECT_FALSE(panel.placeLookup()->isVisible());
    EXPECT_EQ(panel.editorText("LOCATION"), "Bonaire");
    EXPECT_EQ(panel.editorText("LAT"), "12");
    EXPECT_EQ(panel.editorText("LON"), "-68");
}

TEST(DatabasePages, LayoutAndRules)
{
    // Edit page columns: 12 fields make columns of 5, 4 and 3.
    QList<int> columns;
    // Field positions are 1-based. With 12 fields, the first 5 go to column 0, the next 4 to
    // column 1 and the last 3 to column 2.
    for (int p = 1; p <= 12; ++p)
        columns << EditColumnOf(p, 12);
    EXPECT_EQ(columns, (QList<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(EditColumnOf(1, 1), 0);
    QList<TEditItem> items(6, TEditItem{22, 14, 150});
    const QList<QPoint> at = EditPositions(items, TEditMetrics{});
    // Vertically, the two heights of an item plus gaps of 1, 1 and 4 give a step of 42 pixels. The
    // fourth of six items opens the second column, 150 + 100 pixels to the right.
    EXPECT_EQ(at[1].y() - at[0].y(), 22 + 1 + 14 + 1 + 4);
    EXPECT_EQ(at[3].x(), at[0].x() + 150 + 100);

    // Detail page: a field that would pass the bottom starts a column (widest + 20) further.
    TDetailMetrics m;
    m.pageHeight = 120;
    // With a top of 8 and a step of height + 28, item 1 starts at 56. Item 2 would start at 104
    // and end at 124, past 120, so it opens a new column at 8 + 250 + 20 = 278.
    const QList<QPoint> d = DetailPositions({{20, 200}, {20, 250}, {20, 100}, {DetailValueHeight(200), 90}}, m);
    EXPECT_EQ(d[1], QPoint(8, 8 + 20 + 28));
    EXPECT_EQ(d[2], QPoint(8 + 250 + 20, 8));
    // A value of 200 is given 6 lines of 20 plus 20, so 140 pixels: taller than the page, so item
    // 3 sits alone at 278 + 100 + 20 = 398.
    EXPECT_EQ(DetailValueHeight(200), 6 * 20 + 20);
    EXPECT_EQ(d[3], QPoint(8 + 250 + 20 + 100 + 20, 8)); // too tall for any page: a column alone

    // Days texts.
    EXPECT_EQ(DaysText(DaysChecked("1.3...7")), "1.3...7");
    EXPECT_EQ(DaysText(DaysChecked("67")), ".....67");
    EXPECT_EQ(DaysText(DaysChecked("")), ".......");
    // Unit 1 divides the frequency by 1000 and unit 2 by 1,000,000.
    EXPECT_DOUBLE_EQ(FrequencyInUnit(9505000, 1), 9505.0);
    EXPECT_DOUBLE_EQ(FrequencyInUnit(9505000, 2), 9.505);

    // Cell colours: plain while the scan runs; highlight bold; on the air in the active colour.
    const TCellColours c;
    // As the first case shows, once its first fact is set the text stays normal whatever the
    // others say. Every case keeps the default background.
    struct Case {
        TCellFacts facts;
        QColor font;
        bool bold;
    } cases[] = {
        {{true, true, true, true}, c.normal, false},
        {{false, false, false, false}, c.normal, false},
        {{false, true, false, false}, c.highlight, true},
        {{false, false, true, true}, c.active, false},
        {{false, true, true, true}, c.active, true},
        {{false, false, false, true}, c.normal, false}, // a refresh is running: not known
    };
    for (const Case& k : cases) {
        const TCellStyle s = CellStyleFor(c, k.facts);
        EXPECT_EQ(s.background, c.background);
        EXPECT_EQ(s.font, k.font);
        EXPECT_EQ(s.bold, k.bold);
    }
}

TEST(DatabasePages, TheScanFillsThePickListsAndColoursTheStationsOnTheAir)
{
    makeDatabase("Broadcast.db", 3000);
    auto o = openPages("Broadcast.db");
    TDBChild& w = *o->window;
    // The progress widget must exist at the start and be hidden once the scan and the lookup
    // preset have both finished.
    auto* progress = w.findChild<QWidget*>("ScanProgress");
    ASSERT_TRUE(progress);
    w.waitForScan();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return !w.lookup()->presetRunning(); }));
    EXPECT_FALSE(progress->isVisible());
    auto* mode = qobject_cast<QComboBox*>(w.editPanel()->editor("MODE"));
    ASSERT_TRUE(mode);
    QStringList modes;
    for (int i = 0; i < mode->count(); ++i)
        modes << mode->itemText(i);
    EXPECT_TRUE(modes.contains("USB"));
    EXPECT_TRUE(modes.contains("DRM"));

    // Row 0's station on the air at the middle of its schedule, on a day it is on.
    const int row = 0;
    const int startField = w.table().fieldIndex("START");
    const QString start = w.model()->textOf(row, startField);
    // One minute after the row's START time, parsed as "hh.mm", falls inside its schedule.
    const QTime at = QTime::fromString(start, "hh.mm").addSecs(60);
    const QString days = w.model()->textOf(row, w.table().fieldIndex("DAYSOFWEEK"));
    // The date moves forward until its Qt weekday, with Monday as 1, is a digit in the row's
    // DAYSOFWEEK.
    QDate date(2026, 12, 14); // a Monday
    while (!days.contains(QChar(u'0' + date.dayOfWeek())))
        date = date.addDays(1);
    w.RefreshOnAir(kivo::records::SystemTime::fromDateTime(QDateTime(date, at, Qt::UTC)));
    EXPECT_EQ(w.cellDelegate()->styleOf(row).font, w.cellDelegate()->colours().active);
    // Seven hours earlier the hour is unlikely to fall inside; a day it is not on, never.
    QDate off = date;
    // The search for a day off stops after a week. For a station on every day it finds none, and
    // the second check is skipped.
    while (days.contains(QChar(u'0' + off.dayOfWeek())) && off < date.addDays(7))
        off = off.addDays(1);
    if (off < date.addDays(7)) {
        w.RefreshOnAir(kivo::records::SystemTime::fromDateTime(QDateTime(off, at, Qt::UTC)));
        EXPECT_EQ(w.cellDelegate()->styleOf(row).font, w.cellDelegate()->colours().normal);
    }

    // A posted row's values join the pick lists and the combo boxes.
    w.dbnavClick(TNavButton::Edit);
    w.editPanel()->setEditorText("STATION", "Radio Brand New");
    ASSERT_TRUE(w.postEdit());
    // The posted value joins both the lookup's pick list and the edit page's combo box, with no
    // new scan.
    EXPECT_TRUE(w.lookup()->pickListValues("STATION").contains("Radio Brand New"));
    auto* station = qobject_cast<QComboBox*>(w.editPanel()->editor("STATION"));
    EXPECT_GE(station->findText("Radio Brand New"), 0);

    // A place chosen on the map: highlighted (bold, highlight colour) and moved to.
    w.LocateLocation("Nauen");
    EXPECT_EQ(w.lookupCurrentText("LOCATION"), "Nauen");
    const TCellStyle s = w.cellDelegate()->styleOf(w.grid()->currentIndex().row());
    EXPECT_TRUE(s.bold);
    screenshot(w, "database-grid-lookup.png");
}

// ---- a station's recording and the long-text editor

namespace {

// The file holds only the 12-byte RIFF/WAVE header, with no audio data. These tests need the file
// to exist, not to play.
QString makeWav(const QString& name)
{
    const QString path = pagesHome() + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("RIFF\0\0\0\0WAVE", 12));
    return path;
}

// The commands are updated first, so the enabled states reflect the editor's current AUDIO text.
TAudioCommandStates audioStates(TDBRecordAudio& audio)
{
    audio.updateCommands();
    return {audio.acPlayAudio()->isEnabled(), audio.acRecordAudio()->isEnabled(),
            audio.acReplaceAudio()->isEnabled(), audio.acDeleteAudio()->isEnabled()};
}

} // namespace

TEST(DatabaseRecordAudio, CommandStatesFollowTheFieldAndThePlayer)
{
    // Add is on only for an empty field. Replace and Delete need a path, and Play needs both a
    // path and a player.
    struct Case {
        const char* text;
        bool canPlay;
        TAudioCommandStates states; // play, add, replace, delete
    };
    const Case cases[] = {
        {"", false, {false, true, false, false}},
        {"", true, {false, true, false, false}},
        {"/rec/a.wav", false, {false, false, true, true}},
        {"/rec/a.wav", true, {true, false, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioCommandStates(QString::fromLatin1(c.text), c.canPlay), c.states) << c.text << c.canPlay;
}

TEST(DatabaseRecordAudio, AttachReplaceAndDetachAreStoredAndTheFileStays)
{
    const QString file = makeDatabase("Log.db", 5, true);
    auto o = openPages("Log.db");
    TDBChild& w = *o->window;
    TDBRecordAudio& audio = *w.recordAudio();
    QString chosen;
    bool answer = true;
    QStringList asked;
    // The chooser returns whatever `chosen` holds at call time, and the confirm hook records each
    // question and returns `answer`.
    w.setChooseAudioFile([&] { return chosen; });
    w.setAskConfirm([&](const QString& q) { asked << q; return answer; });
    const QString first = makeWav("first.wav");
    const QString second = makeWav("second.wav");
    const qlonglong key = qlonglong(w.table().bookmark());
    auto stored = [&] {
        return kivo::test::sqliteTool(file, QStringLiteral("SELECT AUDIO FROM data WHERE \"UNIQUE\" = %1").arg(key));
    };
    // The command is passed as a member pointer and is always run on the edit page, after Edit is
    // clicked.
    auto editAndRun = [&](void (TDBRecordAudio::*command)()) {
        w.dbnavClick(TNavButton::Edit);
        (audio.*command)();
    };

    // Adding to an empty field asks nothing; the path is stored on posting.
    chosen = first;
    editAndRun(&TDBRecordAudio::acRecordAudioExecute);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(audioStates(audio), (TAudioCommandStates{false, false, true, true}));
    ASSERT_TRUE(w.postEdit());
    EXPECT_EQ(stored(), first);

    // Replacing asks; No changes nothing, Yes writes the new path. Adding over a recording
    // asks the same.
    struct Step {
        void (TDBRecordAudio::*command)();
        QString chosen;
        bool answer;
        QString expected;
    };
    // Answering No keeps the stored path, and Yes writes the new one. Adding over a recording asks
    // the same question as replacing.
    const Step steps[] = {
        {&TDBRecordAudio::acReplaceAudioExecute, second, false, first},
        {&TDBRecordAudio::acReplaceAudioExecute, second, true, second},
        {&TDBRecordAudio::acRecordAudioExecute, first, false, second},
        {&TDBRecordAudio::acRecordAudioExecute, first, true, first},
    };
    for (const Step& s : steps) {
        asked.clear();
        chosen = s.chosen;
        answer = s.answer;
        editAndRun(s.command);
        EXPECT_EQ(asked, QStringList{"Confirm Replacement"});
        ASSERT_TRUE(w.postEdit());
        EXPECT_EQ(stored(), s.expected);
    }

    // Detaching asks, clears the field only: the WAV file stays.
    asked.clear();
    answer = false;
    editAndRun(&TDBRecordAudio::acDeleteAudioExecute);
    ASSERT_TRUE(w.postEdit());
    EXPECT_EQ(stored(), first);
    answer = true;
    editAndRun(&TDBRecordAudio::acDeleteAudioExecute);
    EXPECT_EQ(asked, (QStringList{"Confirm Deletion", "Confirm Deletion"}));
    EXPECT_EQ(audioStates(audio), (TAudioCommandStates{false, true, false, false}));
    ASSERT_TRUE(w.postEdit());
    EXPECT_EQ(stored(), "");
    // Only the field is cleared: the WAV file is still on disk.
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(o->errors.isEmpty()) << o->errors.join(u'\n').toStdString();
}

TEST(DatabaseRecordAudio, APathLongerThanTheFieldIsRefusedOnEveryCommand)
{
    const QString file = makeDatabase("Log.db", 5, true);
    auto o = openPages("Log.db");
    TDBChild& w = *o->window;
    TDBRecordAudio& audio = *w.recordAudio();
    const QString kept = makeWav("kept.wav");
    // The field holds 128 characters.
    const QString longPath = pagesHome() + u'/' + QString(128, u'x') + QStringLiteral(".wav");
    // The folder, a slash, 120 minus the folder's length in 'y's and ".wav" make 125 characters,
    // within the field's 128.
    const QString fits = pagesHome() + u'/' + QString(120 - pagesHome().size(), u'y') + QStringLiteral(".wav");
    ASSERT_LE(fits.size(), 128);
    struct Case {
        const char* name;
        void (TDBRecordAudio::*command)();
        QString before;
    };
    const Case cases[] = {
        {"add to an empty field", &TDBRecordAudio::acRecordAudioExecute, QString()},
        {"add over a recording", &TDBRecordAudio::acRecordAudioExecute, kept},
        {"replace a recording", &TDBRecordAudio::acReplaceAudioExecute, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o->errors.clear();
        w.dbnavClick(TNavButton::Edit);
        // Each case starts from its own text, empty or a recording.
        w.editPanel()->setEditorText("AUDIO", c.before);
        w.setChooseAudioFile([&] { return longPath; });
        (audio.*c.command)();
        // The long path gives one message and leaves the editor's text as it was.
        EXPECT_EQ(o->errors, QStringList{"File Name is Too Long"});
        EXPECT_EQ(editorText(w, "AUDIO"), c.before);
        // A path that fits goes in.
        w.setChooseAudioFile([&] { return fits; });
        (audio.*c.command)();
        EXPECT_EQ(editorText(w, "AUDIO"), fits);
        ASSERT_TRUE(w.postEdit());
        EXPECT_EQ(kivo::test::sqliteTool(file, QStringLiteral("SELECT AUDIO FROM data WHERE \"UNIQUE\" = %1").arg(qlonglong(w.table().bookmark()))), fits);
        // The field is cleared and posted, so the next case starts from its own `before` text.
        w.dbnavClick(TNavButton::Edit);
        w.editPanel()->setEditorText("AUDIO", QString());
        ASSERT_TRUE(w.postEdit());
    }
}

TEST(DatabaseRecordAudio, PlaysOnlyThroughAnOpenAudioWindowAndReportsAMissingFile)
{
    makeDatabase("Log.db", 5, true);
    auto o = openPages("Log.db");
    TDBChild& w = *o->window;
    TDBRecordAudio& audio = *w.recordAudio();
    const QString wav = makeWav("heard.wav");
    // This path is never created, so playing it must report a missing file.
    const QString gone = pagesHome() + QStringLiteral("/gone.wav");
    w.setChooseAudioFile([&] { return wav; });
    w.dbnavClick(TNavButton::Edit);
    audio.acRecordAudioExecute();
    ASSERT_TRUE(w.postEdit());
    w.showPage(TDBPage::Detail);
    QToolButton* play = w.detailPanel()->playButton();
    ASSERT_TRUE(play);

    // Nothing plays while no audio window hands its player, open or not.
    for (bool openPages : {false, true}) {
        w.SetAudioWindowOpen(openPages);
        w.showPage(TDBPage::Detail);
        EXPECT_EQ(play->isVisible(), openPages);
        w.dbnavClick(TNavButton::Edit);
        EXPECT_FALSE(audioStates(audio).play);
        w.showPage(TDBPage::Detail);
    }

    QStringList played;
    // The play hook records each path it is handed, so plays are counted without any sound.
    w.setPlayFile([&](const QString& path) { played << path; });
    w.SetAudioWindowOpen(true);
    w.showPage(TDBPage::Detail);
    EXPECT_TRUE(play->isVisible());
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(played, QStringList{wav});
    w.dbnavClick(TNavButton::Edit);
    EXPECT_TRUE(audioStates(audio).play);
    audio.acPlayAudioExecute();
    EXPECT_EQ(played, (QStringList{wav, wav}));

    // A missing file: the message, the field keeps its text.
    w.editPanel()->setEditorText("AUDIO", gone);
    audio.acPlayAudioExecute();
    EXPECT_EQ(played.size(), 2);
    ASSERT_EQ(o->errors.size(), 1);
    EXPECT_TRUE(o->errors[0].startsWith("Audio File Is Missing")) << o->errors[0].toStdString();
    EXPECT_EQ(editorText(w, "AUDIO"), gone);
    ASSERT_TRUE(w.postEdit());

    // The audio window closed: no play button, Play File off, even with a recording.
    w.SetAudioWindowOpen(false);
    w.showPage(TDBPage::Detail);
    EXPECT_FALSE(play->isVisible());
    w.dbnavClick(TNavButton::Edit);
    EXPECT_EQ(audioStates(audio), (TAudioCommandStates{false, false, true, true}));
}

TEST(DatabasePages, LongTextIsEditedInTheTextViewer)
{
    makeDatabase("Log.db", 5, true);
    auto o = openPages("Log.db");
    TDBChild& w = *o->window;
    w.dbnavClick(TNavButton::Edit);
    w.editPanel()->setEditorText("NOTES", "heard well");
    struct Case {
        const char* name;
        bool ok;
        QString expected;
    };
    // Cancel runs first, so the OK case still opens the viewer on "heard well".
    const Case cases[] = {{"Cancel keeps the field", false, "heard well"}, {"OK writes the text", true, "heard well; QSL sent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* viewer = qobject_cast<TfrmShowText*>(w.editPanel()->EditLongText("NOTES"));
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->windowTitle(), "Edit NOTES");
        EXPECT_FALSE(viewer->memo()->isReadOnly());
        // When editing, the viewer's text can be changed and its print button is hidden.
        EXPECT_FALSE(viewer->btnPrint()->isVisible());
        EXPECT_EQ(viewer->memo()->toPlainText(), "heard well");
        viewer->memo()->setPlainText("heard well; QSL sent");
        if (c.ok)
            viewer->accept();
        else
            viewer->reject();
        // Pending deferred deletions are handled here, so a viewer that frees itself with
        // deleteLater is gone before the findChild check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(editorText(w, "NOTES"), c.expected);
        EXPECT_FALSE(w.findChild<TfrmShowText*>()) << "the viewer frees itself";
    }
    // After both cases the edit is posted, with the NOTES text set through the viewer.
    ASSERT_TRUE(w.postEdit());
}
