#pragma once

// A scan list made from the rows a database window shows ("Make Scan List"): every row, in the
// window's order and through its filter, becomes an enabled channel with the row's frequency
// in Hz, its mode and, as name, its "STATION" text (letters the file's Latin-1 cannot hold
// spelled without their marks, as the places list spells them). A row without a readable
// frequency is left out, and with removeDuplicates a row whose frequency an earlier row
// already gave.
//
// The channels are collected in a scan that is not active, so nothing is written while the
// rows are read; the ".K61" file is written once at the end, beside the target and renamed
// over it only when complete, so a failed run leaves no half-written file (and an older file
// of that name whole).

#include "database/definition/db_definition.h"
#include "platform/kdb/kdb_table.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kivo::scan {

// The longest description a scan list made this way gets.
inline constexpr int kScanListDescriptionChars = 32;
// The progress callback runs after every this many rows (the window handles messages then).
inline constexpr int kScanListProgressRows = 21;

// The suite's shared conversions the rows need (FreqToHz and ModeCodeOf of the common
// routines; tests may give others).
struct TScanListConversions {
    int (*freqToHz)(int unit, float value) = nullptr;
    std::uint8_t (*modeCodeOf)(const QString& name, const TDBModeList& modes) = nullptr;
};

// Where a table's rows keep what a channel needs: table field positions (-1 none).
struct TScanListLayout {
    int frequencyField = -1;
    int frequencyUnit = 1; // the definition's unit of the Frequency field: 0 Hz, 1 kHz, 2 MHz
    int modeField = -1;
    int stationField = -1;
    TDBModeList modes{};
    TScanListConversions conversions;

    // The layout of a table with the fields `fieldNames` (table order) described by
    // `definition`: the fields of the Frequency and Mode roles, and the field named "STATION".
    static TScanListLayout of(const database::TDBDefinition& definition, const QStringList& fieldNames,
                              TScanListConversions conversions);
};

// The channel one row gives; Frequency is -999 when the row has none that can be read.
struct TScanListEntry {
    std::int32_t Frequency = -999;
    int Mode = 0;
    QString Name;
};
TScanListEntry ScanListEntryOfRow(const TScanListLayout& layout, const kdb::Row& row);

struct TMakeScanListRequest {
    QString fileName;      // the ".K61" file to write (replaced when it exists)
    QString description;   // cut to kScanListDescriptionChars
    bool removeDuplicates = true;
};

struct TMakeScanListResult {
    int rows = 0;          // rows read
    int channels = 0;      // channels written
    int noFrequency = 0;   // rows left out without a frequency
    int duplicates = 0;    // rows left out as duplicates
};

// (rows read so far, rows in all)
using ScanListProgress = std::function<void(int done, int total)>;

// Makes the scan list of the rows `table` shows (its order, filter and record filter) and
// writes it to request.fileName. Reads through rows(), so the table's current row stays where
// it is. Raises kivo::InOutError when the file name is empty or the file cannot be written,
// and the table layer's errors when the rows cannot be read; no file is written then.
TMakeScanListResult MakeScanList(const kdb::Table& table, const TScanListLayout& layout,
                                 const TMakeScanListRequest& request, const ScanListProgress& progress = {});

} // namespace kivo::scan
