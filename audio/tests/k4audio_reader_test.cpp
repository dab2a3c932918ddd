// The playing pipeline on the fake sound devices: files of every codec sox writes played at
// their pitch and length, read a block at a time as the device plays them; odd and broken files
// refused with their codes before anything plays; the end told once, when all is heard.

#include "audio/codec/riff_wave.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_reader.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"

#include "audio/codec/tests/codec_test_support.h"
#include "audio/tests/audio_test_support.h"
#include "platform/app/signal_library.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <sys/stat.h>

using namespace kivo;
using namespace kivo::audio;
using namespace kivo::audio::codec::testing;
namespace codec = kivo::audio::codec;

namespace {

class Playing : public fixture::WithKivo4dsx {
protected:
    // A playing container as the audio window makes it.
    TK4AudioContainer& make(const QString& file, int depth = 2)
    {
        ends = 0;
        container = std::make_unique<TK4AudioContainer>(TAudioMode::Play, sound.in, sound.out, TAudioSource::Automatic);
        container->SetAudioConfig(fixture::monitorSettings(depth));
        container->SetTempFileName(fixture::homePath("temp.dat"));
        container->SetFileName(file);
        container->OnPlayEnd = [this](TK4AudioContainer*) { ++ends; };
        return *container;
    }
    TK4AudioReader& reader() { return *container->Stages().Reader; }

    // Plays block after block until the end is told; everything the device was given.
    QByteArray playToTheEnd()
    {
        wave::FakeWaveOut* out = sound.devices->lastOut();
        while (ends == 0) {
            if (!test::waitUntil([&] { return !out->waiting.empty() || ends > 0; }))
                break;
            if (!out->waiting.empty())
                out->play(1);
            QCoreApplication::processEvents();
        }
        return out->written.join();
    }

    fixture::FakeSound sound;
    fixture::LogLines log;
    std::unique_ptr<TK4AudioContainer> container;
    int ends = 0;
};

std::vector<std::int16_t> asSamples(const QByteArray& played, int bits)
{
    if (bits == 16)
        return samplesOf(played);
    std::vector<std::int16_t> out;
    for (char b : played)
        out.push_back(std::int16_t((std::uint8_t(b) - 128) * 256));
    return out;
}

} // namespace

TEST_F(Playing, APcmFileIsReadAheadAndThenABlockForEveryBlockPlayedUntilAllIsHeard)
{
    TK4AudioContainer& c = make(fixture::wavFixture("pcm16-mono-11025.wav"));
    c.Start();
    ASSERT_EQ(reader().ParseResult(), 0);
    EXPECT_EQ(reader().BlockSize(), 2048);
    EXPECT_EQ(reader().DataSize(), 5512 * 2);
    wave::FakeWaveOut* out = sound.devices->lastOut();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->format, (wave::WaveFormat {11025, 1, 16}));
    // With a queue depth of 2, three blocks are read before the first is heard.
    EXPECT_EQ(reader().BytesRead(), 3 * 2048);
    EXPECT_EQ(out->written.size(), 3);
    QString status;
    c.GetStatusText(status);
    EXPECT_EQ(status, "Playing " + fixture::wavFixture("pcm16-mono-11025.wav") + "     0:00   0%");

    out->play(1);
    ASSERT_TRUE(test::waitUntil([&] { return reader().BytesRead() == 4 * 2048; })) << "one played, one read";
    const QByteArray played = playToTheEnd();
    EXPECT_EQ(ends, 1);
    QFile f(fixture::wavFixture("pcm16-mono-11025.wav"));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(played, f.readAll().mid(44)) << "every sample, the short last block too";
    c.GetStatusText(status);
    EXPECT_TRUE(status.endsWith("   100%")) << status.toStdString();
    c.Stop();
    EXPECT_EQ(ends, 1) << "the end is told once";
    EXPECT_FALSE(QFile::exists(fixture::homePath("temp.dat")));
    EXPECT_EQ(sound.devices->openCount(), 0);
}

TEST_F(Playing, EveryCodecPlaysAsPcmMonoAtTheFilesRateWithItsPitchAndLength)
{
    const struct {
        const char* file;
        int rate;
        int bits;
        int frames;
        int blockSize;
    } cases[] = {
        {"pcm8-mono-8000.wav", 8000, 8, 4000, 2048},
        {"pcm16-stereo-44100.wav", 44100, 16, 22050, 2048},
        // Formats other than plain PCM are read in blocks of about 512 bytes.
        {"pcm24-mono-22050.wav", 22050, 16, 11025, 510},
        {"float32-mono-11025.wav", 11025, 16, 5512, 512},
        {"alaw-mono-11025.wav", 11025, 16, 5512, 512},
        {"ulaw-mono-11025.wav", 11025, 16, 5512, 512},
        {"ima-mono-11025.wav", 11025, 16, 5512, 512},
        {"ima-stereo-22050.wav", 22050, 16, 11025, 512},
        {"msadpcm-mono-11025.wav", 11025, 16, 5512, 512},
        // A block larger than a read is read whole.
        {"msadpcm-mono-44100.wav", 44100, 16, 22050, 1024},
        {"gsm-mono-8000.wav", 8000, 16, 4000, 455},
        {"junk-before-data.wav", 11025, 16, 5512, 2048},
        {"odd-data-8bit.wav", 8000, 8, 801, 2048},
        {"riff-size-beyond-file.wav", 11025, 16, 5512, 2048},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        sound.devices->outs.clear();
        TK4AudioContainer& c = make(fixture::wavFixture(k.file));
        c.Start();
        ASSERT_EQ(reader().ParseResult(), 0) << log.lines().join("\n").toStdString();
        EXPECT_EQ(reader().BlockSize(), k.blockSize);
        EXPECT_EQ(reader().Frames(), k.frames);
        EXPECT_EQ(reader().PlaybackFormat(), WaveFormatRecOf(codec::pcmFormat(k.rate, 1, k.bits)));
        const std::vector<std::int16_t> played = asSamples(playToTheEnd(), k.bits);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(int(played.size()), k.frames) << "as long as the file";
        if (k.frames > 2000) {
            EXPECT_EQ(strongestHz(played, k.rate, 950, 1050), 1000);
        }
        c.Stop();
    }
}

TEST_F(Playing, OddAndBrokenFilesPlayNothingAndEndAtOnce)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(fixture::homePath("fifo.wav")).constData(), 0600), 0);
    const struct {
        QString file;
        int code;
    } cases[] = {
        {fixture::wavFixture("not-riff.wav"), codec::kWaveNotRiffWave},
        {fixture::wavFixture("rifx.wav"), codec::kWaveNotRiffWave},
        {fixture::wavFixture("no-fmt.wav"), codec::kWaveNoFormat},
        {fixture::wavFixture("fmt-too-large.wav"), codec::kWaveFormatSize},
        {fixture::wavFixture("fmt-too-short.wav"), codec::kWaveFormatSize},
        {fixture::wavFixture("no-data.wav"), codec::kWaveNoData},
        {fixture::wavFixture("empty-data.wav"), codec::kWaveEmptyData},
        {fixture::wavFixture("zero-block-align.wav"), codec::kWaveBadFormat},
        {fixture::wavFixture("zero-bytes-per-sec.wav"), codec::kWaveBadFormat},
        {fixture::wavFixture("zero-channels.wav"), codec::kWaveBadFormat},
        {fixture::wavFixture("rate-zero.wav"), codec::kWaveBadFormat},
        {fixture::wavFixture("rate-too-high.wav"), codec::kWaveBadFormat},
        {fixture::wavFixture("pcm-block-mismatch.wav"), codec::kWaveBadFormat},
        {fixture::wavFixture("data-past-end.wav"), codec::kWaveDataPastEnd},
        {fixture::wavFixture("tag-0x42.wav"), TK4AudioReader::kNoCodec},
        {fixture::wavFixture("tag-unknown.wav"), TK4AudioReader::kNoCodec},
        {fixture::homePath("fifo.wav"), codec::kWaveCannotOpen},
        {test::homeFolder(), codec::kWaveCannotOpen},
        {fixture::homePath("missing.wav"), codec::kWaveCannotOpen},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file.toStdString());
        log.clear();
        TK4AudioContainer& c = make(k.file);
        c.Start();
        EXPECT_EQ(reader().ParseResult(), k.code);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(sound.devices->openCount(), 0) << "nothing to play on";
        const QStringList lines = log.lines().filter("Cannot play");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("Cannot play \"" + k.file + "\": ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(%1)").arg(k.code))) << lines[0].toStdString();
        c.Stop();
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(Playing, StoppingHalfWayEndsOnceAndLetsEverythingGo)
{
    TK4AudioContainer& c = make(fixture::wavFixture("ima-mono-11025.wav"));
    c.Start();
    EXPECT_TRUE(reader().Playing());
    EXPECT_TRUE(QFile::exists(fixture::homePath("temp.dat")));
    sound.devices->lastOut()->play(1);
    c.Stop();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(reader().Playing());
    EXPECT_FALSE(QFile::exists(fixture::homePath("temp.dat")));
    EXPECT_EQ(sound.devices->openCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1) << "no late completion reads on";
}

TEST_F(Playing, WithoutADeviceToPlayOnItEndsAtOnce)
{
    sound.devices->refused << "card-out";
    TK4AudioContainer& c = make(fixture::wavFixture("pcm16-mono-11025.wav"));
    c.Start();
    EXPECT_EQ(reader().ParseResult(), 0);
    EXPECT_EQ(ends, 1);
    c.Stop();
}

namespace {

// A float WAV file (32-bit, or 64-bit when `doubles`) of a 1 kHz sine of `peak` at 11025 Hz.
QString floatWav(const QString& name, double peak, bool doubles)
{
    const int rate = 11025;
    const int frames = 5512;
    const int width = doubles ? 8 : 4;
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(doubles ? QDataStream::DoublePrecision : QDataStream::SinglePrecision);
    for (int i = 0; i < frames; ++i) {
        const double v = peak * std::sin(2 * std::numbers::pi * 1000 * i / rate);
        if (doubles)
            s << v;
        else
            s << float(v);
    }
    QByteArray file;
    QDataStream h(&file, QIODevice::WriteOnly);
    h.setByteOrder(QDataStream::LittleEndian);
    h.writeRawData("RIFF", 4);
    h << quint32(36 + data.size());
    h.writeRawData("WAVEfmt ", 8);
    h << quint32(16) << quint16(3) << quint16(1) << quint32(rate) << quint32(rate * width) << quint16(width)
      << quint16(width * 8);
    h.writeRawData("data", 4);
    h << quint32(data.size());
    file += data;
    const QString path = fixture::homePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return {};
    return path;
}

} // namespace

TEST_F(Playing, FloatFilesPlayAtTheirOwnLevelAndWhatLiesBeyondFullScaleClips)
{
    const struct {
        const char* name;
        double peak;
        bool doubles;
        int lowest;
        int highest;
    } cases[] = {
        // A quiet file stays quiet: 0.05 of full scale, not raised to full scale.
        {"quiet32.wav", 0.05, false, -1639, 1639},
        {"quiet64.wav", 0.05, true, -1639, 1639},
        {"full32.wav", 1.0, false, -32767, 32767},
        // Beyond full scale the samples clip instead of wrapping round.
        {"loud32.wav", 1.5, false, -32768, 32767},
        {"loud64.wav", 4.0, true, -32768, 32767},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = floatWav(QString::fromLatin1(k.name), k.peak, k.doubles);
        ASSERT_FALSE(file.isEmpty());
        sound.devices->outs.clear();
        TK4AudioContainer& c = make(file);
        c.Start();
        ASSERT_EQ(reader().ParseResult(), 0) << log.lines().join("\n").toStdString();
        const std::vector<std::int16_t> played = samplesOf(playToTheEnd());
        ASSERT_EQ(played.size(), 5512u);
        const auto [low, high] = std::minmax_element(played.begin(), played.end());
        EXPECT_NEAR(*low, k.lowest, 2);
        EXPECT_NEAR(*high, k.highest, 2);
        EXPECT_EQ(strongestHz(played, 11025, 950, 1050), 1000) << "a clipped sine, never a wrapped one";
        if (k.peak > 1.0) {
            const auto clipped = std::count(played.begin(), played.end(), std::int16_t(32767));
            EXPECT_GT(clipped, 100) << "the crests are held at full scale";
        }
        c.Stop();
    }
}
