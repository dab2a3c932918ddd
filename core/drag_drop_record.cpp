/*
 * Writes and reads the drag stream of one station row, and parses pasted station text into a
 * record. SaveToStream runs the single field list twice: first through StreamSizer, to get the
 * exact byte count, then through StreamWriter, into a RecordWriter of that size. LoadFromStream
 * runs the same list through StreamReader, which keeps only the first fault. It changes the object
 * only after the whole stream has checked out. ParseStationText starts from
 * TDragDropRecord::Missing() and fills the fixed fields and named slots 0 to 4 from "Name=value"
 * lines.
 */
#include "core/drag_drop_record.h"

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/records/le_codec.h"
#include "platform/rtl/number_format.h"
#include "core/kivo4_common.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace kivo {

namespace {

// Type tags of the drag stream's values.
constexpr std::uint8_t kTagInteger = 1;
constexpr std::uint8_t kTagText = 2;
constexpr std::uint8_t kTagDateTime = 3;

// Counts the bytes a list of values takes, so that the writer gets its exact size.
class StreamSizer {
public:
    // Each value is a one-byte tag plus its payload: an integer takes 1+4 bytes, a date-time 1+8,
    // and a text 1+4 plus its UTF-8 byte count ("Köln" is 5 UTF-8 bytes, so 10 in all). These
    // sizes must match StreamWriter exactly, because the writer's buffer is sized from them.
    void operator()(std::int32_t) { size += 1 + 4; }
    void operator()(const QString& text) { size += 1 + 4 + static_cast<int>(text.toUtf8().size()); }
    void operator()(double) { size += 1 + 8; }
    int size = 0;
};

class StreamWriter {
public:
    explicit StreamWriter(records::RecordWriter& w)
        : w_(w)
    {
    }
    void operator()(std::int32_t v)
    {
        w_.u8(kTagInteger);
        w_.i32(v);
    }
    void operator()(const QString& text)
    {
        // The length written is the UTF-8 byte count, not the QString length, so the reader can
        // check it against the bytes left.
        const QByteArray utf8 = text.toUtf8();
        w_.u8(kTagText);
        w_.i32(static_cast<std::int32_t>(utf8.size()));
        w_.bytes(utf8, static_cast<int>(utf8.size()));
    }
    void operator()(double v)
    {
        w_.u8(kTagDateTime);
        w_.f64(v);
    }

private:
    records::RecordWriter& w_;
};

// Reads typed values; the first fault stops the reading and is kept.
class StreamReader {
public:
    explicit StreamReader(const QByteArray& data)
        : r_(data)
    {
    }
    // The value is set only when the tag matches; checkCut afterwards records Truncated if the
    // RecordReader is no longer ok after the read.
    void operator()(std::int32_t& v)
    {
        if (tag(kTagInteger))
            v = r_.i32();
        checkCut();
    }
    void operator()(QString& text)
    {
        if (!tag(kTagText))
            return;
        const std::int32_t length = r_.i32();
        if (!checkCut())
            return;
        // Both checks come before r_.bytes, so a bad count never reaches the byte read; for
        // example, a length of 100 with 10 bytes left gives Truncated.
        if (length < 0) {
            fail(DragStreamError::BadLength);
            return;
        }
        if (length > r_.size() - r_.offset()) {
            fail(DragStreamError::Truncated);
            return;
        }
        text = QString::fromUtf8(r_.bytes(length));
    }
    void operator()(double& v)
    {
        if (tag(kTagDateTime))
            v = r_.f64();
        checkCut();
    }

    DragStreamError error() const { return error_; }
    bool ok() const { return error_ == DragStreamError::None; }
    bool atEnd() const { return r_.atEnd(); }
    // Only the first fault is kept; later ones leave it unchanged, so error() reports the earliest
    // cause.
    void fail(DragStreamError e)
    {
        if (error_ == DragStreamError::None)
            error_ = e;
    }

private:
    // Once a fault is kept, this returns false without reading, so every later operator() does
    // nothing and its target keeps its prior value.
    bool tag(std::uint8_t expected)
    {
        if (!ok())
            return false;
        const std::uint8_t t = r_.u8();
        if (!checkCut())
            return false;
        if (t != expected) {
            fail(DragStreamError::WrongType);
            return false;
        }
        return true;
    }
    bool checkCut()
    {
        if (!r_.ok())
            fail(DragStreamError::Truncated);
        return ok();
    }

    records::RecordReader r_;
    DragStreamError error_ = DragStreamError::None;
};

// The values of one row after the fixed fields, in stream order; F is a sizer, writer or
// reader. `count` is written as given and read back into it.
template <class F, class Entry>
void entryFields(F& f, Entry& e, std::int32_t& type)
{
    // FieldType passes through the int32 `type` because the stream stores it as an integer;
    // reading it straight into a byte would hide values above 255 that LoadFromStream rejects.
    f(e.Name);
    f(type);
    f(e.Text);
    f(e.Int);
    f(e.DateTime);
}

template <class F>
void writeRow(F& f, const TDragDropFixedFields& fixed, const std::vector<TDragDropFieldStructure>& entries)
{
    TDragDropFixedFields::fields(f, fixed);
    // The role set is written as one text after the fixed fields, outside fields(); only roles 0
    // to 20 are written.
    f(RoleSetToText(fixed.RoleFieldSet));
    f(static_cast<std::int32_t>(entries.size()));
    for (const TDragDropFieldStructure& e : entries) {
        std::int32_t type = e.FieldType;
        entryFields(f, e, type);
    }
}

QString trimmed(const QString& s) { return s.trimmed(); }

// A whole number of a text such as "0900" or "1030.0", rounded; nothing otherwise.
std::optional<std::int32_t> roundedNumber(const QString& text)
{
    // The range check comes before the cast, so a value beyond int32 gives nothing. Rounding is
    // half-even: "1030.5" gives 1030 and "1031.5" gives 1032.
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !rtl::fitsInt32(v))
        return std::nullopt;
    return static_cast<std::int32_t>(rtl::roundHalfEven(v));
}

void setEntry(TDragDropRecord& record, int slot, const char* name, const QString& text)
{
    TDragDropFieldStructure& e = record.Fields[static_cast<std::size_t>(slot)];
    e.Name = QString::fromLatin1(name);
    e.FieldType = kDragFieldText;
    e.Text = text;
}

} // namespace

void TDragDropFixedFields::setRole(int role, bool on)
{
    // Roles outside 0 to 31 are ignored; a shift of 32 or more on a 32-bit value is not defined in
    // C++.
    if (role < 0 || role >= 32)
        return;
    if (on)
        RoleFieldSet |= 1U << role;
    else
        RoleFieldSet &= ~(1U << role);
}

TDragDropRecord TDragDropRecord::Missing()
{
    // Texts, Days and Date keep their defaults, and RoleFieldSet stays empty.
    TDragDropRecord r;
    r.Frequency = kMissing;
    r.Mode = drivers::gmAM;
    r.Start = r.Stop = kMissing;
    r.Lat = r.Lon = kMissing;
    r.Power = r.Azimuth = r.TxGain = kMissing;
    r.Flux = r.KIndex = kMissing;
    return r;
}

void TDragDropRecordObject::AddField(const QString& name, std::uint8_t type, double dateTime, std::int32_t value,
                                     const QString& text)
{
    if (name.isEmpty())
        return;
    entries_.push_back(TDragDropFieldStructure{name, type, text, value, dateTime});
}

void TDragDropRecordObject::LoadFromRecord(const TDragDropRecord& record)
{
    // Assigning the record copies only the fixed part; slots with an empty Name are skipped, so
    // gaps between used slots do not become entries.
    fixed_ = record;
    entries_.clear();
    for (const TDragDropFieldStructure& e : record.Fields)
        if (!e.Name.isEmpty())
            entries_.push_back(e);
}

bool TDragDropRecordObject::SaveToRecord(TDragDropRecord& record) const
{
    // Clearing first leaves every slot after the copied entries with an empty Name, which marks it
    // unused.
    record = TDragDropRecord();
    static_cast<TDragDropFixedFields&>(record) = fixed_;
    const std::size_t n = std::min<std::size_t>(entries_.size(), record.Fields.size());
    std::copy_n(entries_.begin(), n, record.Fields.begin());
    return entries_.size() <= record.Fields.size();
}

QByteArray TDragDropRecordObject::SaveToStream() const
{
    // The sizer and the writer walk the same writeRow, so the counted size and the written bytes
    // stay in step.
    StreamSizer sizer;
    writeRow(sizer, fixed_, entries_);
    records::RecordWriter w(sizer.size);
    StreamWriter writer(w);
    writeRow(writer, fixed_, entries_);
    return w.finish();
}

DragStreamError TDragDropRecordObject::LoadFromStream(const QByteArray& stream)
{
    StreamReader f(stream);
    TDragDropFixedFields fixed;
    TDragDropFixedFields::fields(f, fixed);
    QString roles;
    f(roles);
    std::int32_t count = 0;
    f(count);
    if (!f.ok())
        return f.error();
    // The count is checked against the entries already held plus the new ones. For example, an
    // object holding 45 entries refuses a stream with 6. Nothing has been assigned yet, so the
    // object stays unchanged.
    if (count < 0 || static_cast<std::size_t>(count) + entries_.size() > static_cast<std::size_t>(kDragDropMaxFields))
        return DragStreamError::TooManyFields;
    std::vector<TDragDropFieldStructure> read;
    read.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count && f.ok(); ++k) {
        TDragDropFieldStructure e;
        std::int32_t type = 0;
        entryFields(f, e, type);
        // The f.ok() guard keeps an earlier fault from being replaced. An entry pushed after a
        // fault is dropped, because the function returns before anything is committed.
        if (f.ok() && (type < 0 || type > 255))
            f.fail(DragStreamError::BadFieldType);
        e.FieldType = static_cast<std::uint8_t>(type);
        read.push_back(e);
    }
    if (!f.ok())
        return f.error();
    if (!f.atEnd())
        return DragStreamError::TrailingBytes;
    // Only here, after every check, does the object change; AddField drops streamed entries that
    // have an empty Name.
    fixed.RoleFieldSet = RoleSetFromText(roles);
    fixed_ = fixed;
    for (const TDragDropFieldStructure& e : read)
        AddField(e.Name, e.FieldType, e.DateTime, e.Int, e.Text);
    return DragStreamError::None;
}

QString RoleSetToText(std::uint32_t roles)
{
    QString text;
    // For example, bits 0 and 5 give "0\r\n5\r\n"; a set bit 25 is not written.
    for (int role = 0; role < kDragRolesWritten; ++role)
        if ((roles >> role) & 1U)
            text += QString::number(role) + QStringLiteral("\r\n");
    return text;
}

std::uint32_t RoleSetFromText(const QString& text)
{
    std::uint32_t roles = 0;
    // Any line ending is accepted and each line is trimmed, so " 7 " sets role 7; "40" and
    // non-numbers are skipped.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int role = line.trimmed().toInt(&ok);
        if (ok && role >= 0 && role < kDragRolesRead)
            roles |= 1U << role;
    }
    return roles;
}

void ParseStationText(const QString& text, TDragDropRecord& record)
{
    record = TDragDropRecord::Missing();
    QString body = text;
    // Replacing ':' with '=' lets "Frequency: 6000" and "Frequency=6000" split at the same place;
    // the name is what comes before the first '='.
    body.replace(QLatin1Char(':'), QLatin1Char('='));
    // Everything from a "(C)" notice to the end of the text is dropped before the lines are read.
    const qsizetype copyright = body.indexOf(QStringLiteral("(C)"));
    if (copyright >= 0)
        body.truncate(copyright);

    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : body.split(lineBreak)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);

        if (name == QLatin1String("Frequency")) {
            QString khz = value;
            // "[khz]" is removed in any case, so "6000 [kHz]" parses as 6000 before the kHz
            // conversion.
            khz.remove(QStringLiteral("[khz]"), Qt::CaseInsensitive);
            bool ok = false;
            const float v = khz.trimmed().toFloat(&ok);
            if (ok)
                record.Frequency = FreqToHz(kUnitKHz, v);
        } else if (name == QLatin1String("Station") || name == QLatin1String("Call")) {
            // Station and Call share slot 0. The first line fills it and a later one is put in
            // front: "Station: Radio X" followed by "Call: ABC" gives "ABC Radio X".
            TDragDropFieldStructure& station = record.Fields[0];
            if (station.Name.isEmpty())
                setEntry(record, 0, "STATION", trimmed(value));
            else
                station.Text = trimmed(value) + QLatin1Char(' ') + station.Text;
        } else if (name == QLatin1String("Tx-Site")) {
            record.Location = trimmed(value);
        } else if (name == QLatin1String("Country")) {
            setEntry(record, 1, "COUNTRY", trimmed(value));
        } else if (name == QLatin1String("Language")) {
            setEntry(record, 2, "LANGUAGE", trimmed(value));
        } else if (name == QLatin1String("Target area")) {
            setEntry(record, 3, "TARGET", trimmed(value));
        } else if (name == QLatin1String("Time")) {
            // Without a "-" the value is a start time alone.
            const qsizetype dash = value.indexOf(QLatin1Char('-'));
            QString start = dash < 0 ? value : value.left(dash);
            // Dots are removed so that hh.mm becomes hhmm: "09.00-10.30" gives a Start of 900 and
            // a Stop of 1030. A value that fails to parse leaves the missing marker in place.
            if (const auto v = roundedNumber(start.remove(QLatin1Char('.')).trimmed()))
                record.Start = *v;
            if (dash >= 0) {
                QString stop = value.mid(dash + 1);
                if (const auto v = roundedNumber(stop.remove(QLatin1Char('.')).trimmed()))
                    record.Stop = *v;
            }
        } else if (name == QLatin1String("Remarks") || name == QLatin1String("Details")) {
            setEntry(record, 4, "REMARKS", trimmed(value));
        } else if (name == QLatin1String("Modulation")) {
            // COMB and SSB both map to USB; any modulation not listed leaves Mode at the AM set by
            // Missing().
            const QString m = trimmed(value);
            if (m == QLatin1String("ISB"))
                record.Mode = drivers::gmISB;
            else if (m == QLatin1String("COMB") || m == QLatin1String("SSB"))
                record.Mode = drivers::gmUSB;
            else if (m == QLatin1String("CW"))
                record.Mode = drivers::gmCW;
            else if (m == QLatin1String("CW/RTTY") || m == QLatin1String("RTTY"))
                record.Mode = drivers::gmData;
            else if (m == QLatin1String("FAX") || m == QLatin1String("FAX/RTTY"))
                record.Mode = drivers::gmFax;
        }
    }
}

} // namespace kivo
