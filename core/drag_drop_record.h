#pragma once

// Station rows as they travel between the windows of the main program: a row (or a selection
// of rows) dragged from a database window to another database window or to the scan window,
// and the station text of a published frequency list pasted or dropped on a window.
//
// `TDragDropRecord` is one database row described by its field roles plus up to 50 named
// extra fields. For a drag it becomes a `TDragDropRecordObject`, which writes itself as the
// drag stream: a sequence of typed values (integer, text, date-time), each tagged with its
// type, so that a reader finds a value of the wrong type, a length beyond the data or a cut
// stream and refuses the whole row. The fixed fields are listed once (`fields`), and that one
// list drives the writer and the reader.
//
// Drag stream of one row:
//   1. Frequency, Mode, Start, Stop, Location, Lat, Lon, Power, Azimuth, Days, TxGain, Date,
//      LogOn, Receiver, Antenna, Flux, KIndex, Audio, each typed as its field;
//   2. the role set as one text: the decimal numbers of the member roles, one per line, each
//      ended by CR LF (roles 0 .. 20 are written; the reader takes 0 .. 31, ignores others);
//   3. the number of extra fields (integer, at most 50), then for each: Name (text),
//      FieldType (integer), Text (text), Int (integer), DateTime (date-time).
// Value encodings (little-endian): integer = tag 1 + 4 bytes; text = tag 2 + a 4-byte byte
// count + that many UTF-8 bytes; date-time = tag 3 + an 8-byte day count.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kivo {

// FieldType of an extra field.
constexpr std::uint8_t kDragFieldText = 1;
constexpr std::uint8_t kDragFieldInteger = 3;
constexpr std::uint8_t kDragFieldDateTime = 11;

// The number of extra-field slots of a record; a row carrying more is refused.
constexpr int kDragDropMaxFields = 50;

// The role numbers a drag stream writes (0 .. 20) and reads (0 .. 31).
constexpr int kDragRolesWritten = 21;
constexpr int kDragRolesRead = 32;

// One named extra field; an empty Name marks an unused slot.
struct TDragDropFieldStructure {
    QString Name;
    std::uint8_t FieldType = 0;
    QString Text;
    std::int32_t Int = 0;
    double DateTime = 0; // day count

    friend bool operator==(const TDragDropFieldStructure&, const TDragDropFieldStructure&) = default;
};

// The fixed fields shared by the record and the object, in the order of the field roles
// 0 .. 17, and the role set.
struct TDragDropFixedFields {
    std::int32_t Frequency = 0; // Hz
    std::int32_t Mode = 0;      // TGenericMode
    std::int32_t Start = 0;     // hours * 100 + minutes
    std::int32_t Stop = 0;
    QString Location;
    std::int32_t Lat = 0; // whole degrees
    std::int32_t Lon = 0;
    std::int32_t Power = 0; // W
    std::int32_t Azimuth = 0;
    QString Days;
    std::int32_t TxGain = 0;
    double Date = 0; // day count
    QString LogOn;
    QString Receiver;
    QString Antenna;
    std::int32_t Flux = 0;
    std::int32_t KIndex = 0;
    QString Audio;
    std::uint32_t RoleFieldSet = 0; // bit n: role n carries data

    // The fields of the drag stream's first part, in stream order (the role set, written as
    // text, is not among them). int32 is an integer, QString a text, double a date-time.
    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Frequency);
        f(r.Mode);
        f(r.Start);
        f(r.Stop);
        f(r.Location);
        f(r.Lat);
        f(r.Lon);
        f(r.Power);
        f(r.Azimuth);
        f(r.Days);
        f(r.TxGain);
        f(r.Date);
        f(r.LogOn);
        f(r.Receiver);
        f(r.Antenna);
        f(r.Flux);
        f(r.KIndex);
        f(r.Audio);
    }

    bool hasRole(int role) const { return role >= 0 && role < 32 && (RoleFieldSet >> role) & 1U; }
    void setRole(int role, bool on = true);

    friend bool operator==(const TDragDropFixedFields&, const TDragDropFixedFields&) = default;
};

// One row: the fixed fields and 50 extra-field slots.
struct TDragDropRecord : TDragDropFixedFields {
    std::array<TDragDropFieldStructure, kDragDropMaxFields> Fields {};

    // The record with every number "missing" (-999), Mode AM and no roles: what a parser
    // starts from, so that a value the text does not give is never read as 0 (midnight,
    // the equator, 0 W).
    static TDragDropRecord Missing();

    friend bool operator==(const TDragDropRecord&, const TDragDropRecord&) = default;
};

// Why a drag stream was refused.
enum class DragStreamError {
    None,
    Truncated,       // the data ends inside a value (or before a text's length is reached)
    WrongType,       // a value of another type than the field's
    BadLength,       // a text length below zero
    TooManyFields,   // an entry count below zero or above 50 (with the entries held)
    BadFieldType,    // a FieldType that is not a byte
    TrailingBytes,   // data after the last entry
};

// A row with its extra fields in a list.
class TDragDropRecordObject {
public:
    TDragDropRecordObject() = default;

    TDragDropFixedFields& fixed() { return fixed_; }
    const TDragDropFixedFields& fixed() const { return fixed_; }
    const std::vector<TDragDropFieldStructure>& entries() const { return entries_; }

    // Appends an entry; nothing when `name` is empty.
    void AddField(const QString& name, std::uint8_t type, double dateTime, std::int32_t value, const QString& text);

    // Copies the fixed fields and the role set; the entries become the record's named slots,
    // in order.
    void LoadFromRecord(const TDragDropRecord& record);
    // Clears `record`, copies the fixed fields and the role set and the entries in order into
    // the first slots. False (and only the first 50 copied) when the object holds more.
    bool SaveToRecord(TDragDropRecord& record) const;

    // The drag stream of the row.
    QByteArray SaveToStream() const;
    // Reads a drag stream, appending its entries. A stream that is cut, malformed, followed by
    // other data or that would leave more than 50 entries is refused as a whole: the object is
    // unchanged and the reason is returned.
    DragStreamError LoadFromStream(const QByteArray& stream);

private:
    TDragDropFixedFields fixed_;
    std::vector<TDragDropFieldStructure> entries_;
};

// The role set as the drag stream writes it ("0\r\n5\r\n"), roles 0 .. 20 only.
QString RoleSetToText(std::uint32_t roles);
// The role set of such a text: numbers 0 .. 31 are taken, other lines ignored.
std::uint32_t RoleSetFromText(const QString& text);

// Reads a station entry of a published frequency list (lines "Name: value") into `record`,
// starting from TDragDropRecord::Missing(): Frequency [kHz], Station and Call (a later line
// goes in front), Tx-Site, Country, Language, Target area, Time "hh.mm-hh.mm",
// Remarks/Details, Modulation. Everything from "(C)" on is ignored.
void ParseStationText(const QString& text, TDragDropRecord& record);

} // namespace kivo
