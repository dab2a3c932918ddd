// Audio from a WAV file, given as a capture device, through the container to a playback device:
// on ALSA devices backed by files (what comes out is a WAV file that sox measures), and on a
// PulseAudio server that plays in real time.
//
// The DSP filter stage band-passes with kivo4dsx, loaded by the container.

#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"

#include "audio/tests/audio_test_support.h"
#include "platform/app/signal_library.h"
#include "platform/wave/testkit/sound_testkit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kivo;
using namespace kivo::audio;

namespace {

QString path(const QString& name)
{
    return QDir(kivo::test::homeFolder()).filePath(name);
}

// The level of a band over seconds 0.3 to 2.3 of a WAV file.
double levelDb(const QString& wav, int fromHz, int toHz)
{
    return kivo::test::bandLevelDb(wav, fromHz, toHz, 0.3, 2.0);
}

// Two tones, 500 Hz (in the band) and 4000 Hz (above it), as a WAV file made by sox, and its
// samples as the raw file the capture device reads.
void makeSource(double seconds)
{
    const int count = int(11025 * seconds);
    QByteArray raw(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / 11025;
        const auto v = qint16(std::lround(9000 * std::sin(2 * std::numbers::pi * 500 * t) + 9000 * std::sin(2 * std::numbers::pi * 4000 * t)));
        raw[2 * i] = char(v & 0xFF);
        raw[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    QFile f(path("tones.raw"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(raw);
    f.close();
    ASSERT_TRUE(kivo::test::runSox({"-t", "raw", "-r", "11025", "-e", "signed", "-b", "16", "-c", "1", path("tones.raw"), path("source.wav")}));
    // The capture device is given the WAV file's samples.
    ASSERT_TRUE(kivo::test::runSox({path("source.wav"), "-t", "raw", path("capture.raw")}));
}

// The audio window's band-pass of 300 to 3000 Hz.
TDSPSettingsRec bandPass300To3000()
{
    TDSPSettingsRec s;
    s.Enabled = 1;
    s.BandPass = 1;
    s.LowCut = 300;
    s.HighCut = 3000;
    return s;
}

class AudioThroughThePipeline : public fixture::WithKivo4dsx {
protected:
    fixture::LogLines log;
};

} // namespace

TEST_F(AudioThroughThePipeline, AWavFileComesOutBandPassedAsDesigned)
{
    makeSource(3.0);
    kivo::test::writeAsoundrc({{"kivo_in", path("capture.raw")}, {"kivo_out", {}, path("played.wav")}});
    {
        TK4AudioContainer c(TAudioMode::Monitor, wave::waveDeviceNumber("kivo_in"), wave::waveDeviceNumber("kivo_out"),
                            TAudioSource::Automatic);
        // A deep queue: the devices are not paced, and nothing may be dropped for this comparison.
        c.SetAudioConfig(fixture::monitorSettings(12));
        c.SetDSPSettings(bandPass300To3000());
        c.Start();
        ASSERT_TRUE(c.Stages().Capture->IsOpen() && c.Stages().Playback->IsOpen()) << log.lines().join("\n").toStdString();
        // 2.6 s of the 3 s file.
        EXPECT_TRUE(kivo::test::waitUntil([] { return kivo::test::soundThreadCount() == 2; })) << "one thread for each device";
        TK4AudioOut* out = c.Stages().Playback.get();
        ASSERT_TRUE(kivo::test::waitUntil([&] { return out->PlayedBytes() >= 2 * 11025 * 26 / 10; }));
        c.Stop();
        EXPECT_EQ(kivo::test::soundThreadCount(), 0) << "no device thread outlives its stage";
    }

    const double in500 = levelDb(path("source.wav"), 400, 600);
    const double in4000 = levelDb(path("source.wav"), 3800, 4200);
    const double out500 = levelDb(path("played.wav"), 400, 600);
    const double out4000 = levelDb(path("played.wav"), 3800, 4200);
    EXPECT_NEAR(out500, in500, 1.0) << "the tone in the band passes";
    EXPECT_LT(out4000, in4000 - 40.0) << "the tone above the band is taken out";
    EXPECT_TRUE(log.lines().contains("Audio Out Open: 11.025 kHz, 16 Bit, Mono"));
}

TEST_F(AudioThroughThePipeline, UnfilteredTheCapturedSamplesArePlayedWholeAndInOrder)
{
    makeSource(2.0);
    kivo::test::writeAsoundrc({{"kivo_in", path("capture.raw")}, {"kivo_out", {}, path("played.raw"), false}});
    {
        TK4AudioContainer c(TAudioMode::Monitor, wave::waveDeviceNumber("kivo_in"), wave::waveDeviceNumber("kivo_out"),
                            TAudioSource::Automatic);
        // A deep queue: the devices are not paced, and nothing may be dropped for this comparison.
        c.SetAudioConfig(fixture::monitorSettings(12));
        c.Start();
        TK4AudioOut* out = c.Stages().Playback.get();
        ASSERT_TRUE(kivo::test::waitUntil([&] { return out->PlayedBytes() >= 16 * 2048; }));
        c.Stop();
    }
    QFile played(path("played.raw")), source(path("capture.raw"));
    ASSERT_TRUE(played.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    const QByteArray out = played.readAll();
    const QByteArray in = source.readAll();
    ASSERT_GE(out.size(), 16 * 2048);
    EXPECT_TRUE(out.left(16 * 2048) == in.left(16 * 2048)) << "sample for sample";
}

TEST_F(AudioThroughThePipeline, ADeviceThatDoesNotOpenLeavesTheRestRunningAndNothingBehind)
{
    makeSource(1.0);
    kivo::test::writeAsoundrc({{"kivo_in", path("capture.raw")}});
    {
        // The playback device's number names a device that is gone.
        TK4AudioContainer c(TAudioMode::Monitor, wave::waveDeviceNumber("kivo_in"), wave::waveDeviceNumber("unplugged"),
                            TAudioSource::Automatic);
        c.SetAudioConfig(fixture::monitorSettings(2));
        c.Start();
        EXPECT_TRUE(c.Running());
        EXPECT_TRUE(c.Stages().Capture->IsOpen());
        EXPECT_FALSE(c.Stages().Playback->IsOpen());
        kivo::test::waitUntil([] { return false; }, 300);
        c.Stop();
    }
    EXPECT_EQ(kivo::test::soundThreadCount(), 0);
    EXPECT_EQ(log.lines().filter("Audio Out Open").size(), 1);
    EXPECT_TRUE(log.lines().filter("Audio Out Open").first().contains("unplugged"));
}

// ---------------------------------------------------------------------------------------------
// On a sound server: the capture paced by the server, played to the server's default device.

class SoundServerPipeline : public AudioThroughThePipeline {};

TEST_F(SoundServerPipeline, TheFilteredFileIsPlayedInRealTimeWithoutDrops)
{
    makeSource(3.0);
    kivo::test::writeAsoundrc({{"kivo_paced", path("capture.raw"), "/dev/null", false, "pulse"}});
    kivo::test::SoundServer server;
    if (!server.start())
        GTEST_SKIP() << server.error().toStdString();
    TK4AudioContainer c(TAudioMode::Monitor, wave::waveDeviceNumber("kivo_paced"), -1, TAudioSource::Automatic);
    c.SetAudioConfig(fixture::monitorSettings(2));
    c.SetDSPSettings(bandPass300To3000());
    c.Start();
    TK4AudioOut* out = c.Stages().Playback.get();
    ASSERT_TRUE(out->IsOpen()) << log.lines().join("\n").toStdString();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return out->PlayedBytes() >= 22 * 2048; }));
    const TPlaybackTimingMonitor& monitor = out->TimingMonitor();
    EXPECT_NEAR(monitor.RateRatio(), 1.0, 0.25) << "completions come as fast as the audio plays";
    EXPECT_LE(monitor.MaxQueued(), 2 + 2) << "never far enough behind to drop";
    // The server's capture comes in fragments of its own: a late one may run playback dry for a
    // moment, which is reported (once) and not fatal.
    for (const QString& line : log.lines().filter("Audio Out:"))
        EXPECT_TRUE(line.contains("Underrun")) << line.toStdString();
    c.Stop();
}
