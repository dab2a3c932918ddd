// The network pass-throughs: the radio server's capture pipeline (mode 3) and the receiving end
// in a radio window (mode 4), on the fake sound backend.

#include "audio/k4audio_convertor.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_receiverpassthru.h"
#include "audio/k4audio_serverpassthru.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"

#include "audio/tests/audio_test_support.h"

#include <QCoreApplication>

#include <cmath>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::audio;

namespace {

TWaveFormatRec muLaw8k()
{
    return WaveFormatRecOf(codec::makeFormat(codec::kTagMuLaw, 8000, 1, 8));
}

// Settings as the radio server and a remote radio window make them: the network format and
// the PCM format.
TAudioSettingsRec networkSettings(const TWaveFormatRec& network, int bufferCount = 2)
{
    TAudioSettingsRec s;
    s.StreamFormat = network;
    s.PcmFormat = fixture::pcm();
    s.BufferSize = 2048;
    s.BufferCount = std::uint8_t(bufferCount);
    return s;
}

// 1024 samples of a 1 kHz tone at 11025 Hz, 16-bit mono.
QByteArray packetTone(int samples = 1024)
{
    QByteArray b(samples * 2, '\0');
    for (int k = 0; k < samples; ++k) {
        const auto v = std::int16_t(8000 * std::sin(2 * M_PI * 1000 * k / 11025.0));
        b[2 * k] = char(v & 0xFF);
        b[2 * k + 1] = char((v >> 8) & 0xFF);
    }
    return b;
}

class NetworkStages : public testing::Test {
protected:
    fixture::FakeSound sound;
    fixture::LogLines log;
    QList<QByteArray> packets;

    std::unique_ptr<TK4AudioContainer> server(const TWaveFormatRec& network)
    {
        auto c = std::make_unique<TK4AudioContainer>(TAudioMode::ServerCapture, sound.in, sound.out, TAudioSource::Automatic);
        c->SetAudioConfig(networkSettings(network));
        c->OnBuffer = [this](TK4AudioBase* sender, const char* b, int n) {
            EXPECT_NE(dynamic_cast<TK4ServerPassThru*>(sender), nullptr);
            packets << QByteArray(b, n);
        };
        return c;
    }
    std::unique_ptr<TK4AudioContainer> receiver(const TWaveFormatRec& network, int bufferCount = 2)
    {
        auto c = std::make_unique<TK4AudioContainer>(TAudioMode::ReceiverPlayback, sound.in, sound.out, TAudioSource::Automatic);
        c->SetAudioConfig(networkSettings(network, bufferCount));
        return c;
    }
};

} // namespace

TEST_F(NetworkStages, ServerCapturesPcmAndSendsItAsItCameWhenTheFormatsAgree)
{
    auto c = server(fixture::pcm());
    c->Start();
    wave::FakeWaveIn* device = sound.devices->lastIn();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->queued.size(), 2u) << "two capture buffers";
    EXPECT_EQ(device->format.sampleRate, 11025);
    EXPECT_FALSE(c->Stages().Converter->IsOpen()) << "nothing to convert";
    ASSERT_TRUE(device->deliver(packetTone()));
    ASSERT_TRUE(test::waitUntil([&] { return packets.size() == 1; }));
    EXPECT_EQ(packets[0], packetTone());
    c->Stop();
    EXPECT_FALSE(c->Stages().Capture->IsOpen());
    EXPECT_FALSE(c->Stages().Capture->OnData);
}

TEST_F(NetworkStages, ServerConvertsEachBufferIntoTheStreamFormat)
{
    auto c = server(muLaw8k());
    c->Start();
    TK4AudioConvertor* converter = c->Stages().Converter.get();
    ASSERT_TRUE(converter->Ready());
    EXPECT_EQ(converter->SourceSize(), 2048);
    EXPECT_FALSE(converter->RealTime());
    wave::FakeWaveIn* device = sound.devices->lastIn();
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(test::waitUntil([&] { return device->deliver(packetTone()); }));
    ASSERT_TRUE(test::waitUntil([&] { return packets.size() >= 9; }));
    qsizetype total = 0;
    for (const QByteArray& p : packets) {
        EXPECT_GT(p.size(), 0);
        EXPECT_LE(p.size(), converter->DestinationSize());
        total += p.size();
    }
    // 10 buffers of 1024 samples at 11025 Hz are about 7430 one-byte samples at 8000 Hz (the
    // rate converter holds a few back).
    EXPECT_NEAR(double(total), 10 * 1024 * 8000.0 / 11025, 200);
    c->Stop();
    EXPECT_FALSE(converter->IsOpen());
}

TEST_F(NetworkStages, ReceiverPlaysPacketsAsTheyComeWhenTheFormatsAgree)
{
    auto c = receiver(fixture::pcm());
    c->Start();
    EXPECT_TRUE(log.lines().contains("Opening ReceiverPassThru"));
    TK4AudioOut* playback = c->Stages().Playback.get();
    ASSERT_TRUE(playback->IsOpen());
    EXPECT_EQ(playback->QueueDepth(), 2);
    for (int k = 0; k < 3; ++k)
        c->HandleBuffer(nullptr, packetTone().constData(), 2048);
    wave::FakeWaveOut* device = sound.devices->lastOut();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->written.size(), 3) << "the queue depth collected, then written";
    EXPECT_EQ(device->written[0], packetTone());
    EXPECT_FALSE(c->Stages().Converter->IsOpen()) << "never opened";
    c->Stop();
    EXPECT_FALSE(playback->IsOpen());
}

TEST_F(NetworkStages, ReceiverSizesItsConversionByTheFirstPacket)
{
    // The server's packets: u-law at 8000 Hz.
    auto s = server(muLaw8k());
    s->Start();
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(test::waitUntil([&] { return sound.devices->lastIn()->deliver(packetTone()); }));
    ASSERT_TRUE(test::waitUntil([&] { return packets.size() >= 5; }));
    s->Stop();

    auto c = receiver(muLaw8k(), 1);
    log.clear();
    c->Start();
    EXPECT_EQ(log.lines().mid(log.lines().indexOf("Opening ReceiverPassThru"), 3),
              (QStringList {"Opening ReceiverPassThru", " - 8.000 kHz, 8 Bit, Mono", " - 11.025 kHz, 16 Bit, Mono"}));
    TK4AudioConvertor* converter = c->Stages().Converter.get();
    EXPECT_FALSE(converter->IsOpen()) << "idle until the first packet";
    c->HandleBuffer(nullptr, packets[0].constData(), int(packets[0].size()));
    ASSERT_TRUE(converter->Ready());
    EXPECT_EQ(converter->SourceSize(), packets[0].size());
    // A later, larger packet is converted up to the first one's size.
    const QByteArray larger = packets[1] + packets[2];
    const std::int64_t before = converter->FramesOut();
    c->HandleBuffer(nullptr, larger.constData(), int(larger.size()));
    const std::int64_t frames = converter->FramesOut() - before;
    EXPECT_NEAR(double(frames), packets[0].size() * 11025.0 / 8000, 40);
    c->Stop();
}

TEST_F(NetworkStages, ReceiverRefusesEmptyAndOversizedPackets)
{
    auto c = receiver(fixture::pcm(), 1);
    c->Start();
    auto* pass = dynamic_cast<TK4ReceiverPassThru*>(c->Stages().ReceiverPassThru.get());
    ASSERT_NE(pass, nullptr);
    QByteArray huge(TK4ReceiverPassThru::kMaxPacketBytes + 1, '\0');
    pass->Data(nullptr, huge.data(), int(huge.size()));
    pass->Data(nullptr, huge.data(), -4);
    pass->Data(nullptr, huge.data(), 0);
    EXPECT_EQ(pass->Refused(), 3);
    EXPECT_EQ(sound.devices->lastOut()->written.size(), 0);
    EXPECT_EQ(c->Stages().Playback->Pending(), 0);
    c->Stop();
}

TEST_F(NetworkStages, WithTheAudioWindowsHandlerTheRadioWindowPlaysNothing)
{
    auto c = receiver(fixture::pcm(), 1);
    QList<QByteArray> taken;
    c->OnBuffer = [&](TK4AudioBase*, const char* b, int n) { taken << QByteArray(b, n); };
    c->Start();
    for (int k = 0; k < 4; ++k)
        c->HandleBuffer(nullptr, "abcd", 4);
    EXPECT_EQ(taken.size(), 4);
    EXPECT_EQ(sound.devices->lastOut()->written.size(), 0);
    c->Stop();
}

TEST_F(NetworkStages, ReceiverWithoutAPlaybackStageStaysClosed)
{
    TK4AudioContainer c(TAudioMode::ReceiverPlayback, sound.in, sound.out, TAudioSource::Automatic);
    c.SetAudioConfig(networkSettings(fixture::pcm()));
    c.Stages().Playback.reset();
    c.Start();
    EXPECT_FALSE(c.Stages().ReceiverPassThru->IsOpen());
    c.HandleBuffer(nullptr, "abcd", 4);
    c.Stop();
}
