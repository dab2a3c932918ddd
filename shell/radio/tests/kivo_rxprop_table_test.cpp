// The properties table between the radio window's model and the Receiver Properties dialog:
// which controls it holds, what applying it sends, and the lists that do not start at item 1.

#include "shell/radio/kivo_rxprop_table.h"

#include "drivers/kivo_r8ab/r8ab_support.h"
#include "platform/rtl/kivo_exceptions.h"
#include "shell/radio/kivo_radio_1.h"
#include "shell/radio/tests/radio_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::radio;
using kivo::drivers::TControlBlock;
using kivo::drivers::TControlTable;
namespace r8ab = kivo::drivers::r8ab;

namespace {

class R8Properties : public testing::Test {
protected:
    void SetUp() override
    {
        model.LoadTable(r8ab::defaultTable(r8ab::modelTable(r8ab::Model::R8B), false));
        GetPropertiesTable(model, *table);
    }
    TPropertiesSink sink()
    {
        return {[this](int control, std::int32_t value) {
                    sent << QStringLiteral("%1=%2").arg(control).arg(value);
                    return refuse == control ? kivo::com::E_FAIL : kivo::com::S_OK;
                },
                [this](const std::exception& e, const QString& where) { errors << where; }};
    }
    // Changes control n's value in the table as the dialog does.
    void change(int n, std::int32_t value)
    {
        table->flag(n) = TPropertiesTable::kFlagChanged;
        table->block(n).Value = value;
    }

    TK4ControlsContainer model;
    std::unique_ptr<TPropertiesTable> table = std::make_unique<TPropertiesTable>();
    QStringList sent;
    QStringList errors;
    int refuse = 0;
};

} // namespace

TEST_F(R8Properties, HoldsExactlyThePropertyControlsInControlOrder)
{
    std::vector<int> flagged;
    for (int n = 1; n <= TPropertiesTable::kCount; ++n) {
        EXPECT_TRUE(table->flag(n) == 0 || table->flag(n) == 1) << n;
        if (table->flag(n) == 1)
            flagged.push_back(n);
        else
            EXPECT_FALSE(table->block(n).inUse()) << n << ": only properties have a block";
    }
    EXPECT_EQ(flagged, (std::vector<int>{r8ab::ctlTimerRelay, r8ab::ctlDisplayRes, r8ab::ctlTurnOffOnExit,
                                         r8ab::ctlSetClockOnExit, r8ab::ctlTimer1, r8ab::ctlTimer1On, r8ab::ctlTimer1Off,
                                         r8ab::ctlTimer2, r8ab::ctlTimer2On, r8ab::ctlTimer2Off}));
    const std::vector<TRxPropRow> rows = PropertyRows(*table);
    ASSERT_EQ(rows.size(), flagged.size());
    EXPECT_EQ(rows[0].name, "Timer Relay");
    EXPECT_EQ(rows[0].kind, kivo::drivers::ckItemLabel);
    EXPECT_EQ(rows[5].name, " Timer 1 On");
    EXPECT_EQ(rows[5].kind, kivo::drivers::ckDateTime);
    EXPECT_EQ(table->block(r8ab::ctlTimerRelay), model.ExportControl(r8ab::ctlTimerRelay));

    // Read again it starts from nothing.
    change(r8ab::ctlTimer1, 2);
    table->flag(r8ab::ctlMode) = 1;
    GetPropertiesTable(model, *table);
    EXPECT_EQ(table->flag(r8ab::ctlTimer1), 1);
    EXPECT_EQ(table->flag(r8ab::ctlMode), 0);
    EXPECT_EQ(table->block(r8ab::ctlTimer1).Value, 1);
}

TEST_F(R8Properties, ApplyingSendsExactlyTheChangedControlsInOrderAndTheModelTakesTheirValues)
{
    EXPECT_TRUE(ApplyPropertiesTable(model, *table, sink()).empty()) << "nothing changed, nothing sent";
    EXPECT_TRUE(sent.isEmpty());

    change(r8ab::ctlTimer1On, 0x00003000);
    change(r8ab::ctlTimerRelay, 2);
    const std::vector<int> done = ApplyPropertiesTable(model, *table, sink());
    EXPECT_EQ(done, (std::vector<int>{r8ab::ctlTimerRelay, r8ab::ctlTimer1On}));
    EXPECT_EQ(sent, (QStringList{"8=2", "17=12288"}));
    EXPECT_EQ(model.Control(r8ab::ctlTimerRelay).Value, 2);
    EXPECT_EQ(model.Control(r8ab::ctlTimer1On).Value, 0x00003000);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(R8Properties, ARefusedCommandEndsTheLoopIsLoggedAndWhatWasSentStaysSent)
{
    change(r8ab::ctlTimerRelay, 2);
    change(r8ab::ctlTimer1, 2);
    change(r8ab::ctlTimer2, 2);
    refuse = r8ab::ctlTimer1;
    const std::vector<int> done = ApplyPropertiesTable(model, *table, sink());
    EXPECT_EQ(done, std::vector<int>{r8ab::ctlTimerRelay});
    EXPECT_EQ(sent, (QStringList{"8=2", "16=2"})) << "the refused one was tried, the next one not";
    EXPECT_EQ(errors, QStringList{"RADIO-019"});
    EXPECT_EQ(model.Control(r8ab::ctlTimer2).Value, 1);
}

TEST(PropertyLists, AListThatStartsAboveItemOneMapsEntryToValueMinusMin)
{
    TControlBlock b;
    b.Name = "Band";
    b.Kind = kivo::drivers::ckItemLabel;
    b.Min = 3;
    b.Max = 5;
    b.Value = 4;
    for (int k = 1; k <= 6; ++k)
        b.itemLabel(k) = QStringLiteral("item %1").arg(k);
    EXPECT_EQ(ListLabels(b), (QStringList{"item 3", "item 4", "item 5"}));
    EXPECT_EQ(ListIndexOfValue(b.Value, b.Min), 1);
    EXPECT_EQ(ValueOfListIndex(2, b.Min), 5);
    EXPECT_EQ(PropertyValueText(b, "unused"), "item 4");

    // Bounds the table may break: items are 1..100.
    b.Min = -5;
    b.Max = 200;
    EXPECT_EQ(ListLabels(b).size(), 100);
    b.Value = 0;
    EXPECT_EQ(PropertyValueText(b, {}), "");
    b.Value = 101;
    EXPECT_EQ(PropertyValueText(b, {}), "");
}

TEST(PropertyLists, TheValueColumnByKind)
{
    TControlBlock b;
    b.Value = 2;
    b.itemLabel(2) = "two";
    b.itemValue(2) = 22;
    const struct {
        std::uint8_t kind;
        QString text;
    } cases[] = {{kivo::drivers::ckRange, "2"},
                 {kivo::drivers::ckItemLabel, "two"},
                 {kivo::drivers::ckItemValue, ""},
                 {kivo::drivers::ckItemValueByLabel, ""},
                 {kivo::drivers::ckDateTime, "06:30"},
                 {kivo::drivers::ckNoKind, ""}};
    for (const auto& c : cases) {
        b.Kind = c.kind;
        EXPECT_EQ(PropertyValueText(b, "06:30"), c.text) << int(c.kind);
    }
}
