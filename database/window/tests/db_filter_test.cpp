// Filters and What's on Now in a database window on generated tables: the rows a filter text
// keeps (counted again with the sqlite3 tool), the air-time filter, clearing, texts that are
// not filters, the dialog, and tables without air times, in MHz or with dates.

#include "database/definition/db_side_files.h"
#include "database/definition/db_view_state.h"
#include "database/window/db_child.h"
#include "database/window/db_filter_dialog.h"
#include "datawizard/core/database_creation.h"
#include "platform/kdb/kdb_error.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <set>

using namespace kivo::database;
namespace kdb = kivo::kdb;

namespace {

QString filterHome()
{
    return kivo::test::homeFolder();
}

QString generateFilterTable(const QString& name, int rows)
{
    return kivo::tools::testing::GenerateTestTable(name, rows, 11);
}

// The number the sqlite3 tool counts for `sql`.
int sqliteCount(const QString& path, const QString& sql)
{
    return kivo::test::sqliteTool(path, sql).toInt();
}

struct FilterWindow {
    std::unique_ptr<TDBChild> w;
    QStringList errors;
};

// A window on `file` with its background scan ended.
std::unique_ptr<FilterWindow> openFilterWindow(const QString& file)
{
    auto o = std::make_unique<FilterWindow>();
    o->w = std::make_unique<TDBChild>();
    o->w->setAttribute(Qt::WA_DeleteOnClose, false);
    o->w->setShowError([p = o.get()](const QString& text) { p->errors << text; });
    EXPECT_TRUE(o->w->OpenData(filterHome() + u'/', file));
    o->w->resize(900, 500);
    o->w->show();
    o->w->waitForScan();
    return o;
}

// The keys of the rows the window shows.
QList<qint64> shownKeys(TDBChild& w)
{
    QList<qint64> keys;
    for (const kdb::Row& r : w.table().rows(1, w.table().recordCount()))
        keys << r.key();
    return keys;
}

TFilterChoices frequencyRange(const TFilterDialogSetup& s, int lowKHz, int highKHz)
{
    TFilterChoices c = DefaultFilterChoices(s, QDate::currentDate());
    c.FreqLowOn = c.FreqHighOn = true;
    c.FreqLowKHz = lowKHz;
    c.FreqHighKHz = highKHz;
    return c;
}

// Rewrites the definition beside `table`.
void changeDefinition(const QString& table, const std::function<void(TDBDefinition&)>& change)
{
    const QString file = SideFileName(table, kDefinitionExt);
    TDBDefinition d;
    ASSERT_TRUE(ReadDefinition(file, d));
    change(d);
    WriteDefinition(file, d);
}

using kivo::test::screenshot;

} // namespace

TEST(DatabaseFilter, AFrequencyRangeAndWhatsOnNowNarrowTheRowsAndClearFiltersShowsAll)
{
    const QString path = generateFilterTable("Broadcast.db", 3000);
    auto o = openFilterWindow("Broadcast.db");
    TDBChild& w = *o->w;
    EXPECT_TRUE(w.findChild<QToolButton*>("tbutFilter")->isEnabled());
    EXPECT_EQ(w.filters()->buttonHint(), "Set Filter or What's on Now");
    EXPECT_FALSE(w.filters()->acClearFilter()->isVisible());

    // "What is on the air now between 5 and 10 MHz".
    const TFilterDialogSetup setup = w.filters()->dialogSetup();
    w.ApplyFilter(BuildFilterText(setup, frequencyRange(setup, 5000, 10000)));
    const int inRange = sqliteCount(path, "SELECT count(*) FROM data WHERE FREQ >= 5000 AND FREQ < 10000");
    ASSERT_GT(inRange, 0);
    EXPECT_EQ(w.model()->rowCount(), inRange);
    EXPECT_EQ(w.statusText(0), QLocale().toString(inRange));
    EXPECT_EQ(w.statusText(1), "FREQGTE=5000 AND FREQLT=10000");
    EXPECT_EQ(kdb::filterText(w.table().filter()), "FREQ>=5000 AND FREQ<10000");
    EXPECT_EQ(w.filters()->buttonHint(), "Click to Clear Filters");
    EXPECT_TRUE(w.filters()->acClearFilter()->isVisible());

    w.acWhatsOnNowExecute();
    EXPECT_TRUE(w.whatsOnNow());
    EXPECT_TRUE(w.filters()->acWhatsOnNow()->isChecked());
    std::set<qint64> expected;
    const int freq = w.table().fieldIndex("FREQ");
    {
        kdb::Table all;
        all.open(path, kdb::OpenMode::ReadOnly);
        for (const kdb::Row& r : all.rows(1, all.recordCount()))
            if (r.asFloat(freq) >= 5000 && r.asFloat(freq) < 10000 && w.lookup()->onAir(int(r.key())))
                expected.insert(r.key());
    }
    const QList<qint64> shown = shownKeys(w);
    EXPECT_EQ(std::set<qint64>(shown.begin(), shown.end()), expected);
    EXPECT_EQ(w.statusText(1), "[What's on Now]  FREQGTE=5000 AND FREQLT=10000");
    EXPECT_EQ(w.statusText(0), QLocale().toString(int(expected.size())));
    EXPECT_EQ(w.viewState().WhatsOnNow, 1);

    // A click on the button's face clears both.
    w.tbutFilterClick();
    EXPECT_FALSE(w.whatsOnNow());
    EXPECT_EQ(w.filterText(), "");
    EXPECT_EQ(w.model()->rowCount(), 3000);
    EXPECT_EQ(w.statusText(1), "");
    EXPECT_FALSE(w.filters()->acClearFilter()->isVisible());
    EXPECT_EQ(w.filters()->buttonHint(), "Set Filter or What's on Now");
}

TEST(DatabaseFilter, WhatsOnNowAloneFiltersOnAirTimesAndTheFilterReturnsWhenReopened)
{
    const QString path = generateFilterTable("Broadcast.db", 2000);
    {
        auto o = openFilterWindow("Broadcast.db");
        TDBChild& w = *o->w;
        w.acWhatsOnNowExecute();
        ASSERT_TRUE(w.whatsOnNow());
        const QList<qint64> shown = shownKeys(w);
        int onAir = 0;
        for (int key = 1; key <= 2000; ++key)
            onAir += w.lookup()->onAir(key) ? 1 : 0;
        EXPECT_EQ(shown.size(), onAir);
        for (qint64 key : shown)
            ASSERT_TRUE(w.lookup()->onAir(int(key))) << key;
        EXPECT_EQ(w.statusText(1), "[What's on Now]  ");
        EXPECT_TRUE(w.filters()->acClearFilter()->isVisible());

        // With a station chosen too, then closed.
        w.ApplyFilter("STATION='Radio Nacional'\x11\"STATION=Radio Nacional\"");
        for (const kdb::Row& r : w.table().rows(1, w.table().recordCount())) {
            ASSERT_EQ(r.asString(w.table().fieldIndex("STATION")), "Radio Nacional");
            ASSERT_TRUE(w.lookup()->onAir(int(r.key())));
        }
        w.close();
    }
    // Both come back once the scan has ended.
    auto o = openFilterWindow("Broadcast.db");
    TDBChild& w = *o->w;
    EXPECT_TRUE(w.whatsOnNow());
    EXPECT_TRUE(w.filterApplied());
    EXPECT_EQ(w.statusText(1), "[What's on Now]  STATION='Radio Nacional'");
    const QList<qint64> shown = shownKeys(w);
    EXPECT_FALSE(shown.isEmpty());
    for (qint64 key : shown)
        ASSERT_TRUE(w.lookup()->onAir(int(key))) << key;
    w.acClearFilterExecute();
    EXPECT_FALSE(w.whatsOnNow());
    EXPECT_EQ(w.model()->rowCount(), 2000);
    EXPECT_EQ(sqliteCount(path, "SELECT count(*) FROM data"), 2000);
}

// Sorted by a title click before or after, What's on Now shows the rows on the air in that
// order, from the first to the last, and counts them.
TEST(DatabaseFilter, WhatsOnNowKeepsTheOrderOfTheSortedColumn)
{
    const QString path = generateFilterTable("Broadcast.db", 2000);
    for (const bool sortFirst : {true, false}) {
        SCOPED_TRACE(sortFirst ? "sorted first" : "sorted after");
        auto o = openFilterWindow("Broadcast.db");
        TDBChild& w = *o->w;
        const int station = w.model()->columnOfField("STATION");
        if (sortFirst)
            w.gridTitleClick(station);
        w.acWhatsOnNowExecute();
        if (!sortFirst)
            w.gridTitleClick(station);
        ASSERT_EQ(w.table().indexName(), "STATION");
        QList<qint64> expected;
        {
            kdb::Table all;
            all.open(path, kdb::OpenMode::ReadOnly);
            all.setIndexName("STATION");
            for (const kdb::Row& r : all.rows(1, all.recordCount()))
                if (w.lookup()->onAir(int(r.key())))
                    expected << r.key();
        }
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(shownKeys(w), expected);
        EXPECT_EQ(w.model()->rowCount(), expected.size());
        EXPECT_EQ(w.statusText(0), QLocale().toString(int(expected.size())));
        w.table().last();
        EXPECT_EQ(w.table().bookmark(), expected.back());
        EXPECT_EQ(w.table().recNo(), expected.size());
        w.table().first();
        EXPECT_EQ(w.table().bookmark(), expected.front());
        w.acWhatsOnNowExecute();
        EXPECT_EQ(w.model()->rowCount(), 2000);
        w.acClearFilterExecute();
        w.gridTitleClick(w.model()->columnOfField("FREQ"));
        w.close();
    }
}

TEST(DatabaseFilter, TextsThatAreNoFiltersNeverReachTheDatabase)
{
    const QString path = generateFilterTable("Broadcast.db", 500);
    {
        // A station whose name holds quotes, as imported lists have them.
        kdb::Table t;
        t.open(path);
        t.append();
        t.fieldByName("FREQ").setFloat(6000);
        t.fieldByName("MODE").setString("AM");
        t.fieldByName("STATION").setString("Voice of 'Free' Radio");
        t.post();
    }
    auto o = openFilterWindow("Broadcast.db");
    TDBChild& w = *o->w;
    struct Case {
        const char* text;
        int rows;      // rows shown afterwards (-1: every row)
        bool refused;  // raised
        bool kept;     // the window keeps the text
    } cases[] = {
        {"STATION='Voice of ''Free'' Radio'", 1, false, true},
        {"STATION='x'' OR ''1''=''1'", 0, false, true},
        {"STATION='x''); DROP TABLE data; --'", 0, false, true},
        {"MODE='USB' OR 1=1", -1, true, false},
        {"MODE='x'); DROP TABLE data; --'", -1, true, false},
        {"FREQ>=0; DELETE FROM data", -1, true, false},
        {"(FREQ>=0)", -1, true, false},
        {"FREQGTE=abc", -1, true, false},
        {"\x01\x02\x7f junk", -1, true, false},
        {"NOSUCH='1'", -1, true, true},
        {"FREQGTE='abc'", -1, true, true},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text) + QChar(17) + "shown";
        bool raised = false;
        try {
            w.ApplyFilter(text);
        } catch (const kdb::DatabaseError& e) {
            raised = true;
            EXPECT_EQ(e.kind(), kdb::DatabaseError::Kind::InvalidFilter) << c.text;
        }
        EXPECT_EQ(raised, c.refused) << c.text;
        EXPECT_EQ(w.filterText() == text, c.kept) << c.text;
        EXPECT_EQ(w.model()->rowCount(), c.rows < 0 ? 501 : c.rows) << c.text;
        EXPECT_EQ(w.filterApplied(), !c.refused) << c.text;
        EXPECT_EQ(sqliteCount(path, "SELECT count(*) FROM data"), 501) << c.text;
    }
}

TEST(DatabaseFilter, ADatabaseWithoutAirTimesHasNoWhatsOnNowAndNoHours)
{
    const QString path = generateFilterTable("NoTimes.db", 200);
    changeDefinition(path, [](TDBDefinition& d) {
        for (int role : {frStart, frStop}) {
            d.Fields[d.RoleField[role]].Role = frNone;
            d.RoleField[role] = -1;
        }
    });
    auto o = openFilterWindow("NoTimes.db");
    TDBChild& w = *o->w;
    EXPECT_FALSE(w.filters()->acWhatsOnNow()->isVisible());
    w.acWhatsOnNowExecute();
    EXPECT_FALSE(w.whatsOnNow());
    EXPECT_EQ(w.model()->rowCount(), 200);

    TfrmDBFilter dialog(w.filters()->dialogSetup(), &w);
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QSpinBox*>("StartHour")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.findChild<QSpinBox*>("StopHour")->isVisibleTo(&dialog));
    for (QCheckBox* tick : dialog.findChildren<QCheckBox*>())
        EXPECT_EQ(tick->isVisibleTo(&dialog), tick->text().startsWith("Frequency")) << tick->text().toStdString();
    EXPECT_FALSE(dialog.findChild<QDateEdit*>("DATESTART"));
}

TEST(DatabaseFilter, AnMHzDatabaseFiltersInMHz)
{
    const QString path = generateFilterTable("Utility.db", 1000);
    kivo::tools::testing::RunSqlite(path, "UPDATE data SET FREQ = FREQ / 1000.0");
    changeDefinition(path, [](TDBDefinition& d) { d.RoleFormat[frFrequency] = 2; });
    auto o = openFilterWindow("Utility.db");
    TDBChild& w = *o->w;

    // Ticked 5000 and 10000 kHz in the dialog.
    TfrmDBFilter dialog(w.filters()->dialogSetup(), &w);
    dialog.findChild<QSpinBox*>("FreqLow")->setValue(5000);
    dialog.findChild<QSpinBox*>("FreqHigh")->setValue(10000);
    for (QCheckBox* tick : dialog.findChildren<QCheckBox*>())
        if (tick->text().startsWith("Frequency"))
            tick->setChecked(true);
    w.filters()->setRunDialog([&](const TFilterDialogSetup&, const QString&, QString* text) {
        *text = dialog.FilterText();
        return TFilterDialogResult::Apply;
    });
    w.acFilterExecute();
    EXPECT_EQ(w.statusText(1), "FREQGTE=5 AND FREQLT=10");
    EXPECT_EQ(kdb::filterText(w.table().filter()), "FREQ>=5 AND FREQ<10");
    EXPECT_EQ(w.model()->rowCount(), sqliteCount(path, "SELECT count(*) FROM data WHERE FREQ >= 5 AND FREQ < 10"));
    EXPECT_GT(w.model()->rowCount(), 0);
}

TEST(DatabaseFilter, TheDialogChecksTheLimitsAndIsFilledAgainFromTheText)
{
    generateFilterTable("Broadcast.db", 500);
    auto o = openFilterWindow("Broadcast.db");
    TDBChild& w = *o->w;
    const TFilterDialogSetup setup = w.filters()->dialogSetup();

    // Equal limits: the message, and the dialog stays open.
    {
        TfrmDBFilter dialog(setup, &w);
        QStringList errors;
        dialog.setShowError([&](const QString& text) { errors << text; });
        dialog.show();
        dialog.findChild<QSpinBox*>("FreqLow")->setValue(10000);
        dialog.findChild<QSpinBox*>("FreqHigh")->setValue(10000);
        for (QCheckBox* tick : dialog.findChildren<QCheckBox*>())
            if (tick->text().startsWith("Frequency"))
                tick->setChecked(true);
        EXPECT_TRUE(dialog.findChild<QSpinBox*>("FreqLow")->isVisible());
        dialog.applyButton()->click();
        EXPECT_EQ(errors, QStringList{"Upper Frequency must exceed Lower Frequency for Filtering"});
        EXPECT_TRUE(dialog.isVisible());
        dialog.findChild<QSpinBox*>("FreqHigh")->setValue(10500);
        dialog.applyButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), TFilterDialogResult::Apply);
    }

    // A station with a space, a mode and an hour come back into their controls.
    QString text;
    {
        TfrmDBFilter dialog(setup, &w);
        dialog.resize(420, 520);
        auto* station = dialog.findChild<QComboBox*>("STATION");
        ASSERT_TRUE(station);
        EXPECT_EQ(station->itemText(0), "");
        station->setCurrentText("Radio Nacional");
        dialog.findChild<QComboBox*>("MODE")->setCurrentText("AM");
        for (QCheckBox* tick : dialog.findChildren<QCheckBox*>())
            if (tick->text().startsWith("Start Time"))
                tick->setChecked(true);
        dialog.findChild<QSpinBox*>("StartHour")->setValue(6);
        dialog.show();
        QApplication::processEvents();
        screenshot(dialog, "database-filter-dialog.png");
        text = dialog.FilterText();
        EXPECT_EQ(SplitFilterText(text).Expression, "MODE='AM' AND STATION='Radio Nacional' AND STARTGTE=06.00");
    }
    w.ApplyFilter(text);
    TfrmDBFilter again(setup, &w);
    again.LoadFilterText(w.filterText());
    EXPECT_EQ(again.findChild<QComboBox*>("STATION")->currentText(), "Radio Nacional");
    EXPECT_EQ(again.findChild<QComboBox*>("MODE")->currentText(), "AM");
    EXPECT_EQ(again.findChild<QSpinBox*>("StartHour")->value(), 6);

    // Set Filter: Cancel changes nothing, Clear Filter removes the filter.
    struct Step {
        TFilterDialogResult result;
        QString expected;
    } steps[] = {{TFilterDialogResult::Cancel, text}, {TFilterDialogResult::Clear, ""}};
    for (const Step& s : steps) {
        w.filters()->setRunDialog([&](const TFilterDialogSetup&, const QString&, QString* out) {
            *out = "MODE='USB'\x11MODE=USB";
            return s.result;
        });
        w.acFilterExecute();
        EXPECT_EQ(w.filterText(), s.expected);
    }
    EXPECT_EQ(w.model()->rowCount(), 500);
}

TEST(DatabaseFilter, DatesFilterFromTheStartDayToTheStopDayBothIncluded)
{
    // A log with a date field of its own name, which the date keywords find by its role.
    TDBDefinition d = kivo::tools::GeneratedDefinition();
    const int at = d.SelectedCount;
    d.Fields[at].Name = "LOGGED";
    d.Fields[at].DisplayName = "Logged";
    d.Fields[at].FieldType = kFieldTypeDate;
    d.Fields[at].Selected = 1;
    d.Fields[at].Displayed = 1;
    d.Fields[at].Role = frDate;
    d.RoleField[frDate] = at;
    d.SelectedCount = at + 1;
    const QString path = filterHome() + "/Log.db";
    kdb::Table::create(path, kivo::tools::SchemaOf(d));
    WriteDefinition(SideFileName(path, kDefinitionExt), d);
    const QDate days[] = {{2025, 12, 30}, {2025, 12, 31}, {2026, 1, 1}, {2026, 1, 2}};
    {
        kdb::Table t;
        t.open(path);
        for (const QDate& day : days) {
            t.append();
            t.fieldByName("FREQ").setFloat(9410);
            t.fieldByName("MODE").setString("AM");
            t.fieldByName("STATION").setString("BBC");
            t.fieldByName("LOGGED").setDate(day);
            t.post();
        }
    }
    auto o = openFilterWindow("Log.db");
    TDBChild& w = *o->w;
    const TFilterDialogSetup setup = w.filters()->dialogSetup();
    ASSERT_TRUE(setup.HasDate);
    struct Case {
        QDate start, stop;
        QList<qint64> keys;
    } cases[] = {
        {{2025, 12, 31}, {2026, 1, 1}, {2, 3}},
        {{2025, 12, 30}, {}, {1, 2, 3, 4}},
        {{}, {2025, 12, 30}, {1}},
        {{2026, 1, 3}, {}, {}},
    };
    for (const Case& c : cases) {
        TFilterChoices ch = DefaultFilterChoices(setup, QDate::currentDate());
        ch.DateStartOn = c.start.isValid();
        ch.DateStart = c.start;
        ch.DateStopOn = c.stop.isValid();
        ch.DateStop = c.stop;
        w.ApplyFilter(BuildFilterText(setup, ch));
        EXPECT_EQ(shownKeys(w), c.keys) << SplitFilterText(w.filterText()).Expression.toStdString();
    }
}

// The background scan hands every key it read to the table, so that the first What's on Now
// counts without reading them again; rows changed after the scan still count as they are
// stored: another connection's delete or post, and a post in the window that puts a row on
// the air or takes one off.
TEST(DatabaseFilter, WhatsOnNowShowsTheRowsAsStoredAfterTheScan)
{
    struct Case {
        const char* name;
        std::function<void(TDBChild&, const QString&, const QList<qint64>&)> change;
        // Another process deletes the first 200 rows while the scan may still run.
        bool deleteDuringScan = false;
    };
    auto setTimes = [](TDBChild& w, qint64 key, const QString& start, const QString& stop) {
        ASSERT_TRUE(w.table().gotoBookmark(key));
        w.table().edit();
        w.table().fieldByName("START").setString(start);
        w.table().fieldByName("STOP").setString(stop);
        w.table().fieldByName("DAYSOFWEEK").setString(QString());
        w.table().post();
        // As the window's own post goes on: the row's air times to its index.
        w.lookup()->rowPosted(w.table().currentRow());
    };
    const Case cases[] = {
        {"as scanned", [](TDBChild&, const QString&, const QList<qint64>&) {}},
        {"rows deleted by another program while the scan runs", [](TDBChild&, const QString&, const QList<qint64>&) {}, true},
        {"another connection's delete",
            [](TDBChild&, const QString& path, const QList<qint64>& onAir) {
                kdb::Table other;
                other.open(path);
                ASSERT_TRUE(other.gotoBookmark(onAir.front()));
                other.deleteRecord();
            }},
        {"another connection's post",
            [](TDBChild&, const QString& path, const QList<qint64>&) {
                kdb::Table other;
                other.open(path);
                other.append();
                other.fieldByName("FREQ").setFloat(6000);
                other.fieldByName("MODE").setString("AM");
                other.fieldByName("STATION").setString("Added elsewhere");
                other.post();
            }},
        {"a post that puts a row on the air",
            [setTimes](TDBChild& w, const QString&, const QList<qint64>& onAir) {
                kdb::Bookmark offAir = kdb::kNoBookmark;
                for (qint64 key = 1; offAir == kdb::kNoBookmark; ++key)
                    if (!onAir.contains(key))
                        offAir = key;
                ASSERT_TRUE(w.table().gotoBookmark(onAir.front()));
                const QString start = w.table().fieldByName("START").asString();
                const QString stop = w.table().fieldByName("STOP").asString();
                setTimes(w, offAir, start, stop);
                EXPECT_TRUE(w.lookup()->onAir(int(offAir)));
            }},
        {"a post that takes a row off the air",
            [setTimes](TDBChild& w, const QString&, const QList<qint64>& onAir) {
                ASSERT_TRUE(w.table().gotoBookmark(onAir.back()));
                const QString start = w.table().fieldByName("START").asString();
                setTimes(w, onAir.back(), start, start);
                EXPECT_FALSE(w.lookup()->onAir(int(onAir.back())));
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = generateFilterTable("Broadcast.db", 1500);
        std::unique_ptr<FilterWindow> o;
        if (c.deleteDuringScan) {
            o = std::make_unique<FilterWindow>();
            o->w = std::make_unique<TDBChild>();
            o->w->setAttribute(Qt::WA_DeleteOnClose, false);
            ASSERT_TRUE(o->w->OpenData(filterHome() + u'/', "Broadcast.db"));
            kivo::test::sqliteTool(path, "DELETE FROM data WHERE \"UNIQUE\" <= 200");
            o->w->waitForScan();
        } else {
            o = openFilterWindow("Broadcast.db");
        }
        TDBChild& w = *o->w;
        w.RefreshOnAir(kivo::records::SystemTime::fromDateTime(QDateTime::currentDateTimeUtc()));
        QList<qint64> onAir;
        for (int key = 1; key <= 1500; ++key)
            if (w.lookup()->onAir(key))
                onAir << key;
        ASSERT_GE(onAir.size(), 2);
        c.change(w, path, onAir);
        w.acWhatsOnNowExecute();
        ASSERT_TRUE(w.whatsOnNow());
        // The rows on the air by the window's index that the file holds, in key order.
        QList<qint64> expected;
        for (const QString& key : kivo::test::sqliteTool(path, "SELECT \"UNIQUE\" FROM data ORDER BY 1").split(u'\n', Qt::SkipEmptyParts))
            if (w.lookup()->onAir(key.toInt()))
                expected << key.toLongLong();
        EXPECT_EQ(shownKeys(w), expected);
        EXPECT_EQ(w.table().recordCount(), expected.size());
        EXPECT_EQ(w.model()->rowCount(), expected.size());
        w.table().last();
        EXPECT_EQ(w.table().recNo(), expected.size());
        w.acWhatsOnNowExecute();
        w.close();
    }
}

namespace {

// Saves the view of the table at `path` with What's on Now on and, when given, the filter
// `expression` (on MODE).
void saveWhatsOnNowView(const QString& path, const QString& expression)
{
    TDBViewState saved = DefaultViewState({"UNIQUE", "FREQ"});
    saved.WhatsOnNow = 1;
    if (!expression.isEmpty())
        saved.FilterText = expression + QChar(17) + "MODE=AM";
    WriteViewState(SideFileName(path, kViewStateExt), saved);
}

} // namespace

// A window closed with What's on Now on (alone, and with a mode chosen) shows the rows on the
// air as soon as its background scan has read the air times, while the pick lists are still
// being read and F10 already works: the same rows, count and status as once the scan has
// ended, which then draws each of them in the on-air colour.
TEST(DatabaseFilter, ASavedWhatsOnNowShowsBeforeTheScanEndsTheRowsItShowsAfterIt)
{
    const QString path = generateFilterTable("Broadcast.db", 6000);
    for (const QString expression : {QString(), QStringLiteral("MODE='AM'")}) {
        SCOPED_TRACE(expression.toStdString());
        saveWhatsOnNowView(path, expression);

        TDBChild w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(w.OpenData(filterHome() + u'/', "Broadcast.db"));
        w.resize(900, 500);
        w.show();
        struct Seen {
            bool scanRunning = false;
            bool whatsOnNow = false;
            bool f10 = false;
            bool setFilter = false;
            QList<qint64> keys;
            int rows = 0;
            QString status0, status1;
            QPixmap picture;
        };
        std::optional<Seen> early;
        QObject::connect(w.lookup(), &TDBLookup::timesReady, &w, [&] {
            early = Seen{w.lookup()->presetRunning(), w.whatsOnNow(), w.filters()->acWhatsOnNow()->isEnabled(),
                         w.filters()->acFilter()->isEnabled(), shownKeys(w), w.model()->rowCount(),
                         w.statusText(0), w.statusText(1), w.grab()};
        });
        ASSERT_TRUE(kivo::test::waitUntil([&] { return !w.lookup()->presetRunning(); }, 60000));
        ASSERT_TRUE(early.has_value()) << "the air times come before the scan's end";
        EXPECT_TRUE(early->scanRunning);
        EXPECT_TRUE(early->whatsOnNow);
        EXPECT_TRUE(early->f10);
        EXPECT_FALSE(early->setFilter) << "the filter dialog waits for the pick lists";
        EXPECT_EQ(early->status1, "[What's on Now]  " + expression);

        // After the scan: nothing changed, and every row is drawn as on the air.
        EXPECT_TRUE(w.whatsOnNow());
        EXPECT_TRUE(w.filters()->acFilter()->isEnabled());
        const QList<qint64> shown = shownKeys(w);
        EXPECT_EQ(shown, early->keys);
        EXPECT_EQ(w.model()->rowCount(), early->rows);
        EXPECT_EQ(w.statusText(0), early->status0);
        EXPECT_EQ(w.statusText(1), early->status1);
        // The rows on the air now (and of the mode) by the window's index, in key order.
        QList<qint64> expected;
        const QString sql = "SELECT \"UNIQUE\" FROM data" + QString(expression.isEmpty() ? "" : " WHERE " + expression) + " ORDER BY 1";
        for (const QString& key : kivo::test::sqliteTool(path, sql).split(u'\n', Qt::SkipEmptyParts))
            if (w.lookup()->onAir(key.toInt()))
                expected << key.toLongLong();
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(w.statusText(0), QLocale().toString(int(expected.size())));
        for (int row = 0; row < std::min(int(expected.size()), 40); ++row)
            ASSERT_EQ(w.cellDelegate()->styleOf(row).font, w.cellDelegate()->colours().active) << row;
        if (expression.isEmpty()) {
            // As it looked while the pick lists were read, and after.
            if (const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !folder.isEmpty() && QDir().mkpath(folder))
                early->picture.save(QDir(folder).filePath("whats-on-now-before-the-scan-ends.png"));
            screenshot(w, "whats-on-now-after-the-scan.png");
        }
        w.acWhatsOnNowExecute();
        w.acClearFilterExecute();
        w.close();
    }
}

// A window closed before its background scan has read the air times keeps the What's on Now
// and the filter it was opened with: they had not been applied yet, and are not lost.
TEST(DatabaseFilter, AWindowClosedBeforeItsScanReadTheAirTimesKeepsItsSavedView)
{
    const QString path = generateFilterTable("Broadcast.db", 3000);
    const QString filter = QStringLiteral("MODE='AM'") + QChar(17) + "MODE=AM";
    TDBViewState saved = DefaultViewState({"UNIQUE", "FREQ"});
    saved.WhatsOnNow = 1;
    saved.FilterText = filter;
    WriteViewState(SideFileName(path, kViewStateExt), saved);
    {
        TDBChild w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(w.OpenData(filterHome() + u'/', "Broadcast.db"));
        // Closed at once: no event has brought the scan's air times.
        EXPECT_FALSE(w.whatsOnNow());
        w.close();
    }
    const auto kept = ReadViewState(SideFileName(path, kViewStateExt));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->WhatsOnNow, 1);
    EXPECT_EQ(kept->FilterText, filter);

    // Opened again, both come back.
    auto o = openFilterWindow("Broadcast.db");
    EXPECT_TRUE(o->w->whatsOnNow());
    EXPECT_EQ(o->w->statusText(1), "[What's on Now]  MODE='AM'");
    o->w->close();
}

namespace {

// A time of day `minutes` after midnight UTC (any number, taken round the clock) as the
// generated tables store it, "hh.mm".
QString clockText(int minutes)
{
    minutes = ((minutes % 1440) + 1440) % 1440;
    return QStringLiteral("%1.%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

int utcMinuteOfDay()
{
    const QTime now = QDateTime::currentDateTimeUtc().time();
    return now.hour() * 60 + now.minute();
}

// Rows whose air times matter, written relative to the present UTC minute: keys 1 and 2 pass
// midnight (1 on the air, 2 not), 3 and 4 have days of the week (today's on the air, other
// days' not), 5 blank times, 6 blank days, 7 a time that is no time, 8 start equal to stop;
// all of mode AM.
void writeAirTimeRows(const QString& path)
{
    const int now = utcMinuteOfDay();
    const int today = QDateTime::currentDateTimeUtc().date().dayOfWeek(); // 1 Monday .. 7 Sunday
    QString otherDays;
    for (int d = 1; d <= 7; ++d)
        if (d != today)
            otherDays += QString::number(d);
    struct Times {
        QString start, stop, days;
    };
    const bool early = now < 120;
    const Times rows[] = {
        early ? Times{"23.00", clockText(now + 60), ""} : Times{clockText(now - 60), "00.30", ""},
        {clockText(now + 30), clockText(now - 30), ""},
        {clockText(now - 30), clockText(now + 30), QString::number(today)},
        {clockText(now - 30), clockText(now + 30), otherDays},
        {"", "", ""},
        {clockText(now - 30), clockText(now + 30), ""},
        {"xx", clockText(now + 30), ""},
        {clockText(now), clockText(now), ""},
    };
    kdb::Table t;
    t.open(path);
    for (int key = 1; key <= 8; ++key) {
        const Times& r = rows[key - 1];
        ASSERT_TRUE(t.gotoBookmark(key));
        t.edit();
        t.fieldByName("START").setString(r.start);
        t.fieldByName("STOP").setString(r.stop);
        t.fieldByName("DAYSOFWEEK").setString(r.days);
        t.fieldByName("MODE").setString("AM");
        t.post();
    }
}

// The window's posted calls to its filters (the saved What's on Now read at opening) handled,
// and nothing else: the background scan's air times stay unread.
void handleFilterEvents(TDBChild& w)
{
    QCoreApplication::sendPostedEvents(w.filters(), QEvent::MetaCall);
}

} // namespace

// A window closed with What's on Now on (alone, and with a mode chosen) shows the rows on the
// air as soon as it handles its first events, read from the file before its background scan
// has read any air time; F10 turns it off and on again meanwhile. Once the scan has read them,
// the window shows the same rows, count and status, which are the rows on the air by the
// window's time index: among them a row that passes midnight and one of today's weekday, not
// those of other weekdays, of blank times or of times that are no times.
TEST(DatabaseFilter, ASavedWhatsOnNowIsReadFromTheFileAtOnceAndIsWhatTheAirTimesShowAfter)
{
    const QString path = generate("Broadcast.db", 4000);
    for (const QString expression : {QString(), QStringLiteral("MODE='AM'")}) {
        SCOPED_TRACE(expression.toStdString());
        // A minute that ends while the window opens changes what is on the air: once more then.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int minute = utcMinuteOfDay();
            writeAirTimeRows(path);
            saveWhatsOnNowView(path, expression);

            TDBChild w;
            w.setAttribute(Qt::WA_DeleteOnClose, false);
            ASSERT_TRUE(w.OpenData(home() + u'/', "Broadcast.db"));
            w.resize(900, 500);
            w.show();
            handleFilterEvents(w);
            ASSERT_TRUE(w.whatsOnNow());
            ASSERT_FALSE(w.lookup()->timesKnown());
            EXPECT_TRUE(w.lookup()->presetRunning());
            EXPECT_EQ(w.statusText(1), "[What's on Now]  " + expression);
            const QList<qint64> early = shownKeys(w);
            const int earlyRows = w.model()->rowCount();
            const QString earlyCount = w.statusText(0);
            EXPECT_EQ(earlyRows, early.size());
            EXPECT_EQ(w.table().recordCount(), early.size());
            EXPECT_EQ(earlyCount, QLocale().toString(int(early.size())));
            if (expression.isEmpty())
                screenshot(w, "whats-on-now-read-from-the-file.png");

            // F10 before the air times: every row of the expression, then the same rows again.
            w.acWhatsOnNowExecute();
            EXPECT_FALSE(w.whatsOnNow());
            EXPECT_GT(w.model()->rowCount(), earlyRows);
            w.acWhatsOnNowExecute();
            ASSERT_TRUE(w.whatsOnNow());
            EXPECT_EQ(shownKeys(w), early);
            ASSERT_FALSE(w.lookup()->timesKnown());

            ASSERT_TRUE(kivo::test::waitUntil([&] { return !w.lookup()->presetRunning(); }, 60000));
            if (utcMinuteOfDay() != minute && attempt < 2) {
                w.close();
                continue;
            }
            EXPECT_TRUE(w.whatsOnNow());
            EXPECT_EQ(shownKeys(w), early);
            EXPECT_EQ(w.model()->rowCount(), earlyRows);
            EXPECT_EQ(w.statusText(0), earlyCount);
            EXPECT_EQ(w.statusText(1), "[What's on Now]  " + expression);
            // The rows on the air by the window's index, of the mode, in key order.
            QList<qint64> expected;
            const QString sql = "SELECT \"UNIQUE\" FROM data" + QString(expression.isEmpty() ? "" : " WHERE " + expression) + " ORDER BY 1";
            for (const QString& key : kivo::test::sqliteTool(path, sql).split(u'\n', Qt::SkipEmptyParts))
                if (w.lookup()->onAir(key.toInt()))
                    expected << key.toLongLong();
            EXPECT_EQ(early, expected);
            for (qint64 key : {1, 3, 6})
                EXPECT_TRUE(early.contains(key)) << key;
            for (qint64 key : {2, 4, 5, 7, 8})
                EXPECT_FALSE(early.contains(key)) << key;
            w.acWhatsOnNowExecute();
            w.acClearFilterExecute();
            w.close();
            break;
        }
    }
}

// Another window posts while the first one shows the rows on the air it read from the file: a
// row it puts on the air and one it adds on the air are shown once the air times come, and one
// it deletes is not; the rest stays.
TEST(DatabaseFilter, AWriteWhileTheFirstWhatsOnNowIsShownIsNotLost)
{
    const QString path = generate("Broadcast.db", 3000);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int minute = utcMinuteOfDay();
        writeAirTimeRows(path); // key 5 has no air times
        TDBViewState saved = DefaultViewState({"UNIQUE", "FREQ"});
        saved.WhatsOnNow = 1;
        WriteViewState(SideFileName(path, kViewStateExt), saved);

        TDBChild w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(w.OpenData(home() + u'/', "Broadcast.db"));
        w.show();
        handleFilterEvents(w);
        ASSERT_TRUE(w.whatsOnNow());
        ASSERT_FALSE(w.lookup()->timesKnown());
        const QList<qint64> early = shownKeys(w);
        ASSERT_GE(early.size(), 2);
        ASSERT_FALSE(early.contains(5));

        // The other window: key 5 on the air, a row added on the air, the last row shown deleted.
        const int now = utcMinuteOfDay();
        TDBChild other;
        other.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(other.OpenData(home() + u'/', "Broadcast.db"));
        kdb::Table& t = other.table();
        ASSERT_TRUE(t.gotoBookmark(5));
        t.edit();
        t.fieldByName("START").setString(clockText(now - 30));
        t.fieldByName("STOP").setString(clockText(now + 30));
        t.post();
        t.append();
        t.fieldByName("FREQ").setFloat(6000);
        t.fieldByName("MODE").setString("AM");
        t.fieldByName("STATION").setString("Added elsewhere");
        t.fieldByName("START").setString(clockText(now - 30));
        t.fieldByName("STOP").setString(clockText(now + 30));
        t.post();
        const qint64 added = t.bookmark();
        ASSERT_TRUE(t.gotoBookmark(early.back()));
        t.deleteRecord();

        ASSERT_TRUE(kivo::test::waitUntil([&] { return !w.lookup()->presetRunning() && !other.lookup()->presetRunning(); }, 60000));
        if (utcMinuteOfDay() != minute && attempt < 2) {
            other.close();
            w.close();
            continue;
        }
        QList<qint64> expected = early.mid(0, early.size() - 1);
        expected << 5 << added;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shownKeys(w), expected);
        EXPECT_EQ(w.model()->rowCount(), expected.size());
        EXPECT_EQ(w.statusText(0), QLocale().toString(int(expected.size())));
        w.acWhatsOnNowExecute();
        other.close();
        w.close();
        break;
    }
}
