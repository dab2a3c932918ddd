#include "database/index/preset_scan.h"


#include <exception>

namespace kivo::database {

namespace {

// How often the worker reports: every this many rows, and at the end.
constexpr int kProgressStep = 2000;
// A table this large gets its index's room reserved up front.
constexpr int kReserveAbove = 100;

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

void PutRowInTimeIndex(TTimeIndex& index, const TDBScanLayout& layout, const kdb::Row& row, bool append)
{
    if (!layout.timeIndexEnabled())
        return;
    const TTimeConversions& c = layout.conversions;
    const int start = c.parseTime(row.asString(layout.startField), layout.startForm);
    const int stop = c.parseTime(row.asString(layout.stopField), layout.stopForm);
    const int frequency = layout.frequencyField >= 0
        ? c.freqToHz(layout.frequencyUnit, float(row.asFloat(layout.frequencyField))) : 0;
    const QString days = layout.hasDaysOfWeek() ? row.asString(layout.daysField) : QString();
    const int key = int(row.key());
    if (append)
        index.Add(key, start, days, frequency, stop);
    else
        index.Put(key, start, days, frequency, stop);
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
    workerEnded();
}

TDBScanResult TDBPresetScan::takeResult()
{
    if (thread_.joinable())
        thread_.join();
    TDBScanResult taken = std::move(*result_);
    *result_ = TDBScanResult();
    return taken;
}

void TDBPresetScan::workerEnded()
{
    if (ended_)
        return;
    ended_ = true;
    running_ = false;
    emit finished();
}

// The worker: everything it touches is its own (the result, its table) until it ends; it only
// reads the layout and the path, which nobody changes.
void TDBPresetScan::run()
{
    TDBScanResult& r = *result_;
    auto report = [this](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
    };
    try {
        kdb::Table table;
        table.open(tablePath_, kdb::OpenMode::ReadOnly);
        const int total = rowCount_ >= 0 ? rowCount_ : table.recordCount();
        if (total > kReserveAbove)
            r.timeIndex.SetCapacity(total + 1);
        r.keys.reserve(std::size_t(std::max(total, 0)));
        report(0, total);
        table.first();
        while (!table.eof()) {
            if (cancel_.load()) {
                r.cancelled = true;
                return;
            }
            const kdb::Row row = table.currentRow();
            AddRowToPickLists(r.pickLists, layout_, row);
            PutRowInTimeIndex(r.timeIndex, layout_, row, true);
            r.keys.push_back(row.key());
            ++r.rowsRead;
            if (r.rowsRead % kProgressStep == 0)
                report(r.rowsRead, total);
            table.next();
        }
        AddModeNames(r.pickLists, layout_);
        report(r.rowsRead, std::max(total, r.rowsRead));
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
    } catch (...) {
        r.error = QStringLiteral("unknown error");
    }
}

} // namespace kivo::database

#include "moc_preset_scan.cpp"
