// The database window on generated databases: it opens a table with its definition, shows its
// rows, keeps its view state and columns, and reopens as it was closed.

#include "database/definition/db_side_files.h"
#include "database/definition/db_view_state.h"
#include "database/window/db_child.h"
#include "database/window/db_commands.h"
#include "platform/gui/kivo_application.h"
#include "shell/main/k4_main.h"
#include "shell/config/k4_places.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace kivo::database;

namespace {

QString home()
{
    return kivo::test::homeFolder();
}

QString generate(const QString& name, int rows)
{
    return kivo::tools::testing::GenerateTestTable(name, rows, 7);
}

// The window, plus what its error and recent-database callbacks reported. The callbacks capture
// this struct's address, so open() builds it on the heap and returns it through unique_ptr to keep
// that address fixed while the window lives.
struct Opened {
    std::unique_ptr<TDBChild> window;
    QStringList errors;
    QList<kivo::shell::TDatabaseEntryRec> recent;
};

// A window on `file` in the home folder, shown as the program shows it.
std::unique_ptr<Opened> open(const QString& file)
{
    auto o = std::make_unique<Opened>();
    o->window = std::make_unique<TDBChild>();
    // The window is owned by the unique_ptr, and the tests inspect it after close(), so closing
    // must not delete it.
    o->window->setAttribute(Qt::WA_DeleteOnClose, false);
    o->window->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    o->window->setAddRecentDatabase([p = o.get()](const auto& entry) { p->recent << entry; });
    // The window is shown only when OpenData succeeds. A failed open leaves it hidden, with the
    // error collected in `errors`.
    if (o->window->OpenData(home() + u'/', file)) {
        o->window->resize(900, 500);
        o->window->show();
    }
    return o;
}

// The UNIQUE key of the grid's current row. In a generated table, keys count from 1 in primary
// order, so model row 41 has key 42.
int currentUnique(TDBChild& w)
{
    return int(w.model()->keyOf(w.grid()->currentIndex().row()));
}

using kivo::test::screenshot;

} // namespace

TEST(DatabaseWindow, OpensAGeneratedDatabaseAndShowsItsRows)
{
    generate("Broadcast.db", 500);
    auto o = open("Broadcast.db");
    TDBChild& w = *o->window;
    ASSERT_TRUE(w.table().isOpen());
    EXPECT_EQ(w.windowTitle(), "Broadcast.db");
    EXPECT_EQ(w.model()->rowCount(), 500);
    // Status part 0 shows the row count, formatted by the current locale.
    EXPECT_EQ(w.statusText(0), QLocale().toString(500));

    // "UNIQUE" and the fields the definition does not show are hidden; labels come from it.
    QStringList titles;
    // The horizontal header captions, one per visible column, in column order.
    for (int c = 0; c < w.model()->columnCount(); ++c)
        titles << w.model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Frequency", "Mode", "Station", "Country", "Location", "Start", "Stop",
                                   "Days of Week", "Language", "Remarks"}));
    // The rows are the table's rows, in its primary order.
    w.table().first();
    // first() then moveBy(41) lands on the 42nd row in primary order, which model row 41 must
    // show.
    w.table().moveBy(41);
    const kivo::kdb::Row row = w.table().currentRow();
    const int station = w.model()->columnOfField("STATION");
    EXPECT_EQ(w.model()->data(w.model()->index(41, station)).toString(), row.asString(w.table().fieldIndex("STATION")));
    EXPECT_EQ(w.model()->keyOf(41), 42);

    // Roles and what they allow.
    EXPECT_EQ(w.roleIndex(frFrequency), w.table().fieldIndex("FREQ"));
    // There is no audio field in this table, so the role has no index.
    EXPECT_EQ(w.roleIndex(frAudio), -1);
    EXPECT_TRUE(w.timeIndexEnabled());
    EXPECT_TRUE(w.hasDaysOfWeek());
    EXPECT_TRUE(w.hasLocation());
    // pickListFlags() is indexed by the table's field index, not by grid column.
    EXPECT_TRUE(w.pickListFlags()[w.table().fieldIndex("MODE")]);
    EXPECT_FALSE(w.pickListFlags()[w.table().fieldIndex("FREQ")]);
    EXPECT_EQ(w.frequencyColumn(), w.model()->columnOfField("FREQ"));

    // Without a view state: row 1, the table's second field, the tool bar shown.
    EXPECT_EQ(currentUnique(w), 1);
    EXPECT_EQ(w.grid()->currentIndex().column(), w.model()->columnOfField("FREQ"));
    EXPECT_TRUE(w.toolBar()->isVisible());
    // The filter button is found by its object name.
    EXPECT_FALSE(w.findChild<QWidget*>("tbutFilter")->isEnabled());
    screenshot(w, "database-window.png");
}

TEST(DatabaseWindow, WithoutADefinitionItSaysSoAndWritesNothing)
{
    const QString table = generate("NoDef.db", 3);
    // Removes the definition side file, so the open must fail.
    QFile::remove(SideFileName(table, kDefinitionExt));
    auto o = open("NoDef.db");
    EXPECT_FALSE(o->window->table().isOpen());
    EXPECT_EQ(o->errors, QStringList{"Cannot Open Database: Missing *.K00 File"});
    // Closing after a failed open adds no recent entry and writes neither the view-state file nor
    // the columns file.
    o->window->close();
    EXPECT_TRUE(o->recent.isEmpty());
    EXPECT_FALSE(QFile::exists(SideFileName(table, kViewStateExt)));
    EXPECT_FALSE(QFile::exists(SideFileName(table, kColumnsExt)));
}

TEST(DatabaseWindow, FindsADefinitionWrittenWithALowerCaseExtension)
{
    const QString table = generate("Lower.db", 5);
    // Only the case of the definition's extension changes.
    QFile::rename(SideFileName(table, ".K00"), SideFileName(table, ".k00"));
    auto o = open("Lower.db");
    EXPECT_TRUE(o->errors.isEmpty());
    EXPECT_TRUE(o->window->table().isOpen());
    // sideFiles() records the name actually found on disk, not the upper-case one.
    EXPECT_EQ(o->window->sideFiles().DefinitionFile, SideFileName(table, ".k00"));
}

TEST(DatabaseWindow, ReopensAsItWasClosed)
{
    // 2000 rows, so grid row 1234 exists for the saved position.
    const QString table = generate("Broadcast.db", 2000);
    int unique = 0;
    int width = 0;
    {
        auto o = open("Broadcast.db");
        TDBChild& w = *o->window;
        const int station = w.model()->columnOfField("STATION");
        // Sorted by station, on a row further down, the station column selected.
        w.gridTitleClick(station);
        EXPECT_EQ(w.table().indexName(), "STATION");
        w.grid()->setCurrentIndex(w.model()->index(1234, station));
        unique = currentUnique(w);
        // Moving the grid's current row also moves the table's bookmark to that row's key.
        EXPECT_EQ(w.table().bookmark(), unique);
        w.setToolbarShown(false);
        w.grid()->setColumnWidth(station, 321);
        // The width is read back as the grid took it, and that value, not 321, is compared after
        // reopening.
        width = w.grid()->columnWidth(station);
        // The language column moved to the front.
        w.grid()->horizontalHeader()->moveSection(w.model()->columnOfField("LANGUAGE"), 0);
        // Closing reports the database to the recent list exactly once and closes the table.
        w.close();
        ASSERT_EQ(o->recent.size(), 1);
        EXPECT_EQ(o->recent[0].Path, table);
        EXPECT_FALSE(w.table().isOpen());
    }
    // The view-state file is read directly, apart from any window.
    const auto saved = ReadViewState(SideFileName(table, kViewStateExt));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->CurrentUnique, unique);
    EXPECT_EQ(saved->IndexName, "STATION");
    EXPECT_EQ(saved->SelectedColumn, "STATION");
    // The tool bar state is stored as a number, here 0 for hidden.
    EXPECT_EQ(saved->ToolbarShown, 0);

    auto o = open("Broadcast.db");
    TDBChild& w = *o->window;
    EXPECT_EQ(w.table().indexName(), "STATION");
    EXPECT_EQ(currentUnique(w), unique);
    // The same index over the same data puts the saved key back at grid row 1234.
    EXPECT_EQ(w.grid()->currentIndex().row(), 1234);
    EXPECT_EQ(w.model()->fieldName(w.grid()->currentIndex().column()), "STATION");
    EXPECT_FALSE(w.toolBar()->isVisible());
    EXPECT_FALSE(w.acShowToolBar()->isChecked());
    // The moved column is restored as the model's first column, not only as a header section.
    EXPECT_EQ(w.model()->fieldName(0), "LANGUAGE");
    EXPECT_EQ(w.grid()->columnWidth(w.model()->columnOfField("STATION")), width);
    EXPECT_EQ(w.model()->sortedColumn(), w.model()->columnOfField("STATION"));
}

TEST(DatabaseWindow, AStaleViewStateIsCleared)
{
    const QString table = generate("Stale.db", 50);
    // Every saved value points at something the 50-row table does not have: a key beyond its rows,
    // an index and a column.
    TDBViewState s;
    s.CurrentUnique = 99999;
    s.IndexName = "NOPE";
    s.SelectedColumn = "GONE";
    s.ToolbarShown = 1;
    s.WhatsOnNow = 1;
    WriteViewState(SideFileName(table, kViewStateExt), s);
    auto o = open("Stale.db");
    TDBChild& w = *o->window;
    // The stale key and index name are reset, and the window falls back to the first row in
    // primary order.
    EXPECT_EQ(w.viewState().CurrentUnique, 0);
    EXPECT_EQ(w.viewState().IndexName, "");
    EXPECT_EQ(w.table().indexName(), "");
    EXPECT_EQ(currentUnique(w), 1);
    EXPECT_EQ(w.viewState().WhatsOnNow, 1); // the table has start and stop fields
}

TEST(DatabaseWindow, ASavedFilterIsReadAsDataAndApplied)
{
    const QString table = generate("Filtered.db", 3000);
    // `applied` means the filter took effect on the rows. `kept` means its text stays in the
    // window and in the view state written back on close.
    struct Case {
        QString expression;
        bool applied;
        bool kept;
    } cases[] = {
        {"MODE='USB' AND FREQGTE=9000", true, true},
        {"STATION='Radio Exterior de Espa\u00f1a' AND STOP<'06.00'", true, true},
        {"MODE='USB' OR 1=1", false, false},                  // not of the language: dropped
        {"MODE='x'); DROP TABLE data; --'", false, false},
        {"NOSUCH='1'", false, true},                          // a field the table lacks: kept
    };
    for (const Case& c : cases) {
        TDBViewState s = DefaultViewState({"UNIQUE", "FREQ"});
        // The saved filter text is the expression, a QChar(17), and a second part.
        s.FilterText = c.expression + QChar(17) + "shown";
        WriteViewState(SideFileName(table, kViewStateExt), s);
        auto o = open("Filtered.db");
        TDBChild& w = *o->window;
        w.waitForScan(); // the saved filter is applied when the scan has ended
        ASSERT_TRUE(w.table().isOpen()) << c.expression.toStdString();
        EXPECT_EQ(w.filterApplied(), c.applied) << c.expression.toStdString();
        EXPECT_EQ(!w.filterText().isEmpty(), c.kept) << c.expression.toStdString();
        // The table file is still there after every expression, including the one holding a DROP
        // TABLE.
        EXPECT_TRUE(QFile::exists(table));
        if (c.applied) {
            // An applied filter shows fewer than the 3000 rows, and status part 1 shows its
            // expression.
            EXPECT_LT(w.model()->rowCount(), 3000);
            EXPECT_EQ(w.statusText(1), c.expression);
        } else {
            EXPECT_EQ(w.model()->rowCount(), 3000);
        }
        const int mode = w.table().fieldIndex("MODE");
        const int freq = w.table().fieldIndex("FREQ");
        // Every row shown is checked, but only the first expression is tested against the values,
        // since it alone starts this way.
        for (const kivo::kdb::Row& r : w.table().rows(1, w.model()->rowCount())) {
            if (c.expression.startsWith("MODE='USB' AND")) {
                ASSERT_EQ(r.asString(mode), "USB");
                ASSERT_GE(r.asFloat(freq), 9000);
            }
        }
        // Closing writes the view state back, which the next line reads.
        w.close();
        // What the window writes back is what it kept.
        EXPECT_EQ(ReadViewState(SideFileName(table, kViewStateExt))->FilterText.isEmpty(), !c.kept);
    }
}

TEST(DatabaseWindow, TheMainWindowOpensDatabasesAndListsThemWhenTheyClose)
{
    const QString table = generate("Broadcast.db", 100);
    // A main window built with no command-line arguments.
    TKIVO4MF main(QStringList{});
    // Installs the database commands into the main window, including the "acOpenData" action under
    // the File menu.
    kivo::database::InstallDatabaseCommands(main);
    QMenu* file = main.menuBar()->findChild<QMenu*>("mnuFile");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->findChild<QAction*>("acOpenData"));
    kivo::shell::TDatabaseEntryRec entry;
    entry.Path = table;
    entry.Left = 10;
    entry.Top = 20;
    entry.Right = 610;
    // Left 10, Top 20, Right 610, Bottom 420 give the sub-window the geometry QRect(10, 20, 600,
    // 400): the width is Right minus Left and the height is Bottom minus Top.
    entry.Bottom = 420;
    TDBChild* w = OpenDatabaseWindow(main, entry);
    ASSERT_TRUE(w);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(w->subWindow()->geometry(), QRect(10, 20, 600, 400));
    main.resize(1000, 560);
    main.show();
    // Lets the window lay out and paint before the screenshot.
    QApplication::processEvents();
    screenshot(main, "main-window.png");
    w->subWindow()->close();
    // The sub-window leaves the MDI area through the event loop, so the test waits for the list to
    // empty.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return main.mdiArea()->subWindowList().isEmpty(); }));
    // The closed database becomes the first recent entry, and its view state is saved.
    EXPECT_EQ(main.recentDatabases().entries()[0].Path, table);
    EXPECT_TRUE(QFile::exists(SideFileName(table, kViewStateExt)));
}

TEST(DatabaseWindow, AMapClickWithShiftOrCtrlFindsTheNearestPlacesRowInTheCurrentWindow)
{
    const QString table = generate("Sites.db", 400);
    TKIVO4MF main(QStringList{});
    kivo::shell::TPlacesTable places;
    // Two places, Nauen at 53/13 and Kranji at 1/104, so each click below is a degree or two from
    // exactly one of them.
    places.Append("Nauen", "Germany", 53, 13);
    places.Append("Kranji", "Singapore", 1, 104);
    kivo::shell::TPlacesTableFinder finder{places};
    main.setPlaceFinder(&finder);
    kivo::database::InstallDatabaseCommands(main);
    kivo::shell::TDatabaseEntryRec entry;
    entry.Path = table;
    TDBChild* w = OpenDatabaseWindow(main, entry);
    ASSERT_TRUE(w);
    // The map clicks need the window's lookup, so the test waits up to 60 seconds until it exists
    // and its preset has finished.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return w->lookup() && !w->lookup()->presetRunning(); }, 60000));
    main.resize(1000, 560);
    main.show();

    struct Case {
        int lat, lon; // the click, a degree or two beside the place
        Qt::KeyboardModifiers modifiers;
        const char* field;    // the field the window moved by (nullptr: it did not move)
        const char* expected; // the current row's value of that field
    };
    // Shift and Shift+Ctrl move by LOCATION to the nearest place's name, Ctrl moves by COUNTRY,
    // and no modifier leaves the row as it was.
    const Case cases[] = {
        {52, 14, Qt::ShiftModifier, "LOCATION", "Nauen"},
        {2, 103, Qt::ControlModifier, "COUNTRY", "Singapore"},
        {2, 103, Qt::ShiftModifier, "LOCATION", "Kranji"},
        {52, 14, Qt::ShiftModifier | Qt::ControlModifier, "LOCATION", "Nauen"},
        {52, 14, Qt::NoModifier, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.lat).arg(c.lon).arg(int(c.modifiers)).toStdString());
        // The current key before the click, used by the no-modifier case.
        const int before = currentUnique(*w);
        kivo::shell::TPlaceRec click;
        click.Lat = c.lat;
        click.Lon = c.lon;
        main.MapPlaceSelected(click, c.modifiers);
        if (!c.field) {
            EXPECT_EQ(currentUnique(*w), before);
            continue;
        }
        EXPECT_EQ(w->lookupCurrentText(c.field), c.expected);
        EXPECT_EQ(w->lookup()->highlightValue(), c.expected);
    }

    // Not while another document window is the current one.
    auto* other = main.mdiArea()->addSubWindow(new QWidget);
    other->show();
    main.mdiArea()->setActiveSubWindow(other);
    kivo::shell::TPlaceRec click;
    click.Lat = 2;
    click.Lon = 103;
    main.MapPlaceSelected(click, Qt::ShiftModifier);
    EXPECT_EQ(w->lookupCurrentText("LOCATION"), "Nauen");
}

namespace {

// Gives an empty array when the file cannot be opened.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERTs end only this helper on failure; the calling test continues.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The names of `files` but the table's use lock (made where it can be).
QStringList namesBesidesTheLock(const QStringList& files)
{
    QStringList names = files;
    // The use lock is named with a leading dot and ends in "-lock". It may or may not exist, so it
    // is left out of name comparisons.
    names.removeIf([](const QString& name) { return name.startsWith(u'.') && name.endsWith("-lock"); });
    names.sort();
    return names;
}

// The definition file `current` (17080 bytes) in the older 17000-byte layout: roles 0 .. 10
// only, the modes at their older offset.
QByteArray olderLayout(const QByteArray& current)
{
    // The older layout is assembled from four slices: everything before the older role-field
    // offset, the role fields and role formats at four bytes per older slot, then the modes up to
    // kOldSize. The test asserts the total is exactly kOldSize.
    QByteArray old = current.left(TDBDefinition::kOldRoleFieldOffset);
    old += current.mid(TDBDefinition::kRoleFieldOffset, kOldRoleSlots * 4);
    old += current.mid(TDBDefinition::kRoleFormatOffset, kOldRoleSlots * 4);
    old += current.mid(TDBDefinition::kModesOffset, TDBDefinition::kOldSize - TDBDefinition::kOldModesOffset);
    return old;
}

struct FileState {
    QByteArray bytes;
    mode_t mode = 0;
    // Two snapshots match only when both the bytes and the permission bits agree.
    bool operator==(const FileState&) const = default;
};

// Every file of `folder` with its bytes and mode.
QMap<QString, FileState> filesOf(const QString& folder)
{
    QMap<QString, FileState> found;
    const QDir dir(folder);
    // Hidden files are listed too, which includes a dot-named lock file.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        // If stat fails, the mode stays 0.
        struct stat st {};
        ::stat(QFile::encodeName(dir.filePath(name)).constData(), &st);
        // Only the permission bits (07777) are kept, so the file-type bits do not enter the
        // comparison.
        found.insert(name, {file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), st.st_mode & 07777});
    }
    return found;
}

void setMode(const QString& path, mode_t mode)
{
    // Fails with the path when chmod does not return 0.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

} // namespace

TEST(DatabaseWindow, AReadOnlyTableReadsItsOlderDefinitionInMemoryAndWritesNothing)
{
    // The user is "nobody" when the tests run as root (whom no permission stops); the files
    // are "nobody"'s then, as a user's own files are.
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t tableMode;
        mode_t definitionMode;
        bool viewSaved; // the table may be changed: its view is kept beside it
    };
    const Case cases[] = {
        {"a folder the user may not write", 0555, 0644, 0644, false},
        {"a read-only table in a folder the user may write", 0755, 0444, 0644, false},
        {"a read-only definition beside a table the user may change", 0755, 0644, 0444, true},
    };
    const QString generated = generate("Older.db", 20);
    TDBDefinition expected;
    ASSERT_TRUE(ReadDefinition(SideFileName(generated, kDefinitionExt), expected));
    const QByteArray older = olderLayout(readBytes(SideFileName(generated, kDefinitionExt)));
    ASSERT_EQ(older.size(), TDBDefinition::kOldSize);
    // Running as root, the test switches the effective user to 65534 for the open, so permissions
    // apply.
    const bool asNobody = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir(QStringLiteral("/tmp/kivo-dbwindow-XXXXXX"));
        ASSERT_TRUE(dir.isValid());
        // The temporary folder gets 0755 so that user 65534 can reach the tables folder inside it.
        setMode(dir.path(), 0755);
        const QString folder = dir.path() + QStringLiteral("/tables");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString table = folder + QStringLiteral("/Older.db");
        ASSERT_TRUE(QFile::copy(generated, table));
        writeBytes(SideFileName(table, kDefinitionExt), older);
        setMode(table, c.tableMode);
        setMode(SideFileName(table, kDefinitionExt), c.definitionMode);
        if (asNobody) {
            // Ownership is changed while still running as root, before the effective user is
            // switched.
            for (const QString& path : {folder, table, SideFileName(table, kDefinitionExt)})
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        }
        // The snapshot is taken before the folder's own mode is set for the case.
        const auto before = filesOf(folder);

        auto window = std::make_unique<TDBChild>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        QStringList errors;
        window->setShowError([&](const QString& text) { errors << text; });
        if (asNobody)
            ASSERT_EQ(::seteuid(kNobody), 0);
        setMode(folder, c.folderMode);
        bool opened = false;
        // An exception is recorded as a failure instead of leaving the test, so the folder mode
        // and effective user below are always restored.
        try {
            opened = window->OpenData(folder + u'/', QStringLiteral("Older.db"));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // What the folder holds while the table is open, compared later for the read-only cases.
        const auto whileOpen = filesOf(folder);
        if (opened) {
            EXPECT_EQ(window->model()->rowCount(), 20);
            EXPECT_EQ(window->definition().RoleField, expected.RoleField);
            EXPECT_EQ(window->definition().SelectedCount, expected.SelectedCount);
        }
        window->close();
        // The folder becomes writable again, and root is restored, before the checks and the next
        // case.
        setMode(folder, 0755);
        if (asNobody)
            ASSERT_EQ(::seteuid(0), 0);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

        // The definition as it was (bytes and mode), no copy of it, nothing else beside the
        // table while it was open; the view kept only for a table the user may change.
        auto after = filesOf(folder);
        // FileState compares bytes and mode, so the definition must be neither rewritten nor
        // re-permissioned.
        EXPECT_EQ(after.value("Older.K00"), before.value("Older.K00"));
        EXPECT_EQ(after.value("Older.db").bytes, before.value("Older.db").bytes);
        if (!c.viewSaved)
            EXPECT_EQ(namesBesidesTheLock(whileOpen.keys()), namesBesidesTheLock(before.keys()));
        QStringList expectedNames = before.keys();
        // Only a table the user may change gets its view-state and columns files beside it.
        if (c.viewSaved)
            expectedNames << "Older.K20" << "Older.col";
        EXPECT_EQ(namesBesidesTheLock(after.keys()), namesBesidesTheLock(expectedNames));
    }
}

TEST(DatabaseWindow, AViewThatCannotBeSavedIsShownByAWindowThatChangesItsTableAndLoggedByAReadOnlyOne)
{
    struct Case {
        const char* what;
        bool readOnly; // the definition says so
        bool shown;
    };
    const Case cases[] = {
        {"a window that may change its table", false, true},
        {"a read-only window", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = c.readOnly ? QStringLiteral("ViewRO.db") : QStringLiteral("ViewRW.db");
        const QString table = generate(name, 5);
        TDBDefinition definition;
        ASSERT_TRUE(ReadDefinition(SideFileName(table, kDefinitionExt), definition));
        // The read-only flag is written into the definition before the window opens.
        definition.ReadOnly = c.readOnly ? 1 : 0;
        WriteDefinition(SideFileName(table, kDefinitionExt), definition);
        // Something that is no file stands where the view state goes.
        ASSERT_TRUE(QDir().mkpath(SideFileName(table, kViewStateExt)));

        QStringList shown;
        // Messages shown through the application's error presenter are collected here, and the
        // presenter is cleared again after the window is gone.
        kivo::KivoApplication::instance()->setErrorPresenter(
            [&](const QString&, const QString& message) { shown << message; });
        {
            auto o = open(name);
            ASSERT_TRUE(o->window->table().isOpen());
            EXPECT_EQ(o->window->readOnlyMode(), c.readOnly);
            o->window->close();
        }
        kivo::KivoApplication::instance()->setErrorPresenter({});
        EXPECT_EQ(!shown.isEmpty(), c.shown) << shown.join('\n').toStdString();
        if (!shown.isEmpty())
            EXPECT_TRUE(shown.first().contains(SideFileName(table, kViewStateExt))) << shown.first().toStdString();
    }
}
