// The audio settings and DSP settings records, pinned by size and offsets.

#include "audio/audio_records.h"

#include "audio/tests/audio_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kivo;
using namespace kivo::audio;

namespace {

std::uint32_t u32At(const QByteArray& b, int at)
{
    std::uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

float f32At(const QByteArray& b, int at)
{
    float v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

} // namespace

TEST(AudioSettingsRec, Is268BytesWithEveryFieldAtItsOffset)
{
    TAudioSettingsRec r;
    r.StreamFormat = fixture::pcm(8000, 8);
    r.StreamFormat.Size = 18;
    r.PcmFormat = fixture::pcm(22050, 16, 2);
    r.PcmFormat.Size = 0x7F;
    r.BufferSize = 0x01020304;
    r.BufferCount = 0xB5;
    r.Flag = 0xC6;
    const QByteArray b = r.toBytes();
    ASSERT_EQ(b.size(), 268);
    EXPECT_EQ(b.mid(0, 129), r.StreamFormat.toBytes());
    EXPECT_EQ(u32At(b, 4), 8000u) << "StreamFormat's rate";
    EXPECT_EQ(std::uint8_t(b[128]), 18) << "StreamFormat's size byte";
    EXPECT_EQ(b.mid(129, 129), r.PcmFormat.toBytes());
    EXPECT_EQ(u32At(b, 129 + 4), 22050u);
    EXPECT_EQ(std::uint8_t(b[257]), 0x7F);
    EXPECT_EQ(u32At(b, 258), 0x01020304u) << "BufferSize";
    EXPECT_EQ(u32At(b, 262), 0u) << "reserved";
    EXPECT_EQ(std::uint8_t(b[266]), 0xB5) << "BufferCount";
    EXPECT_EQ(std::uint8_t(b[267]), 0xC6) << "Flag";
    EXPECT_EQ(TAudioSettingsRec::fromBytes(b), r);

    QByteArray reserved = b;
    reserved[263] = 9;
    EXPECT_EQ(TAudioSettingsRec::fromBytes(reserved), r) << "the reserved bytes are not kept";
    EXPECT_FALSE(TAudioSettingsRec::fromBytes(b.left(267)));
    EXPECT_FALSE(TAudioSettingsRec::fromBytes(b + '\0'));
}

TEST(DSPSettingsRec, Is20BytesWithEveryFieldAtItsOffset)
{
    TDSPSettingsRec r;
    r.Enabled = 0xA1;
    r.LowCut = 300.5f;
    r.HighCut = 2999.25f;
    r.BandPass = 0xB2;
    r.LmsOn = 0xC3;
    r.LmsMode = 2;
    r.Level = 0x11223344;
    r.Depth = 7;
    const QByteArray b = r.toBytes();
    ASSERT_EQ(b.size(), 20);
    EXPECT_EQ(std::uint8_t(b[0]), 0xA1);
    EXPECT_EQ(f32At(b, 1), 300.5f);
    EXPECT_EQ(f32At(b, 5), 2999.25f);
    EXPECT_EQ(std::uint8_t(b[9]), 0xB2);
    EXPECT_EQ(std::uint8_t(b[10]), 0xC3);
    EXPECT_EQ(std::uint8_t(b[11]), 2);
    EXPECT_EQ(u32At(b, 12), 0x11223344u);
    EXPECT_EQ(u32At(b, 16), 7u);
    EXPECT_EQ(TDSPSettingsRec::fromBytes(b), r);

    // The audio window's defaults when the registry has none.
    const TDSPSettingsRec d;
    EXPECT_EQ(d.Enabled, 0);
    EXPECT_EQ(d.LowCut, 50.0f);
    EXPECT_EQ(d.HighCut, 5500.0f);
    EXPECT_EQ(d.BandPass, 0);
    EXPECT_EQ(d.LmsOn, 0);
    EXPECT_EQ(d.LmsMode, 0);
    EXPECT_EQ(d.Level, 50);
    EXPECT_EQ(d.Depth, 1);
}
