/*
 * Turns scan file contents into the tagged byte stream and back. ScanValueWriter appends each
 * value with the shortest tag that holds it. ScanValueReader takes bytes only through take(),
 * which checks each length against what is left; it keeps the first failure, and after that every
 * read does nothing. encodeScanFile and decodeScanFile both walk the records' own fields() lists,
 * so the values are read in the order they were written. Decoding also checks the kind, the
 * channel count and each mode, and returns the channels read before any failure.
 */
#include "database/scan/scan_file.h"

#include "platform/records/latin1_spelling.h"

#include <QtEndian>

#include <limits>

namespace kivo::scan {

void ScanValueWriter::operator()(std::int32_t v)
{
    // The smallest tag that fits: 100 takes tag 2 and one byte, 200 is beyond int8 and takes tag 3
    // and two bytes, and 70000 takes tag 4 and four bytes.
    if (v >= std::numeric_limits<std::int8_t>::min() && v <= std::numeric_limits<std::int8_t>::max()) {
        buf_.append(char(tagInt8));
        buf_.append(char(static_cast<std::int8_t>(v)));
    } else if (v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max()) {
        buf_.append(char(tagInt16));
        char b[2];
        qToLittleEndian(static_cast<std::int16_t>(v), b);
        buf_.append(b, 2);
    } else {
        buf_.append(char(tagInt32));
        char b[4];
        qToLittleEndian(v, b);
        buf_.append(b, 4);
    }
}

void ScanValueWriter::operator()(bool v)
{
    buf_.append(char(v ? tagTrue : tagFalse));
}

void ScanValueWriter::operator()(const QString& v)
{
    // The file holds Latin-1: a name in another script is written in Latin letters, not as "?".
    const QByteArray bytes = records::Latin1Spelling(v).toLatin1();
    // The length counts Latin-1 bytes of the respelled text, one per character, so up to 255
    // characters fit the one-byte length.
    if (bytes.size() <= 255) {
        buf_.append(char(tagShortText));
        buf_.append(char(static_cast<std::uint8_t>(bytes.size())));
    } else {
        buf_.append(char(tagLongText));
        char b[4];
        qToLittleEndian(static_cast<std::uint32_t>(bytes.size()), b);
        buf_.append(b, 4);
    }
    buf_.append(bytes);
}

ScanValueReader::ScanValueReader(QByteArray data)
    : data_(std::move(data))
{
}

void ScanValueReader::fail(const QString& why)
{
    // Only the first message is kept, so the error names where reading broke rather than a later
    // read that failed because of it.
    if (error_.isEmpty())
        error_ = why;
}

bool ScanValueReader::take(qsizetype count, const char** bytes)
{
    if (!ok())
        return false;
    // On failure pos_ does not move, so remaining() still counts from the value that did not fit.
    if (count < 0 || count > remaining()) {
        fail(QStringLiteral("The file ends early at byte %1").arg(pos_));
        return false;
    }
    *bytes = data_.constData() + pos_;
    pos_ += count;
    return true;
}

void ScanValueReader::operator()(std::int32_t& v)
{
    const char* p = nullptr;
    // The tag's position is taken before take() moves past it, so the message can name it.
    const qsizetype at = pos_;
    if (!take(1, &p))
        return;
    switch (static_cast<std::uint8_t>(*p)) {
    case tagInt8:
        if (take(1, &p))
            v = static_cast<std::int8_t>(*p);
        return;
    case tagInt16:
        if (take(2, &p))
            v = qFromLittleEndian<std::int16_t>(p);
        return;
    case tagInt32:
        if (take(4, &p))
            v = qFromLittleEndian<std::int32_t>(p);
        return;
    default:
        fail(QStringLiteral("An integer was expected at byte %1").arg(at));
    }
}

void ScanValueReader::operator()(bool& v)
{
    const char* p = nullptr;
    const qsizetype at = pos_;
    if (!take(1, &p))
        return;
    const auto tag = static_cast<std::uint8_t>(*p);
    if (tag == tagFalse || tag == tagTrue)
        v = tag == tagTrue;
    else
        fail(QStringLiteral("A boolean was expected at byte %1").arg(at));
}

void ScanValueReader::operator()(QString& v)
{
    const char* p = nullptr;
    const qsizetype at = pos_;
    if (!take(1, &p))
        return;
    qsizetype length = 0;
    switch (static_cast<std::uint8_t>(*p)) {
    case tagShortText:
        if (!take(1, &p))
            return;
        length = static_cast<std::uint8_t>(*p);
        break;
    case tagLongText:
        if (!take(4, &p))
            return;
        length = qFromLittleEndian<std::uint32_t>(p);
        break;
    default:
        fail(QStringLiteral("A text was expected at byte %1").arg(at));
        return;
    }
    // A long-text length beyond the remaining bytes fails in take(), so the copy never reads past
    // the data.
    if (take(length, &p))
        v = QString::fromLatin1(p, length);
}

QByteArray encodeScanFile(const ScanFileContents& contents)
{
    ScanValueWriter w;
    ScanSettingsRecord::fields(w, contents.settings);
    w(static_cast<std::int32_t>(contents.channels.size()));
    for (const ScanChannelRecord& channel : contents.channels)
        ScanChannelRecord::fields(w, channel);
    return w.data();
}

ScanFileRead decodeScanFile(const QByteArray& data, const ScanSettingsRecord& start)
{
    ScanFileRead result;
    // A read that fails leaves its target alone, so settings after the damage keep the values of
    // `start`.
    result.contents.settings = start;
    ScanValueReader r(data);
    ScanSettingsRecord::fields(r, result.contents.settings);
    if (r.ok() && (result.contents.settings.Kind < 0 || result.contents.settings.Kind > 2))
        r.fail(QStringLiteral("The scan kind %1 is unknown").arg(result.contents.settings.Kind));
    std::int32_t count = 0;
    r(count);
    // A count the remaining bytes cannot hold fails before any channel is read: with 90 bytes
    // left, at most 10 channels of 9 bytes fit, so a count of 11 fails at once.
    if (r.ok() && (count < 0 || qint64(count) * kMinChannelBytes > r.remaining()))
        r.fail(QStringLiteral("The file cannot hold %1 channels").arg(count));
    for (std::int32_t k = 0; r.ok() && k < count; ++k) {
        ScanChannelRecord channel;
        ScanChannelRecord::fields(r, channel);
        // A channel whose mode does not fit one byte is not appended, and the loop ends at it.
        if (r.ok() && (channel.Mode < 0 || channel.Mode > 255))
            r.fail(QStringLiteral("Channel %1 has the mode %2").arg(k + 1).arg(channel.Mode));
        if (r.ok())
            result.contents.channels.append(channel);
    }
    // Channels appended before a failure stay in the result even when ok is false.
    result.ok = r.ok();
    result.error = r.error();
    return result;
}

} // namespace kivo::scan
