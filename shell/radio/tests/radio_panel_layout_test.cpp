// Which controls the radio window shows where, and the large display's geometry, without a
// window: from a table made here and from the R8's own tables.

#include "shell/radio/radio_panel_layout.h"

#include "drivers/kivo_r8ab/r8ab_support.h"

#include <gtest/gtest.h>

using namespace kivo::radio;
using kivo::drivers::ckItemLabel;
using kivo::drivers::ckItemValue;
using kivo::drivers::ckRange;
using kivo::drivers::TControlTable;

namespace {

// 1 Mode (items), 2 Volume (range), 3 Levels (group of 4 and 5), 4 RF, 5 IF (members),
// 6 Setting (property), 7 Secret (hidden), 8 Rate (items shown by value, Min 2).
TControlTable panelTable()
{
    TControlTable t;
    auto item = [&](int n, const char* name) -> TControlBlock& {
        TControlBlock& b = t.control(n);
        b.Name = QLatin1String(name);
        b.Kind = ckItemLabel;
        b.Enabled = 1;
        b.Min = b.Value = 1;
        b.Max = 2;
        b.itemLabel(1) = "One";
        b.itemLabel(2) = "Two";
        return b;
    };
    auto range = [&](int n, const char* name) -> TControlBlock& {
        TControlBlock& b = t.control(n);
        b.Name = QLatin1String(name);
        b.Kind = ckRange;
        b.Enabled = 1;
        b.Max = 10;
        b.Step = 1;
        return b;
    };
    item(1, "Mode");
    range(2, "Volume");
    TControlBlock& group = range(3, "Levels");
    group.Multi = 1;
    group.ActiveLink = 2;
    group.Links = {4, 5, 0, 0, 0, 0};
    range(4, "RF").LinkOwner = 3;
    range(5, "IF").LinkOwner = 3;
    item(6, "Setting").Settings = 1;
    item(7, "Secret").Hidden = 1;
    TControlBlock& rate = item(8, "Rate");
    rate.Kind = ckItemValue;
    rate.Min = rate.Value = 2;
    rate.Max = 3;
    rate.ItemValues[1] = 1200;
    rate.ItemValues[2] = 9600;
    t.recount();
    return t;
}

} // namespace

TEST(RadioPanels, ShowsListAndRangeControlsButNeitherPropertiesHiddenNorGroupMembers)
{
    TK4ControlsContainer model;
    model.LoadTable(panelTable());
    EXPECT_EQ(ShownItemControls(model), (std::vector<int>{1, 8}));
    EXPECT_EQ(ShownRangeControls(model), (std::vector<int>{2, 3}));
    EXPECT_TRUE(HasPropertyControls(model));

    // A group stands for the member it shows; members lead to their group's button.
    EXPECT_EQ(SelectedMember(model, 3), 5);
    EXPECT_EQ(SelectedMember(model, 2), 2);
    EXPECT_EQ(MemberSlot(model, 3, 4), 1);
    EXPECT_EQ(MemberSlot(model, 3, 5), 2);
    EXPECT_EQ(MemberSlot(model, 3, 2), 0);
    EXPECT_EQ(ButtonControlOf(model, 4), 3);
    EXPECT_EQ(ButtonControlOf(model, 2), 2);

    // Items are captioned by their label, or by their value for a list shown by value; the
    // list starts at its own Min.
    EXPECT_EQ(ItemCaption(model, 1, 2), "Two");
    EXPECT_EQ(ItemCaption(model, 8, 2), "1200");
    EXPECT_EQ(ItemCaption(model, 8, 3), "9600");
}

TEST(RadioPanels, TheR8sShowTheirPanelControlsAndOfferTheirProperties)
{
    using namespace kivo::drivers::r8ab;
    for (Model m : {Model::R8A, Model::R8B}) {
        TK4ControlsContainer model;
        model.LoadTable(defaultTable(modelTable(m), false));
        QStringList names;
        for (int c : ShownItemControls(model))
            names << model.Control(c).Name;
        EXPECT_EQ(names, (QStringList{"Mode", "Filter", "Gain", "AGC", "Ant", "Notch", "VFO", "NB", "Lock"}));
        EXPECT_TRUE(ShownRangeControls(model).empty());
        EXPECT_TRUE(HasPropertyControls(model));
    }
}

namespace {

struct GridCase {
    int items;
    int ranges;
    int columns;
    const char* font;
    int points;
};

// Three columns up to 10 list controls, four above; one fewer beside range controls when there
// are fewer than 7 list controls.
const GridCase kGrids[] = {
    {9, 0, 3, "Arial", 8},       {10, 0, 3, "Arial", 8}, {11, 0, 4, "Small Fonts", 7},
    {6, 2, 2, "Arial", 8},       {7, 2, 3, "Arial", 8},  {12, 3, 4, "Small Fonts", 7},
};

} // namespace

TEST(LargeDisplay, TheItemGridHasItsColumnsAndFontFromTheNumberOfControls)
{
    for (const GridCase& g : kGrids) {
        SCOPED_TRACE(testing::Message() << g.items << " items, " << g.ranges << " ranges");
        const TLargeLayout l = LargeLayout(400, 300, g.items, g.ranges);
        EXPECT_EQ(l.columns, g.columns);
        EXPECT_EQ(l.itemFont, QLatin1String(g.font));
        EXPECT_EQ(l.itemFontPoints, g.points);
        ASSERT_EQ(int(l.itemButtons.size()), g.items);
        // Row by row from the left; each button H/10 high; the last row ends at the bottom.
        EXPECT_EQ(l.itemButtons[0].height(), 30);
        EXPECT_EQ(l.itemButtons[1].top(), l.itemButtons[0].top());
        EXPECT_GT(l.itemButtons[1].left(), l.itemButtons[0].right());
        EXPECT_EQ(l.itemButtons[g.columns].left(), l.itemButtons[0].left());
        EXPECT_LE(l.itemButtons.back().bottom(), 300);
        EXPECT_LT(l.display.bottom(), l.itemButtons[0].top());
        // The grid stays left of the range column.
        for (const QRect& r : l.itemButtons)
            EXPECT_TRUE(!l.hasRangeColumn || r.right() < l.column.left()) << r.right();
    }
}

TEST(LargeDisplay, TheRangeColumnGrowsWithItsButtonsAndStaysInside)
{
    // W 400, H 330: the column is W/4 + 2 = 102 wide, buttons H/11 = 30 high and W/4 - 3 = 97
    // wide; its height is H/3 for up to 2 controls, H/2 - 2 up to 4, H - 2 above.
    const int heights[] = {110, 110, 163, 163, 328, 328};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const TLargeLayout l = LargeLayout(400, 330, 3, n);
        ASSERT_TRUE(l.hasRangeColumn);
        EXPECT_EQ(l.column.width(), 102);
        EXPECT_EQ(l.column.right(), 399);
        EXPECT_EQ(l.column.height(), heights[n - 1]);
        EXPECT_EQ(l.minus.width(), 48);
        EXPECT_EQ(l.plus.width(), 48);
        EXPECT_EQ(l.minus.top(), l.plus.top());
        ASSERT_EQ(int(l.rangeButtons.size()), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(l.rangeButtons[i].size(), QSize(97, 30));
            EXPECT_GT(l.rangeButtons[i].top(), (i ? l.rangeButtons[i - 1] : l.minus).bottom());
            EXPECT_LE(l.rangeButtons[i].bottom(), l.column.bottom() + 1);
        }
    }
    // More buttons than the column holds at H/11 get lower rather than overlap.
    const TLargeLayout many = LargeLayout(400, 330, 0, 14);
    for (std::size_t i = 1; i < many.rangeButtons.size(); ++i)
        EXPECT_GT(many.rangeButtons[i].top(), many.rangeButtons[i - 1].bottom());
    EXPECT_LE(many.rangeButtons.back().bottom(), 330);
}

TEST(LargeDisplay, TheDisplayAreaHoldsLedButtonsAndMeterWithoutOverlap)
{
    for (const QSize size : {QSize(300, 200), QSize(420, 260), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        const TLargeLayout l = LargeLayout(size.width(), size.height(), 9, 0);
        EXPECT_FALSE(l.hasRangeColumn);
        for (const QRect& r : {l.led, l.up, l.down, l.step, l.meter, l.status}) {
            EXPECT_TRUE(l.display.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_FALSE(r.isEmpty());
        }
        EXPECT_LT(l.led.bottom(), l.up.top());
        EXPECT_LT(l.up.bottom(), l.down.top());
        EXPECT_LT(l.down.bottom(), l.step.top());
        EXPECT_GT(l.meter.left(), l.up.right());
        EXPECT_LT(l.meter.bottom(), l.status.top());
        // Without a range column the grid takes the whole width.
        EXPECT_GT(l.itemButtons[2].right(), size.width() * 9 / 10);
    }
}
