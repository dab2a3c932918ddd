#pragma once

// The SNTP packet the companion sends and the answers it accepts.
//
// A request and an answer are the same 48 bytes, all numbers big-endian: byte 0 holds the
// leap indicator (bits 7-6), the version (5-3) and the mode (2-0); byte 1 the stratum; bytes
// 2-23 (poll, precision, root delay and dispersion, reference id and time) are not read; then
// the originate (24), receive (32) and transmit (40) timestamps. A timestamp is 32-bit
// seconds since 1900-01-01 00:00 UTC and a 32-bit fraction of a second.
//
// The companion sets the computer's clock from an answer, so an answer is believed only when
// it plainly answers our own request: a server answer (mode 4) of version 3 or 4 that echoes
// the exact transmit timestamp we sent, from a server that is synchronised (leap indicator not
// 3, stratum 1 to 15), with times that are not zero and not before this program was built.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace kivo::net {

// A UTC time to the nanosecond (the computer's clock, a server's time).
using TUtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct TNtpTimestamp {
    std::uint32_t seconds = 0;  // since 1900-01-01 00:00 UTC, modulo 2^32
    std::uint32_t fraction = 0; // units of 1/2^32 s

    std::uint64_t raw() const { return (std::uint64_t(seconds) << 32) | fraction; }
    static TNtpTimestamp fromRaw(std::uint64_t raw) { return {std::uint32_t(raw >> 32), std::uint32_t(raw)}; }
    bool isZero() const { return seconds == 0 && fraction == 0; }

    friend bool operator==(const TNtpTimestamp&, const TNtpTimestamp&) = default;
};

// Seconds from 1900-01-01 to 1970-01-01.
inline constexpr std::int64_t kNtpUnixEpochSeconds = 2208988800;

// The timestamp of a UTC time; after 2036-02-07 06:28:16 the seconds start again at 0 (the
// second era). The fraction is truncated.
TNtpTimestamp toNtpTimestamp(TUtcTime utc);
TNtpTimestamp toNtpTimestamp(const QDateTime& utc);

// The UTC time of a timestamp. Seconds with the top bit set lie in the first era (1968 to
// 2036), the others in the second (2036 to 2104), so a server keeps being read right after
// 2036 and a timestamp cannot be read as a time before 1968.
TUtcTime fromNtpTimestamp(const TNtpTimestamp& ts);
// The same to the millisecond (truncated), as a UTC QDateTime.
QDateTime dateTimeOfNtpTimestamp(const TNtpTimestamp& ts);

TUtcTime toUtcTime(const QDateTime& utc);
QDateTime toDateTime(TUtcTime utc); // truncated to the millisecond, UTC

// The day this program was built (00:00 UTC): no server time before it is believed.
TUtcTime buildDay();

struct TSntpPacket {
    static constexpr int kSize = 48;
    static constexpr std::uint8_t kClientRequest = 0x1B; // leap indicator 0, version 3, mode 3
    static constexpr int kServerMode = 4;

    std::uint8_t leapVersionMode = 0;
    std::uint8_t stratum = 0;
    TNtpTimestamp originate;
    TNtpTimestamp receive;
    TNtpTimestamp transmit;

    int leapIndicator() const { return leapVersionMode >> 6; }
    int version() const { return (leapVersionMode >> 3) & 7; }
    int mode() const { return leapVersionMode & 7; }
    static std::uint8_t leapVersionModeOf(int leap, int version, int mode)
    {
        return std::uint8_t(((leap & 3) << 6) | ((version & 7) << 3) | (mode & 7));
    }

    // The client request: all zero but byte 0 and the transmit timestamp.
    static TSntpPacket request(const TNtpTimestamp& transmit);

    QByteArray encode() const;
    // The first 48 bytes of a datagram (a longer one may carry extension fields); nothing for a
    // datagram shorter than 48 bytes.
    static std::optional<TSntpPacket> decode(const QByteArray& datagram);

    // The one field list from which the packet is written and read; the bytes 2-23 are
    // written as zeros and skipped when read.
    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.leapVersionMode);
        f(r.stratum);
        f.pad(22);
        f(r.originate);
        f(r.receive);
        f(r.transmit);
    }

    friend bool operator==(const TSntpPacket&, const TSntpPacket&) = default;
};

// Why an answer was not believed.
enum class TSntpRefusal {
    None,
    ShortPacket,    // fewer than 48 bytes
    NotServerMode,  // mode other than 4
    BadVersion,     // version other than 3 or 4
    WrongOrigin,    // originate is not the transmit timestamp we sent
    LeapAlarm,      // leap indicator 3: the server's clock is not synchronised
    BadStratum,     // stratum 0 (kiss-of-death) or above 15
    ZeroTime,       // receive or transmit timestamp all zero
    BeforeBuildDay, // receive or transmit time before `earliest`
};

// Checks an answer to a request whose transmit timestamp was `sent`.
TSntpRefusal checkAnswer(const TSntpPacket& answer, const TNtpTimestamp& sent, TUtcTime earliest = buildDay());
TSntpRefusal checkAnswer(const QByteArray& datagram, const TNtpTimestamp& sent, TUtcTime earliest = buildDay());

// A short English reason for the log ("the server's clock is not synchronised").
QString refusalText(TSntpRefusal refusal);

// The four times of an exchange and what they give: T1 our send time, T2 the server's
// receive time, T3 its transmit time, T4 our receive time.
struct TSntpExchange {
    TUtcTime t1;
    TUtcTime t2;
    TUtcTime t3;
    TUtcTime t4;

    // How far our clock is behind the server's: ((T2 - T1) + (T3 - T4)) / 2.
    std::chrono::nanoseconds offset() const { return ((t2 - t1) + (t3 - t4)) / 2; }
    // The round trip without the server's own time: (T4 - T1) - (T3 - T2).
    std::chrono::nanoseconds delay() const { return (t4 - t1) - (t3 - t2); }
};

} // namespace kivo::net
