#include "platform/records/le_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace kivo::records;

TEST(RecordWriter, WritesLittleEndianFieldsAtTheirOffsets)
{
    RecordWriter w(1 + 2 + 4 + 8 + 4 + 8);
    w.u8(0xAB);
    w.u16(0x1234);
    w.i32(-2);
    w.u64(0x0102030405060708ULL);
    w.f32(1.0f);
    w.f64(-2.0);
    const QByteArray rec = w.finish();
    ASSERT_EQ(rec.size(), 27);
    EXPECT_EQ(quint8(rec[0]), 0xAB);
    EXPECT_EQ(quint8(rec[1]), 0x34);
    EXPECT_EQ(quint8(rec[2]), 0x12);
    EXPECT_EQ(rec.mid(3, 4), QByteArray("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(quint8(rec[7]), 0x08);
    EXPECT_EQ(quint8(rec[14]), 0x01);
    EXPECT_EQ(rec.mid(15, 4), QByteArray("\x00\x00\x80\x3F", 4));
    EXPECT_EQ(rec.mid(19, 8), QByteArray("\x00\x00\x00\x00\x00\x00\x00\xC0", 8));

    RecordReader r(rec);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u64(), 0x0102030405060708ULL);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.f64(), -2.0);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(RecordWriter, RefusesToOverrunOrUnderfillItsRecord)
{
    RecordWriter w(3);
    w.u16(1);
    EXPECT_THROW(w.u16(2), std::logic_error);
    EXPECT_THROW(w.finish(), std::logic_error);
    w.u8(3);
    EXPECT_NO_THROW(w.finish());
    EXPECT_THROW(w.seek(1), std::logic_error);
}

TEST(ShortString, LayoutIsLengthByteThenLatin1ThenZeros)
{
    const QByteArray rec = encodeShortString(QStringLiteral("Zürich"), 8);
    ASSERT_EQ(rec.size(), 9);
    EXPECT_EQ(quint8(rec[0]), 6);
    EXPECT_EQ(quint8(rec[2]), 0xFC); // ü in Latin-1
    EXPECT_EQ(rec.mid(7), QByteArray(2, '\0'));
    EXPECT_EQ(decodeShortString(rec, 8), QStringLiteral("Zürich"));
}

TEST(ShortString, TooLongTextIsCutAtTheCapacity)
{
    const QByteArray rec = encodeShortString(QStringLiteral("ABCDEFGHIJ"), 4);
    ASSERT_EQ(rec.size(), 5);
    EXPECT_EQ(quint8(rec[0]), 4);
    EXPECT_EQ(decodeShortString(rec, 4), QStringLiteral("ABCD"));
}

TEST(ShortString, LengthByteOverTheCapacityIsClampedOnRead)
{
    QByteArray rec("\xFFXYZ", 4);
    EXPECT_EQ(decodeShortString(rec, 3), QStringLiteral("XYZ"));
    RecordReader r(QByteArray("\xFFXYZ!", 5));
    EXPECT_EQ(r.shortString(3), QStringLiteral("XYZ"));
    EXPECT_EQ(r.offset(), 4); // the field is 1 + capacity bytes whatever the length byte says
    EXPECT_EQ(r.u8(), '!');
}

TEST(RecordReader, ShortDataReadsZerosAndIsNotOk)
{
    RecordReader r(QByteArray("\x01\x02", 2));
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);
    RecordReader s(QByteArray("\x03", 1));
    EXPECT_EQ(s.shortString(10), QString()); // length 3, but no bytes behind it
    EXPECT_FALSE(s.ok());
}

TEST(RecordReader, BytesAndZeroStrings)
{
    RecordWriter w(10);
    w.zeroString(QStringLiteral("ABCDEFGHIJKL"), 6);
    w.bytes(QByteArray("xy"), 4);
    const QByteArray rec = w.finish();
    EXPECT_EQ(rec, QByteArray("ABCDE\0xy\0\0", 10));
    RecordReader r(rec);
    EXPECT_EQ(r.zeroString(6), QStringLiteral("ABCDE"));
    EXPECT_EQ(r.bytes(4), QByteArray("xy\0\0", 4));
    EXPECT_TRUE(r.ok());
}

TEST(RecordReader, HugeCountsFailWithoutOverflow)
{
    RecordReader r(QByteArray(8, '\x01'));
    EXPECT_EQ(r.u8(), 1);
    r.skip(std::numeric_limits<int>::max());
    EXPECT_FALSE(r.ok());
    RecordReader b(QByteArray(8, '\x01'));
    b.u8();
    b.seek(4);
    EXPECT_EQ(b.u32(), 0x01010101u);
    EXPECT_TRUE(b.ok());
    b.seek(7);
    EXPECT_EQ(b.bytes(3), QByteArray("\x01\0\0", 3));
    EXPECT_FALSE(b.ok());
}
