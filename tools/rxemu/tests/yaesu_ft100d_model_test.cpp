#include "tools/rxemu/yaesu_ft100d_model.h"

#include <gtest/gtest.h>

using kivo::rxemu::YaesuFt100dModel;

namespace {

QByteArray command(int p4, int opcode)
{
    return QByteArray::fromHex("000000") + static_cast<char>(p4) + static_cast<char>(opcode);
}

} // namespace

TEST(YaesuFt100dModel, AnswersTheReadsWithFramesOfFixedLength)
{
    YaesuFt100dModel r;
    const QByteArray status = r.receive(command(0, 0x10));
    ASSERT_EQ(status.size(), 16);
    // 14.25 MHz in tens of hertz, big-endian; USB with the 2.4 kHz filter.
    EXPECT_EQ(status.mid(1, 4), QByteArray::fromHex("0015be68"));
    EXPECT_EQ(static_cast<int>(status[5]), 0x01);
    const QByteArray meter = r.receive(command(0, 0xF7));
    ASSERT_EQ(meter.size(), 9);
    EXPECT_EQ(static_cast<std::uint8_t>(meter[3]), 100);
    const QByteArray flags = r.receive(command(1, 0xFA));
    ASSERT_EQ(flags.size(), 8);
    EXPECT_EQ(static_cast<int>(flags[1]), 0);
    // Commands that set something are not answered; unknown opcodes are ignored.
    EXPECT_EQ(r.receive(command(1, 0x05)), "");
    EXPECT_EQ(r.receive(command(0, 0x77)), "");
    EXPECT_EQ(static_cast<int>(r.receive(command(1, 0xFA))[1]), 0x04);
}

TEST(YaesuFt100dModel, SetsFrequencyModeFilterAndVfo)
{
    YaesuFt100dModel r;
    r.receive(QByteArray::fromHex("005042010a")); // 14.25 MHz
    r.receive(QByteArray::fromHex("002555140a")); // 145.525 MHz
    EXPECT_EQ(r.current().frequencyHz, 145525000);
    r.receive(command(4, 0x0C));
    r.receive(command(3, 0x8C));
    EXPECT_EQ(r.current().mode, 4);
    EXPECT_EQ(r.current().filter, 3);
    EXPECT_EQ(static_cast<int>(r.statusFrame()[5]), 0x34);
    // VFO B keeps its own settings.
    r.receive(command(1, 0x05));
    EXPECT_EQ(r.current().frequencyHz, 7000000);
    r.receive(command(1, 0x01));
    EXPECT_TRUE(r.state().split);
    // Bytes that are no BCD digits and modes beyond 7 change nothing.
    r.receive(QByteArray::fromHex("00ff00000a"));
    r.receive(command(9, 0x0C));
    EXPECT_EQ(r.current().frequencyHz, 7000000);
    EXPECT_EQ(r.current().mode, 0);
    // A transmit command is remembered (a receiver driver never sends one).
    r.receive(command(1, 0x0F));
    EXPECT_TRUE(r.state().transmitted);
}

TEST(YaesuFt100dModel, TheOtherPublishedStatusForm)
{
    YaesuFt100dModel::Options o;
    o.statusLength = 32;
    o.frequencyInQuarterSteps = true;
    YaesuFt100dModel r(o);
    const QByteArray status = r.receive(command(0, 0x10));
    ASSERT_EQ(status.size(), 32);
    // 14.25 MHz in 1.25 Hz units; then the record of VFO B (7 MHz).
    EXPECT_EQ(status.mid(1, 4), QByteArray::fromHex("00adf340"));
    EXPECT_EQ(status.mid(17, 4), QByteArray::fromHex("00557300"));
}

TEST(YaesuFt100dModel, CommandsSplitAcrossReadsAndBoundedHistory)
{
    YaesuFt100dModel r;
    EXPECT_EQ(r.receive(QByteArray::fromHex("000000")), "");
    EXPECT_EQ(r.receive(QByteArray::fromHex("01fa000000")).size(), 8);
    EXPECT_EQ(r.receive(QByteArray::fromHex("00f7")).size(), 9);
    QByteArray burst;
    for (int i = 0; i < 3 * YaesuFt100dModel::kHistorySize; ++i)
        burst += command(0, 0x8C);
    r.receive(burst);
    EXPECT_EQ(r.commands().size(), YaesuFt100dModel::kHistorySize);
    EXPECT_EQ(r.commandCount(), 3 * YaesuFt100dModel::kHistorySize + 2);
}
