// The SNTP packet's bytes, the timestamps' conversions and the checks an answer must pass.

#include "netcompanion/sntp/hv_sntp2.h"
#include "netcompanion/sntp/sntp_packet.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kivo::net {
namespace {

using namespace std::chrono;

// Builds each test time through QDateTime, so it passes through the same millisecond conversion as
// QDateTime input does.
TUtcTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return toUtcTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
}

TEST(SntpPacket, RequestIsZeroButTheFirstByteAndTheTransmitTimestamp)
{
    // Every byte of this timestamp differs, so the big-endian order can be read straight off bytes
    // 40 to 47.
    const QByteArray bytes = TSntpPacket::request({0x01020304, 0x05060708}).encode();
    ASSERT_EQ(bytes.size(), 48);
    EXPECT_EQ(quint8(bytes[0]), 0x1B); // leap indicator 0, version 3, mode 3
    EXPECT_EQ(bytes.mid(1, 39), QByteArray(39, '\0'));
    EXPECT_EQ(bytes.mid(40), kivo::test::bytesOf({1, 2, 3, 4, 5, 6, 7, 8})); // big-endian
}

TEST(SntpPacket, AnswerFieldsAreReadAtTheirOffsets)
{
    QByteArray bytes(48, '\x55'); // bytes 2-23 hold anything: they are not read
    bytes[0] = char(0xE4);        // leap indicator 3, version 4, mode 4
    bytes[1] = 15;
    // Each timestamp gets its own run of distinct bytes, so a field read at the wrong offset would
    // show up.
    for (int i = 0; i < 8; ++i) {
        bytes[24 + i] = char(0x10 + i);
        bytes[32 + i] = char(0x20 + i);
        bytes[40 + i] = char(0x30 + i);
    }
    const auto answer = TSntpPacket::decode(bytes + QByteArray(12, '\x77')); // extension bytes ignored
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->leapIndicator(), 3);
    EXPECT_EQ(answer->version(), 4);
    EXPECT_EQ(answer->mode(), 4);
    EXPECT_EQ(answer->stratum, 15);
    EXPECT_EQ(answer->originate, (TNtpTimestamp {0x10111213, 0x14151617}));
    EXPECT_EQ(answer->receive, (TNtpTimestamp {0x20212223, 0x24252627}));
    EXPECT_EQ(answer->transmit, (TNtpTimestamp {0x30313233, 0x34353637}));

    QByteArray expected = bytes;
    // Encoding writes zeros for bytes 2 to 23 and keeps everything else, so the expected bytes are
    // the input with that 22-byte run zeroed.
    expected.replace(2, 22, QByteArray(22, '\0'));
    EXPECT_EQ(answer->encode(), expected);

    // A 47-byte datagram and an empty one both fall short of the 48-byte minimum.
    EXPECT_FALSE(TSntpPacket::decode(bytes.left(47)));
    EXPECT_FALSE(TSntpPacket::decode({}));
}

// A UTC time and the exact seconds and fraction it must convert to.
struct TimestampCase {
    const char* name;
    TUtcTime time;
    std::uint32_t seconds;
    std::uint32_t fraction;
};

class NtpTimestamps : public testing::TestWithParam<TimestampCase> {};

TEST_P(NtpTimestamps, ConvertBothWays)
{
    const TimestampCase& c = GetParam();
    // The forward conversion must match exactly. Both conversions truncate, so the way back may
    // fall short by at most 1 ns but must never come out later than the original.
    EXPECT_EQ(toNtpTimestamp(c.time), (TNtpTimestamp {c.seconds, c.fraction}));
    const TUtcTime back = fromNtpTimestamp({c.seconds, c.fraction});
    EXPECT_LE(c.time - back, nanoseconds(1));
    EXPECT_GE(c.time - back, nanoseconds(0));
}

// 2208988800 is kNtpUnixEpochSeconds, and the fractions 0x40000000 and 0x80000000 are a quarter
// and a half of 2^32. Seconds 0x80000000 is the earliest time the top-bit rule reads, and
// 0x7FFFFFFF the latest.
INSTANTIATE_TEST_SUITE_P(
    Cases, NtpTimestamps,
    testing::Values(
        TimestampCase {"unix epoch", utc(1970, 1, 1), 2208988800u, 0},
        TimestampCase {"first time of the first era read", utc(1968, 1, 20, 3, 14, 8), 0x80000000u, 0},
        TimestampCase {"quarter second", utc(2026, 12, 14, 11, 0, 0, 250), 0xEECA4AB0u, 0x40000000u},
        TimestampCase {"half second", utc(2026, 12, 14, 12, 0, 0, 500), 0xEECA58C0u, 0x80000000u},
        TimestampCase {"last second of the first era", utc(2036, 2, 7, 6, 28, 15), 0xFFFFFFFFu, 0},
        TimestampCase {"first second of the second era", utc(2036, 2, 7, 6, 28, 16), 0, 0},
        TimestampCase {"second era", utc(2040, 1, 1), 0x0754FD00u, 0},
        TimestampCase {"last second of the second era read", utc(2104, 2, 26, 9, 42, 23), 0x7FFFFFFFu, 0}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(NtpTimestamps, ServerTimeIsReadToTheMillisecondInUtc)
{
    // 11:00:00.250 UTC comes back as 11:00:00.250 UTC, whatever the local zone.
    const QDateTime t = dateTimeOfNtpTimestamp({0xEECA4AB0u, 0x40000000u});
    EXPECT_EQ(t.timeSpec(), Qt::UTC);
    EXPECT_EQ(t, QDateTime(QDate(2026, 12, 14), QTime(11, 0, 0, 250), Qt::UTC));
    // The round trip is exact because 250 ms is exactly a quarter second, which both the timestamp
    // fraction and milliseconds can hold.
    EXPECT_EQ(toNtpTimestamp(t), (TNtpTimestamp {0xEECA4AB0u, 0x40000000u}));
}

TEST(NtpTimestamps, LocalTimeIsSentAndReadAsUtc)
{
    // A computer in UTC+1 (standard time): its 12:00 goes out as 11:00 UTC, and a server's
    // 11:00:00.250 UTC is its 12:00:00.250.
    qputenv("TZ", "CET-1");
    // TZ is given in POSIX form, and tzset makes the C library read it again; the setting stays
    // for the rest of the process.
    tzset();
    const QDateTime local(QDate(2026, 12, 14), QTime(12, 0), Qt::LocalTime);
    // The local 12:00 goes through UTC to the seconds of 11:00 UTC, the same seconds as the
    // quarter-second case, here with fraction 0.
    EXPECT_EQ(toNtpTimestamp(local), (TNtpTimestamp {0xEECA4AB0u, 0}));
    EXPECT_EQ(dateTimeOfNtpTimestamp({0xEECA4AB0u, 0x40000000u}).toLocalTime().time(), QTime(12, 0, 0, 250));
}

TEST(NtpTimestamps, BuildDayIsADayNotInTheFuture)
{
    const TUtcTime day = buildDay();
    // The build day must be plausible: not before the lower bound, not in the future, and exactly
    // at midnight, which floor<days> confirms.
    EXPECT_GE(day, utc(2026, 1, 1));
    EXPECT_LE(day, time_point_cast<nanoseconds>(system_clock::now()));
    EXPECT_EQ(day, floor<days>(day));
}

// A good answer to a request sent at `sent`; each case spoils one thing.
struct CheckCase {
    const char* name;
    std::function<void(TSntpPacket&)> spoil;
    TSntpRefusal refusal;
};

class AnswerChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(AnswerChecks, RefuseWhatDoesNotPlainlyAnswerOurRequest)
{
    // earliest is passed in explicitly, so the cases do not depend on the real build day.
    const TUtcTime earliest = utc(2026, 6, 1);
    // The extra millisecond gives sent a nonzero fraction, which the origin cases alter.
    const TNtpTimestamp sent = toNtpTimestamp(utc(2026, 12, 14, 12, 0, 0, 1));
    TSntpPacket answer;
    answer.leapVersionMode = TSntpPacket::leapVersionModeOf(0, 4, 4);
    answer.stratum = 2;
    answer.originate = sent;
    answer.receive = toNtpTimestamp(utc(2026, 12, 14, 12, 0, 5));
    answer.transmit = toNtpTimestamp(utc(2026, 12, 14, 12, 0, 5, 1));
    GetParam().spoil(answer);
    // Each case is checked both on the packet and on its encoded bytes, so the decoding overload
    // must reach the same verdict.
    EXPECT_EQ(checkAnswer(answer, sent, earliest), GetParam().refusal);
    EXPECT_EQ(checkAnswer(answer.encode(), sent, earliest), GetParam().refusal);
}

// A fixed time well before earliest, shared by the two before-build-day cases.
const TNtpTimestamp k1999 = toNtpTimestamp(utc(1999, 6, 1));

// The leap-indicator-1 case shows that only value 3 is refused, and the second-era case shows that
// wrapped seconds still pass the earliest test.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerChecks,
    testing::Values(
        CheckCase {"good version 4", [](TSntpPacket&) {}, TSntpRefusal::None},
        CheckCase {"good version 3", [](TSntpPacket& p) { p.leapVersionMode = TSntpPacket::leapVersionModeOf(0, 3, 4); },
                   TSntpRefusal::None},
        CheckCase {"leap second announced", [](TSntpPacket& p) { p.leapVersionMode = TSntpPacket::leapVersionModeOf(1, 4, 4); },
                   TSntpRefusal::None},
        CheckCase {"stratum 15", [](TSntpPacket& p) { p.stratum = 15; }, TSntpRefusal::None},
        CheckCase {"second era", [](TSntpPacket& p) { p.receive = p.transmit = toNtpTimestamp(utc(2040, 1, 1)); },
                   TSntpRefusal::None},
        CheckCase {"client mode", [](TSntpPacket& p) { p.leapVersionMode = TSntpPacket::kClientRequest; },
                   TSntpRefusal::NotServerMode},
        CheckCase {"broadcast mode", [](TSntpPacket& p) { p.leapVersionMode = TSntpPacket::leapVersionModeOf(0, 4, 5); },
                   TSntpRefusal::NotServerMode},
        CheckCase {"version 2", [](TSntpPacket& p) { p.leapVersionMode = TSntpPacket::leapVersionModeOf(0, 2, 4); },
                   TSntpRefusal::BadVersion},
        CheckCase {"version 5", [](TSntpPacket& p) { p.leapVersionMode = TSntpPacket::leapVersionModeOf(0, 5, 4); },
                   TSntpRefusal::BadVersion},
        CheckCase {"origin one fraction off", [](TSntpPacket& p) { ++p.originate.fraction; }, TSntpRefusal::WrongOrigin},
        CheckCase {"origin zero", [](TSntpPacket& p) { p.originate = {}; }, TSntpRefusal::WrongOrigin},
        CheckCase {"leap indicator 3", [](TSntpPacket& p) { p.leapVersionMode = TSntpPacket::leapVersionModeOf(3, 4, 4); },
                   TSntpRefusal::LeapAlarm},
        CheckCase {"stratum 0 kiss of death", [](TSntpPacket& p) { p.stratum = 0; }, TSntpRefusal::BadStratum},
        CheckCase {"stratum 16", [](TSntpPacket& p) { p.stratum = 16; }, TSntpRefusal::BadStratum},
        CheckCase {"transmit zero", [](TSntpPacket& p) { p.transmit = {}; }, TSntpRefusal::ZeroTime},
        CheckCase {"transmit before the build day", [](TSntpPacket& p) { p.transmit = k1999; }, TSntpRefusal::BeforeBuildDay},
        CheckCase {"receive before the build day", [](TSntpPacket& p) { p.receive = k1999; }, TSntpRefusal::BeforeBuildDay},
        CheckCase {"receive zero", [](TSntpPacket& p) { p.receive = {}; }, TSntpRefusal::ZeroTime}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(AnswerChecks, ShortDatagramIsRefused)
{
    const TNtpTimestamp sent = toNtpTimestamp(utc(2026, 12, 14, 12));
    // 47 bytes are refused before any field is read; earliest comes from the default, buildDay.
    EXPECT_EQ(checkAnswer(QByteArray(47, '\x24'), sent), TSntpRefusal::ShortPacket);
    EXPECT_FALSE(refusalText(TSntpRefusal::ShortPacket).isEmpty());
}

struct ExchangeCase {
    const char* name;
    TSntpExchange exchange;
    milliseconds offset;
    milliseconds delay;
};

class SntpExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(SntpExchange, GivesOffsetAndDelay)
{
    EXPECT_EQ(GetParam().exchange.offset(), GetParam().offset);
    EXPECT_EQ(GetParam().exchange.delay(), GetParam().delay);
}

// In the first case, with times in ms after t1, t2 = 5100, t3 = 5110 and t4 = 30. That gives
// offset (5100 + 5080) / 2 = 5090 and delay 30 - 10 = 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, SntpExchange,
    testing::Values(
        ExchangeCase {"clock behind",
                      {utc(2026, 12, 14, 12), utc(2026, 12, 14, 12, 0, 5, 100), utc(2026, 12, 14, 12, 0, 5, 110),
                       utc(2026, 12, 14, 12, 0, 0, 30)},
                      milliseconds(5090),
                      milliseconds(20)},
        ExchangeCase {"clock ahead",
                      {utc(2026, 12, 14, 12, 0, 10), utc(2026, 12, 14, 12, 0, 0, 10), utc(2026, 12, 14, 12, 0, 0, 10),
                       utc(2026, 12, 14, 12, 0, 10, 20)},
                      milliseconds(-10000),
                      milliseconds(20)},
        ExchangeCase {"in step", {utc(2026, 1, 1), utc(2026, 1, 1, 0, 0, 0, 4), utc(2026, 1, 1, 0, 0, 0, 6), utc(2026, 1, 1, 0, 0, 0, 10)},
                      milliseconds(0),
                      milliseconds(8)}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

// address is nullopt where the text must be rejected.
struct AddressCase {
    const char* name;
    const char* text;
    std::optional<TTimeServerAddress> address;
};

class TimeServerAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(TimeServerAddresses, AreReadWithTheirPort)
{
    const auto address = TTimeServerAddress::parse(QString::fromUtf8(GetParam().text));
    // Whether a value is present must agree first, so host and port are compared only when both
    // sides hold an address.
    ASSERT_EQ(address.has_value(), GetParam().address.has_value());
    if (address) {
        EXPECT_EQ(address->host, GetParam().address->host);
        EXPECT_EQ(address->port, GetParam().address->port);
    }
}

// The cases expect blanks trimmed, port 123 by default, bare and bracketed IPv6 accepted, and any
// port outside 1 to 65535, signed or not plain digits, rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeServerAddresses,
    testing::Values(AddressCase {"name", "pool.ntp.org", TTimeServerAddress {"pool.ntp.org", 123}},
                    AddressCase {"name with blanks around", "  time.nist.gov ", TTimeServerAddress {"time.nist.gov", 123}},
                    AddressCase {"name and port", "127.0.0.1:12323", TTimeServerAddress {"127.0.0.1", 12323}},
                    AddressCase {"bare v6", "::1", TTimeServerAddress {"::1", 123}},
                    AddressCase {"bracketed v6", "[::1]", TTimeServerAddress {"::1", 123}},
                    AddressCase {"bracketed v6 and port", "[fe80::1]:4123", TTimeServerAddress {"fe80::1", 4123}},
                    AddressCase {"empty", "", std::nullopt},
                    AddressCase {"port only", ":123", std::nullopt},
                    AddressCase {"empty port", "host:", std::nullopt},
                    AddressCase {"port 0", "host:0", std::nullopt},
                    AddressCase {"port too big", "host:65536", std::nullopt},
                    AddressCase {"port not a number", "host:ntp", std::nullopt},
                    AddressCase {"signed port", "host:+123", std::nullopt},
                    AddressCase {"unclosed bracket", "[::1:123", std::nullopt},
                    AddressCase {"text after bracket", "[::1]x", std::nullopt},
                    AddressCase {"blank inside", "pool ntp.org", std::nullopt}),
    [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

} // namespace
} // namespace kivo::net
