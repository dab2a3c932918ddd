#pragma once

// "Import Fineware SW Update": the dBase table of the Fineware shortwave list, whose records
// hold one station with up to ten frequencies (perSlot 01 .. 10, each with its own transmitter
// site, mode, beam and power), becomes a frequency database with one row per frequency.
//
// The source is only read. A slot whose frequency is missing, zero or not a number gives no
// row; values longer than their field are cut; what was left out is counted and listed in the
// result. A cancelled or failed import leaves no table behind.

#include "datawizard/imports/import_run.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>

namespace kivo::dsi {

constexpr int kFinewareSlots = 10;

// One slot of a source record, as the table holds it (null: the field is missing or empty).
struct TFinewareSlot {
    QVariant frequency;   // FRnn, kHz
    QString site;         // XMnn
    QString mode;         // MOnn
    QVariant azimuth;     // AZnn
    QVariant power;       // PWnn, kW
};

// One source record: the station and its perSlot.
struct TFinewareRecord {
    QString id;        // ID, the station
    QString start;     // START, hhmm
    QString end;       // END, hhmm
    QString abbr;      // ABBR, the country abbreviation
    QString language;  // LANG
    QString country;   // COUNTRY
    QString notes;     // NOTES
    QString target;    // TARGET
    std::array<TFinewareSlot, kFinewareSlots> perSlot;
};

// One row of the new table (before the numbering). Texts are not yet cut to their fields.
struct TFinewareRow {
    double freq = 0;
    QString station, start, end, location, country, target, language, itu, remarks, mode;
    QVariant power;    // watts, null when the slot names no site or gives no power
    QVariant azimuth;  // null when the slot names no site or gives no beam
};

// The rows of one record: one per slot whose frequency is a number above 0, in slot order.
// `problems` gets one line per slot left out for a frequency that is not a number.
QList<TFinewareRow> FinewareRowsOf(const TFinewareRecord& record, QStringList* problems = nullptr);

// A source time "hhmm" as the table shows it: "." after the second character ("0930" gives
// "09.30"); an empty text stays empty.
QString FinewareTime(const QString& hhmm);

// The generic mode code of a mode name of the list: 6 (LSB) for "L", 5 (USB) for "U", 1 (AM)
// for any other name.
std::uint8_t FinewareModeCode(const QString& name);

// Creates the database at request.targetPath from the Fineware table at request.sourcePath:
// the rows, numbered 1 .. n in frequency, start and station order, the indices and the
// definition (read-only, location lookup on).
TImportResult ImportFineware(const TImportRequest& request, TImportProgress& progress);

} // namespace kivo::dsi
