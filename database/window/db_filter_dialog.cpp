/*
 * TfrmDBFilter is a modal dialog that turns a filter text into controls and back. It offers a
 * combo box per pick list, optional start and stop date rows, and frequency and hour limits, each
 * limit a tick box whose spin box shows only while ticked. LoadFilterText reads the text into
 * TFilterChoices and pushes them into the controls with setChoices; FilterText builds the text
 * from choices(). run resets the result to Cancel and executes the dialog. The Apply, Clear Filter
 * and Cancel buttons set the result, and Apply only does so when the limits pass FilterLimitError.
 */
#include "database/window/db_filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace kivo::database;

TfrmDBFilter::TfrmDBFilter(const TFilterDialogSetup& setup, QWidget* parent)
    : QDialog(parent)
    , setup_(setup)
{
    setObjectName(QStringLiteral("frmDBFilter"));
    setWindowTitle(tr("Filter"));
    auto* layout = new QVBoxLayout(this);

    // The pick lists, in order, in a scroll box.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* lists = new QWidget(scroll);
    auto* listGrid = new QGridLayout(lists);
    // Each combo is named after its field, holds its values sorted in locale order, and starts on
    // a leading empty item that means no pick.
    for (int i = 0; i < setup_.PickLists.size(); ++i) {
        const TFilterPickList& list = setup_.PickLists[i];
        auto* combo = new QComboBox(lists);
        combo->setObjectName(list.Field);
        QStringList values = list.Values;
        std::sort(values.begin(), values.end(),
                  [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
        combo->addItem(QString());
        combo->addItems(values);
        combo->setCurrentIndex(0);
        combo->setMinimumContentsLength(12);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        listGrid->addWidget(new QLabel(list.Caption, lists), i, 0);
        listGrid->addWidget(combo, i, 1);
        picks_ << combo;
    }
    // A stretch row after the last pick list keeps the combos at the top of the scroll box.
    listGrid->setRowStretch(int(setup_.PickLists.size()), 1);
    listGrid->setColumnStretch(1, 1);
    scroll->setWidget(lists);
    layout->addWidget(scroll, 1);

    auto* limits = new QGridLayout;
    const QDate today = QDate::currentDate();
    // Without a date field the date rows are never made: dateStart_ stays null, and choices and
    // setChoices skip the dates.
    if (setup_.HasDate) {
        auto addDate = [&](const QString& caption, const QString& name, QCheckBox*& tick, QDateEdit*& edit) {
            // Each call appends a row below the last one, so Start Date sits above Stop Date; both
            // start at today's date.
            const int row = limits->rowCount();
            tick = new QCheckBox(caption, this);
            tick->setObjectName(name + QStringLiteral("Tick"));
            edit = new QDateEdit(today, this);
            edit->setObjectName(name);
            edit->setDisplayFormat(setup_.DateFormat);
            edit->setCalendarPopup(true);
            limits->addWidget(tick, row, 0);
            limits->addWidget(edit, row, 1);
        };
        addDate(tr("Start Date"), QStringLiteral("DATESTART"), dateStartTick_, dateStart_);
        addDate(tr("Stop Date"), QStringLiteral("DATESTOP"), dateStopTick_, dateStop_);
    }
    // The low frequency runs 0 to 30000 kHz and starts at 3000; the high one runs 500 to 31000 and
    // starts at 31000, both in steps of 500.
    freqLow_ = addLimit(limits, tr("Frequency >= kHz"), 0, 30000, 500, 3000);
    freqLow_.value->setObjectName(QStringLiteral("FreqLow"));
    freqHigh_ = addLimit(limits, tr("Frequency <"), 500, 31000, 500, 31000);
    freqHigh_.value->setObjectName(QStringLiteral("FreqHigh"));
    // The start hour runs 0 to 23 and the stop hour 1 to 24, so a stop hour of 24 covers the whole
    // day.
    startHour_ = addLimit(limits, tr("Start Time >="), 0, 23, 1, 0);
    startHour_.value->setObjectName(QStringLiteral("StartHour"));
    stopHour_ = addLimit(limits, tr("Stop Time <"), 1, 24, 1, 24);
    stopHour_.value->setObjectName(QStringLiteral("StopHour"));
    // The hour rows only for a table with start or stop fields.
    startHour_.tick->setVisible(setup_.HasStart);
    stopHour_.tick->setVisible(setup_.HasStop);
    limits->setColumnStretch(2, 1);
    layout->addLayout(limits);

    auto* buttons = new QHBoxLayout;
    apply_ = new QPushButton(tr("Apply"), this);
    apply_->setObjectName(QStringLiteral("btnApply"));
    apply_->setDefault(true);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    clear_ = new QPushButton(tr("Clear Filter"), this);
    clear_->setObjectName(QStringLiteral("btnClear"));
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    buttons->addWidget(cancel_);
    buttons->addWidget(clear_);
    layout->addLayout(buttons);
    connect(apply_, &QPushButton::clicked, this, &TfrmDBFilter::applyClick);
    // Cancel rejects and Clear Filter accepts; each sets result_ first, so run reports which
    // button closed the dialog.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        result_ = TFilterDialogResult::Cancel;
        reject();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        result_ = TFilterDialogResult::Clear;
        accept();
    });
    resize(400, 440);
}

TfrmDBFilter::Limit TfrmDBFilter::addLimit(QGridLayout* grid, const QString& caption, int low, int high, int step, int start)
{
    // Rows are appended at the grid's row count. The range is set before the starting value, so
    // the start is not clamped by the spin box's default range.
    const int row = grid->rowCount();
    Limit l;
    l.tick = new QCheckBox(caption, this);
    l.value = new QSpinBox(this);
    l.value->setRange(low, high);
    l.value->setSingleStep(step);
    l.value->setValue(start);
    // The value box shows only while its tick box is ticked.
    l.value->setVisible(false);
    QSpinBox* value = l.value;
    connect(l.tick, &QCheckBox::toggled, value, &QWidget::setVisible);
    grid->addWidget(l.tick, row, 0);
    grid->addWidget(l.value, row, 1);
    return l;
}

TFilterChoices TfrmDBFilter::choices() const
{
    TFilterChoices c;
    // The picks are listed in the same order as setup_.PickLists, with "" for the empty item.
    for (QComboBox* combo : picks_)
        c.Picks << combo->currentText();
    if (dateStart_) {
        c.DateStartOn = dateStartTick_->isChecked();
        c.DateStart = dateStart_->date();
        c.DateStopOn = dateStopTick_->isChecked();
        c.DateStop = dateStop_->date();
    }
    c.FreqLowOn = freqLow_.tick->isChecked();
    c.FreqLowKHz = freqLow_.value->value();
    c.FreqHighOn = freqHigh_.tick->isChecked();
    c.FreqHighKHz = freqHigh_.value->value();
    // The hour limits count only for a table with that field, even when the tick box is checked.
    c.StartOn = setup_.HasStart && startHour_.tick->isChecked();
    c.StartHour = startHour_.value->value();
    c.StopOn = setup_.HasStop && stopHour_.tick->isChecked();
    c.StopHour = stopHour_.value->value();
    return c;
}

void TfrmDBFilter::setChoices(const TFilterChoices& c)
{
    // A value that is not in the list gives findText -1, which max turns into the empty item.
    // Extra entries on either side are ignored.
    for (int i = 0; i < picks_.size() && i < c.Picks.size(); ++i)
        picks_[i]->setCurrentIndex(std::max(0, picks_[i]->findText(c.Picks[i], Qt::MatchExactly)));
    if (dateStart_) {
        dateStartTick_->setChecked(c.DateStartOn);
        // An invalid date leaves the control's current date in place.
        if (c.DateStart.isValid())
            dateStart_->setDate(c.DateStart);
        dateStopTick_->setChecked(c.DateStopOn);
        if (c.DateStop.isValid())
            dateStop_->setDate(c.DateStop);
    }
    freqLow_.value->setValue(c.FreqLowKHz);
    freqLow_.tick->setChecked(c.FreqLowOn);
    freqHigh_.value->setValue(c.FreqHighKHz);
    freqHigh_.tick->setChecked(c.FreqHighOn);
    startHour_.value->setValue(c.StartHour);
    startHour_.tick->setChecked(c.StartOn);
    stopHour_.value->setValue(c.StopHour);
    stopHour_.tick->setChecked(c.StopOn);
}

void TfrmDBFilter::LoadFilterText(const QString& text)
{
    // The controls' present choices go to ReadFilterChoices along with the text, and its result
    // replaces the state of the controls.
    setChoices(ReadFilterChoices(setup_, text, choices()));
}

QString TfrmDBFilter::FilterText() const
{
    return BuildFilterText(setup_, choices());
}

void TfrmDBFilter::applyClick()
{
    // When the limits fail, the error is shown and the dialog stays open with its result
    // unchanged. A showError_ hook replaces the message box.
    if (const auto error = FilterLimitError(choices())) {
        if (showError_)
            showError_(*error);
        else
            QMessageBox::critical(this, QStringLiteral("KIVO 4"), *error);
        return;
    }
    result_ = TFilterDialogResult::Apply;
    accept();
}

TFilterDialogResult TfrmDBFilter::run()
{
    // The result is reset so that closing by the window frame or Escape returns Cancel, even after
    // an earlier run.
    result_ = TFilterDialogResult::Cancel;
    exec();
    return result_;
}

#include "moc_db_filter_dialog.cpp"
