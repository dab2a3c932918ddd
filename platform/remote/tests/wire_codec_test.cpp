/*
 * Tests the wire codec and the remote protocol's member table. Writer and Reader must round-trip
 * typed value lists, and Reader must refuse any list that breaks its signature, its length limits
 * or the end of its frame. FrameAssembler must cut frames from a stream delivered in any pieces
 * and reject frame lengths of zero or over its limit. Its buffer must grow with the bytes that
 * arrive rather than with the announced length. The member table must list thirty calls whose
 * signatures use only the letters i, t and b.
 */
#include "platform/remote/remote_members.h"
#include "platform/remote/wire_codec.h"

#include "tests/support/kivo_test_support.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace kivo::remote;
using kivo::test::bytesOf;

namespace {

// A call frame's values after its type byte, as the server reads them.
QByteArray valuesFrame(const QByteArray& body)
{
    return QByteArray(1, static_cast<char>(wire::ftCall)) + body;
}

} // namespace

TEST(WireCodec, ValuesComeBackAsWritten)
{
    // A negative integer, non-ASCII text and bytes with an embedded zero check sign, UTF-8 and
    // binary handling on the way back.
    const wire::Values values{std::int32_t{-7}, QStringLiteral("Grüße"), QByteArray("\x00\x01\x02", 3)};
    const QByteArray payload = wire::Writer(wire::ftCall).values(values).payload();
    wire::Reader reader(payload, 100, 100);
    const auto read = reader.values("itb");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, values);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(wire::signatureOf(values), "itb");
}

struct HostileValues {
    const char* name;
    QByteArray body;
    const char* signature;
};

class WireCodecHostile : public ::testing::TestWithParam<HostileValues> {};

// Every value list that does not fit its signature, its lengths or its frame is refused whole.
TEST_P(WireCodecHostile, IsRefused)
{
    // The limits 8 and 16 sit just below the lengths 9 and 17 announced by the two over-the-limit
    // cases.
    wire::Reader reader(valuesFrame(GetParam().body), 8, 16);
    EXPECT_FALSE(reader.values(GetParam().signature));
    EXPECT_FALSE(reader.ok());
}

INSTANTIATE_TEST_SUITE_P(Cases, WireCodecHostile,
    ::testing::Values(
        HostileValues{"empty", {}, "i"},
        HostileValues{"count_over_signature", bytesOf({2, 1, 5, 0, 0, 0, 1, 6, 0, 0, 0}), "i"},
        HostileValues{"count_under_signature", bytesOf({1, 1, 5, 0, 0, 0}), "ii"},
        HostileValues{"count_over_the_most", bytesOf({200}), ""},
        HostileValues{"wrong_tag", bytesOf({1, 2, 0, 0, 0, 0}), "i"},
        HostileValues{"unknown_tag", bytesOf({1, 9, 0, 0, 0, 0}), "i"},
        HostileValues{"integer_cut_short", bytesOf({1, 1, 5, 0}), "i"},
        HostileValues{"text_length_past_the_frame", bytesOf({1, 2, 5, 0, 0, 0, 'a', 'b'}), "t"},
        HostileValues{"text_over_the_limit", bytesOf({1, 2, 9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}), "t"},
        HostileValues{"bytes_length_huge", bytesOf({1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 1}), "b"},
        HostileValues{"bytes_over_the_limit", QByteArray::fromHex("0103110000") + QByteArray(17, 'x'), "b"},
        HostileValues{"length_cut_short", bytesOf({1, 3, 1, 0}), "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireCodec, FramesAreCutFromAStreamInAnyPieces)
{
    const QByteArray stream = wire::frame("\x07") + wire::frame(QByteArray(300, 'x'));
    wire::FrameAssembler assembler(1000);
    QList<QByteArray> frames;
    qsizetype at = 0;
    while (at < stream.size()) {
        // Each piece is at most seven bytes and never more than wanted(), so a feed never carries
        // bytes of the next frame, and the 300-byte frame arrives over many feeds.
        const qsizetype take = std::min<qsizetype>({assembler.wanted(), 7, stream.size() - at});
        const auto status = assembler.feed(stream.mid(at, take));
        at += take;
        ASSERT_NE(status, wire::FrameAssembler::Status::Invalid);
        if (status == wire::FrameAssembler::Status::Frame)
            frames << assembler.takeFrame();
    }
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], "\x07");
    EXPECT_EQ(frames[1], QByteArray(300, 'x'));
}

TEST(WireCodec, AFrameLengthOfZeroOrOverTheLimitIsInvalid)
{
    // Read as little-endian, these lengths are 0, 1001 and 4294967295, against a limit of 1000.
    for (const QByteArray& length : {bytesOf({0, 0, 0, 0}), bytesOf({0xE9, 0x03, 0, 0}), bytesOf({0xFF, 0xFF, 0xFF, 0xFF})}) {
        wire::FrameAssembler assembler(1000);
        EXPECT_EQ(assembler.feed(length), wire::FrameAssembler::Status::Invalid) << length.toHex().constData();
    }
    wire::FrameAssembler assembler(1000);
    // A length of exactly 1000 (E8 03 00 00) is allowed and waits for its payload.
    EXPECT_EQ(assembler.feed(bytesOf({0xE8, 0x03, 0, 0})), wire::FrameAssembler::Status::NeedMore);
}

TEST(WireCodec, APartialFrameTakesMemoryOnlyForTheBytesThatCame)
{
    // A frame announced just under 1 MiB of which 1000 bytes arrive.
    QByteArray arrived = bytesOf({0x00, 0xF0, 0x0F, 0x00}) + QByteArray(1000, 'x');
    // A QBuffer stands in for the socket, since readFrom takes a device.
    QBuffer socket(&arrived);
    ASSERT_TRUE(socket.open(QIODevice::ReadOnly));
    wire::FrameAssembler assembler(1 << 20);
    while (socket.bytesAvailable() > 0)
        ASSERT_EQ(assembler.readFrom(socket), wire::FrameAssembler::Status::NeedMore);
    // The announced length is 0x0FF000, which is 1044480 and under the limit of 1048576; after
    // 1000 bytes the capacity stays below 16 KiB and 1043480 bytes are still wanted.
    EXPECT_LT(assembler.bufferCapacity(), 16 * 1024);
    EXPECT_EQ(assembler.wanted(), 0x0FF000 - 1000);
}

TEST(RemoteMembers, EveryCallAndEventHasASignatureOfKnownTypes)
{
    int calls = 0;
    // Every member number from 0 to 255 of both objects is tried, and only those that callMember
    // knows are counted and checked.
    for (int object : {members::objServer, members::objReceiver})
        for (int member = 0; member < 256; ++member)
            if (const members::Member* m = members::callMember(object, member)) {
                ++calls;
                for (const char* c : {m->in, m->out})
                    EXPECT_EQ(QByteArray(c).count('i') + QByteArray(c).count('t') + QByteArray(c).count('b'),
                        QByteArray(c).size())
                        << m->name;
            }
    // The nine members of the server object, its QueryInterface, and the receiver's twenty.
    EXPECT_EQ(calls, 30);
    // callMember gives null for a number with no member, here 21 on the receiver.
    EXPECT_EQ(members::callMember(members::objReceiver, 21), nullptr);
    EXPECT_EQ(members::eventMember(members::sinkServer, members::seOnAudio)->in, std::string("bi"));
}
