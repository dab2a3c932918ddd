/*
 * Converts between UTC times and NTP timestamps, writes and reads the 48-byte SNTP packet, and
 * decides whether an answer is believed. TSntpPacket::fields drives both PacketWriter and
 * PacketReader, so encode and decode walk the same big-endian layout in the same order.
 * checkAnswer takes a decoded packet, or decodes a datagram first, and applies its tests in a
 * fixed order, returning the first refusal it meets. refusalText turns that refusal into a log
 * sentence. buildDay supplies the default earliest time; it is worked out once from a compile-time
 * string.
 */
#include "netcompanion/sntp/sntp_packet.h"

#include <QDate>
#include <QtEndian>

#include <stdexcept>

namespace kivo::net {

namespace {

using namespace std::chrono;

// One NTP era is 2^32 seconds, the span at which the 32-bit seconds field wraps. toNtpTimestamp
// uses it for its modulo, and fromNtpTimestamp uses it to lift second-era seconds.
constexpr std::int64_t kEraSeconds = std::int64_t(1) << 32;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Big-endian writer and reader for the packet's field list (the suite's record codecs are
// little-endian: the packet is the network's).
class PacketWriter {
public:
    // Reserving the full packet size up front lets the whole field list append without
    // reallocating.
    PacketWriter() { buf_.reserve(TSntpPacket::kSize); }
    void operator()(std::uint8_t v) { buf_.append(char(v)); }
    void operator()(const TNtpTimestamp& ts)
    {
        char bytes[8];
        // The 64-bit raw value holds the seconds in its high half, so the seconds land in the
        // first four bytes and the fraction in the last four, as on the wire.
        qToBigEndian(ts.raw(), bytes);
        buf_.append(bytes, 8);
    }
    void pad(int count) { buf_.append(count, '\0'); }
    QByteArray finish() const
    {
        // This checks the field list itself: if fields() ever writes more or fewer than 48 bytes,
        // encoding throws instead of returning a packet of the wrong size.
        if (buf_.size() != TSntpPacket::kSize)
            throw std::logic_error("SNTP packet field list does not fill 48 bytes");
        return buf_;
    }

private:
    QByteArray buf_;
};

// Reads fields in the order PacketWriter writes them and advances pos_ with no bounds checks, so
// it relies on decode having made sure there are at least 48 bytes.
class PacketReader {
public:
    explicit PacketReader(const QByteArray& data)
        : data_(data)
    {
    }
    void operator()(std::uint8_t& v) { v = std::uint8_t(data_[pos_++]); }
    void operator()(TNtpTimestamp& ts)
    {
        ts = TNtpTimestamp::fromRaw(qFromBigEndian<quint64>(data_.constData() + pos_));
        pos_ += 8;
    }
    void pad(int count) { pos_ += count; }
    int offset() const { return pos_; }

private:
    // A reference, so the datagram must outlive the reader; decode keeps both in the same stack
    // frame.
    const QByteArray& data_;
    int pos_ = 0;
};

QDateTime dateTimeOf(TUtcTime utc)
{
    // floor rounds toward the past rather than toward zero, so a pre-1970 time of -1.5 ms becomes
    // -2 ms, not -1 ms.
    const auto ms = floor<milliseconds>(utc).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

TNtpTimestamp toNtpTimestamp(TUtcTime utc)
{
    const std::int64_t ns = utc.time_since_epoch().count();
    // C++ division truncates toward zero, so the fix-up below keeps the remainder non-negative.
    // For example, ns = -250000000 first gives seconds 0 and rest -250000000, and the fix-up turns
    // this into seconds -1 and rest 750000000.
    std::int64_t seconds = ns / kNanosPerSecond;
    std::int64_t rest = ns % kNanosPerSecond;
    if (rest < 0) {
        rest += kNanosPerSecond;
        --seconds;
    }
    const std::int64_t ntpSeconds = seconds + kNtpUnixEpochSeconds;
    TNtpTimestamp ts;
    // Adding kEraSeconds before the second modulo keeps the result in [0, 2^32) even when
    // ntpSeconds is negative. A second-era value such as ntpSeconds = 2^32 + 5 becomes 5.
    ts.seconds = std::uint32_t(((ntpSeconds % kEraSeconds) + kEraSeconds) % kEraSeconds);
    // Scales the nanosecond remainder to units of 2^-32 s, truncating: 250000000 ns gives
    // (250000000 << 32) / 10^9 = 0x40000000. rest is below 10^9 < 2^30, so the shift fits in 64
    // bits.
    ts.fraction = std::uint32_t((std::uint64_t(rest) << 32) / kNanosPerSecond);
    return ts;
}

TNtpTimestamp toNtpTimestamp(const QDateTime& utc)
{
    return toNtpTimestamp(toUtcTime(utc));
}

TUtcTime fromNtpTimestamp(const TNtpTimestamp& ts)
{
    std::int64_t ntpSeconds = ts.seconds;
    // Seconds with the top bit clear are read as the second era and lifted by 2^32, so 0 reads as
    // 2^32 seconds after the NTP epoch rather than the epoch itself.
    if ((ts.seconds & 0x80000000u) == 0)
        ntpSeconds += kEraSeconds;
    // The fraction is below 2^32 and 10^9 is below 2^30, so the product stays under 2^62. Shifting
    // right by 32 truncates: 0x80000000 gives 500000000 ns.
    const std::int64_t nanos = std::int64_t((std::uint64_t(ts.fraction) * kNanosPerSecond) >> 32);
    return TUtcTime(nanoseconds((ntpSeconds - kNtpUnixEpochSeconds) * kNanosPerSecond + nanos));
}

QDateTime dateTimeOfNtpTimestamp(const TNtpTimestamp& ts)
{
    return dateTimeOf(fromNtpTimestamp(ts));
}

TUtcTime toUtcTime(const QDateTime& utc)
{
    return TUtcTime(milliseconds(utc.toMSecsSinceEpoch()));
}

QDateTime toDateTime(TUtcTime utc)
{
    return dateTimeOf(utc);
}

TUtcTime buildDay()
{
    // A function-local static, so the macro's ISO date is parsed only on the first call and is
    // then read as midnight UTC.
    static const TUtcTime day = [] {
        const QDate date = QDate::fromString(QStringLiteral(KIVO_NET_SNTP_BUILD_DAY), Qt::ISODate);
        return toUtcTime(QDateTime(date, QTime(0, 0), Qt::UTC));
    }();
    return day;
}

TSntpPacket TSntpPacket::request(const TNtpTimestamp& transmit)
{
    TSntpPacket p;
    // Only byte 0 and transmit are set; every other field keeps its zero default, which encode
    // writes out as zeros.
    p.leapVersionMode = kClientRequest;
    p.transmit = transmit;
    return p;
}

QByteArray TSntpPacket::encode() const
{
    PacketWriter w;
    // The same fields() template, given a PacketReader in decode, reads the packet back in this
    // exact order.
    fields(w, *this);
    return w.finish();
}

std::optional<TSntpPacket> TSntpPacket::decode(const QByteArray& datagram)
{
    // This length check is what lets PacketReader index without bounds checks; bytes past 48 are
    // never looked at.
    if (datagram.size() < kSize)
        return std::nullopt;
    PacketReader r(datagram);
    TSntpPacket p;
    fields(r, p);
    return p;
}

TSntpRefusal checkAnswer(const TSntpPacket& answer, const TNtpTimestamp& sent, TUtcTime earliest)
{
    // The tests run in this order and the first failing one wins, so an answer that is both client
    // mode and stratum 0 reports NotServerMode.
    if (answer.mode() != TSntpPacket::kServerMode)
        return TSntpRefusal::NotServerMode;
    if (answer.version() != 3 && answer.version() != 4)
        return TSntpRefusal::BadVersion;
    // Both seconds and fraction must match exactly: the server has to echo our request's transmit
    // timestamp unchanged, which ties the answer to this request.
    if (answer.originate != sent)
        return TSntpRefusal::WrongOrigin;
    if (answer.leapIndicator() == 3)
        return TSntpRefusal::LeapAlarm;
    if (answer.stratum == 0 || answer.stratum > 15)
        return TSntpRefusal::BadStratum;
    if (answer.transmit.isZero() || answer.receive.isZero())
        return TSntpRefusal::ZeroTime;
    // Both times go through fromNtpTimestamp, so each one's era is chosen by its top bit before it
    // is compared with earliest.
    if (fromNtpTimestamp(answer.transmit) < earliest || fromNtpTimestamp(answer.receive) < earliest)
        return TSntpRefusal::BeforeBuildDay;
    return TSntpRefusal::None;
}

TSntpRefusal checkAnswer(const QByteArray& datagram, const TNtpTimestamp& sent, TUtcTime earliest)
{
    const auto answer = TSntpPacket::decode(datagram);
    // A datagram under 48 bytes fails decoding and is reported as ShortPacket before any other
    // test runs.
    if (!answer)
        return TSntpRefusal::ShortPacket;
    return checkAnswer(*answer, sent, earliest);
}

QString refusalText(TSntpRefusal refusal)
{
    // Every enumerator has a case here; the return after the switch is reached only for a value
    // outside the enum.
    switch (refusal) {
    case TSntpRefusal::None:
        return {};
    case TSntpRefusal::ShortPacket:
        return QStringLiteral("the answer is shorter than 48 bytes");
    case TSntpRefusal::NotServerMode:
        return QStringLiteral("the answer is not a server's answer");
    case TSntpRefusal::BadVersion:
        return QStringLiteral("the answer's version is not 3 or 4");
    case TSntpRefusal::WrongOrigin:
        return QStringLiteral("the answer does not answer our request");
    case TSntpRefusal::LeapAlarm:
        return QStringLiteral("the server's clock is not synchronised");
    case TSntpRefusal::BadStratum:
        return QStringLiteral("the server refused the request or has no time source");
    case TSntpRefusal::ZeroTime:
        return QStringLiteral("the answer carries no time");
    case TSntpRefusal::BeforeBuildDay:
        return QStringLiteral("the server's time lies before this program was built");
    }
    return {};
}

} // namespace kivo::net
