#pragma once

// One field list per record, from which the record is both written and read.
//
// A record type lists its fields once, in file order, in a static member template
//
//     template <class F, class R> static void fields(F& f, R& r)
//     {
//         f(r.Frequency);              // an int32 (the field's C++ type gives its size)
//         f.shortString(r.Name, 16);   // a length byte and 16 characters
//         f.pad(3);                    // reserved bytes: zeros when written, skipped when read
//         f(r.Values);                 // a std::array: its elements in order
//         f(r.Serial);                 // an inner record: its own field list
//         f.seek(216);                 // the next field's offset (forward only)
//     }
//
// R is the record type when it is read and the const record type when it is written.
// encodeRecord() runs the list with a FieldWriter, decodeRecord() with a FieldReader, so the
// two directions cannot drift apart. A list that does not fill its record exactly is a
// programming error (std::logic_error); the record's test pins its size and offsets.

#include "platform/records/le_codec.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kivo::records {

class FieldWriter;

// A record type with a field list.
template <class R>
concept FieldListed = std::is_class_v<R> && requires(FieldWriter& f, const R& r) { R::fields(f, r); };

// The record's size: its kSize (or Size) constant.
template <class R>
constexpr int recordSize()
{
    if constexpr (requires { R::kSize; })
        return R::kSize;
    else
        return R::Size;
}

// Writes the fields of a list.
class FieldWriter {
public:
    static constexpr bool reading = false;

    explicit FieldWriter(RecordWriter& w)
        : w_(w)
    {
    }

    void operator()(std::uint8_t v) { w_.u8(v); }
    void operator()(std::int8_t v) { w_.i8(v); }
    void operator()(bool v) { w_.boolean(v); }
    void operator()(std::uint16_t v) { w_.u16(v); }
    void operator()(std::int16_t v) { w_.i16(v); }
    void operator()(std::uint32_t v) { w_.u32(v); }
    void operator()(std::int32_t v) { w_.i32(v); }
    void operator()(std::uint64_t v) { w_.u64(v); }
    void operator()(std::int64_t v) { w_.i64(v); }
    void operator()(float v) { w_.f32(v); }
    void operator()(double v) { w_.f64(v); }
    template <class E>
        requires std::is_enum_v<E>
    void operator()(E v)
    {
        (*this)(static_cast<std::underlying_type_t<E>>(v));
    }
    template <class T, std::size_t N>
    void operator()(const std::array<T, N>& items)
    {
        for (const T& item : items)
            (*this)(item);
    }
    template <FieldListed R>
    void operator()(const R& record)
    {
        R::fields(*this, record);
    }

    void shortString(const QString& text, int capacity) { w_.shortString(text, capacity); }
    template <std::size_t N>
    void shortStrings(const std::array<QString, N>& texts, int capacity)
    {
        for (const QString& text : texts)
            w_.shortString(text, capacity);
    }
    void zeroString(const QString& text, int width) { w_.zeroString(text, width); }
    void bytes(const QByteArray& data, int width) { w_.bytes(data, width); }
    void pad(int count) { w_.zeros(count); }
    void seek(int offset) { w_.seek(offset); }
    int offset() const { return w_.offset(); }

private:
    RecordWriter& w_;
};

// Reads the fields of a list. Reading past the end of the data gives zeros (see RecordReader).
class FieldReader {
public:
    static constexpr bool reading = true;

    explicit FieldReader(RecordReader& r)
        : r_(r)
    {
    }

    void operator()(std::uint8_t& v) { v = r_.u8(); }
    void operator()(std::int8_t& v) { v = r_.i8(); }
    void operator()(bool& v) { v = r_.boolean(); }
    void operator()(std::uint16_t& v) { v = r_.u16(); }
    void operator()(std::int16_t& v) { v = r_.i16(); }
    void operator()(std::uint32_t& v) { v = r_.u32(); }
    void operator()(std::int32_t& v) { v = r_.i32(); }
    void operator()(std::uint64_t& v) { v = r_.u64(); }
    void operator()(std::int64_t& v) { v = r_.i64(); }
    void operator()(float& v) { v = r_.f32(); }
    void operator()(double& v) { v = r_.f64(); }
    template <class E>
        requires std::is_enum_v<E>
    void operator()(E& v)
    {
        std::underlying_type_t<E> raw {};
        (*this)(raw);
        v = static_cast<E>(raw);
    }
    template <class T, std::size_t N>
    void operator()(std::array<T, N>& items)
    {
        for (T& item : items)
            (*this)(item);
    }
    template <FieldListed R>
    void operator()(R& record)
    {
        R::fields(*this, record);
    }

    void shortString(QString& text, int capacity) { text = r_.shortString(capacity); }
    template <std::size_t N>
    void shortStrings(std::array<QString, N>& texts, int capacity)
    {
        for (QString& text : texts)
            text = r_.shortString(capacity);
    }
    void zeroString(QString& text, int width) { text = r_.zeroString(width); }
    void bytes(QByteArray& data, int width) { data = r_.bytes(width); }
    void pad(int count) { r_.skip(count); }
    void seek(int offset) { r_.seek(offset); }
    int offset() const { return r_.offset(); }

private:
    RecordReader& r_;
};

// Writes one record at the writer's position (an inner record, or records back to back).
template <FieldListed R>
void writeRecord(RecordWriter& w, const R& record)
{
    FieldWriter f(w);
    R::fields(f, record);
}

// Reads one record at the reader's position.
template <FieldListed R>
void readRecord(RecordReader& r, R& record)
{
    FieldReader f(r);
    R::fields(f, record);
}

// The record's bytes.
template <FieldListed R>
QByteArray encodeRecord(const R& record)
{
    RecordWriter w(recordSize<R>());
    writeRecord(w, record);
    return w.finish();
}

// The record of `data`; nothing unless `data` holds exactly one record.
template <FieldListed R>
std::optional<R> decodeRecord(const QByteArray& data)
{
    if (data.size() != recordSize<R>())
        return std::nullopt;
    RecordReader r(data);
    std::optional<R> record(std::in_place);
    readRecord(r, *record);
    if (!r.ok())
        return std::nullopt;
    if (!r.atEnd())
        throw std::logic_error("record field list does not fill its record");
    return record;
}

// The record of `data` read as far as it goes: missing bytes read as zeros, bytes beyond the
// record are ignored (for stored values that an older version may have written shorter).
template <FieldListed R>
R decodeRecordLoosely(const QByteArray& data)
{
    RecordReader r(data);
    R record {};
    readRecord(r, record);
    return record;
}

} // namespace kivo::records
