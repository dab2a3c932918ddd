/*
 * Turns a WHAMLOG.DAT text file into a station database through TListImportRun. ImportWHAMLog
 * opens the source and counts its lines for the progress bar, then hands run.execute the field
 * list, a copy step, the sort order, the index list, a step that edits the definition and the
 * pick-list fields. The copy step reads each line, capped at kMaxLineBytes, decodes it from CP1252
 * and passes it to ParseWhamLine, which cuts the fixed columns and converts the positions with
 * WhamLatitude and WhamLongitude. Rows are appended with running numbers from 20001, and skip
 * reasons and notes go to the run with their line numbers.
 */
#include "datawizard/imports/whamlog_import.h"

#include "datawizard/imports/fineware_import.h"
#include "datawizard/imports/import_steps.h"
#include "datawizard/imports/list_import_run.h"
#include "platform/kdb/kdb_table.h"
#include "datawizard/sources/code_page.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kivo::dsi {

using namespace kivo::database;
using kdb::FieldType;

namespace {

// Each entry gives a name, a type, a number, a flag and a label. The number after each string type
// is at least as wide as the column ParseWhamLine cuts for it: STATION has 8 for 7 characters and
// CITY has 17 for 16.
const QList<TImportField> kWhamFields{
    {"UNIQUE", FieldType::Integer, 0, true, "UNIQUE"},
    {"FREQ", FieldType::Float, 0, true, "Frequency"},
    {"STATION", FieldType::String, 8, false, "Station"},
    {"CITY", FieldType::String, 17, false, "City"},
    {"STATE", FieldType::String, 3, false, "State"},
    {"COUNTRY", FieldType::String, 4, false, "Country"},
    {"HOURS", FieldType::String, 2, false, "Hours"},
    {"POWER", FieldType::Integer, 0, false, "Power"},
    {"MODE", FieldType::String, 1, false, "MODE"},
    {"LATITUDE", FieldType::Integer, 0, false, "Latitude"},
    {"LONGITUDE", FieldType::Integer, 0, false, "Longitude"},
};

// Each entry is one index, with its fields separated by semicolons; the tests find each index
// under the name of its first field.
const QStringList kWhamIndices{
    "FREQ;STATION;HOURS",         "STATION;HOURS;FREQ",        "CITY;STATION;STATE;FREQ",
    "STATE;CITY;STATION;FREQ",    "COUNTRY;CITY;STATION",      "HOURS;FREQ;STATION",
    "POWER;FREQ;STATION",
};

// This is the order the final numbering follows. Frequencies repeat, so station and then hours
// break ties.
const QStringList kWhamOrder{"FREQ", "STATION", "HOURS"};

// This is the number the first written row gets and the start of the bar's range; each further row
// written takes the next number.
constexpr qint64 kFirstWhamlogNumber = 20001;
// The bar ends at the larger of this and 20001 plus the line count, so a file of 5000 lines gives
// an end of 25001.
constexpr qint64 kUsualLast = 23500;       // the bar's end for a file of the usual size
constexpr qint64 kMaxLineBytes = 4096;     // the columns end at 73; the rest of a longer line is dropped
// This marks a position that could not be read.
constexpr int kNoPosition = -999;

// The whole degrees of a position text: sign letter, degrees, a blank, minutes.
int whamDegrees(const QString& text, QChar plus, QChar minus, int degreeDigits, int limit)
{
    if (text.isEmpty())
        return kNoPosition;
    // The sign letter is case-sensitive, so "n40 42" gets a sign of 0 and gives -999.
    const int sign = text[0] == plus ? 1 : text[0] == minus ? -1 : 0;
    if (sign == 0)
        return kNoPosition;
    bool ok = false;
    // The degrees are the degreeDigits characters after the letter, so "N4x 00" fails here.
    int degrees = text.mid(1, degreeDigits).trimmed().toInt(&ok);
    if (!ok)
        return kNoPosition;
    // The minutes start after the degrees and one blank. Minutes that do not parse leave the
    // degrees unrounded. For example, "S33 52" has 33 degrees and 52 minutes, rounds up to 34 and
    // returns -34.
    const int minutes = text.mid(2 + degreeDigits, 2).trimmed().toInt(&ok);
    if (ok && minutes >= 30)
        ++degrees;
    // The value is capped first, then clamped: "N95 00" becomes 90, and "N-5 00" reads -5 and
    // becomes 0 before the sign would be applied.
    degrees = std::min(degrees, limit);
    return degrees < 0 ? 0 : sign * degrees;
}

// Counts the lines of the file, for the bar.
qint64 countLines(QFile& file)
{
    qint64 lines = 0;
    bool open = false;  // the last chunk ended inside a line
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        // Line ends are counted chunk by chunk in 1 MiB reads, so a large file is never held
        // whole.
        lines += chunk.count('\n');
        open = !chunk.endsWith('\n');
    }
    // The file is rewound because the copy step reads the same QFile from the start. A last line
    // without a line end still counts, so "a\nb" gives 2 and an empty file gives 0.
    file.seek(0);
    return lines + (open ? 1 : 0);
}

// The next line without its line end, at most kMaxLineBytes of it.
QByteArray readLine(QFile& file)
{
    // On a line longer than the cap, the first part is kept and the rest is read and dropped up to
    // its line end, so the next call starts at the next line. A last line without a line end stops
    // the loop at the end of the file.
    QByteArray line = file.readLine(kMaxLineBytes);
    if (!line.endsWith('\n')) {
        while (!file.atEnd()) {
            const QByteArray rest = file.readLine(kMaxLineBytes);
            if (rest.isEmpty() || rest.endsWith('\n'))
                break;
        }
    }
    // This strips LF, CR LF and any trailing CRs.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

int WhamLatitude(const QString& text)
{
    return whamDegrees(text, QLatin1Char('N'), QLatin1Char('S'), 2, 90);
}

int WhamLongitude(const QString& text)
{
    return whamDegrees(text, QLatin1Char('E'), QLatin1Char('W'), 3, 180);
}

TWhamLine ParseWhamLine(const QString& line)
{
    TWhamLine out;
    // A blank line gives no row and no reason, so the import counts it as neither written nor
    // skipped.
    if (line.trimmed().isEmpty())
        return out;
    // A line of two characters holds nothing but the two delimiters.
    if (line.size() <= 2) {
        out.skipReason = QStringLiteral("too short to hold a station");
        return out;
    }
    // The first and last characters are dropped whatever they are, so a line cut short also loses
    // a data character.
    const QString text = line.mid(1, line.size() - 2);
    // This turns 1-based inclusive columns into a mid call: column(14, 29) takes 16 characters
    // from index 13. Columns past the end give empty text.
    auto column = [&text](int first, int last) { return text.mid(first - 1, last - first + 1).trimmed(); };

    const QString freqText = column(1, 4);
    bool ok = false;
    const double freq = freqText.toDouble(&ok);
    // A non-finite value is refused as well, and an empty column gets its own reason.
    if (!ok || !std::isfinite(freq)) {
        out.skipReason = freqText.isEmpty() ? QStringLiteral("no frequency")
                                            : QStringLiteral("the frequency \"%1\" is not a number").arg(freqText);
        return out;
    }
    TWhamRow row;
    row.freq = freq;
    row.station = column(6, 12);
    if (row.station.isEmpty())
        row.station = QStringLiteral("na");
    row.city = column(14, 29);
    row.state = column(31, 33);
    row.country = column(34, 35);
    const QString powerText = column(38, 44);
    // A power that does not parse is left null, and only a non-empty one earns a note.
    const int power = powerText.toInt(&ok);
    if (ok)
        row.power = power;
    else if (!powerText.isEmpty())
        out.note = QStringLiteral("the power \"%1\" is not a whole number and was left empty").arg(powerText);
    row.hours = column(45, 45);
    row.latitude = WhamLatitude(column(53, 61));
    row.longitude = WhamLongitude(column(63, 71));
    out.row = row;
    return out;
}

TImportResult ImportWHAMLog(const TImportRequest& request, TImportProgress& progress)
{
    TImportResult result;
    TListImportRun run(request, progress, result);
    progress.line(QStringLiteral("Building a Working Copy of WHAMLog Database..."));

    QFile file(request.sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return run.fail(QStringLiteral("Cannot read %1: %2").arg(request.sourcePath, file.errorString()));
    // countLines leaves the file rewound for the copy step.
    const qint64 lines = countLines(file);

    return run.execute(
        kWhamFields,
        [&](kdb::Table& table, TRowFields& fields) {
            progress.range(kFirstWhamlogNumber, std::max(kUsualLast, kFirstWhamlogNumber + lines));
            TextDecoder decoder(QStringLiteral("CP1252"));
            // number counts only the rows written, while lineNo counts every line read, blank and
            // skipped ones included.
            qint64 number = kFirstWhamlogNumber;
            qint64 lineNo = 0;
            qint64 rows = 0;
            while (!file.atEnd()) {
                const QByteArray bytes = readLine(file);
                ++lineNo;
                // This takes a snapshot of the decoder's running count, so the difference after
                // decoding is the number of bytes replaced in this line alone.
                const qint64 undecodable = decoder.undecodable();
                const TWhamLine parsed = ParseWhamLine(decoder.decode(bytes.constData(), bytes.size()));
                if (!parsed.skipReason.isEmpty())
                    run.skip(QStringLiteral("Line %1: %2").arg(lineNo).arg(parsed.skipReason));
                if (!parsed.note.isEmpty())
                    run.note(QStringLiteral("Line %1: %2").arg(lineNo).arg(parsed.note));
                if (decoder.undecodable() > undecodable)
                    run.note(QStringLiteral("Line %1: %2 characters are not defined in code page CP1252 and were replaced")
                                 .arg(lineNo).arg(decoder.undecodable() - undecodable));
                if (parsed.row) {
                    const TWhamRow& row = *parsed.row;
                    fields.setRow(QStringLiteral("Line %1").arg(lineNo));
                    table.append();
                    fields.at("UNIQUE").setInteger(number);
                    fields.at("FREQ").setFloat(row.freq);
                    fields.setText("STATION", row.station);
                    fields.setText("CITY", row.city);
                    fields.setText("STATE", row.state);
                    fields.setText("COUNTRY", row.country);
                    fields.setText("HOURS", row.hours);
                    // A null power leaves the field unset.
                    if (!row.power.isNull())
                        fields.at("POWER").setValue(row.power);
                    fields.setText("MODE", QStringLiteral("A"));
                    fields.at("LATITUDE").setInteger(row.latitude);
                    fields.at("LONGITUDE").setInteger(row.longitude);
                    table.post();
                    // The bar is told only every tenth number.
                    if (number % 10 == 0)
                        progress.position(number);
                    ++number;
                    ++rows;
                }
                // A cancel is checked every 64 lines, and returning false stops the copy. The
                // tests show that nothing is left behind in that case.
                if (lineNo % 64 == 0 && progress.cancelled())
                    return false;
            }
            // After the loop, a read error raises InOutError naming the source file.
            if (file.error() != QFileDevice::NoError)
                throw kivo::InOutError(QStringLiteral("Reading %1 failed: %2").arg(request.sourcePath, file.errorString()));
            file.close();
            // An empty file still completes, with this note in place of rows.
            if (rows == 0)
                run.note(QStringLiteral("%1 holds no station lines").arg(QFileInfo(request.sourcePath).fileName()));
            run.setModes({QStringLiteral("A")}, FinewareModeCode);
            // A cancel raised after the last 64-line check still aborts the import.
            return !progress.cancelled();
        },
        kWhamOrder, kWhamIndices,
        [](TDBDefinition& definition) {
            // This marks the table read-only and hides the mode and both positions from display.
            definition.KindFlag = 0;
            definition.LookupLocation = 0;
            definition.ReadOnly = 1;
            for (const char* hidden : {"MODE", "LATITUDE", "LONGITUDE"})
                definition.Fields[definition.entryIndexFor(QLatin1String(hidden))].Displayed = 0;
            // Fields get their roles here, such as CITY as the location; a role given to no field
            // reads back as an empty name.
            SetRole(definition, "FREQ", frFrequency, 1);
            SetRole(definition, "MODE", frMode);
            SetRole(definition, "CITY", frLocation);
            SetRole(definition, "LATITUDE", frLatitude, 0);
            SetRole(definition, "LONGITUDE", frLongitude, 0);
            SetRole(definition, "POWER", frPower, 0);
        },
        QStringList{"STATION", "CITY", "STATE", "COUNTRY"});
}

} // namespace kivo::dsi
