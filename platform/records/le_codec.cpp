#include "platform/records/le_codec.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kivo::records {

namespace {

QByteArray latin1Of(const QString& text, int maxLength)
{
    QByteArray bytes = text.toLatin1();
    if (bytes.size() > maxLength)
        bytes.truncate(maxLength);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------- RecordWriter

RecordWriter::RecordWriter(int recordSize)
    : buf_(recordSize, '\0')
{
    if (recordSize < 0)
        throw std::logic_error("negative record size");
}

void RecordWriter::need(int count)
{
    if (count < 0 || pos_ + count > buf_.size())
        throw std::logic_error("record codec writes past the end of its record");
}

void RecordWriter::u8(std::uint8_t v)
{
    need(1);
    buf_[pos_++] = static_cast<char>(v);
}

void RecordWriter::u16(std::uint16_t v)
{
    need(2);
    qToLittleEndian(v, buf_.data() + pos_);
    pos_ += 2;
}

void RecordWriter::u32(std::uint32_t v)
{
    need(4);
    qToLittleEndian(v, buf_.data() + pos_);
    pos_ += 4;
}

void RecordWriter::u64(std::uint64_t v)
{
    need(8);
    qToLittleEndian(v, buf_.data() + pos_);
    pos_ += 8;
}

void RecordWriter::f32(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
}

void RecordWriter::f64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
}

void RecordWriter::bytes(const QByteArray& data, int width)
{
    need(width);
    const int n = std::min<int>(width, static_cast<int>(data.size()));
    std::memcpy(buf_.data() + pos_, data.constData(), static_cast<size_t>(n));
    std::memset(buf_.data() + pos_ + n, 0, static_cast<size_t>(width - n));
    pos_ += width;
}

void RecordWriter::shortString(const QString& text, int capacity)
{
    if (capacity < 0 || capacity > 255)
        throw std::logic_error("short string capacity out of range");
    const QByteArray bytes = latin1Of(text, capacity);
    u8(static_cast<std::uint8_t>(bytes.size()));
    this->bytes(bytes, capacity);
}

void RecordWriter::zeroString(const QString& text, int width)
{
    if (width <= 0)
        throw std::logic_error("zero-terminated field needs room for its terminator");
    bytes(latin1Of(text, width - 1), width);
}

void RecordWriter::zeros(int count)
{
    need(count);
    std::memset(buf_.data() + pos_, 0, static_cast<size_t>(count));
    pos_ += count;
}

void RecordWriter::seek(int offset)
{
    if (offset < pos_ || offset > buf_.size())
        throw std::logic_error("record codec seeks backwards or past its record");
    pos_ = offset;
}

QByteArray RecordWriter::finish() const
{
    if (pos_ != buf_.size())
        throw std::logic_error("record codec does not fill its record");
    return buf_;
}

// ---------------------------------------------------------------- RecordReader

RecordReader::RecordReader(QByteArray data)
    : data_(std::move(data))
{
}

const char* RecordReader::take(int count)
{
    static const char zeros[16] = {};
    if (count < 0 || count > data_.size() - pos_) {
        ok_ = false;
        pos_ = static_cast<int>(data_.size());
        return zeros;
    }
    const char* p = data_.constData() + pos_;
    pos_ += count;
    return p;
}

std::uint8_t RecordReader::u8()
{
    return static_cast<std::uint8_t>(*take(1));
}

std::uint16_t RecordReader::u16()
{
    return qFromLittleEndian<std::uint16_t>(take(2));
}

std::uint32_t RecordReader::u32()
{
    return qFromLittleEndian<std::uint32_t>(take(4));
}

std::uint64_t RecordReader::u64()
{
    return qFromLittleEndian<std::uint64_t>(take(8));
}

float RecordReader::f32()
{
    const std::uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double RecordReader::f64()
{
    const std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray RecordReader::bytes(int width)
{
    if (width < 0 || width > data_.size() - pos_) {
        QByteArray partial = data_.mid(pos_);
        partial.resize(std::max(0, width), '\0');
        ok_ = false;
        pos_ = static_cast<int>(data_.size());
        return partial;
    }
    QByteArray out = data_.mid(pos_, width);
    pos_ += width;
    return out;
}

QString RecordReader::shortString(int capacity)
{
    int length = std::min<int>(u8(), capacity);
    // A record cut short holds only the characters that are really there.
    length = std::min<int>(length, std::max(0, size() - pos_));
    const QByteArray field = bytes(capacity);
    return QString::fromLatin1(field.constData(), length);
}

QString RecordReader::zeroString(int width)
{
    const QByteArray field = bytes(width);
    const int end = static_cast<int>(field.indexOf('\0'));
    return QString::fromLatin1(field.constData(), end < 0 ? field.size() : end);
}

void RecordReader::skip(int count)
{
    take(count);
}

void RecordReader::seek(int offset)
{
    if (offset < 0 || offset > data_.size()) {
        ok_ = false;
        pos_ = static_cast<int>(data_.size());
        return;
    }
    pos_ = offset;
}

// ---------------------------------------------------------------- free helpers

QByteArray encodeShortString(const QString& text, int capacity)
{
    RecordWriter w(capacity + 1);
    w.shortString(text, capacity);
    return w.finish();
}

QString decodeShortString(const QByteArray& data, int capacity)
{
    RecordReader r(data);
    return r.shortString(capacity);
}

} // namespace kivo::records
