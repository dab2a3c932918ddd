/*
 * A receiver-properties dialog that shows the owner's table of control blocks as name/value rows
 * in a two-column grid. It edits a value in place by laying one of three shared editors (a combo
 * box, a spin box or a date-time picker) over the selected value cell. Each edit writes straight
 * into the table's block and flags that control as changed. OK hands the whole table to the
 * owner's apply callback; Cancel rejects without calling it. ThvDTPicker pairs a date edit and a
 * time edit over one 32-bit property value and hides the date for time-only values.
 */
#include "shell/radio/kivo_rxprop.h"

#include "shell/radio/kivo_rxprop_datetime.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>

namespace kivo::radio {

using drivers::TControlBlock;

namespace {

// The spin box's arrows repeat every 300 ms while held down.
class SpinRepeatStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        if (hint == SH_SpinBox_ClickAutoRepeatRate)
            return 300;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

// ---- ThvDTPicker --------------------------------------------------------------------------------

ThvDTPicker::ThvDTPicker(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    date_ = new QDateEdit(this);
    date_->setObjectName(QStringLiteral("dtpDate"));
    date_->setAccessibleName(tr("Date"));
    date_->setCalendarPopup(true);
    date_->setMinimumDate(QDate(2000, 1, 1));
    date_->setMaximumDate(QDate(2099, 12, 31));
    date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    time_ = new QTimeEdit(this);
    time_->setObjectName(QStringLiteral("dtpTime"));
    time_->setAccessibleName(tr("Time"));
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    // The two pickers share the width; the time takes what the date leaves.
    row->addWidget(date_, 1);
    row->addWidget(time_, 1);
    // This is only provisional: SetValue below points the focus at the date edit unless the value
    // is time-only.
    setFocusProxy(time_);
    connect(date_, &QDateEdit::dateChanged, this, &ThvDTPicker::dateEdited);
    connect(time_, &QTimeEdit::timeChanged, this, &ThvDTPicker::timeEdited);
    // Starts from the value 0 so the text and both edits are filled before first display. SetValue
    // raises setting_, so no OnChange is emitted.
    SetValue(0);
}

// Keeps the stored value and its display text in step. SetValue, dateEdited and timeEdited all
// change value_ through here.
void ThvDTPicker::takeValue(std::int32_t value)
{
    value_ = value;
    text_ = PropertyDateTimeText(value, rtl::DateFormatSettings::system());
}

void ThvDTPicker::SetValue(std::int32_t value)
{
    takeValue(value);
    const QDateTime dt = PropertyDateTime(value);
    // The edits emit dateChanged and timeChanged while being set. With setting_ raised, those
    // slots return early instead of rebuilding the value and emitting OnChange.
    setting_ = true;
    const bool timeOnly = PropertyIsTimeOnly(value);
    // A time-only value hides the date edit and leaves its date untouched; focus then goes to the
    // time edit.
    date_->setVisible(!timeOnly);
    if (!timeOnly)
        date_->setDate(dt.date());
    time_->setTime(dt.time());
    setFocusProxy(timeOnly ? static_cast<QWidget*>(time_) : date_);
    setting_ = false;
}

void ThvDTPicker::dateEdited()
{
    if (setting_)
        return;
    // The new date is combined with the time of the stored value, not the time edit's, in local
    // time, and converted back to a property value before OnChange.
    takeValue(PropertyDateTimeValue(QDateTime(date_->date(), PropertyDateTime(value_).time(), Qt::LocalTime)));
    emit OnChange();
}

void ThvDTPicker::timeEdited()
{
    if (setting_)
        return;
    const QTime t = time_->time();
    // Seconds are dropped, as the edit shows only HH:mm, and the date comes from the stored value.
    // So a date-time value keeps its date when only the time is changed.
    takeValue(PropertyDateTimeValue(QDateTime(PropertyDateTime(value_).date(), QTime(t.hour(), t.minute()), Qt::LocalTime)));
    emit OnChange();
}

// ---- TRxProp ------------------------------------------------------------------------------------

TRxProp::TRxProp(QWidget* parent, TRxPropOwner owner)
    : QDialog(parent)
    , owner_(std::move(owner))
    , table_(std::make_unique<TPropertiesTable>())
{
    setObjectName(QStringLiteral("RxProp"));
    setWindowTitle(tr("Receiver Properties"));
    FormCreate();
}

TRxProp::~TRxProp()
{
    // The editors go with the dialog; no focus change may reach a half-destroyed dialog.
    disconnect(qApp, nullptr, this, nullptr);
}

void TRxProp::FormCreate()
{
    // Without a GetPropertiesTable callback, the table stays as constructed and the grid shows
    // whatever rows PropertyRows finds in it.
    if (owner_.GetPropertiesTable)
        owner_.GetPropertiesTable(*table_);
    // rows_ maps each grid row to a control in the table. block() indexes through it, so it must
    // be filled before the grid is built and sized.
    rows_ = PropertyRows(*table_);

    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(static_cast<int>(rows_.size()), 2, this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setAccessibleName(tr("Receiver properties"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid never edits cells itself; values change only through the editors that
    // gridSelectCell lays over the cells.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab is left to the focus chain, so it leaves the grid instead of stepping from cell to cell.
    grid_->setTabKeyNavigation(false);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both columns half the width.
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(grid_);

    // The three editors, hidden until a value cell is selected; they sit over the grid.
    listBox_ = new QComboBox(grid_->viewport());
    listBox_->setObjectName(QStringLiteral("listBox"));
    listBox_->setAutoFillBackground(true);
    spinEdit_ = new QSpinBox(grid_->viewport());
    spinEdit_->setObjectName(QStringLiteral("spinEdit"));
    // The style is parented to the spin box so that it is deleted with it, because setStyle does
    // not take ownership.
    auto* repeat = new SpinRepeatStyle;
    repeat->setParent(spinEdit_);
    spinEdit_->setStyle(repeat);
    picker_ = new ThvDTPicker(grid_->viewport());
    picker_->setObjectName(QStringLiteral("dtPicker"));
    picker_->setAutoFillBackground(true);
    // Each editor is filtered so that Return, Enter, Tab and Backtab end the edit. The picker's
    // inner date and time edits are filtered as well because they, not the picker, receive the key
    // presses.
    for (QWidget* editor : {static_cast<QWidget*>(listBox_), static_cast<QWidget*>(spinEdit_), static_cast<QWidget*>(picker_)}) {
        editor->hide();
        editor->installEventFilter(this);
    }
    for (QWidget* part : {static_cast<QWidget*>(picker_->datePicker()), static_cast<QWidget*>(picker_->timePicker())})
        part->installEventFilter(this);
    connect(listBox_, &QComboBox::currentIndexChanged, this, &TRxProp::editorChanged);
    connect(spinEdit_, &QSpinBox::valueChanged, this, &TRxProp::editorChanged);
    connect(picker_, &ThvDTPicker::OnChange, this, &TRxProp::editorChanged);
    // Every focus change in the application is watched so that focus moving elsewhere closes the
    // editor; the destructor disconnects this.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });

    // Every row as high as the tallest editor, so that none is cut off.
    const int rowHeight = std::max({listBox_->sizeHint().height(), spinEdit_->sizeHint().height(),
                                    picker_->sizeHint().height()}) + 2;
    // The extra 2 pixels make room for the one-pixel inset each editor gets on every side of its
    // cell.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setDefaultSectionSize(rowHeight);
    int nameWidth = 0;
    // A dated value shows the date and the time picker side by side.
    int valueWidth = picker_->datePicker()->sizeHint().width() + picker_->timePicker()->sizeHint().width();
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const TControlBlock& b = block(r);
        auto* name = new QTableWidgetItem(rows_[r].name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid_->setItem(r, 0, name);
        // The value column shows each block's text from the start. The date-time text is passed
        // for every row, whatever its kind.
        auto* value = new QTableWidgetItem(PropertyValueText(b, PropertyDateTimeText(b.Value, rtl::DateFormatSettings::system())));
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid_->setItem(r, 1, value);
        nameWidth = std::max(nameWidth, grid_->fontMetrics().horizontalAdvance(rows_[r].name));
        if (b.Kind == drivers::ckItemLabel)
            for (const QString& label : ListLabels(b))
                valueWidth = std::max(valueWidth, grid_->fontMetrics().horizontalAdvance(label) + 40);
    }
    // Both columns half the width: wide enough for the longest name and the widest editor.
    const int column = std::max(nameWidth + 12, valueWidth + 4);
    // At least one row is visible, even for an empty table, and at most 14; a table of 20 rows
    // scrolls after the fourteenth.
    const int visibleRows = std::clamp(static_cast<int>(rows_.size()), 1, 14);
    // The scroll bar's width is added so that a scroll bar appearing later does not eat into the
    // value column.
    grid_->setMinimumSize(2 * column + 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width(),
                          visibleRows * rowHeight + 2 * grid_->frameWidth());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnApply_ = new QPushButton(tr("Apply"), this);
    btnApply_->setObjectName(QStringLiteral("btnApply"));
    // Apply is hidden and disabled; the table reaches the owner through OK, which calls the same
    // handler.
    btnApply_->hide();
    btnApply_->setEnabled(false);
    btnClose_ = new QPushButton(tr("OK"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    btnClose_->setDefault(true);
    btnCancel_ = new QPushButton(tr("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnApply_);
    buttons->addWidget(btnClose_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);
    connect(btnClose_, &QPushButton::clicked, this, &TRxProp::btnCloseClick);
    connect(btnApply_, &QPushButton::clicked, this, &TRxProp::btnApplyClick);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Both keyboard moves (currentCellChanged) and clicks reach gridSelectCell. So clicking the
    // cell that is already current after an edit reopens its editor.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int column) { gridSelectCell(row, column); });
    connect(grid_, &QTableWidget::cellClicked, this, &TRxProp::gridSelectCell);
    // Scrolling ends any open edit and copies the editor's text into its cell.
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (editing())
            editorExit();
    });
    grid_->installEventFilter(this);
    grid_->setFocus();
}

TControlBlock& TRxProp::block(int row)
{
    // at() throws for a row outside rows_; gridSelectCell checks the range first, and the other
    // callers pass editRow_.
    return table_->block(rows_.at(static_cast<std::size_t>(row)).control);
}

QWidget* TRxProp::activeEditor() const
{
    // gridSelectCell opens no editor while one is editing, so the first visible one in this order
    // is the active one.
    for (QWidget* editor : {static_cast<QWidget*>(listBox_), static_cast<QWidget*>(spinEdit_), static_cast<QWidget*>(picker_)})
        if (!editor->isHidden())
            return editor;
    return nullptr;
}

bool TRxProp::editing() const
{
    // editRow_ is -1 once editorExit has run, so a visible editor without a row does not count as
    // an edit.
    return activeEditor() != nullptr && editRow_ >= 0;
}

void TRxProp::gridSelectCell(int row, int column)
{
    // Choosing any cell other than the edited value cell ends the edit; selecting the same cell
    // again keeps it open.
    if (editing() && (row != editRow_ || column != 1))
        editorExit();
    // Name cells, a row of -1 (the grid has no current cell) and an edit that is still open all do
    // nothing here.
    if (column != 1 || row < 0 || row >= static_cast<int>(rows_.size()) || editing())
        return;
    const TControlBlock& b = block(row);
    QWidget* editor = nullptr;
    // The editor takes the control's values before it is shown: nothing counts as a change yet.
    switch (b.Kind) {
    case drivers::ckRange:
        // A Max below Min is raised to Min so that the range is never inverted, and a step under 1
        // becomes 1. For example, Min 5, Max 2 and Step 0 give the range 5..5 stepping by 1.
        spinEdit_->setRange(b.Min, std::max(b.Min, b.Max));
        spinEdit_->setSingleStep(std::max(b.Step, 1));
        spinEdit_->setValue(b.Value);
        editor = spinEdit_;
        break;
    case drivers::ckItemLabel:
        listBox_->clear();
        listBox_->addItems(ListLabels(b));
        // The index base is Min, but never below 1. editorChanged uses the same base to map back,
        // so the round trip agrees.
        listBox_->setCurrentIndex(ListIndexOfValue(b.Value, std::max(b.Min, 1)));
        editor = listBox_;
        break;
    case drivers::ckDateTime:
        picker_->SetValue(b.Value);
        editor = picker_;
        break;
    default:
        return; // the item value kinds have no editor
    }
    editor->setAccessibleName(rows_[row].name);
    // The rectangle is in viewport coordinates, matching the editors' viewport parent. It is inset
    // one pixel on each side so the grid lines stay visible.
    editor->setGeometry(grid_->visualItemRect(grid_->item(row, 1)).adjusted(1, 1, -1, -1));
    // editRow_ is set before show() and setFocus(), so the focus change they cause finds an open
    // edit that already owns the new focus widget.
    editRow_ = row;
    editor->show();
    editor->raise();
    editor->setFocus();
}

void TRxProp::editorChanged()
{
    QWidget* editor = activeEditor();
    if (!editor || editRow_ < 0)
        return;
    const int row = editRow_;
    TControlBlock& b = block(row);
    // Any change signal from the shown editor flags the control as changed, even if the value ends
    // where it began.
    table_->flag(rows_[row].control) = TPropertiesTable::kFlagChanged;
    if (editor == listBox_) {
        b.Value = ValueOfListIndex(listBox_->currentIndex(), std::max(b.Min, 1));
        grid_->item(row, 1)->setText(listBox_->currentText());
    } else if (editor == spinEdit_) {
        b.Value = spinEdit_->value();
        // The cell shows the spin box's text, prefix and suffix included, not the bare number.
        grid_->item(row, 1)->setText(spinEdit_->text());
    } else {
        b.Value = picker_->Value();
        grid_->item(row, 1)->setText(picker_->Text());
    }
}

void TRxProp::editorExit()
{
    QWidget* editor = activeEditor();
    if (!editor)
        return;
    const int row = editRow_;
    // editRow_ is cleared before hiding, so no change signal or focus change raised while the
    // editor hides is taken for an open edit.
    editRow_ = -1;
    if (row >= 0) {
        const QString text = editor == listBox_ ? listBox_->currentText()
            : editor == spinEdit_               ? spinEdit_->text()
                                                : picker_->Text();
        grid_->item(row, 1)->setText(text);
    }
    editor->hide();
    grid_->setFocus();
}

void TRxProp::focusMoved(QWidget* now)
{
    QWidget* editor = activeEditor();
    if (!editor || !now)
        return;
    // The editor's own pop-ups (the list, the calendar) are windows of their own: they belong
    // to it all the same.
    for (QWidget* w = now; w; w = w->parentWidget())
        if (w == editor)
            return;
    // Focus anywhere else ends the edit, including in another window of the application. Focus
    // moving to no widget (now is null) keeps the edit open.
    editorExit();
}

bool TRxProp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == grid_) {
            // F2 or Space on any cell opens that row's value editor. gridSelectCell is also called
            // directly because no change signal fires when the value cell was already current.
            if ((key == Qt::Key_F2 || key == Qt::Key_Space) && grid_->currentRow() >= 0) {
                grid_->setCurrentCell(grid_->currentRow(), 1);
                gridSelectCell(grid_->currentRow(), 1);
                return true;
            }
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Leaving the editor returns to the grid, whose arrows then move between the rows.
            if (editing()) {
                editorExit();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TRxProp::btnApplyClick()
{
    // Nothing is applied for an empty table or when there is no apply callback. Otherwise the
    // whole table goes, and its flags mark which controls changed.
    if (!rows_.empty() && owner_.ApplyPropertiesTable)
        owner_.ApplyPropertiesTable(*table_);
}

void TRxProp::btnCloseClick()
{
    // The open edit is closed first so that its cell text is final; editorChanged has already
    // written the value itself.
    if (editing())
        editorExit();
    // OK always applies before accepting, whether or not anything changed.
    btnApplyClick();
    accept();
}

} // namespace kivo::radio

#include "moc_kivo_rxprop.cpp"
