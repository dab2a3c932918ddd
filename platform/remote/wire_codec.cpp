#include "platform/remote/wire_codec.h"

#include <algorithm>

#include <QtEndian>

namespace kivo::remote::wire {

QByteArray signatureOf(const Values& values)
{
    QByteArray s;
    for (const Value& v : values)
        s.append(std::holds_alternative<std::int32_t>(v) ? 'i' : std::holds_alternative<QString>(v) ? 't' : 'b');
    return s;
}

Writer::Writer(FrameType type)
{
    buf_.append(static_cast<char>(type));
}

Writer& Writer::u8(std::uint8_t v)
{
    buf_.append(static_cast<char>(v));
    return *this;
}

Writer& Writer::u32(std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    buf_.append(b, 4);
    return *this;
}

Writer& Writer::bytes(const QByteArray& v)
{
    u32(static_cast<std::uint32_t>(v.size()));
    buf_.append(v);
    return *this;
}

Writer& Writer::raw(const QByteArray& v)
{
    buf_.append(v);
    return *this;
}

Writer& Writer::values(const Values& v)
{
    u8(static_cast<std::uint8_t>(v.size()));
    for (const Value& value : v) {
        if (const auto* i = std::get_if<std::int32_t>(&value))
            u8(vtInt).i32(*i);
        else if (const auto* t = std::get_if<QString>(&value))
            u8(vtText).bytes(t->toUtf8());
        else
            u8(vtBytes).bytes(std::get<QByteArray>(value));
    }
    return *this;
}

Reader::Reader(QByteArray payload, int maxTextBytes, int maxBytes)
    : data_(std::move(payload))
    , maxText_(maxTextBytes)
    , maxBytes_(maxBytes)
{
    if (data_.isEmpty())
        ok_ = false;
}

bool Reader::need(qsizetype count)
{
    if (!ok_ || count < 0 || data_.size() - pos_ < count)
        ok_ = false;
    return ok_;
}

std::optional<std::uint8_t> Reader::u8()
{
    if (!need(1))
        return std::nullopt;
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::optional<std::uint32_t> Reader::u32()
{
    if (!need(4))
        return std::nullopt;
    const auto v = qFromLittleEndian<std::uint32_t>(data_.constData() + pos_);
    pos_ += 4;
    return v;
}

std::optional<std::int32_t> Reader::i32()
{
    const auto v = u32();
    if (!v)
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<QByteArray> Reader::raw(int count)
{
    if (!need(count))
        return std::nullopt;
    QByteArray v = data_.mid(pos_, count);
    pos_ += count;
    return v;
}

std::optional<QByteArray> Reader::bytes(int limit)
{
    const auto length = u32();
    if (!length)
        return std::nullopt;
    if (*length > static_cast<std::uint32_t>(limit)) {
        ok_ = false;
        return std::nullopt;
    }
    return raw(static_cast<int>(*length));
}

std::optional<Values> Reader::values(const QByteArray& signature)
{
    const auto count = u8();
    if (!count || *count > kMaxValues || *count != signature.size()) {
        ok_ = false;
        return std::nullopt;
    }
    Values values;
    for (char type : signature) {
        const auto tag = u8();
        if (!tag)
            return std::nullopt;
        if (type == 'i' && *tag == vtInt) {
            if (const auto v = i32())
                values.append(*v);
        } else if (type == 't' && *tag == vtText) {
            if (const auto v = bytes(maxText_))
                values.append(QString::fromUtf8(*v));
        } else if (type == 'b' && *tag == vtBytes) {
            if (const auto v = bytes(maxBytes_))
                values.append(*v);
        } else {
            ok_ = false;
        }
        if (!ok_)
            return std::nullopt;
    }
    return values;
}

QByteArray frame(const QByteArray& payload)
{
    QByteArray f(kLengthBytes, Qt::Uninitialized);
    qToLittleEndian(static_cast<std::uint32_t>(payload.size()), f.data());
    f.append(payload);
    return f;
}

qsizetype FrameAssembler::wanted() const
{
    if (length_ < 0)
        return kLengthBytes - buf_.size();
    return length_ - buf_.size();
}

FrameAssembler::Status FrameAssembler::feed(const QByteArray& data)
{
    buf_.append(data);
    if (length_ < 0) {
        if (buf_.size() < kLengthBytes)
            return Status::NeedMore;
        const auto length = qFromLittleEndian<std::uint32_t>(buf_.constData());
        if (length == 0 || length > static_cast<std::uint32_t>(max_))
            return Status::Invalid;
        length_ = length;
        buf_ = buf_.mid(kLengthBytes);
    }
    return buf_.size() >= length_ ? Status::Frame : Status::NeedMore;
}

FrameAssembler::Status FrameAssembler::readFrom(QIODevice& device)
{
    return feed(device.read(std::min<qint64>(wanted(), device.bytesAvailable())));
}

QByteArray FrameAssembler::takeFrame()
{
    QByteArray f = std::move(buf_);
    buf_.clear();
    length_ = -1;
    return f;
}

} // namespace kivo::remote::wire
