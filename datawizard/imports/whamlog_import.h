#pragma once

// "Import WHAMLog": the station file WHAMLOG.DAT of the WHAMLog logging program, a text file
// of fixed columns, becomes a frequency database of medium-wave stations (mode "A").
//
// Each line loses its first and last character (the program writes every line between
// delimiters); what is left holds, by 1-based character position: FREQ 1-4, STATION 6-12,
// CITY 14-29, STATE 31-33, COUNTRY 34-35, POWER 38-44, HOURS 45, LATITUDE 53-61 ("N40 42")
// and LONGITUDE 63-71 ("W074 00"). Text is read in Windows-1252, one character per byte, so the
// columns stay where the program wrote them.
//
// A line whose frequency is not a number gives no row and is listed with its number; a power
// that is not a whole number is left empty. A cancelled or failed import leaves no table behind.

#include "datawizard/imports/import_run.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace kivo::dsi {

// Latitude text "N40 42" (sign letter, degrees in characters 2-3, minutes in 5-6) in whole
// degrees, rounded up from 30 minutes, at most 90, north positive; -999 when the letter is not
// N or S or the degrees are not a number; 0 for negative degrees.
int WhamLatitude(const QString& text);
// Longitude text "W074 00" (E or W, degrees in characters 2-4, minutes in 6-7), at most 180,
// east positive; -999 as for the latitude.
int WhamLongitude(const QString& text);

// One station line, its columns taken and converted.
struct TWhamRow {
    double freq = 0;
    QString station;  // "na" when the column is empty
    QString city, state, country, hours;
    QVariant power;   // null when the column is not a whole number
    int latitude = -999;
    int longitude = -999;
};

// What a line gives: a row, or the reason it gives none (empty for a line that holds nothing,
// such as an empty line). `notes` gets a line for a value left out of the row.
struct TWhamLine {
    std::optional<TWhamRow> row;
    QString skipReason;
    QString note;
};

// Reads one line of the file, without its line end.
TWhamLine ParseWhamLine(const QString& line);

// Creates the database at request.targetPath from the WHAMLOG.DAT at request.sourcePath: the
// rows, numbered 1 .. n in frequency, station and hours order, the indices and the definition
// (read-only; mode, latitude and longitude not shown).
TImportResult ImportWHAMLog(const TImportRequest& request, TImportProgress& progress);

} // namespace kivo::dsi
