#pragma once

// The DA3 data file of KIVO 3: one block read whole, in one of two layouts. The current one
// (904464 bytes) holds 2000 station records, the older one (226464 bytes, any file up to
// 299999 bytes) 500; the older block is moved into the current layout after reading. The head
// gives the number of stations; station k (1 .. n) is record k, record 0 is unused. Texts are
// short strings (a length byte, then the characters) in the Windows code page.
//
// Nothing of the file is trusted: the station count is held to the records of the layout and
// to those the file really holds, and a length byte to its field's capacity; each such repair
// is reported.

#include "platform/records/record_fields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kivo::dsi {

// Sizes and offsets of the two layouts.
struct TDA3Layout {
    int blockSize;
    int stations;   // records 1 .. stations (record 0 unused)
    int tableA;     // 32-bit integers, `stations` of them
    int tableB;
    int tablesC;    // six tables of stations + 1 integers, one after the other
    int tableD;     // stations + 1 pairs of 32-bit integers
};
inline constexpr TDA3Layout kDA3Current{904464, 2000, 824432, 832432, 840432, 888456};
inline constexpr TDA3Layout kDA3Older{226464, 500, 206432, 208432, 210432, 222456};
// A file larger than this is read as the current layout.
inline constexpr qint64 kDA3OlderLimit = 299999;
inline constexpr int kDA3HeadSize = 20;

// One station record (412 bytes). The texts are kept as their raw short strings (the length
// byte and the characters) so that a length byte beyond its field can be seen and reported.
struct TDA3StationRecord {
    static constexpr int kSize = 412;

    QByteArray Group;      // short string of 4
    QByteArray Country;    // 20
    QByteArray Station;    // 31
    QByteArray Language;   // 9
    QByteArray Location;   // 27
    std::int32_t Latitude = 0;   // whole degrees
    std::int32_t Longitude = 0;
    std::int32_t Power = 0;
    std::int32_t Azimuth = 0;
    std::int32_t Frequency = 0;  // Hz
    std::uint8_t Mode = 0;       // generic mode code 0 .. 12
    double Start = 0;            // day-count date-time; the time of day is used
    double Stop = 0;
    std::uint8_t Days = 0;       // bit 0 Monday .. bit 6 Sunday
    std::uint8_t Season = 0;     // 1 summer, 2 winter, 3 all year
    QByteArray Remarks;          // short string of 255

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f.bytes(r.Group, 1 + 4);
        f.bytes(r.Country, 1 + 20);
        f.bytes(r.Station, 1 + 31);
        f.bytes(r.Language, 1 + 9);
        f.bytes(r.Location, 1 + 27);
        f(r.Latitude);
        f(r.Longitude);
        f(r.Power);
        f(r.Azimuth);
        f.pad(4);
        f(r.Frequency);
        f(r.Mode);
        f.pad(3);
        f(r.Start);
        f(r.Stop);
        f(r.Days);
        f.pad(12);
        f(r.Season);
        f.bytes(r.Remarks, 1 + 255);
        f.pad(2);
    }
};

// The file read into a current-layout block.
struct TDA3Block {
    QByteArray block;       // kDA3Current.blockSize bytes, zeros where the file held nothing
    bool olderLayout = false;
    int stationCount = 0;   // the stations to import: the head's count, held to what is there
    QStringList notes;      // what was repaired, for the user
    QString error;          // the file cannot be read at all; the block is then empty

    // Station k (1 .. stationCount).
    TDA3StationRecord station(int k) const;
};

// Reads the DA3 file at `path`.
TDA3Block ReadDA3File(const QString& path);

class TextDecoder;

// The code page of the file's texts.
inline const QString kDA3CodePage = QStringLiteral("CP1252");

// The characters of a raw short string of `capacity`: the length byte held to the capacity
// (*cut set when it was not), the bytes up to the first zero byte decoded by `decoder`.
QString DA3Text(const QByteArray& raw, int capacity, TextDecoder& decoder, bool* cut = nullptr);

} // namespace kivo::dsi
