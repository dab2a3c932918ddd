/*
 * Turns a list of recorder events into a tagged little-endian byte stream and back. A single
 * static table of named fields drives both directions, each field with a value kind and getter and
 * setter lambdas over TK4RecObject, so the order of that table is the order of values on disk.
 * TRecValueWriter appends one tagged value per call. TRecValueReader consumes values from a cursor
 * and keeps the first error, so the decoder can chain reads and check ok() once per event.
 * encodeEventFile and decodeEventFile work on bytes; writeEventFile and readEventFile add the file
 * on disk and prefix errors with the path.
 */
#include "audio/recorder/rec_file.h"

#include "audio/recorder/rec_file_names.h"

#include "platform/app/data_files.h"
#include "platform/records/date_time.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace kivo::recorder {

namespace {

// The value comes from a read of the field's own kind, so the variant holds an int32 here;
// std::get would throw std::bad_variant_access if it did not.
std::int32_t asInt(const TRecValue& v)
{
    return std::get<std::int32_t>(v);
}

// Wraps a getter that returns QString by value, together with its setter, into a Text field.
// refTextField differs only in taking a getter that returns a const reference, since the two
// member-pointer types differ.
TRecEventField textField(const char* name, QString (TK4RecObject::*get)() const, void (TK4RecObject::*set)(const QString&))
{
    return {name, TRecValueKind::Text, [get](const TK4RecObject& e) -> TRecValue { return (e.*get)(); },
            [set](TK4RecObject& e, const TRecValue& v) { (e.*set)(std::get<QString>(v)); }};
}

TRecEventField refTextField(const char* name, const QString& (TK4RecObject::*get)() const,
                            void (TK4RecObject::*set)(const QString&))
{
    return {name, TRecValueKind::Text, [get](const TK4RecObject& e) -> TRecValue { return (e.*get)(); },
            [set](TK4RecObject& e, const TRecValue& v) { (e.*set)(std::get<QString>(v)); }};
}

TRecEventField intField(const char* name, std::int32_t (TK4RecObject::*get)() const, void (TK4RecObject::*set)(std::int32_t))
{
    return {name, TRecValueKind::Integer, [get](const TK4RecObject& e) -> TRecValue { return (e.*get)(); },
            [set](TK4RecObject& e, const TRecValue& v) { (e.*set)(asInt(v)); }};
}

// Enum-valued fields are stored as Integer. Writing widens the enum to int32, while reading keeps
// only the low 8 bits before the cast, so a stored 260 becomes 4.
template <class E>
TRecEventField byteField(const char* name, E (TK4RecObject::*get)() const, void (TK4RecObject::*set)(E))
{
    return {name, TRecValueKind::Integer,
            [get](const TK4RecObject& e) -> TRecValue { return static_cast<std::int32_t>((e.*get)()); },
            [set](TK4RecObject& e, const TRecValue& v) { (e.*set)(static_cast<E>(static_cast<std::uint8_t>(asInt(v)))); }};
}

TRecEventField boolField(const char* name, bool (TK4RecObject::*get)() const, void (TK4RecObject::*set)(bool))
{
    return {name, TRecValueKind::Boolean, [get](const TK4RecObject& e) -> TRecValue { return (e.*get)(); },
            [set](TK4RecObject& e, const TRecValue& v) { (e.*set)(std::get<bool>(v)); }};
}

TRecEventField timeField(const char* name, const QDateTime& (TK4RecObject::*get)() const,
                         void (TK4RecObject::*set)(const QDateTime&))
{
    return {name, TRecValueKind::DateTime, [get](const TK4RecObject& e) -> TRecValue { return (e.*get)(); },
            [set](TK4RecObject& e, const TRecValue& v) { (e.*set)(std::get<QDateTime>(v)); }};
}

// Decodes as UTF-8 without carrying state between calls. If any byte sequence is invalid, the
// whole text is taken as Latin-1 instead, which maps every byte to a character, so this always
// yields a text.
QString decodeText(const char* bytes, qsizetype size)
{
    const QByteArray raw(bytes, size);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (utf8.hasError())
        return QString::fromLatin1(raw);
    return text;
}

} // namespace

// Built once on first call and shared after that. The entry order is both the on-disk order of an
// event's values and the order in which setters run on reading, so moving or inserting an entry
// changes the file format.
const std::array<TRecEventField, kRecEventFieldCount>& recEventFields()
{
    using O = TK4RecObject;
    static const std::array<TRecEventField, kRecEventFieldCount> fields{{
        textField("Weekdays", &O::WeekdayText, &O::SetWeekdayText),
        refTextField("FileName", &O::FileName, &O::SetFileName),
        refTextField("Label", &O::Label, &O::SetLabel),
        refTextField("Folder", &O::Folder, &O::SetFolder),
        refTextField("FrequencyText", &O::FrequencyText, &O::SetFrequencyText),
        intField("FirstFrequency", &O::FirstFrequency, &O::SetFirstFrequency),
        byteField("Mode", &O::Mode, &O::SetMode),
        textField("Radios", &O::RadioText, &O::SetRadioText),
        byteField("EventType", &O::EventType, &O::SetEventType),
        intField("Interval", &O::Interval, &O::SetInterval),
        intField("Samples", &O::Samples, &O::SetSamples),
        boolField("Enabled", &O::Enabled, &O::SetEnabled),
        byteField("Sampling", &O::Sampling, &O::SetSampling),
        intField("Sleep", &O::Sleep, &O::SetSleep),
        timeField("Start", &O::Start, &O::SetStart),
        timeField("PreStart", &O::PreStart, &O::SetPreStart),
        intField("Duration", &O::Duration, &O::SetDuration),
        refTextField("LastRun", &O::LastRun, &O::SetLastRun),
        boolField("Solar", &O::Solar, &O::SetSolar),
    }};
    return fields;
}

// ---- writer

void TRecValueWriter::integer(std::int32_t v)
{
    // Picks the smallest encoding that holds v. For example, 100 becomes tag Int8 plus one byte,
    // 300 (0x012C) becomes tag Int16 plus bytes 2C 01, and 70000 takes tag Int32 plus four bytes.
    if (v >= -128 && v <= 127) {
        data_.append(char(TRecValueTag::Int8));
        data_.append(static_cast<char>(static_cast<std::int8_t>(v)));
    } else if (v >= -32768 && v <= 32767) {
        data_.append(char(TRecValueTag::Int16));
        char b[2];
        qToLittleEndian(static_cast<std::int16_t>(v), b);
        data_.append(b, 2);
    } else {
        data_.append(char(TRecValueTag::Int32));
        char b[4];
        qToLittleEndian(v, b);
        data_.append(b, 4);
    }
}

void TRecValueWriter::text(const QString& v)
{
    const QByteArray bytes = v.toUtf8();
    // The length is the UTF-8 byte count, not the character count, so 200 characters of multi-byte
    // letters can still need LongText. An empty text is written as ShortText with length 0.
    if (bytes.size() <= 255) {
        data_.append(char(TRecValueTag::ShortText));
        data_.append(static_cast<char>(static_cast<std::uint8_t>(bytes.size())));
    } else {
        data_.append(char(TRecValueTag::LongText));
        char b[4];
        qToLittleEndian(static_cast<std::int32_t>(bytes.size()), b);
        data_.append(b, 4);
    }
    data_.append(bytes);
}

void TRecValueWriter::boolean(bool v)
{
    data_.append(char(v ? TRecValueTag::True : TRecValueTag::False));
}

void TRecValueWriter::dateTime(const QDateTime& utc)
{
    data_.append(char(TRecValueTag::DateTime));
    // An invalid date-time is stored as a day count of 0.0. Valid ones are converted to UTC first,
    // so the stored count does not depend on the time zone the value was given in.
    const double days = utc.isValid() ? records::toDayCount(utc.toUTC()) : 0.0;
    char b[8];
    qToLittleEndian(days, b);
    data_.append(b, 8);
}

void TRecValueWriter::value(const TRecValue& v)
{
    // Dispatches on the type the variant holds. Anything that is not int32, QString or bool must
    // be the QDateTime alternative, so the last branch needs no test.
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                integer(x);
            else if constexpr (std::is_same_v<T, QString>)
                text(x);
            else if constexpr (std::is_same_v<T, bool>)
                boolean(x);
            else
                dateTime(x);
        },
        v);
}

// ---- reader

bool TRecValueReader::fail(const QString& what)
{
    // Only the first failure is recorded, with the cursor position at that moment, so error()
    // points at the earliest damage even when later reads also fail.
    if (error_.isEmpty())
        error_ = QStringLiteral("%1 at offset %2").arg(what).arg(pos_);
    return false;
}

bool TRecValueReader::take(qsizetype count, const char*& bytes)
{
    // A reader that has already failed hands out no more bytes, which is what makes every later
    // read fail too. On a short read the cursor does not move, so the reported offset is where the
    // missing bytes would start.
    if (!ok())
        return false;
    if (count < 0 || count > remaining())
        return fail(QStringLiteral("%1 bytes needed, %2 left").arg(count).arg(remaining()));
    bytes = data_.constData() + pos_;
    pos_ += count;
    return true;
}

bool TRecValueReader::tag(TRecValueTag& t)
{
    const char* b = nullptr;
    if (!take(1, b))
        return false;
    // Any byte value is accepted here; each typed reader decides whether the tag fits.
    t = static_cast<TRecValueTag>(static_cast<std::uint8_t>(*b));
    return true;
}

bool TRecValueReader::integer(std::int32_t& v)
{
    // The start offset is kept so that a wrong tag can rewind the cursor, making the error offset
    // name the tag byte rather than the byte after it.
    const qsizetype at = pos_;
    TRecValueTag t{};
    const char* b = nullptr;
    if (!tag(t))
        return false;
    switch (t) {
    case TRecValueTag::Int8:
        if (!take(1, b))
            return false;
        // Sign-extends through int8_t, so byte 0xFF reads as -1, mirroring how the writer narrows.
        v = static_cast<std::int8_t>(*b);
        return true;
    case TRecValueTag::Int16:
        if (!take(2, b))
            return false;
        v = qFromLittleEndian<std::int16_t>(b);
        return true;
    case TRecValueTag::Int32:
        if (!take(4, b))
            return false;
        v = qFromLittleEndian<std::int32_t>(b);
        return true;
    default:
        pos_ = at;
        return fail(QStringLiteral("an integer expected, tag %1 found").arg(int(t)));
    }
}

bool TRecValueReader::text(QString& v)
{
    const qsizetype at = pos_;
    TRecValueTag t{};
    const char* b = nullptr;
    if (!tag(t))
        return false;
    qsizetype length = 0;
    if (t == TRecValueTag::ShortText) {
        if (!take(1, b))
            return false;
        length = static_cast<std::uint8_t>(*b);
    } else if (t == TRecValueTag::LongText) {
        if (!take(4, b))
            return false;
        // The 4-byte length is signed. A negative or over-limit length is rejected before any text
        // bytes are taken, and the cursor rewinds to the tag.
        const std::int64_t n = qFromLittleEndian<std::int32_t>(b);
        if (n < 0 || n > kRecMaxTextBytes) {
            pos_ = at;
            return fail(QStringLiteral("a text of %1 bytes").arg(n));
        }
        length = static_cast<qsizetype>(n);
    } else {
        pos_ = at;
        return fail(QStringLiteral("a text expected, tag %1 found").arg(int(t)));
    }
    // take() checks the length against the bytes that remain, so a length running past the end
    // fails here, with the offset of the text bytes.
    if (!take(length, b))
        return false;
    v = decodeText(b, length);
    return true;
}

bool TRecValueReader::boolean(bool& v)
{
    const qsizetype at = pos_;
    TRecValueTag t{};
    if (!tag(t))
        return false;
    if (t != TRecValueTag::False && t != TRecValueTag::True) {
        pos_ = at;
        return fail(QStringLiteral("a boolean expected, tag %1 found").arg(int(t)));
    }
    v = t == TRecValueTag::True;
    return true;
}

bool TRecValueReader::dateTime(QDateTime& v)
{
    const qsizetype at = pos_;
    TRecValueTag t{};
    const char* b = nullptr;
    if (!tag(t))
        return false;
    if (t != TRecValueTag::DateTime) {
        pos_ = at;
        return fail(QStringLiteral("a date-time expected, tag %1 found").arg(int(t)));
    }
    if (!take(8, b))
        return false;
    // The writer's double is read back and converted by records::fromDayCount into a UTC
    // date-time. A count that does not give a valid date-time is a failure, and the cursor rewinds
    // to the tag.
    const double days = qFromLittleEndian<double>(b);
    v = records::fromDayCount(days, Qt::UTC);
    if (!v.isValid()) {
        pos_ = at;
        return fail(QStringLiteral("a date-time that is none"));
    }
    return true;
}

bool TRecValueReader::value(TRecValueKind kind, TRecValue& v)
{
    // Each kind reads into a local and assigns the variant only on success, so v keeps its former
    // content when a read fails.
    switch (kind) {
    case TRecValueKind::Integer: {
        std::int32_t x = 0;
        if (!integer(x))
            return false;
        v = x;
        return true;
    }
    case TRecValueKind::Text: {
        QString x;
        if (!text(x))
            return false;
        v = x;
        return true;
    }
    case TRecValueKind::Boolean: {
        bool x = false;
        if (!boolean(x))
            return false;
        v = x;
        return true;
    }
    case TRecValueKind::DateTime: {
        QDateTime x;
        if (!dateTime(x))
            return false;
        v = x;
        return true;
    }
    }
    // Reached only for a kind value outside the four enumerators.
    return fail(QStringLiteral("an unknown kind of value"));
}

// ---- the file

QByteArray encodeEventFile(const TRecEventList& events)
{
    // The header comes first (version, then event count, both as tagged integers), followed by
    // each event's values in field-table order, with nothing between events.
    TRecValueWriter w;
    w.integer(kRecFileVersion);
    w.integer(static_cast<std::int32_t>(events.size()));
    for (const auto& event : events)
        for (const TRecEventField& field : recEventFields())
            w.value(field.get(*event));
    return w.data();
}

bool decodeEventFile(const QByteArray& data, TRecEventList& events, QString* error)
{
    TRecValueReader r(data);
    std::int32_t version = 0;
    std::int32_t count = 0;
    // The version is not checked: events that read soundly are the events, whatever it says.
    if (r.integer(version) && r.integer(count) && (count < 0 || count > kRecMaxEvents))
        r.fail(QStringLiteral("%1 events").arg(count));
    TRecEventList read;
    for (std::int32_t i = 0; r.ok() && i < count; ++i) {
        // A fresh event is made for each iteration. A value that fails to read breaks out of the
        // field loop with the event only partly set, and the check below drops it.
        auto event = std::make_unique<TK4RecObject>();
        for (const TRecEventField& field : recEventFields()) {
            TRecValue v;
            if (!r.value(field.kind, v))
                break;
            field.set(*event, v);
        }
        // Only whole events are kept.
        if (!r.ok())
            break;
        // A file name that would put the event's files elsewhere than its folder ("../x") is
        // never run: the event is kept unticked, and its last run says why.
        if (const QString fault = RecFileNameFault(event->FileName()); !fault.isEmpty()) {
            event->SetEnabled(false);
            event->SetLastRun(QStringLiteral("Not run: the file name \"%1\" %2").arg(event->FileName(), fault));
        }
        // The index is the event's position in the file, counted from 0.
        event->SetIndex(i);
        read.push_back(std::move(event));
    }
    // Trailing bytes after the counted events make the whole file count as damaged, though every
    // event read so far is still returned.
    if (r.ok() && r.remaining() > 0)
        r.fail(QStringLiteral("%1 bytes after the last event").arg(r.remaining()));
    const bool sound = r.ok();
    if (!sound && error)
        *error = r.error();
    // A file that is not a list of events at all leaves the list as it was.
    if (sound || !read.empty())
        events = std::move(read);
    // Returns false even when events has already been replaced by the whole events read before the
    // damage.
    return sound;
}

bool writeEventFile(const QString& path, const TRecEventList& events, QString* error)
{
    QString why;
    // On failure the reason given by writeDataFile is prefixed with the path.
    if (writeDataFile(path, encodeEventFile(events), &why))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
}

bool readEventFile(const QString& path, TRecEventList& events, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // A file far larger than any list of events is refused before it is read.
    constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    // The limit is 64 MiB. It is checked against the size reported before reading, so an oversized
    // file is not loaded into memory.
    if (file.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("%1: %2 bytes").arg(path).arg(file.size());
        return false;
    }
    QString why;
    // Errors from decodeEventFile carry offsets within the data, and the path is prefixed here. As
    // there, events may be replaced even when this returns false.
    if (!decodeEventFile(file.readAll(), events, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

} // namespace kivo::recorder
