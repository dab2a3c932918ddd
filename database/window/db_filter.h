#pragma once

// TDBFilter: how a database window narrows its rows. Two ways, independent of each other: the
// filter text (the conditions the filter dialog builds, db_filter_text.h), which the table
// layer evaluates with its values bound, and What's on Now, a record filter that keeps the rows
// on the air at the current UTC minute by the window's time index (before the background scan
// has read the air times, by the same test of each row on the file's own). A row is shown when
// it passes both.
//
// What's on Now keeps the rows that were on the air when the filter was last evaluated (the
// command, or a filter applied): the minute refresh recolours the grid but does not change the
// rows shown. Air times are looked up by the row's key, so keys with gaps filter the right rows.
//
// One TDBFilter belongs to one database window; it owns the window's Set Filter, What's on
// Now? and Clear Filters commands and the Filter tool button's menu.

#include "database/definition/db_filter_build.h"
#include "database/definition/db_filter_text.h"
#include "platform/kdb/kdb_table.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QToolButton;
class TDBChild;

namespace kivo::database {

class TDBFilter : public QObject {
    Q_OBJECT
public:
    explicit TDBFilter(TDBChild& window);

    // Puts the commands into the window's Data menu before `before` and gives `button` the
    // menu, the hint and the click. The Filter button and the commands stay disabled until the
    // background scan has read what they need.
    void attach(QMenu* dataMenu, QAction* before, QToolButton* button);
    // The background scan read every row's air times (before its end, for a table with start
    // and stop fields): "What's on Now?" and "Clear Filters" are enabled and the saved view
    // (the filter text and What's on Now) is applied, as at the scan's end.
    void timesReady();
    // After the background scan: the commands are enabled ("What's on Now?" only for a
    // table with start and stop fields), then the saved filter text and What's on Now are
    // applied unless the air times brought them already. A saved text that is not a filter
    // this program writes is dropped and logged; one the table rejects (a field it lacks) is
    // kept and logged.
    void scanFinished();
    // Whether the saved filter text and What's on Now have been applied (until then the
    // window keeps them as they were saved).
    bool savedViewApplied() const { return savedViewApplied_; }
    // Opening a window saved with What's on Now on, before its background scan starts: the
    // rows on the air now are read from the file (TDBLookup::onAirKeysOf) and the saved view
    // is applied with them as soon as the window handles its events, long before the scan has
    // read the air times. They stay the rows shown when the air times come, unless the file
    // was written meanwhile: What's on Now is then evaluated again, so that nothing written is
    // missed. A read that fails is logged and the saved view waits for the air times.
    void readSavedWhatsOnNow();

    // Installs a filter text ("" none): the expression becomes the table's conditions,
    // filtering is on when there is an expression or What's on Now, the cursor goes back near
    // the row it was on and the status panels show the result. Raises the table layer's
    // DatabaseError for a text that is not of the filter language (the text is dropped) or
    // whose fields the table does not have (the text is kept, no conditions apply).
    void ApplyFilter(const QString& text);
    // "Set Filter": the filter dialog over the current text; Apply installs the dialog's
    // text, "Clear Filter" an empty text, Cancel nothing.
    void acFilterExecute();
    // "What's on Now?" (F10): toggles What's on Now (nothing while the table is closed).
    void acWhatsOnNowExecute();
    // "Clear Filters": What's on Now off, then an empty filter text.
    void acClearFilterExecute();
    // A click on the Filter button's face: "Clear Filters" while a filter is active, else the
    // menu.
    void tbutFilterClick();

    bool whatsOnNow() const;
    // Whether an expression or What's on Now narrows the rows.
    bool active() const;
    // Status panel 1: "[What's on Now]  " while it is on, then the expression in force.
    QString statusText() const;
    // The Filter button's hint: "Click to Clear Filters" or "Set Filter or What's on Now".
    QString buttonHint() const;
    // The table's record filter: every row while What's on Now is off, else the rows on the
    // air when the filter was last evaluated.
    bool FilterRecord(kdb::Bookmark key) const;

    // The facts the filter dialog is made with (formats, unit, which fields exist, the pick
    // lists in order with their values).
    TFilterDialogSetup dialogSetup() const;

    QAction* acFilter() const { return acFilter_; }
    QAction* acWhatsOnNow() const { return acWhatsOnNow_; }
    QAction* acClearFilter() const { return acClearFilter_; }

    // How the dialog runs (replaced by tests): given the setup and the current text, the
    // result and the new text.
    using RunDialog = std::function<TFilterDialogResult(const TFilterDialogSetup&, const QString& text, QString* newText)>;
    void setRunDialog(RunDialog run) { runDialog_ = std::move(run); }

private:
    kdb::Filter compile(const QList<TFilterCondition>& conditions) const;
    void applySavedView(bool keysRead = false);
    void applyEarlyView();
    void takeOverEarlyView();
    void takeOnAirSnapshot();
    void readOnAirKeys();
    void setFiltering();
    void reposition(int recNo, const QVariant& indexValue);
    void updateCommands();

    TDBChild& w_;
    QAction* acFilter_ = nullptr;
    QAction* acWhatsOnNow_ = nullptr;
    QAction* acClearFilter_ = nullptr;
    QToolButton* button_ = nullptr;
    // The keys on the air when What's on Now last evaluated, ascending.
    std::vector<int> onAirKeys_;
    // When they were read from the file rather than the time index: the file's version then
    // (each key a row of it).
    std::optional<kdb::FileVersion> onAirKeysAt_;
    // The saved view was applied with keys read from the file before the air times came.
    bool earlyView_ = false;
    // Keys read from the file at opening, waiting to be applied.
    std::optional<std::pair<std::vector<int>, kdb::FileVersion>> earlyKeys_;
    bool savedViewApplied_ = false;
    RunDialog runDialog_;
};

} // namespace kivo::database
