// The rules between a database window and the radios, without a window: the link following
// the radio windows and the Radio button, the Find and Track commands, the row a find stops
// on, the station Shift+Up and Shift+Down step to, and the keys that send rows.

#include "database/window/db_radio_link.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <set>

using namespace kivo::database;

TEST(RadioLink, TheLinkFollowsTheRadioWindowsOpeningAndClosing)
{
    struct Case {
        int slot;
        bool radio1Open, radio2Open;
        int expected;
    };
    const Case cases[] = {
        {0, false, false, 0},
        {0, true, false, 1},
        {0, false, true, 2},
        {0, true, true, 1},  // an unlinked window takes Radio 1 first
        {1, true, true, 1},  // a link whose radio stays open stays
        {2, true, true, 2},
        {1, false, true, 2}, // Radio 1 closed: over to Radio 2
        {1, false, false, 0},
        {2, true, false, 1}, // Radio 2 closed: over to Radio 1
        {2, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelinkedRadioSlot(c.slot, c.radio1Open, c.radio2Open), c.expected)
            << c.slot << " " << c.radio1Open << " " << c.radio2Open;
}

TEST(RadioLink, TheRadioButtonCyclesOverTheRadiosShown)
{
    struct Case {
        int slot;
        bool radio1Shown, radio2Shown;
        int expected;
    };
    const Case cases[] = {
        {0, true, true, 1}, {1, true, true, 2}, {2, true, true, 0},
        {0, true, false, 1}, {1, true, false, 0},
        {0, false, true, 2}, {2, false, true, 0},
        {0, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextRadioSlot(c.slot, c.radio1Shown, c.radio2Shown), c.expected)
            << c.slot << " " << c.radio1Shown << " " << c.radio2Shown;
}

TEST(RadioLink, FindAndTrackCommands)
{
    using M = TFindMode;
    // F9 finds in Find mode and leaves Track mode without a find.
    EXPECT_EQ(FindCommand(M::Find), (TFindStep{true, M::Find}));
    EXPECT_EQ(FindCommand(M::Track), (TFindStep{false, M::Find}));
    // Shift+F9 finds once, then tracks; again, it stops tracking.
    EXPECT_EQ(TrackCommand(M::Find), (TFindStep{true, M::Track}));
    EXPECT_EQ(TrackCommand(M::Track), (TFindStep{false, M::Find}));
    // The Find button's face finds in Find mode and stops tracking in Track mode.
    EXPECT_EQ(FindButtonClick(M::Find), (TFindStep{true, M::Find}));
    EXPECT_EQ(FindButtonClick(M::Track), (TFindStep{false, M::Find}));
}

TEST(RadioLink, TheRadiosFrequencyInTheTablesUnit)
{
    EXPECT_EQ(RadioFrequencyInUnit(5955000, 0), 5955000.0);
    EXPECT_EQ(RadioFrequencyInUnit(5955000, 1), 5955.0);
    EXPECT_EQ(RadioFrequencyInUnit(5955500, 1), 5955.5);
    EXPECT_EQ(RadioFrequencyInUnit(9580000, 2), 9.58); // the same double as the text "9.58" read
    EXPECT_EQ(RadioFrequencyInUnit(9580000, 3), std::nullopt);
    EXPECT_EQ(RadioFrequencyInUnit(9580000, -1), std::nullopt);
}

TEST(RadioLink, AFindStopsOnTheFirstRowOnTheAirElseOnTheFirst)
{
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::set<int> onAir;
        int expected;
    };
    const Case cases[] = {
        {"only the second of three on the air", {7, 3, 12}, {3}, 3},
        {"none on the air", {7, 3, 12}, {}, 7},
        {"the second and third on the air", {7, 3, 12}, {3, 12}, 3},
        {"the first on the air", {7, 3, 12}, {7, 12}, 7},
        {"one row", {5}, {}, 5},
        {"no row", {}, {1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStopKey(c.keys, [&](int key) { return c.onAir.count(key) > 0; }), c.expected) << c.what;
}

namespace {

struct Station {
    int key;
    int hz;
    bool onAir;
};

// A time index of `stations` with their on-air flags as given: those on the air run 00:00 to
// 24:00 every day, the others never (start = stop), refreshed for any time.
TTimeIndex indexOf(const std::vector<Station>& stations)
{
    TTimeIndex index;
    for (const Station& s : stations)
        index.Add(s.key, s.onAir ? 0 : 100, QString(), s.hz, s.onAir ? 2400 : 100);
    index.RefreshOnAirFlags(kivo::records::SystemTime::fromDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC)));
    return index;
}

} // namespace

TEST(RadioLink, ShiftArrowsStepToTheNextStationOnTheAirOnAnotherFrequency)
{
    // Keys with gaps, as a table with deleted rows has them.
    TTimeIndex index = indexOf({
        {1, 6000000, true},
        {2, 6000000, false},
        {4, 7000000, true},
        {5, 7000000, true},
        {9, 7000000, false},
        {10, 9500000, false},
        {12, 9500000, true},
        {15, 11000000, false},
    });
    struct Case {
        const char* what;
        int key;
        int direction;
        std::optional<TStationStep> expected;
    };
    const Case cases[] = {
        {"down past a row off the air", 1, +1, TStationStep{4, true}},
        {"down past the same frequency and gaps in the keys", 4, +1, TStationStep{12, true}},
        {"down with none left: the last row", 12, +1, TStationStep{15, false}},
        {"up past the same frequency", 5, -1, TStationStep{1, true}},
        {"up from a row off the air", 10, -1, TStationStep{5, true}},
        {"up with none left: the first row", 2, -1, TStationStep{1, false}},
        {"up from the first row", 1, -1, TStationStep{1, false}},
        {"a key not in the index", 3, +1, std::nullopt},
    };
    for (const Case& c : cases) {
        const int hz = index.FrequencyByKey(c.key);
        EXPECT_EQ(StepToStation(index, c.key, hz, c.direction), c.expected) << c.what;
    }
    // Nothing on the air on another frequency: each way ends at the index's ends.
    TTimeIndex quiet = indexOf({{3, 6000000, true}, {8, 6000000, false}, {20, 6000000, true}});
    EXPECT_EQ(StepToStation(quiet, 8, 6000000, +1), (TStationStep{20, false}));
    EXPECT_EQ(StepToStation(quiet, 8, 6000000, -1), (TStationStep{3, false}));
}

TEST(RadioLink, WhichGridKeysSendOrStep)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        TGridKeyAction down;
        TGridKeyAction up;
    };
    using A = TGridKeyAction;
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, A::None, A::SendRow},
        {Qt::Key_Down, Qt::NoModifier, A::None, A::SendRow},
        {Qt::Key_PageUp, Qt::NoModifier, A::None, A::SendRow},
        {Qt::Key_PageDown, Qt::NoModifier, A::None, A::SendRow},
        {Qt::Key_Up, Qt::ShiftModifier, A::StepUp, A::SendRow},
        {Qt::Key_Down, Qt::ShiftModifier, A::StepDown, A::SendRow},
        {Qt::Key_Down, Qt::ShiftModifier | Qt::KeypadModifier, A::StepDown, A::SendRow},
        {Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier, A::None, A::SendRow},
        {Qt::Key_Left, Qt::NoModifier, A::None, A::None},
        {Qt::Key_Home, Qt::ShiftModifier, A::None, A::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridKeyDownAction(c.key, c.modifiers), c.down) << c.key;
        EXPECT_EQ(GridKeyUpAction(c.key), c.up) << c.key;
    }
}
