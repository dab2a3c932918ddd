#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/records/le_codec.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using kivo::com::guidToString;

TEST(ReceiverContract, InterfaceIdsAndLibraryId)
{
    EXPECT_EQ(guidToString(LIBID_K4Receiver90LIB), "{B15EF74E-80D4-11D4-B196-0010A4F7C898}");
    EXPECT_EQ(guidToString(IK4Receiver90::IID), "{B15EF74F-80D4-11D4-B196-0010A4F7C898}");
    EXPECT_EQ(guidToString(IK4Receiver90Events::IID), "{B15EF751-80D4-11D4-B196-0010A4F7C898}");
    EXPECT_EQ(guidToString(IK4Serial90::IID), "{B15EF753-80D4-11D4-B196-0010A4F7C898}");
    EXPECT_EQ(guidToString(IK4Serial90Events::IID), "{B15EF755-80D4-11D4-B196-0010A4F7C898}");
}

TEST(ReceiverContract, GenericModeNamesAsHostsShowThem)
{
    const QStringList expected = {"None", "AM", "AMSync", " AMSync Upper", "AMS Lower", "USB", "LSB",
                                  "ISB", "Data", "Fax", "CW", "FM", "WFM"};
    EXPECT_EQ(genericModeNames(), expected);
    EXPECT_EQ(genericModeName(gmISB), "ISB");
    EXPECT_TRUE(genericModeName(13).isEmpty());
    EXPECT_TRUE(genericModeName(-1).isEmpty());
}

TEST(MemoryChannelRec, SizeOffsetsAndRoundTrip)
{
    TMemoryChannelRec rec;
    rec.Channel = 0x01020304;
    rec.Label = "BBC WS";
    rec.Frequency = 9410000;
    for (int i = 0; i < 20; ++i)
        rec.Values[i] = 100 + i;
    const QByteArray bytes = rec.encode();
    ASSERT_EQ(bytes.size(), 121);

    kivo::records::RecordReader r(bytes);
    EXPECT_EQ(r.i32(), 0x01020304);
    EXPECT_EQ(static_cast<quint8>(bytes[4]), 6); // label length byte
    EXPECT_EQ(bytes.mid(5, 6), "BBC WS");
    EXPECT_EQ(bytes.mid(11, 26), QByteArray(26, '\0')); // characters behind the length are 0
    r.seek(37);
    EXPECT_EQ(r.i32(), 9410000);
    r.seek(41);
    EXPECT_EQ(r.i32(), 100);
    r.seek(41 + 19 * 4);
    EXPECT_EQ(r.i32(), 119);

    const auto back = TMemoryChannelRec::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, rec);
    EXPECT_EQ(back->encode(), bytes);
}

TEST(MemoryChannelRec, RefusesWrongSizes)
{
    EXPECT_FALSE(TMemoryChannelRec::decode(QByteArray(120, '\0')));
    EXPECT_FALSE(TMemoryChannelRec::decode(QByteArray(122, '\0')));
    EXPECT_FALSE(decodeChannelArray(QByteArray(121 * 3 + 5, '\0')));
}

TEST(MemoryChannelRec, ChannelArrayPutsChannelCAtByteCTimes121)
{
    QList<TMemoryChannelRec> channels(4);
    for (int c = 0; c < 4; ++c) {
        channels[c].Channel = c;
        channels[c].Frequency = c == 0 ? -1 : 1000000 * c;
    }
    const QByteArray array = encodeChannelArray(channels);
    ASSERT_EQ(array.size(), 4 * 121);
    kivo::records::RecordReader r(array);
    r.seek(3 * 121);
    EXPECT_EQ(r.i32(), 3);
    r.seek(3 * 121 + 37);
    EXPECT_EQ(r.i32(), 3000000);
    const auto back = decodeChannelArray(array);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, channels);
}

TEST(SerialBlock, CountOneTakesValueAndIgnoresBytes)
{
    EXPECT_EQ(serialBlock(0x0D, QByteArray("xyz"), 1), QByteArray("\r"));
    EXPECT_EQ(serialBlock(0x1FF, QByteArray(), 1), QByteArray("\xFF"));
}

TEST(SerialBlock, OtherCountsTakeThePrefixAndRefuseTooLargeCounts)
{
    EXPECT_EQ(serialBlock(0, QByteArray("abcdef"), 3), QByteArray("abc"));
    EXPECT_EQ(serialBlock(0, QByteArray("abc"), 0), QByteArray());
    EXPECT_FALSE(serialBlock(0, QByteArray("abc"), 4));
    EXPECT_FALSE(serialBlock(0, QByteArray("abc"), -2));
}
