#include "platform/records/record_fields.h"

#include <gtest/gtest.h>

using namespace kivo::records;

namespace {

enum class Colour : std::uint8_t { Red = 1, Green = 2 };

struct Inner {
    static constexpr int kSize = 6;
    std::int16_t A = 0;
    std::uint32_t B = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.A);
        f(r.B);
    }
    bool operator==(const Inner&) const = default;
};

// One field of every kind the field lists use, at offsets written out below.
struct Sample {
    static constexpr int kSize = 64;
    std::int32_t Number = 0;            // 0
    QString Name;                       // 4: length byte + 5
    Colour Tint = Colour::Red;          // 10
    std::array<std::uint16_t, 3> Row{}; // 11
    Inner Nested;                       // 17
    bool Flag = false;                  // 23
    double Real = 0;                    // 24 (after 0 reserved bytes)
    std::array<QString, 2> Labels;      // 32: 2 x (1 + 3)
    QString Zero;                       // 40: 6 bytes, zero-terminated
    std::int64_t Big = 0;               // 48
    std::uint8_t Last = 0;              // 60 (seek)

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Number);
        f.shortString(r.Name, 5);
        f(r.Tint);
        f(r.Row);
        f(r.Nested);
        f(r.Flag);
        f(r.Real);
        f.shortStrings(r.Labels, 3);
        f.zeroString(r.Zero, 6);
        f.pad(2);
        f(r.Big);
        f.seek(60);
        f(r.Last);
        f.pad(3);
    }
    bool operator==(const Sample&) const = default;
};

// A list that stops one byte short of its record.
struct Short {
    static constexpr int kSize = 5;
    std::int32_t X = 0;
    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.X);
    }
};

Sample distinctSample()
{
    Sample s;
    s.Number = -123456;
    s.Name = "Kivo";
    s.Tint = Colour::Green;
    s.Row = {0x1112, 0x2122, 0x3132};
    s.Nested = {-2, 0xA1B2C3D4};
    s.Flag = true;
    s.Real = 45123.25;
    s.Labels = {"ab", "xyz"};
    s.Zero = "zz";
    s.Big = -0x0102030405060708LL;
    s.Last = 0xEE;
    return s;
}

} // namespace

TEST(RecordFields, OneListWritesEveryFieldAtItsOffsetAndReadsItBack)
{
    const Sample s = distinctSample();
    const QByteArray bytes = encodeRecord(s);
    ASSERT_EQ(bytes.size(), Sample::kSize);

    RecordReader r(bytes);
    EXPECT_EQ(r.i32(), -123456);
    r.seek(4);
    EXPECT_EQ(r.shortString(5), "Kivo");
    r.seek(10);
    EXPECT_EQ(r.u8(), 2);
    EXPECT_EQ(r.u16(), 0x1112);
    r.seek(17);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.u32(), 0xA1B2C3D4u);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.f64(), 45123.25);
    r.seek(36);
    EXPECT_EQ(r.shortString(3), "xyz");
    EXPECT_EQ(r.zeroString(6), "zz");
    r.seek(48);
    EXPECT_EQ(r.i64(), -0x0102030405060708LL);
    r.seek(60);
    EXPECT_EQ(r.u8(), 0xEE);

    const auto back = decodeRecord<Sample>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

TEST(RecordFields, DecodingTakesExactlyOneRecord)
{
    const QByteArray bytes = encodeRecord(distinctSample());
    EXPECT_FALSE(decodeRecord<Sample>(bytes.left(63)));
    EXPECT_FALSE(decodeRecord<Sample>(bytes + '\0'));
    // Loosely: what is missing reads as zeros.
    const Sample loose = decodeRecordLoosely<Sample>(bytes.left(8));
    EXPECT_EQ(loose.Number, -123456);
    EXPECT_EQ(loose.Name, "Kiv");
    EXPECT_EQ(loose.Big, 0);
}

TEST(RecordFields, ListThatDoesNotFillItsRecordIsAProgrammingError)
{
    EXPECT_THROW(encodeRecord(Short{}), std::logic_error);
    EXPECT_THROW(decodeRecord<Short>(QByteArray(5, '\0')), std::logic_error);
}
