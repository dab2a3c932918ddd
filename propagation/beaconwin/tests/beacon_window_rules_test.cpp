// The beacon window's rules without a window: the monitor commands' toggle rule, the matrix
// boxes' tags and bytes, and what the selection dialog offers and gives back.

#include "propagation/beaconwin/beacon_actions.h"
#include "propagation/beaconwin/beacon_select_items.h"
#include "propagation/beaconwin/matrix_map.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace kivo::propagation;

namespace {

// Builds a test beacon whose call is the first four letters of the location in upper case, so
// "Kenya" gives "KENY". Active is 1 exactly when some band byte is 1, which makes {0,0,0,0,0} a
// silent, inactive beacon.
TBeaconRec beacon(const QString& location, std::array<std::uint8_t, kBeaconBandCount> bands)
{
    TBeaconRec b;
    b.Call = location.left(4).toUpper();
    b.Location = location;
    b.Bands = bands;
    // Active follows the bands here, so a test that wants an inactive beacon with heard bands has
    // to set Active itself afterwards, as the matrix test does.
    b.Active = std::any_of(bands.begin(), bands.end(), [](std::uint8_t on) { return on == 1; }) ? 1 : 0;
    return b;
}

// ------------------------------------------------------------------ monitor commands

TEST(BeaconActionRules, StartsWithEverythingEnabledAndNothingChecked)
{
    // A default-built rule set is the state the window starts in.
    const TBeaconActionRules rules;
    for (int a = 0; a < kBeaconActionCount; ++a) {
        EXPECT_TRUE(rules.enabled(TBeaconAction(a))) << a;
        EXPECT_FALSE(rules.checked(TBeaconAction(a))) << a;
    }
}

TEST(BeaconActionRules, WithoutBeaconTableOnlyTheMonitorCommandsAreDisabled)
{
    // The false argument stands for a beacon table that could not be read. It disables the three
    // monitor commands only, so Configure, Use Last Setting and Close stay usable.
    TBeaconActionRules rules(false);
    for (int a = 0; a < kBeaconActionCount; ++a)
        EXPECT_EQ(rules.enabled(TBeaconAction(a)), !IsMonitorAction(TBeaconAction(a))) << a;
    // A disabled command neither asks nor checks.
    bool asked = false;
    // Monitor must return false without calling the asking function. The lambda sets asked, so any
    // call would show in the next check.
    EXPECT_FALSE(rules.Monitor(baFrequencyScan, [&] { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(rules.checked(baFrequencyScan));
}

// One row of the monitor rule: whether Use Last Setting is on before the command runs, what the
// dialog answers, and whether the test then expects a question and a check.
struct MonitorCase {
    const char* name;
    bool useLastSetting;
    bool answer; // what the selection dialog answers (Ok)
    bool expectAsked;
    bool expectChecked;
};

// Crosses each of the three monitor commands with each MonitorCase, so every command goes through
// Ok, Cancel and Use Last Setting.
class MonitorRule : public testing::TestWithParam<std::tuple<TBeaconAction, MonitorCase>> {};

TEST_P(MonitorRule, ChecksOnOkOrAtOnceAndHoldsTheOthersDisabled)
{
    const auto [which, c] = GetParam();
    TBeaconActionRules rules;
    // With Use Last Setting on, Monitor skips the question and checks the command at once, which
    // is what the UseLastSetting case expects.
    if (c.useLastSetting)
        rules.ToggleUseLastSetting();
    bool asked = false;
    rules.Monitor(which, [&] {
        asked = true;
        return c.answer;
    });
    EXPECT_EQ(asked, c.expectAsked);
    EXPECT_EQ(rules.checked(which), c.expectChecked);
    // While a monitor command is checked, every other command, Configure and Close included, is
    // disabled. When the dialog was cancelled, they all stay enabled.
    for (int a = 0; a < kBeaconActionCount; ++a) {
        if (a != which) {
            EXPECT_EQ(rules.enabled(TBeaconAction(a)), !c.expectChecked) << a;
        }
    }
    // The running command itself stays enabled so that it can be run again to stop.
    EXPECT_TRUE(rules.enabled(which));

    // Running it again unchecks it without asking and gives the others back.
    if (c.expectChecked) {
        asked = false;
        rules.Monitor(which, [&] { return asked = true; });
        EXPECT_FALSE(asked);
        EXPECT_FALSE(rules.checked(which));
        for (int a = 0; a < kBeaconActionCount; ++a)
            EXPECT_TRUE(rules.enabled(TBeaconAction(a))) << a;
        // Stopping the monitor leaves Use Last Setting as it was before.
        EXPECT_EQ(rules.checked(baUseLastSetting), c.useLastSetting);
    }
}

// In the UseLastSetting row the answer false is never read, because no question is asked.
const MonitorCase kMonitorCases[] = {
    {"Ok", false, true, true, true},
    {"Cancel", false, false, true, false},
    {"UseLastSetting", true, false, false, true},
};

// Indexes the names by the command's value, so this relies on the three monitor commands having
// the values 0, 1 and 2. For example, baLocationScan with Cancel gives "Locations_Cancel".
std::string monitorCaseName(const testing::TestParamInfo<MonitorRule::ParamType>& info)
{
    const char* names[] = {"Frequencies", "Locations", "Matrix"};
    return std::string(names[std::get<0>(info.param)]) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(, MonitorRule,
                         testing::Combine(testing::Values(baFrequencyScan, baLocationScan, baMatrixScan),
                                          testing::ValuesIn(kMonitorCases)),
                         monitorCaseName);

TEST(BeaconActionRules, OnlyMonitorCommandsFollowTheMonitorRule)
{
    TBeaconActionRules rules;
    for (TBeaconAction other : {baBeaconConfig, baUseLastSetting, baClose}) {
        // Even with a dialog that would say Ok, a non-monitor command gets false from Monitor and
        // no check.
        EXPECT_FALSE(rules.Monitor(other, [] { return true; }));
        EXPECT_FALSE(rules.checked(other));
    }
    rules.ToggleUseLastSetting();
    EXPECT_TRUE(rules.checked(baUseLastSetting));
    rules.ToggleUseLastSetting();
    EXPECT_FALSE(rules.checked(baUseLastSetting));
}

TEST(BeaconActionRules, UseLastSettingCannotChangeWhileMonitoring)
{
    TBeaconActionRules rules;
    rules.ToggleUseLastSetting();
    // An empty asking function is passed. Because Use Last Setting is on, Monitor never calls it
    // and checks the matrix scan straight away.
    rules.Monitor(baMatrixScan, {});
    ASSERT_TRUE(rules.checked(baMatrixScan));
    // Use Last Setting is disabled while a monitor runs, so this toggle leaves its check in place.
    rules.ToggleUseLastSetting(); // disabled: nothing happens
    EXPECT_TRUE(rules.checked(baUseLastSetting));
}

// ------------------------------------------------------------------ matrix map

TEST(BeaconMatrixMap, TagsAndBytesOfTheCells)
{
    // beacon is the matrix row. Column 0 is the row's own box, and columns 1 to 5 are the five
    // bands.
    struct Case {
        int beacon, column, tag, byte;
    };
    // The cases follow tag = 100 * column + 10 + beacon and byte = 6 * beacon + column. For
    // example, beacon 1 in column 3 gives tag 311 and byte 9, and MatrixCellOfTag turns 311 back
    // into {1, 3}.
    const Case cases[] = {
        {0, 0, 10, 0},     // New York's row box
        {17, 0, 27, 102},  // Venezuela's row box
        {0, 1, 110, 1},    // New York on 20 m
        {0, 5, 510, 5},    // New York on 10 m
        {1, 3, 311, 9},    // Nunavut on 15 m
        {17, 5, 527, 107}, // the last byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatrixTag(c.beacon, c.column), c.tag);
        EXPECT_EQ(MatrixIndex(c.beacon, c.column), c.byte);
        const auto cell = MatrixCellOfTag(c.tag);
        ASSERT_TRUE(cell) << c.tag;
        EXPECT_EQ(*cell, (TMatrixCell{c.beacon, c.column}));
    }
    // Every one of the 108 boxes has its own tag and its own byte.
    std::set<int> tags, bytes;
    // 18 beacons times 6 columns gives 108 boxes. Tags cannot collide because the beacon part, 10
    // to 27, never reaches the next hundred.
    for (int i = 0; i < kBeaconCount; ++i)
        for (int c = 0; c < kMatrixColumns; ++c) {
            tags.insert(MatrixTag(i, c));
            bytes.insert(MatrixIndex(i, c));
        }
    EXPECT_EQ(tags.size(), 108u);
    EXPECT_EQ(bytes.size(), 108u);
    // With 108 distinct bytes, the largest one is 107.
    EXPECT_EQ(*bytes.rbegin(), 107);
}

TEST(BeaconMatrixMap, TagsNoBoxCarries)
{
    // None of these fit the pattern: the beacon part falls below 10 or past 27 (9, 100, 109, 128),
    // the column is past 5 (600, 610, 1010), or the tag is negative or zero.
    for (int tag : {-1, 0, 9, 28, 100, 109, 128, 600, 610, 1010})
        EXPECT_FALSE(MatrixCellOfTag(tag)) << tag;
}

TEST(BeaconMatrixMap, BoxesEnabledByWhereTheBeaconIsHeard)
{
    // Kenya is heard on band index 2 only, Peru nowhere, and Finland on all five bands.
    const TBeaconRec only15 = beacon(QStringLiteral("Kenya"), {0, 0, 1, 0, 0});
    const TBeaconRec silent = beacon(QStringLiteral("Peru"), {0, 0, 0, 0, 0});
    const TBeaconRec all = beacon(QStringLiteral("Finland"), {1, 1, 1, 1, 1});
    // Column 0 is enabled for any active beacon, and column c follows band c-1. That is why
    // Kenya's band byte 2 enables column 3 and nothing else.
    const bool expected[3][kMatrixColumns] = {
        {true, false, false, true, false, false},
        {false, false, false, false, false, false},
        {true, true, true, true, true, true},
    };
    const TBeaconRec* beacons[] = {&only15, &silent, &all};
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < kMatrixColumns; ++c)
            EXPECT_EQ(MatrixBoxEnabled(*beacons[b], c), expected[b][c]) << b << " " << c;
    // An inactive beacon's band bytes do not count.
    TBeaconRec inactive = all;
    // All five band bytes are 1, but Active 0 makes every box disabled.
    inactive.Active = 0;
    EXPECT_FALSE(MatrixBoxEnabled(inactive, 1));
}

TEST(BeaconMatrixMap, RowCaptionsNameEveryBeacon)
{
    // A caption is the place followed by the call sign, in row order; row 5 is Australia.
    EXPECT_STREQ(kMatrixRowCaptions.front(), "New York 4U1UN");
    EXPECT_STREQ(kMatrixRowCaptions[5], "Australia VK6RBP");
    EXPECT_STREQ(kMatrixRowCaptions.back(), "Venezuela YV5B");
}

// ------------------------------------------------------------------ selection items

TEST(BeaconSelectItems, Captions)
{
    // A scheduled caption appends two spaces and "Scheduled" to the plain one.
    EXPECT_EQ(BeaconSelectCaption(TBeaconSelectKind::Bands, false), "Select Beacon Frequencies");
    EXPECT_EQ(BeaconSelectCaption(TBeaconSelectKind::Locations, false), "Select Beacon Locations");
    EXPECT_EQ(BeaconSelectCaption(TBeaconSelectKind::Bands, true), "Select Beacon Frequencies  Scheduled");
    EXPECT_EQ(BeaconSelectCaption(TBeaconSelectKind::Locations, true), "Select Beacon Locations  Scheduled");
}

TEST(BeaconSelectItems, BandsAreTheFiveFrequenciesInMegahertz)
{
    // One flag per band, in the order 14.1, 18.1, 21.2, 24.9 and 28.2 MHz; each item text has a
    // leading space.
    const std::array<std::uint8_t, 5> flags{1, 0, 1, 0, 1};
    const QList<TBeaconSelectItem> items = BeaconSelectItems(TBeaconSelectKind::Bands, TBeaconTable{}, flags);
    const QList<TBeaconSelectItem> expected{
        {" 14.1", true}, {" 18.1", false}, {" 21.2", true}, {" 24.9", false}, {" 28.2", true}};
    EXPECT_EQ(items, expected);
    // Turning the items back gives the same five flags. The table plays no part for bands, so an
    // empty one is passed.
    EXPECT_EQ(BeaconSelectFlags(TBeaconSelectKind::Bands, TBeaconTable{}, items),
              std::vector<std::uint8_t>(flags.begin(), flags.end()));
}

TEST(BeaconSelectItems, LocationsAreTheActiveBeaconsOnly)
{
    TBeaconTable table{};
    table[0] = beacon(QStringLiteral("New York"), {1, 1, 1, 1, 1});
    // The items list the active beacons in table order and skip the inactive ones.
    table[1] = beacon(QStringLiteral("Nunavut"), {0, 0, 0, 0, 0}); // silent: offered nowhere
    table[2] = beacon(QStringLiteral("California"), {0, 0, 1, 0, 0});
    table[3] = beacon(QStringLiteral("Hawaii"), {1, 0, 0, 0, 0});
    std::array<std::uint8_t, kBeaconCount> flags{};
    flags[1] = 1; // a stored flag of the silent beacon is not offered
    flags[3] = 1;
    const QList<TBeaconSelectItem> items = BeaconSelectItems(TBeaconSelectKind::Locations, table, flags);
    const QList<TBeaconSelectItem> expected{{"New York", false}, {"California", false}, {"Hawaii", true}};
    EXPECT_EQ(items, expected);

    QList<TBeaconSelectItem> edited = items;
    edited[0].checked = true;
    edited[2].checked = false;
    // The result has one byte per table beacon. Nunavut goes back to 0 even though its stored flag
    // was 1, because it was never listed.
    std::vector<std::uint8_t> back(kBeaconCount, 0);
    back[0] = 1;
    EXPECT_EQ(BeaconSelectFlags(TBeaconSelectKind::Locations, table, edited), back);
    // CheckedItemLines gives the texts of the checked items only.
    EXPECT_EQ(CheckedItemLines(edited), QStringList{"New York"});
}

TEST(BeaconSelectItems, TwoBeaconsOfOnePlaceShareTheirCheck)
{
    TBeaconTable table{};
    // Two beacons share the location text "Tokyo", and each gets its own item.
    table[4] = beacon(QStringLiteral("Tokyo"), {1, 0, 0, 0, 0});
    table[9] = beacon(QStringLiteral("Tokyo"), {0, 1, 0, 0, 0});
    std::array<std::uint8_t, kBeaconCount> flags{};
    flags[9] = 1;
    // Beacon 9's flag alone is enough to check both Tokyo items.
    const QList<TBeaconSelectItem> items = BeaconSelectItems(TBeaconSelectKind::Locations, table, flags);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    // Unchecking one of the two leaves the place on: the first beacon of the place keeps it.
    QList<TBeaconSelectItem> edited = items;
    edited[1].checked = false;
    // Only beacon 4 comes back as 1, so the place's check moves from beacon 9 to beacon 4.
    const std::vector<std::uint8_t> back = BeaconSelectFlags(TBeaconSelectKind::Locations, table, edited);
    EXPECT_EQ(back[4], 1);
    EXPECT_EQ(back[9], 0);
}

TEST(BeaconSelectItems, StoringKeepsTheSetsSize)
{
    std::array<std::uint8_t, 5> bands{1, 1, 1, 1, 1};
    // Copies as many flags as fit and zeroes the rest, so two values give {0,1,0,0,0}. Nine values
    // are cut down to five.
    StoreSelectFlags(bands, {0, 1});
    EXPECT_EQ(bands, (std::array<std::uint8_t, 5>{0, 1, 0, 0, 0}));
    StoreSelectFlags(bands, std::vector<std::uint8_t>(9, 1));
    EXPECT_EQ(bands, (std::array<std::uint8_t, 5>{1, 1, 1, 1, 1}));
}

} // namespace
