#pragma once

// A dBase station list for the custom import's tests and benchmark, written through shapelib:
// STATION, FREQ, COUNTRY, MODE, a UNIQUE of the source's own and HEARD. Row r holds
// "Station r", 5000.25 + r, the country and mode of r in the cycles below, 1000 + r and
// 3 February 2001.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <shapefil.h>

namespace kivo::dsi::fixtures {

// Two of every six countries hold "XX" (rows 1 and 3 of each six), one holds "xx".
inline const char* const kStationCountries[6]{"Germany", "XX Unknown", "France", "ZAXXB", "Japan", "xx lower"};
// "am" and "AM" differ only in letter case; one mode is empty.
inline const char* const kStationModes[6]{"USB", "AM", "LSB", "am", "", "CW"};

// The value of row r, column c as dBase stores it; empty for an empty value.
inline QByteArray StationListValue(int r, int c)
{
    switch (c) {
    case 0: return "Station " + QByteArray::number(r);
    case 1: return QByteArray::number(5000.25 + r, 'f', 2);
    case 2: return kStationCountries[r % 6];
    case 3: return kStationModes[r % 6];
    case 4: return QByteArray::number(1000 + r);
    default: return "20010203";
    }
}

// Writes `rows` rows to `path`; false when shapelib cannot.
inline bool WriteStationList(const QString& path, int rows)
{
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    if (!dbf)
        return false;
    const struct {
        const char* name;
        char type;
        int width, decimals;
    } fields[]{{"STATION", 'C', 30, 0}, {"FREQ", 'N', 10, 2}, {"COUNTRY", 'C', 20, 0},
               {"MODE", 'C', 8, 0},     {"UNIQUE", 'N', 8, 0}, {"HEARD", 'D', 8, 0}};
    bool ok = true;
    for (const auto& f : fields)
        ok = ok && DBFAddNativeFieldType(dbf, f.name, f.type, f.width, f.decimals) >= 0;
    for (int r = 0; ok && r < rows; ++r)
        for (int c = 0; ok && c < 6; ++c) {
            const QByteArray value = StationListValue(r, c);
            ok = value.isEmpty() ? DBFWriteNULLAttribute(dbf, r, c)
                                 : DBFWriteAttributeDirectly(dbf, r, c, const_cast<char*>(value.constData()));
        }
    DBFClose(dbf);
    return ok;
}

} // namespace kivo::dsi::fixtures
