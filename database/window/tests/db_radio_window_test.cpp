// The database window and the radios, on generated tables without a main window: the Radio
// and Find buttons and their commands as radio windows open and close; a find among several
// rows of one frequency stopping on the one on the air; Track mode following the radio until a
// click on a frequency; Shift+arrows stepping between stations on the air.

#include "database/window/db_child.h"
#include "database/window/db_commands.h"
#include "shell/main/k4_main.h"
#include "tests/support/desktop.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo::database;

namespace {

struct Sent {
    int column;
    bool mayTune;
    int key;
};

struct Window {
    std::unique_ptr<TDBChild> w;
    QList<Sent> sent; // the rows sent as stations
};

std::unique_ptr<Window> openWindow(const QString& file)
{
    auto o = std::make_unique<Window>();
    o->w = std::make_unique<TDBChild>();
    o->w->setAttribute(Qt::WA_DeleteOnClose, false);
    o->w->setSendStation([p = o.get()](int column) {
        p->sent << Sent{column, p->w->sendMayTune(), int(p->w->table().bookmark())};
    });
    if (!o->w->OpenData(kivo::test::homeFolder() + u'/', file))
        return nullptr;
    o->w->resize(1000, 520);
    o->w->show();
    o->w->waitForScan();
    if (!kivo::test::waitUntil([&] { return o->w->lookup() && !o->w->lookup()->presetRunning(); }, 60000))
        return nullptr;
    return o;
}

// The on-air flags for 14 December 2026 (a Monday) at `hhmm` UTC.
void airAt(TDBChild& w, const char* hhmm)
{
    const QDateTime at(QDate(2026, 12, 14), QTime::fromString(QLatin1String(hhmm), "hh:mm"), Qt::UTC);
    w.RefreshOnAir(kivo::records::SystemTime::fromDateTime(at));
}

using kivo::test::screenshot;

int currentKey(TDBChild& w)
{
    return int(w.table().bookmark());
}

// A table of 300 generated rows where rows 10, 20 and 30 share 26999.5 kHz, on the air every
// day from 08.00 to 08.30, 09.00 to 11.00 and 13.00 to 14.00; with `quiet` no other row is
// ever on the air.
QString threeOnOneFrequency(bool quiet)
{
    const QString path = kivo::tools::testing::GenerateTestTable("Broadcast.db", 300, 31);
    if (quiet)
        kivo::tools::testing::RunSqlite(path, "UPDATE data SET START='00.00', STOP='00.00'");
    kivo::tools::testing::RunSqlite(path,
        "UPDATE data SET FREQ=26999.5, DAYSOFWEEK='1234567' WHERE \"UNIQUE\" IN (10, 20, 30);"
        "UPDATE data SET START='08.00', STOP='08.30' WHERE \"UNIQUE\"=10;"
        "UPDATE data SET START='09.00', STOP='11.00' WHERE \"UNIQUE\"=20;"
        "UPDATE data SET START='13.00', STOP='14.00' WHERE \"UNIQUE\"=30;");
    return path;
}

} // namespace

TEST(DatabaseWindowRadio, TheRadioCommandsFollowTheRadioWindows)
{
    kivo::tools::testing::GenerateTestTable("Broadcast.db", 50, 7);
    auto o = openWindow("Broadcast.db");
    ASSERT_TRUE(o);
    TDBChild& w = *o->w;
    auto* readRadio = w.editPanel()->findChild<QToolButton*>("btnReadRadio");
    ASSERT_TRUE(readRadio);

    struct State {
        int slot;
        QString button;
        bool radioEnabled;
        bool radio1Shown, radio2Shown;
    };
    const auto expect = [&](const State& s, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(w.radioSlot(), s.slot);
        EXPECT_EQ(w.radioButton()->text(), s.button);
        EXPECT_EQ(w.radioButton()->isEnabled(), s.radioEnabled);
        EXPECT_EQ(w.acRadio1()->isVisible(), s.radio1Shown);
        EXPECT_EQ(w.acRadio2()->isVisible(), s.radio2Shown);
        EXPECT_TRUE(w.acRadioNone()->isVisible());
        const bool linked = s.slot != 0;
        EXPECT_EQ(w.findButton()->isEnabled(), linked);
        EXPECT_EQ(w.acFind()->isVisible() && w.acFind()->isEnabled(), linked);
        EXPECT_EQ(w.acTrack()->isVisible() && w.acTrack()->isEnabled(), linked);
        EXPECT_EQ(readRadio->isVisibleTo(w.editPanel()), linked);
    };

    w.UpdateRadioActions(false, QString(), false, QString());
    expect({0, "None", false, false, false}, "no radio open");
    w.UpdateRadioActions(true, "R8B 1", false, QString());
    expect({1, "R8B 1", true, true, false}, "radio 1 opened");
    w.UpdateRadioActions(true, "R8B 1", true, "R8B 2");
    expect({1, "R8B 1", true, true, true}, "radio 2 opened too");

    // The button's face cycles 1 -> 2 -> none -> 1; the commands choose directly.
    w.tbutRadioClick();
    expect({2, "R8B 2", true, true, true}, "first click");
    w.tbutRadioClick();
    expect({0, "None", true, true, true}, "second click");
    w.tbutRadioClick();
    expect({1, "R8B 1", true, true, true}, "third click");
    w.acRadio2()->trigger();
    expect({2, "R8B 2", true, true, true}, "Radio 2 chosen");
    w.acRadioNone()->trigger();
    expect({0, "None", true, true, true}, "None chosen");
    w.acRadio1()->trigger();

    // Radio 1's window closes: the link goes over to Radio 2, then to none.
    w.UpdateRadioActions(false, QString(), true, "R8B 2");
    expect({2, "R8B 2", true, false, true}, "radio 1 closed");
    w.UpdateRadioActions(false, QString(), false, QString());
    expect({0, "None", false, false, false}, "both closed");
}

TEST(DatabaseWindowRadio, AFindStopsOnTheRowOnTheAirAmongRowsOfOneFrequency)
{
    threeOnOneFrequency(false);
    auto o = openWindow("Broadcast.db");
    ASSERT_TRUE(o);
    TDBChild& w = *o->w;
    const int station = w.model()->columnOfField("STATION");
    w.gridTitleClick(station); // sorted by another column: the find sorts by frequency

    struct Case {
        const char* utc;
        int key;
    };
    const Case cases[] = {
        {"10:00", 20}, // only the second is on the air
        {"12:00", 10}, // none is: the first
        {"13:30", 30},
        {"08:15", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        airAt(w, c.utc);
        o->sent.clear();
        w.FindFrequency(26999.5);
        EXPECT_EQ(currentKey(w), c.key);
        EXPECT_EQ(w.sortedColumn(), w.frequencyColumn());
        EXPECT_EQ(w.grid()->currentIndex().row(), w.table().recNo() - 1);
        // The row is sent as a click on the third column would send it.
        ASSERT_EQ(o->sent.size(), 1);
        EXPECT_EQ(o->sent[0].key, c.key);
        EXPECT_EQ(o->sent[0].column, w.grid()->horizontalHeader()->logicalIndex(2));
        EXPECT_TRUE(o->sent[0].mayTune);
    }
    // The frequency is highlighted.
    EXPECT_EQ(w.lookup()->highlightField(), "FREQ");
    EXPECT_TRUE(w.cellDelegate()->styleOf(w.grid()->currentIndex().row()).bold);

    // No row on the frequency: the nearest above it, nothing sent.
    o->sent.clear();
    w.FindFrequency(26999.0);
    EXPECT_EQ(currentKey(w), 10);
    EXPECT_TRUE(o->sent.isEmpty());
}

TEST(DatabaseWindowRadio, TrackModeFollowsTheRadioUntilAFrequencyIsClicked)
{
    threeOnOneFrequency(false);
    auto o = openWindow("Broadcast.db");
    ASSERT_TRUE(o);
    TDBChild& w = *o->w;
    airAt(w, "10:00");
    w.UpdateRadioActions(true, "R8B 1", true, "R8B 2");
    ASSERT_EQ(w.radioSlot(), 1);

    // Without a radio that reports a frequency, Track only changes the mode.
    w.acTrackExecute();
    EXPECT_EQ(w.findMode(), TFindMode::Track);
    EXPECT_EQ(w.findButton()->text(), "Track");
    EXPECT_TRUE(w.acTrack()->isChecked());

    // Radio 2's tuning is not this window's; Radio 1's is followed.
    w.RadioTuned(2, 26999500);
    EXPECT_NE(currentKey(w), 20);
    o->sent.clear();
    w.RadioTuned(1, 26999500);
    EXPECT_EQ(currentKey(w), 20);
    ASSERT_EQ(o->sent.size(), 1);
    EXPECT_FALSE(o->sent[0].mayTune); // the radio is not tuned back to where it is
    EXPECT_EQ(w.findMode(), TFindMode::Track);
    screenshot(w, "database-grid-track.png");

    // Each retune moves again; with the frequency as the third column the row is sent as a
    // click on it, and still neither tunes nor ends Track mode.
    const int station = w.model()->columnOfField("STATION");
    QHeaderView* header = w.grid()->horizontalHeader();
    header->moveSection(header->visualIndex(w.frequencyColumn()), 2);
    const int freq = w.table().fieldIndex("FREQ");
    const double otherKhz = w.table().rows(1, 1).front().asFloat(freq); // the lowest frequency
    ASSERT_GT(otherKhz, 0.0);
    o->sent.clear();
    w.RadioTuned(1, qRound(otherKhz * 1000));
    EXPECT_EQ(w.table().currentRow().asFloat(freq), otherKhz);
    ASSERT_EQ(o->sent.size(), 1);
    EXPECT_EQ(o->sent[0].column, w.frequencyColumn());
    EXPECT_FALSE(o->sent[0].mayTune);
    EXPECT_EQ(w.findMode(), TFindMode::Track);

    // A click on a name keeps Track mode; a click on a frequency ends it.
    w.gridCellClick(station);
    EXPECT_EQ(w.findMode(), TFindMode::Track);
    w.gridCellClick(w.frequencyColumn());
    EXPECT_EQ(w.findMode(), TFindMode::Find);
    EXPECT_EQ(w.findButton()->text(), "Find");
    const int before = currentKey(w);
    w.RadioTuned(1, 26999500);
    EXPECT_EQ(currentKey(w), before);
}

TEST(DatabaseWindowRadio, ShiftArrowsStepBetweenStationsOnTheAirAndArrowsSendTheRow)
{
    // Only rows 10, 20 and 30 are ever on the air, all on one frequency; 120 on another.
    const QString path = threeOnOneFrequency(true);
    kivo::tools::testing::RunSqlite(path, "UPDATE data SET FREQ=3330.0, START='09.30', STOP='10.30', DAYSOFWEEK='1234567'"
                                          " WHERE \"UNIQUE\"=120");
    auto o = openWindow("Broadcast.db");
    ASSERT_TRUE(o);
    TDBChild& w = *o->w;
    airAt(w, "10:00"); // 20 and 120 on the air
    w.gridTitleClick(w.frequencyColumn());
    const int station = w.model()->columnOfField("STATION");
    const auto moveTo = [&](int key) {
        ASSERT_TRUE(w.table().gotoBookmark(key));
        w.grid()->setCurrentIndex(w.model()->index(w.table().recNo() - 1, station));
        ASSERT_EQ(currentKey(w), key);
    };

    struct Case {
        int from;
        Qt::Key key;
        int to;
        bool sent;
    };
    const Case cases[] = {
        {5, Qt::Key_Down, 20, true},     // over rows off the air
        {20, Qt::Key_Down, 120, true},   // 120 is on another frequency
        {120, Qt::Key_Down, 300, false}, // none left: the last row, nothing sent
        {120, Qt::Key_Up, 20, true},
        {25, Qt::Key_Up, 20, true},
        {20, Qt::Key_Up, 1, false},      // 10 is on the same frequency and off the air
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("from %1 %2").arg(c.from).arg(c.key == Qt::Key_Up ? "up" : "down").toStdString());
        moveTo(c.from);
        o->sent.clear();
        QTest::keyPress(w.grid(), c.key, Qt::ShiftModifier);
        EXPECT_EQ(currentKey(w), c.to);
        EXPECT_EQ(w.grid()->currentIndex().row(), w.table().recNo() - 1);
        EXPECT_EQ(w.grid()->currentIndex().column(), station);
        EXPECT_EQ(w.table().indexName(), "FREQ"); // the grid's order stays
        EXPECT_EQ(o->sent.size(), c.sent ? 1 : 0);
        QTest::keyRelease(w.grid(), c.key, Qt::ShiftModifier);
    }

    // A plain arrow moves the grid; its release sends the row it moved to.
    moveTo(5);
    o->sent.clear();
    QTest::keyClick(w.grid(), Qt::Key_Down);
    ASSERT_EQ(o->sent.size(), 1);
    EXPECT_EQ(o->sent[0].key, currentKey(w));
    EXPECT_NE(currentKey(w), 5);
    EXPECT_EQ(o->sent[0].column, station);

    // With several rows selectable, the keys send and step nothing.
    w.acEnableMultiExecute(true);
    moveTo(5);
    o->sent.clear();
    QTest::keyClick(w.grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w.grid(), Qt::Key_Down);
    EXPECT_TRUE(o->sent.isEmpty());
}

namespace {

// The Find button's arrow drops its choices down under it while a radio is linked; with
// "None" chosen the button rests and says why (on a desktop with a window manager).
void checkFindButton(TDBChild& w)
{
    QToolButton* find = w.findButton();
    const QString reason = QStringLiteral("radio");

    struct Case {
        const char* what;
        std::function<void()> choose;
        bool linked;
    };
    const Case cases[] = {
        {"no radio open", [&] { w.UpdateRadioActions(false, QString(), false, QString()); }, false},
        {"Radio 1 opened", [&] { w.UpdateRadioActions(true, "R8B 1", false, QString()); }, true},
        {"None chosen", [&] { w.acRadioNone()->trigger(); }, false},
        {"Radio 1 chosen", [&] { w.acRadio1()->trigger(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.choose();
        EXPECT_EQ(find->isEnabled(), c.linked);
        if (!c.linked) {
            EXPECT_TRUE(find->toolTip().contains(reason, Qt::CaseInsensitive))
                << "a resting Find says why: " << find->toolTip().toStdString();
            // The greyed button shows its tip when the mouse rests on it.
            QHelpEvent rest(QEvent::ToolTip, find->rect().center(), find->mapToGlobal(find->rect().center()));
            QCoreApplication::sendEvent(find, &rest);
            EXPECT_TRUE(kivo::test::waitUntil([&] { return QToolTip::isVisible(); }));
            EXPECT_EQ(QToolTip::text(), find->toolTip());
            QToolTip::hideText();
            continue;
        }
        EXPECT_FALSE(find->toolTip().contains(QStringLiteral("link"), Qt::CaseInsensitive));
        const kivo::test::TMenuShown menu = kivo::test::menuOpenedBy(find, QStringLiteral("db-find-menu"));
        ASSERT_TRUE(menu.shown) << "the arrow opened nothing";
        EXPECT_EQ(menu.items, (QStringList{"Find", "Track"}));
        const QRect button = kivo::test::rectOnDisplay(find);
        EXPECT_TRUE(kivo::test::opensAtButton(menu.geometry, button))
            << "menu at " << menu.geometry.x() << ", " << menu.geometry.y() << "; button at " << button.x() << ", "
            << button.y();
    }
}

} // namespace

TEST(DatabaseWindowRadio, FindDropsDownItsChoicesAndSaysWhyItRestsWithoutARadio)
{
    if (!kivo::test::onDesktop())
        return;
    kivo::tools::testing::GenerateTestTable("Broadcast.db", 50, 7);
    auto o = openWindow("Broadcast.db");
    ASSERT_TRUE(o);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return kivo::test::exposed(o->w.get()); }));
    checkFindButton(*o->w);
}

// The same in the main window, where the database window is a document window.
TEST(DatabaseWindowRadio, FindDropsDownItsChoicesInTheMainWindow)
{
    if (!kivo::test::onDesktop())
        return;
    const QString path = kivo::tools::testing::GenerateTestTable("Broadcast.db", 50, 7);
    auto main = std::make_unique<TKIVO4MF>(QStringList{});
    ASSERT_TRUE(kivo::test::waitUntil([&] { return main->startupCompleted(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    kivo::shell::TDatabaseEntryRec entry;
    entry.Path = path;
    QPointer<TDBChild> w = OpenDatabaseWindow(*main, entry);
    ASSERT_TRUE(w);
    w->waitForScan();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return w->lookup() && !w->lookup()->presetRunning(); }, 60000));
    ASSERT_TRUE(kivo::test::waitUntil([&] { return w->findButton()->isVisible(); }));
    checkFindButton(*w);
    main->close();
    main.reset();
}
