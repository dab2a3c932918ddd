#pragma once

// Source files of the Fineware and WHAMLog imports, written from their layouts: a Fineware
// dBase table through shapelib (station fields, then FR/XM/MO/AZ/PW for slots 01 .. 10) and
// WHAMLOG.DAT lines with their columns at the program's character positions. Shared by the
// tests and the benchmarks.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <shapefil.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kivo::dsi::fixtures {

// A value as the dBase file stores it (written byte for byte), or empty for a null field.
using DbfValue = std::optional<std::string>;

struct FinewareSlotValues {
    DbfValue fr, xm, mo, az, pw;
};

struct FinewareRecordValues {
    DbfValue id, start, end, abbr, lang, country, notes, target;
    std::array<FinewareSlotValues, 10> slot{};
};

// Writes the Fineware table at `path` with the language driver `ldid` ("LDID/87" is
// Windows-1252). `slotCount` slots get fields (a damaged list may have fewer than ten).
// False when shapelib cannot write it.
inline bool WriteFinewareTable(const QString& path, const QList<FinewareRecordValues>& records,
    const char* ldid = "LDID/87", int slotCount = 10)
{
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), ldid);
    if (!dbf)
        return false;
    struct Field {
        std::string name;
        char type;
        int width, decimals;
    };
    std::vector<Field> fields{{"ID", 'C', 36, 0},      {"START", 'C', 4, 0}, {"END", 'C', 4, 0},
                              {"ABBR", 'C', 3, 0},     {"LANG", 'C', 20, 0}, {"COUNTRY", 'C', 20, 0},
                              {"NOTES", 'C', 40, 0},   {"TARGET", 'C', 23, 0}};
    static const char* const kSlots[]{"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
    slotCount = std::clamp(slotCount, 0, 10);
    for (int s = 0; s < slotCount; ++s) {
        const char* nn = kSlots[s];
        fields.push_back({std::string("FR") + nn, 'N', 9, 2});
        fields.push_back({std::string("XM") + nn, 'C', 30, 0});
        fields.push_back({std::string("MO") + nn, 'C', 2, 0});
        fields.push_back({std::string("AZ") + nn, 'N', 3, 0});
        fields.push_back({std::string("PW") + nn, 'N', 5, 0});
    }
    for (const Field& f : fields)
        if (DBFAddNativeFieldType(dbf, f.name.c_str(), f.type, f.width, f.decimals) < 0) {
            DBFClose(dbf);
            return false;
        }
    for (int r = 0; r < records.size(); ++r) {
        const FinewareRecordValues& rec = records[r];
        std::vector<const DbfValue*> values{&rec.id, &rec.start, &rec.end, &rec.abbr,
                                            &rec.lang, &rec.country, &rec.notes, &rec.target};
        for (int s = 0; s < slotCount; ++s) {
            const FinewareSlotValues& slot = rec.slot[std::size_t(s)];
            for (const DbfValue* v : {&slot.fr, &slot.xm, &slot.mo, &slot.az, &slot.pw})
                values.push_back(v);
        }
        for (int c = 0; c < int(values.size()); ++c) {
            const DbfValue& v = *values[std::size_t(c)];
            const bool ok = v ? DBFWriteAttributeDirectly(dbf, r, c, const_cast<char*>(v->c_str()))
                              : DBFWriteNULLAttribute(dbf, r, c);
            if (!ok) {
                DBFClose(dbf);
                return false;
            }
        }
    }
    DBFClose(dbf);
    return true;
}

// The values of one WHAMLOG.DAT station, as the columns hold them.
struct WhamValues {
    QByteArray freq, station, city, state, country, power, hours, latitude, longitude;
};

// One line of WHAMLOG.DAT: a delimiter, the 71 columns, a delimiter. Each value is written
// from the first position of its columns and cut to them.
inline QByteArray WhamLine(const WhamValues& v)
{
    QByteArray columns(71, ' ');
    auto put = [&columns](int first, int last, const QByteArray& text) {
        const int width = last - first + 1;
        columns.replace(first - 1, std::min<int>(width, int(text.size())), text.left(width));
    };
    put(1, 4, v.freq);
    put(6, 12, v.station);
    put(14, 29, v.city);
    put(31, 33, v.state);
    put(34, 35, v.country);
    put(38, 44, v.power);
    put(45, 45, v.hours);
    put(53, 61, v.latitude);
    put(63, 71, v.longitude);
    return '"' + columns + '"';
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace kivo::dsi::fixtures
