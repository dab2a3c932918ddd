/*
 * Makes a scan-list file from a database table. `TScanListLayout::of` resolves the frequency, mode
 * and STATION field indexes once by case-insensitive name, and `ScanListEntryOfRow` turns one row
 * into an entry through the layout's conversions. `MakeScanList` reads the table in batches and
 * adds each usable entry as a channel of an inactive container, counting rows, missing
 * frequencies, duplicates and channels. It reports progress and writes the file once at the end.
 */
#include "database/scan/make_scan_list.h"

#include "database/scan/k4scan_container.h"
#include "platform/records/latin1_spelling.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QSet>

#include <cmath>

namespace kivo::scan {

namespace {

// Entries that still carry this frequency are counted as rows without a frequency and skipped.
constexpr std::int32_t kNoFrequency = -999;
// Rows are read from the table this many at a time.
constexpr int kBatchRows = 2000;

// The scan being made is never started: it needs no timer.
class IdleTiming final : public ScanTiming {
public:
    // The clock stays at 0 and the timer never fires.
    std::uint32_t nowMs() const override { return 0; }
    void start(int) override {}
    void stop() override {}
    bool active() const override { return false; }
};

// Returns -1 for an empty name or no match; the first match wins.
int fieldNamed(const QStringList& fieldNames, const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < fieldNames.size(); ++i)
        if (fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

TScanListLayout TScanListLayout::of(const database::TDBDefinition& definition, const QStringList& fieldNames,
                                    TScanListConversions conversions)
{
    TScanListLayout layout;
    layout.frequencyField = fieldNamed(fieldNames, definition.roleFieldName(database::frFrequency));
    layout.frequencyUnit = definition.roleFormat(database::frFrequency);
    layout.modeField = fieldNamed(fieldNames, definition.roleFieldName(database::frMode));
    layout.stationField = fieldNamed(fieldNames, QStringLiteral("STATION"));
    layout.modes = definition.Modes;
    layout.conversions = conversions;
    return layout;
}

TScanListEntry ScanListEntryOfRow(const TScanListLayout& layout, const kdb::Row& row)
{
    // Missing, out-of-range and null fields leave the entry's defaults in place.
    auto present = [&row](int field) { return field >= 0 && field < row.fieldCount() && !row.isNull(field); };
    TScanListEntry entry;
    if (present(layout.frequencyField) && layout.conversions.freqToHz) {
        const double value = row.asFloat(layout.frequencyField);
        // NaN and infinity are skipped; the value is narrowed to float for the conversion.
        if (std::isfinite(value))
            entry.Frequency = layout.conversions.freqToHz(layout.frequencyUnit, float(value));
    }
    if (present(layout.modeField) && layout.conversions.modeCodeOf)
        entry.Mode = layout.conversions.modeCodeOf(row.asString(layout.modeField), layout.modes);
    if (present(layout.stationField))
        entry.Name = records::Latin1Spelling(row.asString(layout.stationField));
    return entry;
}

TMakeScanListResult MakeScanList(const kdb::Table& table, const TScanListLayout& layout,
                                 const TMakeScanListRequest& request, const ScanListProgress& progress)
{
    // Checked before anything is built; a name of only spaces is refused too.
    if (request.fileName.trimmed().isEmpty())
        throw InOutError(QStringLiteral("No file name was given for the scan list"));

    IdleTiming timing;
    TK4ScanContainer scan(timing);
    scan.Clear();
    scan.SetFileName(request.fileName);
    scan.SetDescription(request.description.left(kScanListDescriptionChars));
    scan.SetKind(TK4ScanContainer::skScanList);
    // Not active: adding a channel writes nothing.
    scan.SetActive(false);

    TMakeScanListResult result;
    QSet<std::int32_t> taken;
    const int total = table.recordCount();
    // Rows are numbered from 1: a total of 4500 reads 1–2000, 2001–4000 and 4001–4500. An empty
    // batch ends the loop early.
    for (int first = 1; first <= total; first += kBatchRows) {
        const std::vector<kdb::Row> rows = table.rows(first, std::min(kBatchRows, total - first + 1));
        if (rows.empty())
            break;
        for (const kdb::Row& row : rows) {
            const TScanListEntry entry = ScanListEntryOfRow(layout, row);
            ++result.rows;
            if (entry.Frequency == kNoFrequency) {
                ++result.noFrequency;
            } else if (request.removeDuplicates && taken.contains(entry.Frequency)) {
                ++result.duplicates;
            } else {
                taken.insert(entry.Frequency);
                scan.AddChannel(entry.Frequency, entry.Name, true, entry.Mode);
                ++result.channels;
            }
            // Progress is reported every `kScanListProgressRows` rows.
            if (progress && result.rows % kScanListProgressRows == 0)
                progress(result.rows, total);
        }
    }

    // The final count is sent unless the last call already reported it.
    if (progress && result.rows % kScanListProgressRows != 0)
        progress(result.rows, total);
    scan.SetActive(true);
    // One write of the whole list; a failure throws `InOutError`.
    scan.SaveToFile(request.fileName);
    return result;
}

} // namespace kivo::scan
