#pragma once

// The background scan of a database window: a worker thread that opens a connection of its
// own to the table, reads every row in key order and builds the window's pick lists and time
// index. The worker fills lists and an index of its own, which no other thread sees until it
// has handed them over; the owner then takes them whole on its thread and replaces its own.
// So the window goes on reading and posting rows while the scan runs, without sharing anything
// with the worker but the table file.
//
// The air times come first: the worker reads only the key and the time fields of every row,
// hands the whole time index over (timesRead, takeTimes), and then reads the pick-list fields.
// So What's on Now can be shown long before the pick lists are complete.
//
// How one row feeds the lists and the index (the same for the scan and for a row the window
// posts) is in AddRowToPickLists and PutRowInTimeIndex.

#include "database/definition/db_definition.h"
#include "database/index/pick_lists.h"
#include "database/index/time_index.h"
#include "platform/kdb/kdb_table.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kivo::database {

// The conversions of time and frequency texts the rows need (the shared routines'
// ParseTimeHHMM and FreqToHz; tests may give others).
struct TTimeConversions {
    int (*parseTime)(const QString& text, int form) = nullptr; // hhmm, or -1 unreadable
    int (*freqToHz)(int unit, float value) = nullptr;
};

// Where the rows keep what the lists and the index need: table field positions (-1 none) and
// the stored forms of the definition.
struct TDBScanLayout {
    int startField = -1;
    int stopField = -1;
    int frequencyField = -1;
    int daysField = -1;
    int modeField = -1;
    int startForm = -1;
    int stopForm = -1;
    int frequencyUnit = -1;
    // Table positions of the fields that have a pick list.
    std::vector<int> pickFields;
    // Their names, the same positions.
    QStringList pickFieldNames;
    // The names of the definition's mode entries (empty ones included).
    QStringList modeNames;
    TTimeConversions conversions;

    // Both times exist: the table gets a time index.
    bool timeIndexEnabled() const { return startField >= 0 && stopField >= 0; }
    bool hasDaysOfWeek() const { return daysField >= 0; }
};

// The layout of a table with the field names `fieldNames` (table order, "UNIQUE" first) for
// `definition`: the role fields found by name (letter case ignored) and the fields of the
// entries with a pick list.
TDBScanLayout ScanLayoutOf(const TDBDefinition& definition, const QStringList& fieldNames,
                           const TTimeConversions& conversions);
// One empty list per selected definition entry with a pick list, in entry order, under the
// field's name with its display name.
TPickLists PickListsOf(const TDBDefinition& definition);

// Adds the row's texts of the pick-list fields to their lists.
void AddRowToPickLists(TPickLists& lists, const TDBScanLayout& layout, const kdb::Row& row);
// Adds the definition's mode names to the Mode field's list (when the table has one).
void AddModeNames(TPickLists& lists, const TDBScanLayout& layout);
// The row's entry of the time index: appended when `append` (the scan, which reads keys in
// order), else updated or appended when the key is new (a posted row). Nothing when the table
// has no time index. Raises the table layer's conversion error for a frequency that is no
// number.
void PutRowInTimeIndex(TTimeIndex& index, const TDBScanLayout& layout, const kdb::Row& row, bool append);

// Whether the row with these texts of its start, stop and days fields (days "" when the table
// has none) is on the air at `at`, as its entry of the time index would be: the same
// conversions, the same test (IsOnAir).
bool RowTextsOnAir(const TDBScanLayout& layout, const QString& startText, const QString& stopText,
                   const QString& daysText, const TOnAirMoment& at);

// The keys of the rows of `table` on the air at `at` by the air times the file holds,
// ascending (RowTextsOnAir on each row, in SQLite's own pass over the file): a large table is
// read as ranges of keys at once, the first on `table`, the others each by a thread on a
// connection of its own, and read again on `table` alone should another connection have
// written the file meanwhile, so that the answer is that of one version of the file. Empty for
// a table without a time index. Raises the table layer's DatabaseError.
std::vector<kdb::Bookmark> ReadOnAirKeys(kdb::Table& table, const TDBScanLayout& layout, const TOnAirMoment& at);

// The air times of every row, read first (what What's on Now needs).
struct TDBScanTimes {
    TTimeIndex timeIndex;
    // The key of every row read, in the order read.
    std::vector<kdb::Bookmark> keys;
};

// What a scan read.
struct TDBScanResult {
    TPickLists pickLists;
    // Empty when the owner took the air times early (takeTimes).
    TTimeIndex timeIndex;
    // The key of every row read, in the order read (empty when taken with the air times).
    std::vector<kdb::Bookmark> keys;
    int rowsRead = 0;
    // Why the scan ended before the last row ("" when it read them all, or was cancelled).
    QString error;
    bool cancelled = false;
};

class TDBPresetScan : public QObject {
    Q_OBJECT
public:
    // A scan of the table at `tablePath`, filling `lists` (empty lists with their names).
    TDBPresetScan(const QString& tablePath, const TDBScanLayout& layout, TPickLists lists,
                  QObject* parent = nullptr);
    // Cancels a running scan and waits for its worker.
    ~TDBPresetScan() override;

    // The rows the table holds as the owner counted them (before start): the worker then reports
    // its progress against them instead of counting them first, which it could not stop halfway.
    void setRowCount(int rows) { rowCount_ = rows; }
    // The least rows each thread reading the air times takes: a table of fewer than twice as
    // many is read by one.
    static constexpr int kRowsPerReader = 25000;
    void setRowsPerReader(int rows) { rowsPerReader_ = rows; }
    // Starts the worker (once).
    void start();
    // From start until `finished` has been sent.
    bool isRunning() const { return running_; }
    // Asks the worker to stop after the row it reads.
    void cancel() { cancel_.store(true); }
    // Blocks until the worker has ended and sends `finished` when it has not been sent yet.
    void wait();
    // The air times, once timesRead has been sent (nothing before, nor a second time); what
    // is not taken here stays in the result.
    std::optional<TDBScanTimes> takeTimes();
    // The lists and the index the worker built; once, after it ended.
    TDBScanResult takeResult();

signals:
    // Rows read and rows in the table, now and then from the worker (on the owner's thread).
    void progress(int done, int total);
    // Every row's air times have been read (on the owner's thread, before finished): the time
    // index is whole and takeTimes gives it. Not sent for a table without air times, nor when
    // reading them failed or was cancelled.
    void timesRead();
    // The worker has ended, whatever happened (on the owner's thread).
    void finished();

private:
    void run();
    // Reads every row's air times into the result (a large table by several threads, each a
    // range of keys); false when cancelled. An error (a row whose frequency is no number) ends
    // the read with the rows before it, and `lastKey` tells the last row the pick lists read.
    struct TimesPart;
    bool readTimes(kdb::Table& table, int total, int phases, kdb::Bookmark& lastKey);
    void readTimesPart(kdb::Table& table, TimesPart& part, std::atomic<int>& rowsRead, int total, int phases);
    // Reads the pick-list fields of the rows up to `lastKey` (and their keys, when `keys`);
    // false when cancelled.
    bool readPickLists(kdb::Table& table, int total, int phases, kdb::Bookmark lastKey, bool keys);
    void report(int done, int total);
    void timesEnded();
    void workerEnded();

    QString tablePath_;
    TDBScanLayout layout_;
    std::unique_ptr<TDBScanResult> result_;
    // The air times, moved here by the worker before it sends timesRead; the owner's from then.
    std::unique_ptr<TDBScanTimes> times_;
    bool timesSent_ = false;
    bool timesTaken_ = false;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    bool ended_ = false;
    int rowCount_ = -1;
    int rowsPerReader_ = kRowsPerReader;
};

} // namespace kivo::database
