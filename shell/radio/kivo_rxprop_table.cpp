#include "shell/radio/kivo_rxprop_table.h"

#include "platform/com/com_base.h"
#include "shell/radio/kivo_radio_1.h"

namespace kivo::radio {

using drivers::TControlBlock;

void GetPropertiesTable(const TK4ControlsContainer& model, TPropertiesTable& table)
{
    table.Flags.fill(0);
    table.Blocks.fill(TControlBlock());
    const int count = std::min(model.ControlCount(), TPropertiesTable::kCount);
    for (int n = 1; n <= count; ++n) {
        if (!model.IsProperty(n))
            continue;
        table.block(n) = model.ExportControl(n);
        table.flag(n) = TPropertiesTable::kFlagProperty;
    }
}

std::vector<int> ApplyPropertiesTable(TK4ControlsContainer& model, const TPropertiesTable& table,
                                      const TPropertiesSink& sink)
{
    std::vector<int> sent;
    try {
        for (int n = 1; n <= TPropertiesTable::kCount; ++n) {
            if (table.flag(n) != TPropertiesTable::kFlagChanged)
                continue;
            model.ImportControlValue(n, table.block(n));
            com::check(sink.command(n, table.block(n).Value), QStringLiteral("Command(1, %1, %2)").arg(n).arg(table.block(n).Value));
            sent.push_back(n);
        }
    } catch (const std::exception& e) {
        if (sink.logError)
            sink.logError(e, QStringLiteral("RADIO-019"));
    }
    return sent;
}

std::vector<TRxPropRow> PropertyRows(const TPropertiesTable& table)
{
    std::vector<TRxPropRow> rows;
    for (int n = 1; n <= TPropertiesTable::kCount; ++n)
        if (table.flag(n) == TPropertiesTable::kFlagProperty)
            rows.push_back({n, table.block(n).Kind, table.block(n).Name});
    return rows;
}

QStringList ListLabels(const TControlBlock& block)
{
    QStringList labels;
    const int first = std::max(block.Min, 1);
    const int last = std::min(block.Max, TControlBlock::kItemCount);
    for (int k = first; k <= last; ++k)
        labels << block.itemLabel(k);
    return labels;
}

QString PropertyValueText(const TControlBlock& block, const QString& dateTimeText)
{
    switch (block.Kind) {
    case drivers::ckRange:
        return QString::number(block.Value);
    case drivers::ckItemLabel:
        return block.Value >= 1 && block.Value <= TControlBlock::kItemCount ? block.itemLabel(block.Value) : QString();
    case drivers::ckDateTime:
        return dateTimeText;
    default:
        return {};
    }
}

} // namespace kivo::radio
