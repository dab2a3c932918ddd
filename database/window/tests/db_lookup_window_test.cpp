// The lookups through the database window itself, on generated tables: the scan ends and the
// Lookup button offers the lists; a value chosen in the Lookup dialog sorts, moves, highlights
// and is sent; the map's country in mixed case finds its row in a table that spells countries
// in capitals.

#include "database/window/db_child.h"
#include "database/window/pick_list_dialog.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kivo::database;

namespace {

QString generateLookupWindowTable(const QString& name, int rows)
{
    return kivo::tools::testing::GenerateTestTable(name, rows, 23);
}

struct LookupWindow {
    std::unique_ptr<TDBChild> w;
    QList<int> sent; // columns of the rows sent as stations
};

std::unique_ptr<LookupWindow> openLookupWindow(const QString& file)
{
    auto o = std::make_unique<LookupWindow>();
    o->w = std::make_unique<TDBChild>();
    o->w->setAttribute(Qt::WA_DeleteOnClose, false);
    o->w->setSendStation([p = o.get()](int column) { p->sent << column; });
    if (!o->w->OpenData(kivo::test::homeFolder() + u'/', file))
        return nullptr;
    o->w->resize(1000, 520);
    o->w->show();
    return o;
}

using kivo::test::screenshot;

bool scanEnded(TDBChild& w)
{
    return kivo::test::waitUntil([&] { return w.lookup() && !w.lookup()->presetRunning(); }, 60000);
}

} // namespace

TEST(DatabaseWindowLookup, TheLookupDialogSortsMovesAndHighlightsTheChosenValue)
{
    generateLookupWindowTable("Broadcast.db", 4000);
    auto o = openLookupWindow("Broadcast.db");
    ASSERT_TRUE(o);
    TDBChild& w = *o->w;
    auto* button = w.findChild<QToolButton*>("tbutLookup");
    ASSERT_TRUE(button);
    ASSERT_TRUE(scanEnded(w));
    EXPECT_TRUE(button->isEnabled());
    ASSERT_TRUE(button->menu());
    QStringList captions;
    for (QAction* a : button->menu()->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Mode", "Station", "Country", "Location", "Language"}));

    // The dialog of "Language": choose "Swahili".
    const int sentBefore = int(o->sent.size());
    auto* timer = new QTimer(&w);
    QString caption;
    QObject::connect(timer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TfrmPickList*>(QApplication::activeModalWidget());
        if (!d)
            return;
        timer->stop();
        caption = d->windowTitle();
        d->comboBox()->setCurrentText("Swahili");
        d->okayButton()->click();
    });
    timer->start(10);
    button->menu()->actions().at(4)->trigger();

    EXPECT_EQ(caption, "Look Up Language");
    EXPECT_EQ(w.table().indexName(), "LANGUAGE");
    EXPECT_EQ(w.lookupCurrentText("LANGUAGE"), "Swahili");
    const int row = w.grid()->currentIndex().row();
    EXPECT_EQ(w.model()->textOf(row, w.table().fieldIndex("LANGUAGE")), "Swahili");
    EXPECT_EQ(w.lookup()->highlightValue(), "Swahili");
    const TCellStyle style = w.cellDelegate()->styleOf(row);
    EXPECT_TRUE(style.bold);
    // The highlight colour, or the active colour should the station be on the air now.
    EXPECT_TRUE(style.font == w.cellDelegate()->colours().highlight || style.font == w.cellDelegate()->colours().active);
    EXPECT_GT(o->sent.size(), sentBefore) << "the row is sent as a station";
    EXPECT_EQ(button->toolTip(), "Click to Remove Lookup");
    QApplication::processEvents();
    screenshot(w, "database-window-lookup.png");

    // The Lookup button takes the highlight away.
    button->click();
    EXPECT_FALSE(w.lookup()->hasHighlight());
    EXPECT_FALSE(w.cellDelegate()->styleOf(row).bold);
    EXPECT_EQ(button->toolTip(), "Lookup Fields by Value");
}

TEST(DatabaseWindowLookup, TheMapsCountryInMixedCaseFindsItsRowInATableOfCapitals)
{
    const QString path = generateLookupWindowTable("Capitals.db", 3000);
    kivo::tools::testing::RunSqlite(path, "UPDATE data SET COUNTRY=upper(COUNTRY)");
    auto o = openLookupWindow("Capitals.db");
    ASSERT_TRUE(o);
    TDBChild& w = *o->w;
    ASSERT_TRUE(scanEnded(w));
    w.LocateCountry("Japan");
    EXPECT_EQ(w.table().indexName(), "COUNTRY");
    EXPECT_EQ(w.lookupCurrentText("COUNTRY"), "JAPAN");
    EXPECT_EQ(w.lookup()->highlightValue(), "JAPAN");
    EXPECT_TRUE(w.cellDelegate()->styleOf(w.grid()->currentIndex().row()).bold);
    // The rows before it in the country order are other countries.
    const int row = w.grid()->currentIndex().row();
    ASSERT_GT(row, 0);
    EXPECT_LT(w.model()->textOf(row - 1, w.table().fieldIndex("COUNTRY")), QString("JAPAN"));
}
