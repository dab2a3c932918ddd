#pragma once

// Little-endian field codecs for the suite's packed records.
//
// Records that are stored or cross programs have fixed offsets and sizes. They are never
// copied as C++ structs: each record lists its fields once (record_fields.h), and that one list
// drives both the RecordWriter and the RecordReader below; a test pins the record's size and
// the offset of every field.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kivo::records {

// Writes fields one after another into a record of a known size. Writing past the size is a
// programming error (the codec disagrees with its record) and throws std::logic_error.
class RecordWriter {
public:
    explicit RecordWriter(int recordSize);

    void u8(std::uint8_t v);
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u16(std::uint16_t v);
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    // Raw bytes, cut or zero-padded to exactly `width` bytes.
    void bytes(const QByteArray& data, int width);
    // A short string of `capacity` characters: a length byte and `capacity` Latin-1 bytes
    // (1 + capacity bytes in all). Longer texts are cut at the capacity.
    void shortString(const QString& text, int capacity);
    // A zero-terminated Latin-1 text in a field of `width` bytes (always terminated).
    void zeroString(const QString& text, int width);
    void zeros(int count);

    int offset() const { return pos_; }
    // Moves to an absolute offset (forward only: the bytes skipped stay zero).
    void seek(int offset);
    // The record; throws std::logic_error when the fields written do not fill it exactly.
    QByteArray finish() const;
    // The bytes written so far, whatever the position.
    const QByteArray& data() const { return buf_; }

private:
    void need(int count);

    QByteArray buf_;
    int pos_ = 0;
};

// Reads fields one after another from a record. Reading past the end yields zeros and marks
// the reader as not ok(), so a short record never reads outside its buffer.
class RecordReader {
public:
    explicit RecordReader(QByteArray data);

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    bool boolean() { return u8() != 0; }
    std::uint16_t u16();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32();
    double f64();
    QByteArray bytes(int width);
    // A short string of `capacity` characters; a length byte over the capacity is clamped.
    QString shortString(int capacity);
    QString zeroString(int width);
    void skip(int count);
    void seek(int offset);

    int offset() const { return pos_; }
    int size() const { return static_cast<int>(data_.size()); }
    // False once any read went past the end of the data.
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= data_.size(); }

private:
    const char* take(int count);

    QByteArray data_;
    int pos_ = 0;
    bool ok_ = true;
};

// Free helpers for code that builds a short string outside a record.
QByteArray encodeShortString(const QString& text, int capacity);
QString decodeShortString(const QByteArray& data, int capacity);

} // namespace kivo::records
