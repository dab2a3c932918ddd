#pragma once

// TDBLookup: a database window's pick lists and time index with everything built on them: the
// background scan that fills them when the window opens, the on-air flags refreshed each UTC
// minute, the Lookup menu and button with the pick-list dialog, the value highlight, and the
// two ways of locating a row by a value chosen on the map (LocateLocation, LocateCountry).
//
// One TDBLookup belongs to one database window and lives on its GUI thread. The scan works on
// lists and an index of its own and hands them over: the time index as soon as every row's air
// times are read, the pick lists when it ends (database/index); everything
// else here runs on the GUI thread, the on-air refresh included (it costs about half a
// millisecond for 100,000 rows), so nothing is shared between threads.
//
// What it needs of the window is the host interface below.

#include "database/definition/db_definition.h"
#include "database/index/pick_lists.h"
#include "database/index/preset_scan.h"
#include "database/index/time_index.h"
#include "platform/kdb/kdb_table.h"
#include "platform/records/date_time.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QMenu;
class QToolButton;
class QWidget;

namespace kivo::database {

// What the database window does for its lookups.
class TDBLookupHost {
public:
    virtual ~TDBLookupHost() = default;

    // The table's field names in table order ("UNIQUE" first).
    virtual QStringList lookupFieldNames() const = 0;
    // Gives every grid column of the field `fieldName` the title click: the table's index of
    // that name becomes the order when there is one.
    virtual void lookupTitleClick(const QString& fieldName) = 0;
    // Moves to the nearest row with `value` in the field `fieldName` (LocateNearest below does
    // it on the window's table).
    virtual void lookupMoveToNearest(const QString& fieldName, const QString& value) = 0;
    // Sends the current row to the main window as a station (as a cell click does).
    virtual void lookupSendCurrentRow() = 0;
    // The current row's text of the field `fieldName`, "" when there is no row or no field.
    virtual QString lookupCurrentText(const QString& fieldName) const = 0;
    // Draws the grid again (the highlight or the air times changed).
    virtual void lookupRepaint() = 0;
    // The main window's present UTC time.
    virtual records::SystemTime lookupUtcNow() const = 0;
    // The window the pick-list dialog belongs to.
    virtual QWidget* lookupDialogParent() const = 0;
};

// Moves `table` to the row for `value` in the field `fieldName`: on the field's own index, when
// that is the current order, the first row whose value is at least `value` (else the last
// row); in any other order the first row whose text equals `value` with letter case ignored,
// staying where it was when none does. False when the table has no such field or no row
// matched.
bool LocateNearest(kdb::Table& table, const QString& fieldName, const QString& value);

class TDBLookup : public QObject {
    Q_OBJECT
public:
    TDBLookup(const QString& tablePath, const TDBDefinition& definition, TDBLookupHost& host,
              QObject* parent = nullptr);
    // Cancels a running scan and waits for it.
    ~TDBLookup() override;

    // Makes the empty lists and starts the scan (the last step of opening the window); `rowCount`,
    // when known (>= 0), is the table's row count, which the scan then does not count again.
    void start(int rowCount = -1);
    // From start until the scan's end has been handled (lists, index, menu, refresh).
    bool presetRunning() const { return presetRunning_; }
    // The time index holds every row the scan read, with the on-air flags of the host's time:
    // from the scan's reading of the air times (before its end) on.
    bool timesKnown() const { return timesKnown_; }
    // Never true between GUI events: the refresh runs on the GUI thread.
    bool onAirRunning() const { return onAirRunning_; }
    // Blocks until the scan's worker has ended and handles its end.
    void waitForScan();
    // Closing the window: a running scan stops after the row it reads and its worker is waited
    // for; what it read is dropped (the window needs no lists any more).
    void stopScan();
    // Rows the scan read, and why it ended early ("" when it read them all).
    int rowsScanned() const { return rowsScanned_; }
    QString scanError() const { return scanError_; }
    // The key of every row the scan read, once (empty after a failed or stopped scan).
    std::vector<kdb::Bookmark> takeScannedKeys() { return std::exchange(scannedKeys_, {}); }

    const TDBScanLayout& layout() const { return layout_; }
    bool timeIndexEnabled() const { return layout_.timeIndexEnabled(); }
    bool hasLocation() const { return !locationField_.isEmpty(); }
    const TPickLists& pickLists() const { return *pickLists_; }
    // The values of the pick list of `fieldName` (empty when it has none).
    QStringList pickListValues(const QString& fieldName) const;
    TTimeIndex& timeIndex() { return *timeIndex_; }

    // The keys of the rows of `table` (the window's own) on the air at `utc` by the air times the
    // file holds, ascending: SQLite's pass over the file with the time index's own test of a
    // row (ReadOnAirKeys), so the same rows the index gives once the scan has read them. Empty
    // for a table without a time index.
    std::vector<kdb::Bookmark> onAirKeysOf(kdb::Table& table, const records::SystemTime& utc) const;

    // Whether the row of `key` is on the air (false until the air times are known). By key is
    // right for every table; by position only where the keys run 1, 2, 3 ... without gaps.
    bool onAir(int key);
    bool onAirByPosition(int position) const;

    // The value highlight: rows whose text of the field equals the value are drawn in the
    // highlight colour.
    bool hasHighlight() const { return !highlightField_.isEmpty(); }
    QString highlightField() const { return highlightField_; }
    QString highlightValue() const { return highlightValue_; }
    // Whether a cell of `fieldName` with `text` is highlighted.
    bool highlights(const QString& fieldName, const QString& text) const;
    void clearHighlight();
    // Highlights `value` in the field `fieldName` (a find on the frequency).
    void setHighlight(const QString& fieldName, const QString& value);

    // After the window posted `row`: its pick-list values join the lists, its time-index entry
    // is updated (or added), and the air times are refreshed with the host's UTC time. While
    // the scan runs the row waits and is applied to the scan's lists and index when they are
    // handed over (its air times as soon as they are known).
    void rowPosted(const kdb::Row& row);
    // Sets the on-air flags for `utc` and repaints. Nothing until the air times are known
    // (they are refreshed then) or when the table has no time index.
    void refreshOnAir(const records::SystemTime& utc);

    // The Lookup menu: one item per pick list, captioned with its display name (empty until
    // the scan ends).
    QMenu* lookupMenu() const { return menu_.get(); }
    // Gives `button` the Lookup menu, its hint and its click; it stays disabled while the
    // scan runs.
    void attachLookupButton(QToolButton* button);
    // "Lookup Fields by Value", or "Click to Remove Lookup" while a highlight is set.
    QString lookupHint() const;
    // A click on the Lookup menu item `caption`: the pick-list dialog "Look Up <caption>";
    // a value chosen there sorts by the field, highlights the value, moves to its row and
    // sends it.
    void lookupMenuClick(const QString& caption);
    // A click on the Lookup button: removes the highlight when one is set, else opens the menu.
    void lookupButtonClick();

    // A place chosen on the map: highlights it in the Location field and moves to its row
    // (only when the table has a Location field).
    void LocateLocation(const QString& name);
    // A country chosen on the map, in the field "COUNTRY": upper-cased when the table spells
    // its countries in capitals.
    void LocateCountry(const QString& name);

signals:
    void progress(int done, int total);
    // The scan read every row's air times (before its end): the time index is whole and its
    // on-air flags are those of the host's time; the keys the scan read are to be taken
    // (takeScannedKeys). Not sent for a table without air times, nor when reading them failed.
    void timesReady();
    // The scan's end has been handled: the lists, the index and the menu are ready.
    void scanFinished();
    // The lists changed after a post (combo boxes reload their items).
    void pickListsChanged();
    void highlightChanged();

private:
    void makeLayout();
    void timesRead();
    void scanEnded();
    void putInTimeIndex(const kdb::Row& row);
    void rebuildMenu();
    void updateButton();
    void locate(const QString& fieldName, const QString& value);

    QString tablePath_;
    TDBDefinition definition_;
    TDBLookupHost& host_;
    TDBScanLayout layout_;
    QString locationField_;
    std::unique_ptr<TPickLists> pickLists_;
    std::unique_ptr<TTimeIndex> timeIndex_;
    std::unique_ptr<TDBPresetScan> scan_;
    std::vector<kdb::Row> pendingRows_;
    int rowsScanned_ = 0;
    bool stopping_ = false;
    QString scanError_;
    std::vector<kdb::Bookmark> scannedKeys_;
    bool presetRunning_ = false;
    bool timesKnown_ = false;
    bool onAirRunning_ = false;
    QString highlightField_;
    QString highlightValue_;
    // Whether the table spells countries in capitals, once decided.
    int countryCapitals_ = -1;
    std::unique_ptr<QMenu> menu_;
    QPointer<QToolButton> button_;
};

} // namespace kivo::database
