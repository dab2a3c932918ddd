/*
 * The selection dialog's kind and beacon table are copied at construction and are used both ways.
 * SetFlags fills the check combo from BeaconSelectItems. Flags turns the current checks back into
 * bytes through BeaconSelectFlags. Each check change refreshes the memo, which lists the checked
 * items.
 */
#include "propagation/beaconwin/beacon_select.h"

#include "propagation/beaconwin/beacon_dialog.h"
#include "propagation/beaconwin/checked_combo_box.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kivo::propagation {

TBeaconSelect::TBeaconSelect(QWidget* owner, bool scheduled, TBeaconSelectKind kind, const TBeaconTable& beacons)
    : QDialog(owner)
    , kind_(kind)
    , beacons_(beacons)
{
    setObjectName(QStringLiteral("BeaconSelect"));
    setWindowTitle(BeaconSelectCaption(kind, scheduled));

    cbSelect = new TCheckedComboBox(this);
    cbSelect->setObjectName(QStringLiteral("cbSelect"));
    cbSelect->setMinimumWidth(200);
    mem = new QPlainTextEdit(this);
    mem->setObjectName(QStringLiteral("mem"));
    mem->setReadOnly(true);
    // Hidden at first; cbSelectChange switches the bar on once the memo is long enough.
    mem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mem->setMinimumSize(200, 180);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbSelect);
    layout->addWidget(mem);
    layout->addLayout(OkCancelRow(this, btnOk, btnCancel));

    connect(cbSelect, &TCheckedComboBox::checkChanged, this, &TBeaconSelect::cbSelectChange);
}

void TBeaconSelect::SetFlags(std::span<const std::uint8_t> flags)
{
    // Blocks checkChanged while items are cleared and added one by one, so the memo is rebuilt
    // only once, by the call below.
    const QSignalBlocker block(cbSelect);
    cbSelect->clearItems();
    for (const TBeaconSelectItem& item : BeaconSelectItems(kind_, beacons_, flags))
        cbSelect->addCheckItem(item.text, item.checked);
    cbSelectChange();
}

QList<TBeaconSelectItem> TBeaconSelect::Items() const
{
    QList<TBeaconSelectItem> items;
    // Read back in combo order, which is the order BeaconSelectFlags expects for bands.
    for (int i = 0; i < cbSelect->count(); ++i)
        items.append({cbSelect->itemText(i), cbSelect->isChecked(i)});
    return items;
}

std::vector<std::uint8_t> TBeaconSelect::Flags() const
{
    return BeaconSelectFlags(kind_, beacons_, Items());
}

void TBeaconSelect::cbSelectChange()
{
    const QStringList lines = CheckedItemLines(Items());
    mem->setPlainText(lines.join(QLatin1Char('\n')));
    // For example, 12 checked items leave the bar off and 13 turn it on.
    mem->setVerticalScrollBarPolicy(lines.size() >= kMemoScrollLines ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
    cbSelect->update();
}

} // namespace kivo::propagation

#include "moc_beacon_select.cpp"
