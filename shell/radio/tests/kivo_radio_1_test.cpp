// The control model of a radio window: the Drake R8 family's real tables, the dependencies and
// display rules on small tables written for the case, and tables from elsewhere whose numbers
// would index outside the model.

#include "shell/radio/kivo_radio_1.h"

#include "drivers/kivo_r8ab/r8ab_support.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kivo::radio;
using kivo::drivers::TControlBlock;
using kivo::drivers::TControlTable;
namespace r8ab = kivo::drivers::r8ab;

namespace {

// Records which control each update callback was told about.
struct Updates {
    QStringList seen; // "small/range 3"

    void attach(TK4ControlsContainer& model)
    {
        auto note = [this](const char* which) {
            return [this, which](TK4ControlsContainer&, int control) { seen << QString("%1 %2").arg(which).arg(control); };
        };
        model.SetUpdateCallbacks(note("small/range"), note("small/item"), note("large/range"), note("large/item"));
    }
    QStringList take() { return std::exchange(seen, {}); }
};

TControlBlock listBlock(const QString& name, const QStringList& labels, int value = 1)
{
    TControlBlock b;
    b.Name = name;
    b.Kind = kivo::drivers::ckItemLabel;
    b.Enabled = 1;
    b.Step = 1;
    b.Min = 1;
    b.Max = labels.size();
    b.Value = value;
    for (int k = 1; k <= labels.size(); ++k)
        b.itemLabel(k) = labels[k - 1];
    return b;
}

TControlBlock rangeBlock(const QString& name, int min, int max, int value, int step = 1)
{
    TControlBlock b;
    b.Name = name;
    b.Kind = kivo::drivers::ckRange;
    b.Enabled = 1;
    b.Min = min;
    b.Max = max;
    b.Value = value;
    b.Step = step;
    b.ActiveLink = 1;
    return b;
}

TControlTable tableOf(std::initializer_list<TControlBlock> blocks)
{
    TControlTable t;
    int n = 0;
    for (const TControlBlock& b : blocks)
        t.Blocks[n++] = b;
    t.ControlCount = n;
    t.ButtonControl = 1;
    return t;
}

QStringList texts(const TK4ControlsContainer& model)
{
    QStringList out;
    for (int i = 1; i <= model.ControlCount(); ++i)
        out << model.GetDisplayText(i);
    return out;
}

} // namespace

// ---- The R8 family's tables -------------------------------------------------------------------

struct R8Case {
    r8ab::Model model;
    bool vhf;
    QStringList modes;
    QString mode3; // the text after choosing item 3 of the mode control
};

class R8Table : public testing::TestWithParam<R8Case> {};

TEST_P(R8Table, GivesTheTextsAndStatesItsDriverDescribes)
{
    const R8Case& c = GetParam();
    const TControlTable table = r8ab::defaultTable(r8ab::modelTable(c.model), c.vhf);
    TK4ControlsContainer model;
    Updates updates;
    updates.attach(model);
    model.LoadTable(table);

    ASSERT_EQ(model.ControlCount(), 22);
    EXPECT_EQ(texts(model), (QStringList{"Mode AM", "Filter 6.0", "Gain Preamp", "AGC Fast", "Ant 1", "Notch Off", "VFO A",
                                         "Timer Relay Off", "NB Off", "Display Res MHz", "Turn Off on Exit False",
                                         c.vhf ? "VHF Hidden Yes" : "VHF Hidden No", "MemSynch Hidden No",
                                         "MemLock Hidden No", "Set Clk On Exit False", "Timer 1 Disable", "", "",
                                         "Timer 2 Disable", "", "", "Lock On"}));
    QStringList modes;
    for (int k = model.Control(1).Min; k <= model.Control(1).Max; ++k)
        modes << model.GetItemLabel(1, k);
    EXPECT_EQ(modes, c.modes);
    QStringList antennas;
    for (int k = model.Control(5).Min; k <= model.Control(5).Max; ++k)
        antennas << model.GetItemLabel(5, k);
    EXPECT_EQ(antennas, c.vhf ? QStringList({"1", "2", "Conv"}) : QStringList({"1", "2"}));

    // The panel controls show on the window, the settings in the properties dialog, the
    // driver's own state nowhere; nothing depends on anything, nothing is a group.
    for (int i = 1; i <= 22; ++i) {
        const bool panel = (i >= 1 && i <= 9) || i == 22;
        const bool settings = i == 8 || i == 10 || i == 11 || (i >= 15 && i <= 21);
        const bool hidden = i >= 12 && i <= 14;
        EXPECT_EQ(model.IsVisible(i), panel) << i;
        EXPECT_EQ(model.IsProperty(i), settings) << i;
        EXPECT_EQ(model.IsHidden(i), hidden) << i;
        EXPECT_FALSE(model.IsGroup(i)) << i;
        EXPECT_EQ(model.Control(i).Parent, 0) << i;
        if (const TK4ItemLabelControl* item = model.ItemControl(i)) {
            EXPECT_FALSE(item->HasChildren) << i;
        }
    }
    EXPECT_EQ(model.Control(17).Kind, kivo::drivers::ckDateTime);
    EXPECT_EQ(model.Frequency(), 10'000'000);
    EXPECT_EQ(model.SelectedItemControl(), 1);
    EXPECT_EQ(model.SelectedAnalogControl(), 0);
    EXPECT_EQ(model.Layout(TControlTable::kColumnCount), 9);
    EXPECT_EQ(model.SerialSettings(), table.SerialSettings);

    // The large display draws every control of the window, each once; dependencies change nothing.
    model.SetDisplayMode(TK4ControlsContainer::dmLarge);
    EXPECT_EQ(updates.take(), (QStringList{"large/item 1", "large/item 2", "large/item 3", "large/item 4", "large/item 5",
                                          "large/item 6", "large/item 7", "large/item 9", "large/item 22"}));
    model.ApplyAllDependencies();
    EXPECT_TRUE(updates.take().isEmpty());
    EXPECT_EQ(model.CopyTable(), table) << "an untouched model gives its table back";

    // The user picks the third mode; the driver then reports the filter.
    model.SetControlValue(1, 3);
    model.SetControlValue(2, 5);
    EXPECT_EQ(model.GetDisplayText(1), c.mode3);
    EXPECT_EQ(model.GetDisplayText(2), "Filter 0.5");
    EXPECT_EQ(model.Control(2).PreviousValue, 1);
    EXPECT_EQ(updates.take(), (QStringList{"large/item 1", "large/item 2"}));
    model.SetControlValue(1, c.modes.size() + 1);
    EXPECT_EQ(model.GetDisplayText(1), c.mode3) << "an item the control does not have is ignored";
    model.SetControlValue(13, 2);
    EXPECT_EQ(model.GetDisplayText(13), "MemSynch Hidden Yes");
    EXPECT_TRUE(updates.take().isEmpty()) << "a hidden control is never reported";
    const TControlTable copy = model.CopyTable();
    EXPECT_EQ(copy.control(1).Value, 3);
    EXPECT_EQ(copy.control(2).Value, 5);
    EXPECT_EQ(copy.control(2).PrevValue, 1);
    EXPECT_EQ(copy.Layout, table.Layout) << "the memory layout travels with the copy";
}

std::string r8CaseName(const testing::TestParamInfo<R8Case>& info)
{
    const char* const names[] = {"R8A", "R8B", "R8"};
    return std::string(names[int(info.param.model)]) + (info.param.vhf ? "_VHF" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Models, R8Table,
    testing::Values(R8Case{r8ab::Model::R8A, false, {"AM", "AMS", "USB", "LSB", "RTTY", "CW", "FM"}, "Mode USB"},
                    R8Case{r8ab::Model::R8B, false, {"AM", "AMS", "AMSU", "AMSL", "USB", "LSB", "RTTY", "CW", "FM"}, "Mode AMSU"},
                    R8Case{r8ab::Model::R8, false, {"AM", "AMS", "USB", "LSB", "RTTY", "CW", "FM"}, "Mode USB"},
                    R8Case{r8ab::Model::R8B, true, {"AM", "AMS", "AMSU", "AMSL", "USB", "LSB", "RTTY", "CW", "FM"}, "Mode AMSU"}),
    r8CaseName);

// ---- Values, steps and display texts ----------------------------------------------------------

TEST(ControlModel, AnItemOutsideTheControlIsIgnoredAndNothingIsRedrawn)
{
    TK4ControlsContainer model;
    Updates updates;
    updates.attach(model);
    model.LoadTable(tableOf({listBlock("AGC", {"Fast", "Med", "Slow", "Off"}, 2)}));
    model.SetDisplayMode(TK4ControlsContainer::dmSmall);
    model.SetControlValue(1, 3);
    updates.take();
    model.SetControlValue(1, 5);
    model.SetControlValue(1, 0);
    EXPECT_EQ(model.Control(1).Value, 3);
    EXPECT_EQ(model.Control(1).PreviousValue, 2);
    EXPECT_TRUE(updates.take().isEmpty());
    model.SetControlValue(1, 3);
    EXPECT_TRUE(updates.take().isEmpty()) << "the same value again changes nothing";
}

TEST(ControlModel, StepsStopAtTheEndsWithoutAPartialStep)
{
    TK4ControlsContainer model;
    model.LoadTable(tableOf({rangeBlock("RF", 0, 100, 90, 10)}));
    model.StepControl(1, +1);
    EXPECT_EQ(model.Control(1).Value, 100);
    model.SetControlValue(1, 91); // Max - Step + 1
    model.StepControl(1, +1);
    EXPECT_EQ(model.Control(1).Value, 91);
    model.SetControlValue(1, 9);
    model.StepControl(1, -1);
    EXPECT_EQ(model.Control(1).Value, 9);
    model.StepControl(1, 2);
    EXPECT_EQ(model.Control(1).Value, 9) << "only one step up or down";
    model.SetControlValue(1, 10);
    model.StepControl(1, -1);
    EXPECT_EQ(model.Control(1).Value, 0);
}

TEST(ControlModel, RangeTextsByPercentScaleOrInteger)
{
    struct Case {
        int min, max, value, scale, decimals;
        bool percent;
        const char* text;
    };
    const Case cases[] = {
        {0, 63, 63, 0, 0, true, "Vol 100%"}, {0, 63, 0, 0, 0, true, "Vol 0%"}, {5, 5, 5, 0, 0, true, "Vol 0%"},
        {0, 255, 128, 0, 0, true, "Vol 50%"}, {-2000, 2000, -1000, 3, 2, false, "Vol -1.00"},
        {0, 20000, 12345, 1, 1, false, "Vol 1234.5"}, {0, 10, 7, 0, 0, false, "Vol 7"},
    };
    for (const Case& c : cases) {
        TControlBlock b = rangeBlock("Vol", c.min, c.max, c.value);
        b.Scale = c.scale;
        b.Decimals = c.decimals;
        b.Percent = c.percent;
        TK4ControlsContainer model;
        model.LoadTable(tableOf({b}));
        EXPECT_EQ(model.GetDisplayText(1), c.text);
    }
}

TEST(ControlModel, ItemTextsByLabelOrByValue)
{
    TControlBlock byValue = listBlock("BW", {"", "", ""}, 2);
    byValue.Kind = kivo::drivers::ckItemValue;
    byValue.ItemValues = {2400, 6000, 9000};
    TControlBlock byLabel = listBlock("Filter", {"2.4k", "6k", "9k"}, 3);
    byLabel.Kind = kivo::drivers::ckItemValueByLabel;
    byLabel.ItemValues = {2400, 6000, 9000};
    TControlBlock clock;
    clock.Name = "On Time";
    clock.Kind = kivo::drivers::ckDateTime;
    clock.Settings = 1;
    clock.Value = (45 << 25) | (3 << 21) | (14 << 16) | (6 << 11) | (30 << 5);

    TK4ControlsContainer model;
    Updates updates;
    updates.attach(model);
    model.LoadTable(tableOf({byValue, byLabel, clock}));
    EXPECT_EQ(texts(model), (QStringList{"BW 6000", "Filter 9k", ""}));
    EXPECT_EQ(model.GetItemLabel(2, 1), "2.4k");
    EXPECT_EQ(model.Control(3).Value, clock.Value);
    model.SetDisplayMode(TK4ControlsContainer::dmLarge);
    updates.take();
    // A date-time takes any value and is never redrawn.
    model.SetControlValue(3, -5);
    EXPECT_EQ(model.Control(3).Value, -5);
    EXPECT_TRUE(updates.take().isEmpty());
}

// ---- Dependencies, groups and selections ------------------------------------------------------

TEST(ControlModel, AnItemShowsTheChildrenItsRowListsAndHidesTheOthers)
{
    // Control 1 is the parent of 2, 3 and 4; item 3 lists 2 and 3 (and 5, which is no child).
    TControlBlock mode = listBlock("Mode", {"AM", "USB", "CW"}, 1);
    mode.Dependencies[0] = {4};
    mode.Dependencies[2] = {2, 3, 5};
    TControlBlock pitch = rangeBlock("Pitch", 300, 1000, 700);
    pitch.Parent = 1;
    pitch.Enabled = 0;
    TControlBlock cwFilter = listBlock("CW Filter", {"Wide", "Narrow"});
    cwFilter.Parent = 1;
    cwFilter.Enabled = 0;
    TControlBlock amFilter = listBlock("AM Filter", {"Wide", "Narrow"});
    amFilter.Parent = 1;
    TControlBlock other = listBlock("Other", {"A"});
    other.Enabled = 0;

    TK4ControlsContainer model;
    Updates updates;
    updates.attach(model);
    model.LoadTable(tableOf({mode, pitch, cwFilter, amFilter, other}));
    ASSERT_TRUE(model.ItemControl(1)->HasChildren);
    model.ApplyAllDependencies();
    EXPECT_EQ(QList<bool>({model.IsVisible(2), model.IsVisible(3), model.IsVisible(4), model.IsVisible(5)}),
              QList<bool>({false, false, true, false}));

    model.SetDisplayMode(TK4ControlsContainer::dmSmall);
    updates.take();
    model.SetControlValue(1, 3);
    EXPECT_EQ(QList<bool>({model.IsVisible(2), model.IsVisible(3), model.IsVisible(4), model.IsVisible(5)}),
              QList<bool>({true, true, false, false}))
        << "a row naming a control that is no child leaves it alone";
    EXPECT_EQ(updates.take(), (QStringList{"small/range 2", "small/item 3", "small/item 4", "small/item 1"}));
    model.SetControlValue(1, 2);
    EXPECT_EQ(QList<bool>({model.IsVisible(2), model.IsVisible(3), model.IsVisible(4)}), QList<bool>({false, false, false}));
}

TEST(ControlModel, AGroupMemberIsShownWhateverItsBlockSays)
{
    TControlBlock group = rangeBlock("RF/IF", 0, 0, 0);
    group.Multi = 1;
    group.Links = {2, 3, 0, 0, 0, 0};
    group.ActiveLink = 2;
    TControlBlock rf = rangeBlock("RF", 0, 255, 10);
    rf.LinkOwner = 1;
    rf.Enabled = 0;
    TControlBlock ifShift = rangeBlock("IF", -10, 10, 0);
    ifShift.LinkOwner = 1;
    ifShift.Enabled = 0;
    TK4ControlsContainer model;
    model.LoadTable(tableOf({group, rf, ifShift}));
    EXPECT_TRUE(model.IsVisible(2));
    EXPECT_TRUE(model.IsVisible(3));
    EXPECT_TRUE(model.IsGroup(1));
    EXPECT_EQ(model.RangeControl(1)->ActiveLink, 2);
    EXPECT_EQ(model.GetLinkName(1, 1), "RF");
    EXPECT_EQ(model.GetLinkName(1, 2), "IF");
    EXPECT_EQ(model.GetLinkName(1, 3), "");
    EXPECT_EQ(model.GetLinkName(1, 7), "");
    EXPECT_EQ(model.GetLinkName(2, 1), "") << "a member is no group";
    model.SetActiveLink(1, 1);
    EXPECT_EQ(model.RangeControl(1)->ActiveLink, 1);
    model.SetActiveLink(1, 7);
    EXPECT_EQ(model.RangeControl(1)->ActiveLink, 1);
    EXPECT_EQ(model.ExportControl(1).Links, (std::array<std::int32_t, 6>{2, 3, 0, 0, 0, 0}));
}

TEST(ControlModel, TheControlsButtonFallsBackToTheFirstUsableItemControl)
{
    TControlBlock hiddenList = listBlock("State", {"x"});
    hiddenList.Hidden = 1;
    TControlBlock property = listBlock("Beep", {"Off", "On"});
    property.Settings = 1;
    TControlBlock invisible = listBlock("Notch", {"Off", "On"});
    invisible.Enabled = 0;
    TControlTable t = tableOf({rangeBlock("Vol", 0, 9, 1), hiddenList, property, invisible, listBlock("AGC", {"Fast"})});
    for (const int selected : {0, 2, 3, 4, 77}) {
        t.ButtonControl = selected;
        TK4ControlsContainer model;
        model.LoadTable(t);
        model.RefreshAll();
        EXPECT_EQ(model.SelectedItemControl(), 5) << selected;
    }
    TK4ControlsContainer model;
    model.LoadTable(tableOf({rangeBlock("Vol", 0, 9, 1), hiddenList}));
    model.RefreshAll();
    EXPECT_EQ(model.SelectedItemControl(), 1) << "without a usable item control the old number stays";
}

TEST(ControlModel, TheDisplayModeChoosesTheCallbacksAndAnEmptyTableCallsNone)
{
    TK4ControlsContainer model;
    Updates updates;
    updates.attach(model);
    model.LoadTable(tableOf({rangeBlock("Vol", 0, 9, 1), listBlock("AGC", {"Fast", "Slow"})}));
    model.RefreshAll();
    EXPECT_TRUE(updates.take().isEmpty()) << "no display chosen yet";
    model.SetDisplayMode(TK4ControlsContainer::dmSmall);
    EXPECT_EQ(updates.take(), (QStringList{"small/range 1", "small/item 2"}));
    model.SetDisplayMode(TK4ControlsContainer::dmSmall);
    EXPECT_TRUE(updates.take().isEmpty());
    model.SetDisplayMode(TK4ControlsContainer::dmLarge);
    EXPECT_EQ(updates.take(), (QStringList{"large/range 1", "large/item 2"}));

    TK4ControlsContainer empty;
    updates.attach(empty);
    empty.LoadTable(TControlTable{});
    empty.SetDisplayMode(TK4ControlsContainer::dmLarge);
    empty.RefreshAll();
    EXPECT_EQ(empty.ControlCount(), 0);
    EXPECT_TRUE(updates.take().isEmpty());
}

TEST(ControlModel, ANumberThatNamesNoControlGetsNeutralAnswers)
{
    TK4ControlsContainer model;
    Updates updates;
    updates.attach(model);
    model.LoadTable(tableOf({listBlock("AGC", {"Fast", "Slow"})}));
    model.SetDisplayMode(TK4ControlsContainer::dmLarge);
    updates.take();
    for (const int n : {0, -1, 2, 50, 51, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(model.HasControl(n));
        EXPECT_FALSE(model.IsVisible(n));
        EXPECT_FALSE(model.IsProperty(n));
        EXPECT_FALSE(model.IsLocked(n));
        EXPECT_FALSE(model.IsGroup(n));
        EXPECT_EQ(model.Control(n).Min, 1);
        EXPECT_EQ(model.GetDisplayText(n), "");
        EXPECT_EQ(model.GetItemLabel(n, 1), "");
        EXPECT_EQ(model.GetLinkName(n, 1), "");
        model.SetControlValue(n, 1);
        model.SetControlEnabled(n, true);
        model.StepControl(n, 1);
        model.SetLocked(n, true);
        model.SetActiveLink(n, 1);
        model.RefreshControl(n);
        EXPECT_EQ(model.ExportControl(n), TControlBlock{});
    }
    EXPECT_TRUE(updates.take().isEmpty());
    EXPECT_EQ(model.GetItemLabel(1, 0), "");
    EXPECT_EQ(model.GetItemLabel(1, 101), "");
}

// ---- Export and import ------------------------------------------------------------------------

TEST(ControlModel, AControlIsExportedWithItsCurrentStateAndImportedAsAReport)
{
    TControlBlock beep = listBlock("Beep Volume Long Name", {"Off", "Low", "High"}, 2);
    beep.Settings = 1;
    beep.Parent = 2;
    beep.Dependencies[1] = {3};
    beep.Enabled = 0;
    TControlBlock vol = rangeBlock("Vol", 0, 63, 20, 3);
    vol.Scale = 1;
    vol.Decimals = 1;
    vol.Percent = 0;
    vol.Links = {1, 0, 0, 0, 0, 0}; // not a group: links are exported all the same
    TK4ControlsContainer model;
    model.LoadTable(tableOf({beep, vol}));
    model.SetHostIds(1, 7, 8);
    model.SetControlValue(1, 3);

    const TControlBlock b = model.ExportControl(1);
    EXPECT_EQ(b.Name, "Beep Volume Long");
    EXPECT_EQ(b.Kind, kivo::drivers::ckItemLabel);
    EXPECT_EQ(b.HostButtonId, 7);
    EXPECT_EQ(b.HostMenuId, 8);
    EXPECT_EQ(b.Value, 3);
    EXPECT_EQ(b.PrevValue, 2);
    EXPECT_EQ(b.itemLabel(2), "Low");
    EXPECT_EQ(b.Dependencies[1][0], 3);
    EXPECT_EQ(b.Settings, 1);
    EXPECT_EQ(b.Parent, 2);
    EXPECT_EQ(b.ActiveLink, 1);
    EXPECT_EQ(b.Multi, 0);
    EXPECT_EQ(b.LinkOwner, 0);
    const TControlBlock r = model.ExportControl(2);
    EXPECT_EQ(std::tuple(r.Value, r.Step, r.Min, r.Max, r.Scale, r.Decimals, r.Enabled), std::tuple(20, 3, 0, 63, 1, 1, 1));

    // The properties dialog hands back a block; only its value counts.
    TControlBlock edited = b;
    edited.Value = 1;
    edited.Name = "changed";
    model.ImportControlValue(1, edited);
    EXPECT_EQ(model.Control(1).Value, 1);
    EXPECT_EQ(model.Control(1).Name, "Beep Volume Long Name");
    EXPECT_FALSE(model.Loading());
}

// ---- Tables from elsewhere ---------------------------------------------------------------------

TEST(HostileTable, NumbersThatWouldIndexOutsideAreBounded)
{
    TControlTable t;
    t.ControlCount = 60; // more than the table holds
    t.ButtonControl = 999;
    t.AuxControl = -4;
    t.StepIndex = 40;
    TControlBlock& upside = t.Blocks[0] = listBlock("Upside", {"a", "b", "c"});
    upside.Min = 3;
    upside.Max = 1; // Min above Max
    upside.Value = 2;
    TControlBlock& wide = t.Blocks[1] = listBlock("Wide", {"x"});
    wide.Min = -5;
    wide.Max = 500;
    wide.Value = 1000;
    wide.Dependencies[0] = {-7, 56, 1000, 3, INT_MAX, INT_MIN, 51, 55, 0, 2};
    wide.Dependencies[99] = {3};
    TControlBlock& values = t.Blocks[2] = listBlock("Values", {});
    values.Kind = kivo::drivers::ckItemValue;
    values.Min = 0;
    values.Max = 0;
    values.Value = 0;
    values.Parent = 2;
    TControlBlock& range = t.Blocks[3] = rangeBlock("Range", INT_MIN, INT_MAX, INT_MIN, INT_MAX);
    range.Percent = 1;
    range.Multi = 1;
    range.ActiveLink = 99;
    range.Links = {999, -1, 4, 50, 51, INT_MIN};
    range.LinkOwner = 77;
    range.Parent = 4; // itself, and no list
    TControlBlock& scaled = t.Blocks[4] = rangeBlock("Scaled", 10, 0, 5);
    scaled.Scale = 1000;
    scaled.Decimals = -5;
    TControlBlock& reserved = t.Blocks[5] = listBlock("Reserved", {"r"});
    reserved.Kind = 4;
    TControlBlock& unknown = t.Blocks[6] = listBlock("Unknown", {"u"});
    unknown.Kind = 200;
    for (int n = 8; n <= 50; ++n) {
        t.Blocks[n - 1] = listBlock(QString("Self %1").arg(n), {"s"});
        t.Blocks[n - 1].Parent = n;
        t.Blocks[n - 1].Dependencies[0] = {n};
    }
    ASSERT_FALSE(t.problem().isEmpty()) << "what the window logs";

    TK4ControlsContainer model;
    Updates updates;
    updates.attach(model);
    model.LoadTable(t);
    EXPECT_EQ(model.ControlCount(), 50);
    EXPECT_EQ(model.SelectedItemControl(), 0);
    EXPECT_EQ(model.SelectedAnalogControl(), 0);
    EXPECT_EQ(model.StepIndex(), 0);

    EXPECT_EQ(std::tuple(model.Control(1).Min, model.Control(1).Max, model.Control(1).Value), std::tuple(3, 3, 3));
    EXPECT_EQ(model.GetDisplayText(1), "Upside c");
    EXPECT_EQ(std::tuple(model.Control(2).Min, model.Control(2).Max, model.Control(2).Value), std::tuple(1, 100, 1));
    EXPECT_EQ(model.GetDisplayText(2), "Wide x");
    model.SetControlValue(2, 100);
    EXPECT_EQ(model.GetDisplayText(2), "Wide ") << "an item without a label shows an empty text";
    EXPECT_EQ(model.GetDisplayText(3), "Values 0");
    EXPECT_EQ(model.GetDisplayText(4), "Range 0%");
    EXPECT_EQ(model.RangeControl(4)->ActiveLink, 1);
    EXPECT_EQ(model.RangeControl(4)->Links, (std::array<int, 6>{0, 0, 4, 50, 0, 0}));
    EXPECT_EQ(model.RangeControl(4)->LinkOwner, 0);
    EXPECT_EQ(model.GetDisplayText(5), "Scaled 0") << "Value outside 0..10 here: starts at Min 10, scaled by at most 10^9";
    EXPECT_EQ(model.GetDisplayText(6), "");
    EXPECT_TRUE(model.IsHidden(6));
    EXPECT_TRUE(model.IsHidden(7));
    EXPECT_EQ(model.Control(7).Kind, 200);

    // Everything the window may do, over every number, stays inside the model.
    model.SetDisplayMode(TK4ControlsContainer::dmLarge);
    model.ApplyAllDependencies();
    for (int n = -1; n <= 52; ++n) {
        for (const std::int32_t v : {INT_MIN, -1, 0, 1, 3, 99, 100, 101, INT_MAX}) {
            model.SetControlValue(n, v);
            model.StepControl(n, +1);
            model.StepControl(n, -1);
            model.SetActiveLink(n, v);
            (void)model.GetItemLabel(n, v);
            (void)model.GetLinkName(n, v);
        }
        (void)model.GetDisplayText(n);
        (void)model.ExportControl(n);
        model.ImportControlValue(n, t.Blocks[std::clamp(n, 1, 50) - 1]);
    }
    model.SetDisplayMode(TK4ControlsContainer::dmSmall);
    const TControlTable copy = model.CopyTable();
    EXPECT_EQ(copy.ControlCount, 50);
    EXPECT_EQ(copy.control(1).Min, 3);
    EXPECT_EQ(copy.control(2).Max, 100);
    EXPECT_FALSE(updates.take().isEmpty());
}

TEST(HostileTable, ANegativeControlCountIsAnEmptyModel)
{
    TControlTable t = tableOf({listBlock("AGC", {"Fast"})});
    t.ControlCount = -3;
    TK4ControlsContainer model;
    model.LoadTable(t);
    EXPECT_EQ(model.ControlCount(), 0);
    EXPECT_EQ(model.CopyTable().ControlCount, 0);
}
