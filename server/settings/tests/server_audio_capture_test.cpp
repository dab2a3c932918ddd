// The server's audio for its clients on a sound backend and mixers the test drives: the
// capture takes its devices and source from the settings, hands every converted packet to the
// server state, mutes the speakers while it streams and puts their mute back, and tells the
// window when streaming starts and stops. The converted audio is read back by sox.

#include "audio/codec/codec_format.h"
#include "audio/k4audio_format.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "server/settings/server_audio_capture.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::server;
using kivo::test::waitUntil;

namespace {

// Fixture wiring the capture to fakes: one sound device, one mixer card, and a config that points
// at that card. Each test drives the fakes and reads back what the capture did.
class ServerAudioCapture : public testing::Test {
protected:
    void SetUp() override
    {
        // The capture reaches devices through the installed wave system, so the fake must be in
        // place before any capture is built.
        waves = wave::FakeWaveSystem::install();
        waves->list = {{"hw:Card", "Sound Card", "Card", true, true}};
        mixers = mixer::FakeMixerSystem::install();
        card = mixers->add(mixer::FakeMixerModel::classicCard("Card"));
        // The config holds a device number, not a name; the name is turned into the number the
        // capture later opens by. The output is the same card, so speaker muting acts on this
        // card's mixer.
        config.WaveInId = wave::waveDeviceNumber("hw:Card");
        config.WaveOutId = config.WaveInId;
        config.AudioSource = 2;
    }
    void TearDown() override
    {
        // Uninstalls both fakes so that no later test reaches this fixture's devices.
        wave::setWaveSystem(nullptr);
        mixer::setMixerSystem(nullptr);
    }

    // Delivers one capture buffer and waits until the state has its packets.
    bool deliver(const QByteArray& block)
    {
        // The capture opens a new input on each start, so the latest one is the live one.
        wave::FakeWaveIn* in = waves->lastIn();
        // Gives up if no input is open or the capture never queues a buffer; the block is handed
        // over only once a buffer is waiting for it.
        if (!in || !waitUntil([&] { return !in->queued.empty(); }))
            return false;
        // The count before delivery makes the wait look for growth, so a packet left from an
        // earlier block cannot satisfy it.
        const int before = state.AudioQueue.size();
        in->deliver(block);
        return waitUntil([&] { return state.AudioQueue.size() > before; });
    }

    std::shared_ptr<wave::FakeWaveSystem> waves;
    std::shared_ptr<mixer::FakeMixerSystem> mixers;
    std::shared_ptr<mixer::FakeMixerModel> card;
    // Shared by every capture a test builds; converted packets land in its AudioQueue.
    TServerState state;
    TServerCaptureConfig config;
};

// `seconds` of a 1 kHz tone as the capture gives it: 11025 Hz, 16-bit, mono.
QByteArray tone(int samples, int from)
{
    // Two bytes per sample, low byte first; an amplitude of 12000 stays well inside the 16-bit
    // range.
    QByteArray raw(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // The phase runs from `from + i`, so blocks made with consecutive offsets join into one
        // unbroken tone.
        const auto v = qint16(std::lround(12000 * std::sin(2 * std::numbers::pi * 1000 * (from + i) / 11025.0)));
        raw[2 * i] = char(v & 0xFF);
        raw[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    return raw;
}

} // namespace

TEST_F(ServerAudioCapture, StreamsFromTheConfiguredDeviceAndSourceAndSaysSo)
{
    // The config is fetched through the lambda, so changes to `config` before a Start are what
    // that Start uses.
    TServerAudioCapture capture(state, [this] { return config; });
    QSignalSpy streaming(&capture, &TServerAudioCapture::streamingChanged);
    EXPECT_FALSE(capture.Streaming());
    // The default format is the capture's own (PCM 11.025 kHz, 16-bit, mono), so no conversion
    // takes place here.
    ASSERT_TRUE(capture.Start(TWaveFormatRec::defaultFormat()));
    EXPECT_TRUE(capture.Streaming());
    ASSERT_EQ(streaming.size(), 1);
    EXPECT_TRUE(streaming[0][0].toBool());
    ASSERT_TRUE(waves->lastIn());
    EXPECT_EQ(waves->lastIn()->id, "hw:Card");
    EXPECT_EQ(card->selected, 1) << "aux in (the card's second recording line) is the source";

    ASSERT_TRUE(deliver(tone(1024, 0)));
    // 1024 samples at two bytes each give 2048 bytes.
    EXPECT_EQ(state.AudioQueue.take()->size(), 2048) << "PCM to PCM: the block as captured";

    capture.Stop();
    EXPECT_FALSE(capture.Streaming());
    ASSERT_EQ(streaming.size(), 2);
    EXPECT_FALSE(streaming[1][0].toBool());
    // Stop closes the input it opened.
    EXPECT_EQ(waves->openCount(), 0);
    capture.Stop();
    EXPECT_EQ(streaming.size(), 2) << "a stop without a capture says nothing";
}

TEST_F(ServerAudioCapture, TheSpeakersAreMutedWhileStreamingAndPutBackAfter)
{
    struct Case {
        bool muteSetting;
        bool mutedBefore;
        bool mutedWhileStreaming;
    };
    // Muted before and muted by the setting ends muted again after Stop; with the setting off the
    // mute is left alone both ways.
    for (const Case c : {Case{true, false, true}, Case{true, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "mute " << c.muteSetting << " before " << c.mutedBefore);
        card->playbackMaster.muted = c.mutedBefore;
        config.MuteSpeakers = c.muteSetting;
        TServerAudioCapture capture(state, [this] { return config; });
        ASSERT_TRUE(capture.Start(TWaveFormatRec::defaultFormat()));
        EXPECT_EQ(card->playbackMaster.muted, c.mutedWhileStreaming);
        capture.Stop();
        EXPECT_EQ(card->playbackMaster.muted, c.mutedBefore);
    }
    // A window that goes while streaming puts the speakers back too.
    card->playbackMaster.muted = false;
    config.MuteSpeakers = true;
    {
        TServerAudioCapture capture(state, [this] { return config; });
        ASSERT_TRUE(capture.Start(TWaveFormatRec::defaultFormat()));
        EXPECT_TRUE(card->playbackMaster.muted);
    }
    EXPECT_FALSE(card->playbackMaster.muted);
}

TEST_F(ServerAudioCapture, ACaptureThatCannotStartStreamsNothingAndMutesNothing)
{
    // The fake refuses to open this device, so Start fails.
    waves->refused << "hw:Card";
    config.MuteSpeakers = true;
    TServerAudioCapture capture(state, [this] { return config; });
    QSignalSpy streaming(&capture, &TServerAudioCapture::streamingChanged);
    EXPECT_FALSE(capture.Start(TWaveFormatRec::defaultFormat()));
    EXPECT_FALSE(capture.Streaming());
    EXPECT_TRUE(streaming.isEmpty());
    // The mute is never touched when the device cannot be opened.
    EXPECT_FALSE(card->playbackMaster.muted);
}

TEST_F(ServerAudioCapture, TheSettingsAreReadAtEachStart)
{
    TServerSettings s;
    s.WaveInId = config.WaveInId;
    s.AudioSource = 3; // the user chose the microphone
    WriteServerSettings(s);
    // With no config function, each Start reads the stored settings.
    TServerAudioCapture capture(state);
    ASSERT_TRUE(capture.Start(TWaveFormatRec::defaultFormat()));
    EXPECT_EQ(capture.Config().AudioSource, 3);
    EXPECT_EQ(card->selected, 2);
    s.AudioSource = 1;
    WriteServerSettings(s);
    ASSERT_TRUE(capture.Start(TWaveFormatRec::defaultFormat())) << "a second start replaces the first";
    EXPECT_EQ(capture.Config().AudioSource, 1);
    EXPECT_EQ(card->selected, 0);
    // Two starts leave one input open: the second start closed the first input.
    EXPECT_EQ(waves->openCount(), 1);
}

TEST_F(ServerAudioCapture, TheCaptureIsConvertedToTheClientsFormat)
{
    // The clients' format: mu-law, 8000 Hz, mono, 8 bits, one byte per sample.
    const TWaveFormatRec muLaw = audio::WaveFormatRecOf(audio::codec::makeFormat(audio::codec::kTagMuLaw, 8000, 1, 8));
    TServerAudioCapture capture(state, [this] { return config; });
    ASSERT_TRUE(capture.Start(muLaw));
    QByteArray stream;
    QList<int> sizes;
    // 20 blocks of 1024 samples, about 1.86 s, with the tone's phase carried from block to block.
    for (int block = 0; block < 20; ++block) {
        ASSERT_TRUE(deliver(tone(1024, block * 1024))) << "block " << block;
        // One block may give several packets, or none, so the queue is drained completely each
        // time.
        while (auto packet = state.AudioQueue.take()) {
            sizes << int(packet->size());
            stream += *packet;
        }
    }
    // The size check below leaves out the first packet.
    capture.Stop();
    // 1024 samples at 11025 Hz are about 743 samples, one byte each, at 8000 Hz.
    for (int size : sizes.mid(1))
        EXPECT_NEAR(size, 1024 * 8000.0 / 11025, 8);

    const QString raw = QDir(kivo::test::homeFolder()).filePath("stream.ul");
    const QString wav = QDir(kivo::test::homeFolder()).filePath("stream.wav");
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stream);
    f.close();
    QString info;
    // sox is told the raw stream's layout (u-law, 8000 Hz, one channel) and writes it as WAV. Its
    // output is kept for the failure message.
    ASSERT_TRUE(kivo::test::runSox({"-t", "ul", "-r", "8000", "-c", "1", raw, wav}, &info)) << info.toStdString();
    // With --i -D, sox prints only the file's duration in seconds.
    ASSERT_TRUE(kivo::test::runSox({"--i", "-D", wav}, &info));
    // 20 × 1024 / 11025 ≈ 1.857 s; a dropped block of about 0.093 s would still pass, but two
    // would not.
    EXPECT_NEAR(info.trimmed().toDouble(), 20 * 1024 / 11025.0, 0.1) << "the whole capture arrives";
    // The level in a band around the 1 kHz tone.
    const double toneDb = kivo::test::bandLevelDb(wav, 900, 1100);
    EXPECT_GT(toneDb, -15.0) << "the tone arrives at its level";
    // 2000–3900 Hz stays below the 4000 Hz limit of an 8000 Hz stream; conversion noise would
    // raise this band toward the tone's level.
    EXPECT_GT(toneDb, kivo::test::bandLevelDb(wav, 2000, 3900) + 25.0) << "as a tone, not as noise";
}
