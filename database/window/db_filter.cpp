/*
 * TDBFilter narrows a database window's rows in two independent ways: a filter text, which is
 * parsed, checked against the table's fields and compiled into conditions the table evaluates, and
 * What's on Now, a record filter over a list of on-air row keys. ApplyFilter installs the
 * conditions, setFiltering installs or removes the record filter, and reposition puts the cursor
 * back and refreshes the grid and status panels. The saved view is applied once, from timesReady
 * or scanFinished, or earlier through readSavedWhatsOnNow and a queued applyEarlyView, whose
 * file-read keys takeOverEarlyView re-reads if the file changed meanwhile. Most state lives on the
 * window (whatsOnNow_, filterText_, filterApplied_, viewState_) and is shared with it.
 */
#include "database/window/db_filter.h"

#include "database/definition/db_filter_text.h"
#include "database/window/db_child.h"
#include "database/window/db_filter_dialog.h"
#include "platform/kdb/kdb_error.h"
#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_common.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace kivo::database {

namespace {

// Prefix of the status text while What's on Now is on; the two trailing spaces keep it apart from
// the expression that follows.
const QString kWhatsOnNowMark = QStringLiteral("[What's on Now]  ");

// Equal needs no case of its own: it breaks out of the switch and reaches the Equal return below.
kdb::CompareOp layerOp(TFilterOp op)
{
    switch (op) {
    case TFilterOp::GreaterOrEqual:
        return kdb::CompareOp::GreaterOrEqual;
    case TFilterOp::LessOrEqual:
        return kdb::CompareOp::LessOrEqual;
    case TFilterOp::Less:
        return kdb::CompareOp::Less;
    case TFilterOp::Equal:
        break;
    }
    return kdb::CompareOp::Equal;
}

// A condition as the table layer takes it: against a text field the text as written (hours
// "06.00" compare as text), against a date field a date, against a number field a number. A
// value its field cannot take stays a text, which the table refuses.
kdb::Condition layerCondition(const TFilterCondition& c, const kdb::FieldDef& field, const QString& dateFormat)
{
    kdb::Condition out;
    out.field = c.Field;
    out.op = layerOp(c.Op);
    out.value = c.Value;
    if (kdb::isTextType(field.type))
        return out;
    if (field.type == kdb::FieldType::Date || field.type == kdb::FieldType::DateTime) {
        // The filter's own date format is tried first and the locale's short format second; if
        // neither parses, the value stays text and the table refuses it.
        QDate date = ReadFilterDate(c.Value, dateFormat);
        if (!date.isValid())
            date = QLocale().toDate(c.Value, QLocale::ShortFormat);
        if (date.isValid())
            out.value = date;
        return out;
    }
    bool ok = false;
    const double number = c.Value.toDouble(&ok);
    if (ok)
        out.value = number;
    return out;
}

} // namespace

// Each command goes through RunGuarded with TErrorReport::Show, so an exception from a command
// reaches the user rather than the event loop.
TDBFilter::TDBFilter(TDBChild& window)
    : QObject(&window)
    , w_(window)
{
    acFilter_ = new QAction(tr("Set Filter"), this);
    acFilter_->setObjectName(QStringLiteral("acFilter"));
    connect(acFilter_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("DBChild Filter"), TErrorReport::Show, [this] { acFilterExecute(); });
    });
    acWhatsOnNow_ = new QAction(tr("What's on Now?"), this);
    acWhatsOnNow_->setObjectName(QStringLiteral("acWhatsOnNow"));
    acWhatsOnNow_->setCheckable(true);
    acWhatsOnNow_->setShortcut(QKeySequence(Qt::Key_F10));
    // With this context, F10 fires only while focus is inside this window or one of its children.
    acWhatsOnNow_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(acWhatsOnNow_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("DBChild WhatsOnNow"), TErrorReport::Show, [this] { acWhatsOnNowExecute(); });
    });
    acClearFilter_ = new QAction(tr("Clear Filters"), this);
    acClearFilter_->setObjectName(QStringLiteral("acClearFilter"));
    connect(acClearFilter_, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("DBChild ClearFilter"), TErrorReport::Show, [this] { acClearFilterExecute(); });
    });
    // The commands start disabled until timesReady or scanFinished enable them; adding them to the
    // window makes their shortcuts work there.
    for (QAction* a : {acFilter_, acWhatsOnNow_, acClearFilter_}) {
        a->setEnabled(false);
        w_.addAction(a);
    }
    // Stays hidden until updateCommands finds a filter active.
    acClearFilter_->setVisible(false);
    // The default runner shows a modal dialog on the stack. It fills newText even on Cancel, so
    // callers must decide by the result whether to use it.
    runDialog_ = [this](const TFilterDialogSetup& setup, const QString& text, QString* newText) {
        TfrmDBFilter dialog(setup, &w_);
        dialog.LoadFilterText(text);
        const TFilterDialogResult result = dialog.run();
        *newText = dialog.FilterText();
        return result;
    };
}

// The same three action objects go into both the Data menu and the button's menu, so their enabled
// and checked states agree in both places. The separator lands after them, before `before`.
void TDBFilter::attach(QMenu* dataMenu, QAction* before, QToolButton* button)
{
    dataMenu->insertActions(before, {acFilter_, acWhatsOnNow_, acClearFilter_});
    dataMenu->insertSeparator(before);
    button_ = button;
    auto* menu = new QMenu(button);
    menu->addActions({acFilter_, acWhatsOnNow_, acClearFilter_});
    button->setMenu(menu);
    // MenuButtonPopup: the arrow opens the menu and a click on the face emits clicked, which goes
    // to tbutFilterClick.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(button, &QToolButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("DBChild Filter"), TErrorReport::Show, [this] { tbutFilterClick(); });
    });
    updateCommands();
}

bool TDBFilter::whatsOnNow() const
{
    return w_.whatsOnNow_;
}

bool TDBFilter::active() const
{
    // A text whose expression part is empty does not count. Neither does a refused text, since
    // ApplyFilter leaves filterApplied_ false for it.
    return w_.whatsOnNow_ || (w_.filterApplied_ && !SplitFilterText(w_.filterText_).Expression.isEmpty());
}

QString TDBFilter::statusText() const
{
    // The expression is shown only while applied, so a stored but refused text does not appear in
    // the panel.
    const QString expression = w_.filterApplied_ ? SplitFilterText(w_.filterText_).Expression : QString();
    return w_.whatsOnNow_ ? kWhatsOnNowMark + expression : expression;
}

QString TDBFilter::buttonHint() const
{
    return active() ? tr("Click to Clear Filters") : tr("Set Filter or What's on Now");
}

bool TDBFilter::FilterRecord(kdb::Bookmark key) const
{
    if (!w_.whatsOnNow_)
        return true;
    // binary_search relies on onAirKeys_ being in ascending order; the bookmark is compared as an
    // int.
    return std::binary_search(onAirKeys_.begin(), onAirKeys_.end(), int(key));
}

// Only What's on Now and Clear Filters are enabled here: Set Filter and the button wait for
// scanFinished.
void TDBFilter::timesReady()
{
    const bool open = w_.table_->isOpen();
    acClearFilter_->setEnabled(open);
    acWhatsOnNow_->setEnabled(open && w_.timeIndexEnabled_);
    acWhatsOnNow_->setVisible(w_.timeIndexEnabled_);
    // On the first call the saved view is applied. On later calls, takeOverEarlyView checks
    // whether keys read from the file are still current.
    if (open && !savedViewApplied_)
        applySavedView();
    else if (open)
        takeOverEarlyView();
}

void TDBFilter::readSavedWhatsOnNow()
{
    kdb::Table& table = *w_.table_;
    // This runs only once per window: it needs an open table with a time index, a saved What's on
    // Now and a lookup, and it does nothing after the saved view has been applied.
    if (savedViewApplied_ || !table.isOpen() || !w_.timeIndexEnabled_ || w_.viewState_.WhatsOnNow == 0 || !w_.lookup_)
        return;
    try {
        // The version is read before the keys. If the file is written between the two reads, the
        // recorded version is older than the file, and takeOverEarlyView later reads the keys
        // again.
        const kdb::FileVersion version = table.fileVersion();
        const std::vector<kdb::Bookmark> keys = w_.lookup_->onAirKeysOf(table, w_.lookupUtcNow());
        earlyKeys_.emplace(std::vector<int>(keys.begin(), keys.end()), version);
    } catch (const std::exception& e) {
        LogText(QStringLiteral("What's on Now of %1 waits for the air times: %2").arg(w_.tablePath_, QString::fromUtf8(e.what())));
        return;
    }
    // Applied once the window handles its events, as the air times would be.
    QMetaObject::invokeMethod(this, [this] {
        RunGuarded(QStringLiteral("DBChild WhatsOnNow"), TErrorReport::Log, [this] { applyEarlyView(); });
    }, Qt::QueuedConnection);
}

void TDBFilter::applyEarlyView()
{
    // Exchanging the keys out means they apply at most once. applySavedView also resets
    // earlyKeys_, so if the scan applied the view first, this does nothing.
    std::optional<std::pair<std::vector<int>, kdb::FileVersion>> early = std::exchange(earlyKeys_, std::nullopt);
    if (!early || savedViewApplied_ || w_.closed_ || !w_.table_->isOpen())
        return;
    onAirKeys_ = std::move(early->first);
    onAirKeysAt_ = early->second;
    // earlyView_ tells the next timesReady or scanFinished to compare file versions.
    earlyView_ = true;
    // keysRead is true so that applySavedView keeps these keys instead of taking a new snapshot.
    applySavedView(true);
    // What's on Now can be turned off and on again (from the file) and cleared.
    acClearFilter_->setEnabled(true);
    acWhatsOnNow_->setEnabled(true);
}

void TDBFilter::takeOverEarlyView()
{
    // earlyView_ is cleared by the test itself, so the comparison happens once. It is skipped if
    // What's on Now was turned off or the keys came from the time index.
    if (!std::exchange(earlyView_, false) || !w_.whatsOnNow_ || !onAirKeysAt_)
        return;
    kdb::Table& table = *w_.table_;
    try {
        if (table.fileVersion() == *onAirKeysAt_)
            return; // the rows the air times give too
        // Written meanwhile (by this window or another): the rows on the air as the file is now.
        const int recNo = table.recNo();
        readOnAirKeys();
        setFiltering();
        reposition(recNo, QVariant());
    } catch (const std::exception& e) {
        // The rows read first stay.
        LogError(e, QStringLiteral("DBChild WhatsOnNow"));
    }
    updateCommands();
}

// This enables every command and the button; What's on Now is only enabled, and only shown, for a
// table with a time index.
void TDBFilter::scanFinished()
{
    const bool open = w_.table_->isOpen();
    acFilter_->setEnabled(open);
    acClearFilter_->setEnabled(open);
    acWhatsOnNow_->setEnabled(open && w_.timeIndexEnabled_);
    acWhatsOnNow_->setVisible(w_.timeIndexEnabled_);
    if (button_)
        button_->setEnabled(open);
    if (!open)
        return;
    if (!savedViewApplied_)
        applySavedView();
    else
        takeOverEarlyView();
    updateCommands();
}

void TDBFilter::applySavedView(bool keysRead)
{
    // The flag is set first, so a failure further on never leads to applying the view a second
    // time. Resetting earlyKeys_ turns a pending applyEarlyView into a no-op.
    savedViewApplied_ = true;
    earlyKeys_.reset();
    // The saved What's on Now first, so that the saved text is applied with it.
    w_.whatsOnNow_ = w_.viewState_.WhatsOnNow != 0 && w_.timeIndexEnabled_;
    if (w_.whatsOnNow_ && !keysRead)
        takeOnAirSnapshot();
    const QString saved = w_.viewState_.FilterText;
    try {
        ApplyFilter(saved);
    } catch (const std::exception& e) {
        LogText(QStringLiteral("Saved filter of %1 not applied: %2").arg(w_.tablePath_, QString::fromUtf8(e.what())));
        // The table may still be narrowed by What's on Now.
        setFiltering();
        w_.model_->reload();
        w_.updateStatus();
    }
    updateCommands();
}

kdb::Filter TDBFilter::compile(const QList<TFilterCondition>& conditions) const
{
    // The date format is derived once for all conditions. compile is called only after
    // ResolveFilterFields has accepted every condition's field.
    const QString dateFormat = FilterDateFormat(QLocale().dateFormat(QLocale::ShortFormat));
    kdb::Filter filter;
    for (const TFilterCondition& c : conditions)
        filter << layerCondition(c, w_.table_->fieldDefs()[w_.table_->fieldIndex(c.Field)], dateFormat);
    return filter;
}

void TDBFilter::ApplyFilter(const QString& text)
{
    kdb::Table& table = *w_.table_;
    // On a closed table the text is not stored either.
    if (!table.isOpen())
        return;
    // Where the cursor stands: its row number and, on a secondary index, its value there.
    const int recNo = table.recNo();
    QVariant indexValue;
    // An index value is kept only when the index name is also a field name and there is a row.
    // Otherwise the cursor returns by row number.
    if (!table.indexName().isEmpty() && !table.isEmpty()) {
        const int field = table.fieldIndex(table.indexName());
        if (field >= 0)
            indexValue = table.currentRow().value(field);
    }
    // The text is kept (also for the view state), then read as data. The view state keeps
    // 255 characters: a longer filter applies now but will not come back whole.
    if (text.size() > TDBViewState::kFilterCapacity)
        LogText(QStringLiteral("Filter of %1 is longer than the %2 characters the view state keeps: it will not be restored whole")
                    .arg(w_.tablePath_)
                    .arg(TDBViewState::kFilterCapacity));
    w_.filterText_ = text;
    w_.viewState_.FilterText = text;
    // filterApplied_ stays false unless setFilter succeeds with conditions, so a refused or empty
    // text never counts as active.
    w_.filterApplied_ = false;
    const TFilterTextParts parts = SplitFilterText(text);
    QString error;
    std::optional<QList<TFilterCondition>> conditions = ParseFilterExpression(parts.Expression, &error);
    kdb::Filter filter;
    QString refused;
    // A text that does not parse is removed from both the window and the view state. A text whose
    // fields do not resolve is kept in both.
    if (!conditions) {
        // Not a filter this program writes: dropped, never run.
        w_.filterText_.clear();
        w_.viewState_.FilterText.clear();
        refused = tr("Invalid filter: %1").arg(error);
    } else {
        QStringList fieldNames;
        for (const kdb::FieldDef& f : table.fieldDefs())
            fieldNames << f.name;
        if (!ResolveFilterFields(*conditions, w_.definition_, fieldNames, &error))
            refused = error;
        else
            filter = compile(*conditions);
    }
    // The conditions and filtering; a rejected filter leaves none in force.
    if (refused.isEmpty()) {
        try {
            table.setFilter(filter);
            // An empty text compiles to an empty filter and leaves filterApplied_ false.
            w_.filterApplied_ = !filter.isEmpty();
        } catch (const std::exception& e) {
            refused = QString::fromUtf8(e.what());
        }
    }
    // After any refusal the conditions are cleared, so no part of a rejected filter narrows the
    // rows.
    if (!refused.isEmpty())
        table.setFilter({});
    // Filtering, position and commands are updated even when the text is refused, so the window is
    // consistent before the error is raised.
    setFiltering();
    // Back near the row, and the status panels.
    reposition(recNo, indexValue);
    updateCommands();
    if (!refused.isEmpty())
        throw kdb::DatabaseError(kdb::DatabaseError::Kind::InvalidFilter, refused);
}

void TDBFilter::setFiltering()
{
    kdb::Table& table = *w_.table_;
    // The record filter only while What's on Now needs it: without one, the table counts and
    // pages the conditions' rows in SQL.
    if (w_.whatsOnNow_ && onAirKeysAt_)
        table.setRecordKeys(std::vector<kdb::Bookmark>(onAirKeys_.begin(), onAirKeys_.end()), *onAirKeysAt_);
    else if (w_.whatsOnNow_)
        table.setRecordKeys(std::vector<kdb::Bookmark>(onAirKeys_.begin(), onAirKeys_.end()));
    else
        table.setRecordFilter(nullptr);
    // If the filtered state does not change, for example when What's on Now is turned on while an
    // expression already filters, refilter re-evaluates the rows instead.
    const bool on = w_.filterApplied_ || w_.whatsOnNow_;
    if (table.filtered() == on)
        table.refilter(); // the record filter's answers may have changed
    else
        table.setFiltered(on);
}

void TDBFilter::reposition(int recNo, const QVariant& indexValue)
{
    kdb::Table& table = *w_.table_;
    // The grid column is remembered, or 0 without a current cell, so showCurrentRow keeps the same
    // column.
    const int column = w_.grid_->currentIndex().isValid() ? w_.grid_->currentIndex().column() : 0;
    if (!table.isEmpty()) {
        // An index value wins on a filtered table. Otherwise the row number is clamped: row 50
        // with 12 rows left goes to 12, and row 0 or less goes to the first row.
        if (table.filtered() && indexValue.isValid() && !indexValue.isNull())
            table.findNearest({indexValue});
        else if (recNo > 0)
            table.setRecNo(std::min(recNo, table.recordCount()));
        else
            table.first();
    }
    // The caller's moving_ value is restored rather than reset to false, so a reposition during a
    // move leaves the flag as it was.
    const bool wasMoving = w_.moving_;
    w_.moving_ = true;
    w_.model_->reload();
    w_.moving_ = wasMoving;
    w_.grid_->setEnabled(!table.isEmpty());
    w_.showCurrentRow(column);
    w_.syncPages();
    w_.updateStatus();
}

void TDBFilter::readOnAirKeys()
{
    kdb::Table& table = *w_.table_;
    // As in readSavedWhatsOnNow, the version is read before the keys. Any exception passes to the
    // caller.
    const kdb::FileVersion version = table.fileVersion();
    const std::vector<kdb::Bookmark> keys = w_.lookup_->onAirKeysOf(table, w_.lookupUtcNow());
    onAirKeys_.assign(keys.begin(), keys.end());
    onAirKeysAt_ = version;
}

void TDBFilter::takeOnAirSnapshot()
{
    // Both are cleared first: without a lookup, What's on Now installs an empty key list.
    onAirKeys_.clear();
    onAirKeysAt_.reset();
    if (!w_.lookup_)
        return;
    if (!w_.lookup_->timesKnown()) {
        // Before the scan has read the air times: the same test on the file's.
        if (w_.table_->isOpen())
            readOnAirKeys();
        return;
    }
    const TTimeIndex& index = w_.lookup_->timeIndex();
    for (int p = 1; p < index.Count(); ++p)
        if (index.At(p).OnAir)
            onAirKeys_.push_back(index.At(p).Key);
    // Sorted for FilterRecord's binary search.
    std::sort(onAirKeys_.begin(), onAirKeys_.end());
}

void TDBFilter::acWhatsOnNowExecute()
{
    kdb::Table& table = *w_.table_;
    if (!table.isOpen() || !w_.timeIndexEnabled_)
        return;
    // The new state, also for the view state.
    w_.whatsOnNow_ = !w_.whatsOnNow_;
    // The view state stores What's on Now as 1 or 0.
    w_.viewState_.WhatsOnNow = w_.whatsOnNow_ ? 1 : 0;
    acWhatsOnNow_->setChecked(w_.whatsOnNow_);
    // The rows on the air now, back to the row number the cursor had.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    table.disableControls();
    const int recNo = table.recNo();
    try {
        if (w_.whatsOnNow_)
            takeOnAirSnapshot();
        setFiltering();
    } catch (...) {
        table.enableControls();
        QApplication::restoreOverrideCursor();
        throw;
    }
    table.enableControls();
    QApplication::restoreOverrideCursor();
    // Status panels and commands.
    reposition(recNo, QVariant());
    updateCommands();
}

void TDBFilter::acClearFilterExecute()
{
    // What's on Now is turned off through its own command, which saves the view state and
    // repositions, before the empty text clears the conditions.
    if (w_.whatsOnNow_)
        acWhatsOnNowExecute();
    ApplyFilter(QString());
}

void TDBFilter::tbutFilterClick()
{
    if (active()) {
        acClearFilterExecute();
    } else if (button_) {
        button_->showMenu();
    }
}

TFilterDialogSetup TDBFilter::dialogSetup() const
{
    const TDBDefinition& d = w_.definition_;
    TFilterDialogSetup s;
    // A negative role format becomes 0. A field role counts as present when roleIndex finds it.
    s.FrequencyUnit = std::max(0, d.roleFormat(frFrequency));
    s.StartForm = std::max(0, d.roleFormat(frStart));
    s.StopForm = std::max(0, d.roleFormat(frStop));
    s.HasStart = w_.roleIndex(frStart) >= 0;
    s.HasStop = w_.roleIndex(frStop) >= 0;
    s.HasDate = w_.roleIndex(frDate) >= 0;
    s.DateFormat = FilterDateFormat(QLocale().dateFormat(QLocale::ShortFormat));
    s.Conversions.freqToHz = &kivo::FreqToHz;
    s.Conversions.parseTime = &kivo::ParseTimeHHMM;
    s.Conversions.formatTime = &kivo::FormatTimeHHMM;
    // There are no pick lists without a lookup or while a preset is running.
    if (w_.lookup_ && !w_.lookup_->presetRunning()) {
        const TPickLists& lists = w_.lookup_->pickLists();
        for (int i = 0; i < lists.Count(); ++i)
            s.PickLists << TFilterPickList{lists.FieldName(i), lists.DisplayName(i), lists.Values(i)};
    }
    return s;
}

void TDBFilter::acFilterExecute()
{
    if (!w_.table_->isOpen())
        return;
    QString text;
    // On Cancel nothing is applied and the text returned by the dialog is ignored.
    const TFilterDialogResult result = runDialog_(dialogSetup(), w_.filterText_, &text);
    try {
        if (result == TFilterDialogResult::Apply)
            ApplyFilter(text);
        else if (result == TFilterDialogResult::Clear)
            ApplyFilter(QString());
    } catch (...) {
        // The commands are updated before the error is rethrown, so the Clear Filters visibility
        // and the button hint match the refused state.
        updateCommands();
        throw;
    }
    updateCommands();
}

void TDBFilter::updateCommands()
{
    // Keeps the checked state in step with the window, which ApplyFilter and applySavedView change
    // without going through the action.
    acWhatsOnNow_->setChecked(w_.whatsOnNow_);
    acClearFilter_->setVisible(active());
    if (button_)
        button_->setToolTip(buttonHint());
}

} // namespace kivo::database

#include "moc_db_filter.cpp"
