/*
 * Implements TCheckedComboBox on its own QStandardItemModel, whose items can be checked but not
 * selected. An event filter on the popup view and on its viewport turns a mouse release or Space
 * into a check toggle and consumes the event, so the list stays open. Every check change, whether
 * from the filter or from setChecked, reaches the model's itemChanged signal, which repaints the
 * closed box and emits checkChanged. paintEvent draws the closed box with the checked texts joined
 * by commas in place of the current item.
 */
#include "propagation/beaconwin/checked_combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kivo::propagation {

TCheckedComboBox::TCheckedComboBox(QWidget* parent)
    : QComboBox(parent)
    , model_(new QStandardItemModel(this))
{
    // The combo shows model_ itself, so the rows the popup lists are exactly the rows the item
    // methods read and write by index.
    setModel(model_);
    // Both filters are needed: key presses reach the view, while mouse releases reach its
    // viewport.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    // itemChanged fires for any change to an item, including a check set by code. update()
    // repaints the closed box so it shows the new comma list at once.
    connect(model_, &QStandardItemModel::itemChanged, this, [this] {
        update();
        emit checkChanged();
    });
}

void TCheckedComboBox::addCheckItem(const QString& text, bool checked)
{
    auto* item = new QStandardItem(text);
    // The flags leave out Qt::ItemIsSelectable, so a click only toggles the check and never makes
    // the item the combo's current entry.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    model_->appendRow(item);
}

void TCheckedComboBox::clearItems()
{
    model_->clear();
}

bool TCheckedComboBox::isChecked(int index) const
{
    // item() gives null for a row that does not exist, so an index out of range reads as unchecked
    // here and is ignored by setChecked.
    const QStandardItem* item = model_->item(index);
    return item && item->checkState() == Qt::Checked;
}

void TCheckedComboBox::setChecked(int index, bool checked)
{
    if (QStandardItem* item = model_->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList TCheckedComboBox::checkedTexts() const
{
    QStringList texts;
    // Rows are walked in model order, so the comma list follows the order the items were added in,
    // not the order they were checked.
    for (int i = 0; i < model_->rowCount(); ++i)
        if (isChecked(i))
            texts << model_->item(i)->text();
    return texts;
}

QString TCheckedComboBox::displayText() const
{
    return checkedTexts().join(QStringLiteral(", "));
}

bool TCheckedComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // A release over an item, or Space on the current one, toggles it; the list stays open
    // for the next one.
    QModelIndex index;
    // For a release over empty space below the last row, indexAt gives an invalid index;
    // itemFromIndex then returns null and nothing toggles.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease)
        index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (watched == view() && event->type() == QEvent::KeyPress
             && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        index = view()->currentIndex();
    else
        return QComboBox::eventFilter(watched, event);
    if (QStandardItem* item = model_->itemFromIndex(index))
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // The event is consumed in both cases. Otherwise the combo would treat the release as a choice
    // and close the list.
    return true;
}

void TCheckedComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // With " 14.1" and " 28.2" checked, the label reads " 14.1,  28.2"; the double space comes
    // from the items' own leading spaces.
    option.currentText = displayText();
    // The icon is cleared so that no single item's icon appears beside a label that stands for
    // several items.
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace kivo::propagation

#include "moc_checked_combo_box.cpp"
