#include "database/index/preset_scan.h"

#include "platform/kdb/kdb_field_reader.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <limits>
#include <span>

#include <sched.h>

namespace kivo::database {

namespace {

// How often the worker reports: every this many rows (or every hundredth of the table, when
// that is more), and at the end.
constexpr int kProgressStep = 2000;

int progressStep(int total)
{
    return std::max(kProgressStep, total / 100);
}

// A table this large gets its index's room reserved up front.
constexpr int kReserveAbove = 100;

// A table of many rows has its air times read by several threads at once, each a range of
// keys on a connection of its own: at most this many threads (and no more than the cores the
// program may use).
constexpr int kMostReaders = 4;

int coresAvailable()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        return std::max(1, CPU_COUNT(&cores));
    return std::max(1, QThread::idealThreadCount());
}

int fieldPosition(const QStringList& fieldNames, const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < fieldNames.size(); ++i) {
        if (fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TDBScanLayout ScanLayoutOf(const TDBDefinition& definition, const QStringList& fieldNames,
                           const TTimeConversions& conversions)
{
    TDBScanLayout layout;
    auto roleField = [&](int role) { return fieldPosition(fieldNames, definition.roleFieldName(role)); };
    layout.startField = roleField(frStart);
    layout.stopField = roleField(frStop);
    layout.frequencyField = roleField(frFrequency);
    layout.daysField = roleField(frDaysOfWeek);
    layout.modeField = roleField(frMode);
    layout.startForm = definition.roleFormat(frStart);
    layout.stopForm = definition.roleFormat(frStop);
    layout.frequencyUnit = definition.roleFormat(frFrequency);
    for (const TDBFieldDef& entry : definition.Fields) {
        if (entry.Selected != 1 || entry.PickList != 1)
            continue;
        const int position = fieldPosition(fieldNames, entry.Name);
        if (position >= 0) {
            layout.pickFields.push_back(position);
            layout.pickFieldNames.append(entry.Name);
        }
    }
    for (const TDBModeEntry& mode : definition.Modes)
        layout.modeNames.append(mode.Name);
    layout.conversions = conversions;
    return layout;
}

TPickLists PickListsOf(const TDBDefinition& definition)
{
    TPickLists lists;
    for (const TDBFieldDef& entry : definition.Fields) {
        if (entry.Selected == 1 && entry.PickList == 1 && !entry.Name.isEmpty())
            lists.AddList(entry.Name, entry.DisplayName);
    }
    return lists;
}

void AddRowToPickLists(TPickLists& lists, const TDBScanLayout& layout, const kdb::Row& row)
{
    for (std::size_t i = 0; i < layout.pickFields.size(); ++i) {
        const int field = layout.pickFields[i];
        if (field < row.fieldCount())
            lists.AddValue(layout.pickFieldNames[qsizetype(i)], row.asString(field));
    }
}

void AddModeNames(TPickLists& lists, const TDBScanLayout& layout)
{
    for (std::size_t i = 0; i < layout.pickFields.size(); ++i) {
        if (layout.pickFields[i] != layout.modeField)
            continue;
        const int list = lists.IndexOfField(layout.pickFieldNames[qsizetype(i)]);
        for (const QString& name : layout.modeNames)
            lists.AddValue(list, name);
    }
}

namespace {

// A row's entry of the time index from its texts and its frequency (the same for a scanned
// row and a posted one).
struct TimeEntry {
    int start = 0;
    int stop = 0;
    int frequency = 0;
};

TimeEntry timeEntryOf(const TDBScanLayout& layout, const QString& startText, const QString& stopText, double frequency)
{
    const TTimeConversions& c = layout.conversions;
    TimeEntry e;
    e.start = c.parseTime(startText, layout.startForm);
    e.stop = c.parseTime(stopText, layout.stopForm);
    e.frequency = layout.frequencyField >= 0 ? c.freqToHz(layout.frequencyUnit, float(frequency)) : 0;
    return e;
}

} // namespace

void PutRowInTimeIndex(TTimeIndex& index, const TDBScanLayout& layout, const kdb::Row& row, bool append)
{
    if (!layout.timeIndexEnabled())
        return;
    const double frequency = layout.frequencyField >= 0 ? row.asFloat(layout.frequencyField) : 0;
    const TimeEntry e = timeEntryOf(layout, row.asString(layout.startField), row.asString(layout.stopField), frequency);
    const QString days = layout.hasDaysOfWeek() ? row.asString(layout.daysField) : QString();
    const int key = int(row.key());
    if (append)
        index.Add(key, e.start, days, e.frequency, e.stop);
    else
        index.Put(key, e.start, days, e.frequency, e.stop);
}

bool RowTextsOnAir(const TDBScanLayout& layout, const QString& startText, const QString& stopText,
                   const QString& daysText, const TOnAirMoment& at)
{
    const TTimeConversions& c = layout.conversions;
    // An entry with times out of range is kept as never on the air, which IsOnAir says too.
    return IsOnAir(c.parseTime(startText, layout.startForm), c.parseTime(stopText, layout.stopForm),
                   WeekdayBits(daysText), at.now, at.weekday);
}

std::vector<kdb::Bookmark> ReadOnAirKeys(kdb::Table& table, const TDBScanLayout& layout, const TOnAirMoment& at)
{
    if (!layout.timeIndexEnabled())
        return {};
    QList<int> fields{layout.startField, layout.stopField};
    const bool days = layout.hasDaysOfWeek();
    if (days)
        fields << layout.daysField;
    const QString noDays;
    const kdb::RowTextTest onAir = [&](std::span<const QString> texts) {
        return RowTextsOnAir(layout, texts[0], texts[1], days ? texts[2] : noDays, at);
    };
    const std::optional<std::pair<kdb::Bookmark, kdb::Bookmark>> range = kdb::FieldReader::keyRange(table);
    if (!range)
        return {};
    const kdb::Bookmark low = range->first;
    const kdb::Bookmark high = range->second;
    const int readers = int(std::min<kdb::Bookmark>({kdb::Bookmark(coresAvailable()), kMostReaders,
                                                     (high - low + 1) / TDBPresetScan::kRowsPerReader}));
    if (readers < 2)
        return kdb::FieldReader::keysPassing(table, fields, onAir);
    // The ranges, split evenly between the first and the last key; the first one here.
    const kdb::FileVersion before = table.fileVersion();
    std::vector<std::vector<kdb::Bookmark>> parts(static_cast<std::size_t>(readers));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(readers));
    auto from = [&](int j) { return j == 0 ? std::numeric_limits<kdb::Bookmark>::min() : low + (high - low + 1) * j / readers; };
    auto to = [&](int j) { return j == readers - 1 ? std::numeric_limits<kdb::Bookmark>::max() : from(j + 1) - 1; };
    const QString path = table.path();
    std::vector<std::thread> helpers;
    for (int j = 1; j < readers; ++j) {
        helpers.emplace_back([&, j] {
            try {
                kdb::Table own;
                own.open(path, kdb::OpenMode::ReadOnly);
                parts[std::size_t(j)] = kdb::FieldReader::keysPassing(own, fields, onAir, from(j), to(j));
            } catch (...) {
                errors[std::size_t(j)] = std::current_exception();
            }
        });
    }
    try {
        parts[0] = kdb::FieldReader::keysPassing(table, fields, onAir, from(0), to(0));
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    // Written meanwhile: the ranges may have seen different files.
    if (table.fileVersion() != before)
        return kdb::FieldReader::keysPassing(table, fields, onAir);
    std::vector<kdb::Bookmark> keys;
    std::size_t size = 0;
    for (const auto& part : parts)
        size += part.size();
    keys.reserve(size);
    for (const auto& part : parts)
        keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

TDBPresetScan::TDBPresetScan(const QString& tablePath, const TDBScanLayout& layout, TPickLists lists,
                             QObject* parent)
    : QObject(parent)
    , tablePath_(tablePath)
    , layout_(layout)
    , result_(std::make_unique<TDBScanResult>())
{
    result_->pickLists = std::move(lists);
}

TDBPresetScan::~TDBPresetScan()
{
    cancel();
    if (thread_.joinable())
        thread_.join();
}

void TDBPresetScan::start()
{
    if (running_ || ended_)
        return;
    running_ = true;
    thread_ = std::thread([this] {
        run();
        // The end reaches the owner's thread as an event (dropped should the object go first).
        QMetaObject::invokeMethod(this, [this] { workerEnded(); }, Qt::QueuedConnection);
    });
}

void TDBPresetScan::wait()
{
    if (!thread_.joinable())
        return;
    thread_.join();
    // The air times before the end, as the events would have brought them.
    if (times_)
        timesEnded();
    workerEnded();
}

std::optional<TDBScanTimes> TDBPresetScan::takeTimes()
{
    if (!timesSent_ || timesTaken_ || !times_)
        return std::nullopt;
    timesTaken_ = true;
    TDBScanTimes taken = std::move(*times_);
    times_.reset();
    return taken;
}

TDBScanResult TDBPresetScan::takeResult()
{
    if (thread_.joinable())
        thread_.join();
    TDBScanResult taken = std::move(*result_);
    *result_ = TDBScanResult();
    // Air times handed over early that nobody took.
    if (times_ && !timesTaken_) {
        timesTaken_ = true;
        taken.timeIndex = std::move(times_->timeIndex);
        taken.keys = std::move(times_->keys);
        times_.reset();
    }
    return taken;
}

void TDBPresetScan::timesEnded()
{
    if (timesSent_ || ended_)
        return;
    timesSent_ = true;
    emit timesRead();
}

void TDBPresetScan::workerEnded()
{
    if (ended_)
        return;
    ended_ = true;
    running_ = false;
    emit finished();
}

void TDBPresetScan::report(int done, int total)
{
    QMetaObject::invokeMethod(this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
}

// The worker: everything it touches is its own (the result, its table) until it hands it over;
// it only reads the layout and the path, which nobody changes.
void TDBPresetScan::run()
{
    TDBScanResult& r = *result_;
    try {
        kdb::Table table;
        table.open(tablePath_, kdb::OpenMode::ReadOnly);
        const int total = rowCount_ >= 0 ? rowCount_ : table.recordCount();
        r.keys.reserve(std::size_t(std::max(total, 0)));
        report(0, total);
        // The air times first, then the pick lists (or the keys alone, for a table with
        // neither); the progress counts both reads as one.
        const bool times = layout_.timeIndexEnabled();
        const bool lists = !layout_.pickFields.empty() || !times;
        const int phases = (times ? 1 : 0) + (lists ? 1 : 0);
        kdb::Bookmark lastKey = std::numeric_limits<kdb::Bookmark>::max();
        if (times) {
            if (total > kReserveAbove)
                r.timeIndex.SetCapacity(total + 1);
            if (!readTimes(table, total, phases, lastKey))
                return;
            if (r.error.isEmpty()) {
                // The time index is whole: to the owner now, before the pick lists.
                times_ = std::make_unique<TDBScanTimes>();
                times_->timeIndex = std::move(r.timeIndex);
                times_->keys = std::move(r.keys);
                r.timeIndex = TTimeIndex();
                r.keys = {};
                QMetaObject::invokeMethod(this, [this] { timesEnded(); }, Qt::QueuedConnection);
            }
        }
        if (lists && !readPickLists(table, total, phases, lastKey, !times))
            return;
        if (r.error.isEmpty())
            AddModeNames(r.pickLists, layout_);
        report(r.rowsRead, std::max(total, r.rowsRead));
    } catch (const std::exception& e) {
        if (r.error.isEmpty())
            r.error = QString::fromUtf8(e.what());
    } catch (...) {
        if (r.error.isEmpty())
            r.error = QStringLiteral("unknown error");
    }
}

// The air times of one range of keys.
struct TDBPresetScan::TimesPart {
    kdb::Bookmark firstKey = std::numeric_limits<kdb::Bookmark>::min();
    kdb::Bookmark lastKey = std::numeric_limits<kdb::Bookmark>::max();
    TTimeIndex index;
    std::vector<kdb::Bookmark> keys;
    QString error;
    // The row whose frequency is no number, when that ended the read.
    std::optional<kdb::Bookmark> failedKey;
    bool cancelled = false;
};

bool TDBPresetScan::readTimes(kdb::Table& table, int total, int phases, kdb::Bookmark& lastKey)
{
    TDBScanResult& r = *result_;
    // The ranges of keys, split evenly between the first and the last key.
    std::vector<TimesPart> parts(1);
    const int readers = std::min({coresAvailable(), kMostReaders, total / std::max(1, rowsPerReader_)});
    if (readers > 1 && !table.isEmpty()) {
        table.first();
        const kdb::Bookmark low = table.bookmark();
        table.last();
        const kdb::Bookmark high = table.bookmark();
        if (high - low >= readers) {
            parts.resize(std::size_t(readers));
            for (int j = 1; j < readers; ++j) {
                const kdb::Bookmark from = low + (high - low + 1) * j / readers;
                parts[std::size_t(j) - 1].lastKey = from - 1;
                parts[std::size_t(j)].firstKey = from;
            }
        }
    }
    // The first range is read into the result itself, which has room for every row: only the
    // others are copied after it (fresh memory costs a page fault a page).
    parts[0].index = std::move(r.timeIndex);
    parts[0].keys = std::move(r.keys);
    for (std::size_t j = 1; j < parts.size(); ++j) {
        parts[j].index.SetCapacity(total / int(parts.size()) + 2);
        parts[j].keys.reserve(std::size_t(total / int(parts.size()) + 1));
    }
    std::atomic<int> rowsRead{0};
    std::vector<std::thread> helpers;
    struct JoinAll {
        std::vector<std::thread>& threads;
        ~JoinAll()
        {
            for (std::thread& t : threads)
                if (t.joinable())
                    t.join();
        }
    } joinAll{helpers};
    for (std::size_t j = 1; j < parts.size(); ++j) {
        helpers.emplace_back([this, &parts, &rowsRead, j, total] {
            try {
                kdb::Table own;
                own.open(tablePath_, kdb::OpenMode::ReadOnly);
                readTimesPart(own, parts[j], rowsRead, total, 0);
            } catch (const std::exception& e) {
                parts[j].error = QString::fromUtf8(e.what());
            }
        });
    }
    readTimesPart(table, parts[0], rowsRead, total, phases);
    for (std::thread& helper : helpers)
        helper.join();
    helpers.clear();

    // The ranges in key order, up to the first that failed.
    kdb::Bookmark lastRead = std::numeric_limits<kdb::Bookmark>::min();
    for (std::size_t j = 0; j < parts.size(); ++j) {
        TimesPart& part = parts[j];
        if (part.cancelled || cancel_.load()) {
            r.cancelled = true;
            return false;
        }
        r.rowsRead += int(part.keys.size());
        if (!part.keys.empty())
            lastRead = part.keys.back();
        if (j == 0) {
            r.timeIndex = std::move(part.index);
            r.keys = std::move(part.keys);
        } else {
            r.timeIndex.Append(part.index);
            r.keys.insert(r.keys.end(), part.keys.begin(), part.keys.end());
        }
        if (!part.error.isEmpty()) {
            // The rows before it are all the scan read; the pick lists follow them (and the
            // row that failed, whose texts were read).
            r.error = part.error;
            lastKey = part.failedKey.value_or(lastRead);
            break;
        }
    }
    return true;
}

void TDBPresetScan::readTimesPart(kdb::Table& table, TimesPart& part, std::atomic<int>& rowsRead, int total, int phases)
{
    try {
        QList<int> fields{layout_.startField, layout_.stopField};
        const int frequency = layout_.frequencyField >= 0 ? int(fields.size()) : -1;
        if (frequency >= 0)
            fields << layout_.frequencyField;
        const int days = layout_.hasDaysOfWeek() ? int(fields.size()) : -1;
        if (days >= 0)
            fields << layout_.daysField;
        kdb::FieldReader reader(table, fields, part.firstKey, part.lastKey);
        QString startText, stopText, daysText;
        const int step = progressStep(total);
        int read = 0;
        while (reader.next()) {
            if (cancel_.load()) {
                part.cancelled = true;
                return;
            }
            const kdb::Bookmark key = reader.key();
            reader.text(0, startText);
            reader.text(1, stopText);
            double hz = 0;
            if (frequency >= 0) {
                try {
                    hz = reader.asFloat(frequency);
                } catch (const std::exception& e) {
                    part.error = QString::fromUtf8(e.what());
                    part.failedKey = key;
                    return;
                }
            }
            if (days >= 0)
                reader.text(days, daysText);
            const TimeEntry e = timeEntryOf(layout_, startText, stopText, hz);
            part.index.Add(int(key), e.start, daysText, e.frequency, e.stop);
            part.keys.push_back(key);
            // The first reader tells the progress of all.
            if (++read % step == 0) {
                const int all = rowsRead.fetch_add(step) + step;
                if (phases > 0)
                    report(all / phases, total);
            }
        }
    } catch (const std::exception& e) {
        part.error = QString::fromUtf8(e.what());
    }
}

bool TDBPresetScan::readPickLists(kdb::Table& table, int total, int phases, kdb::Bookmark lastKey, bool keys)
{
    TDBScanResult& r = *result_;
    QList<int> fields;
    std::vector<int> lists;
    for (std::size_t i = 0; i < layout_.pickFields.size(); ++i) {
        fields << layout_.pickFields[i];
        lists.push_back(r.pickLists.IndexOfField(layout_.pickFieldNames[qsizetype(i)]));
    }
    kdb::FieldReader reader(table, fields, std::numeric_limits<kdb::Bookmark>::min(), lastKey);
    // What the first read counted already.
    const int before = keys ? 0 : total;
    int read = 0;
    QString text;
    while (reader.next()) {
        if (cancel_.load()) {
            r.cancelled = true;
            return false;
        }
        for (int i = 0; i < int(lists.size()); ++i) {
            reader.text(i, text);
            r.pickLists.AddValue(lists[std::size_t(i)], text);
        }
        ++read;
        if (keys) {
            r.keys.push_back(reader.key());
            ++r.rowsRead;
        }
        if (read % progressStep(total) == 0)
            report((before + read) / phases, total);
    }
    return true;
}

} // namespace kivo::database

#include "moc_preset_scan.cpp"
