// A tone recorded in every recording format and played back, on ALSA devices backed by files:
// sox reads each recording and what playback gave the device, and both have the tone's pitch
// and length.

#include "audio/codec/codec_format.h"
#include "audio/codec/riff_wave.h"
#include "audio/codec/wave_file_decoder.h"
#include "audio/k4audio_convertor.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_reader.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audio_writer.h"
#include "audio/k4audioclasses_2.h"

#include "audio/codec/tests/codec_test_support.h"
#include "audio/tests/audio_test_support.h"
#include "platform/app/signal_library.h"
#include "platform/wave/testkit/sound_testkit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::audio;
using namespace kivo::audio::codec::testing;
namespace codec = kivo::audio::codec;

namespace {

struct RecordingFormat {
    QString name;
    codec::CodecFormat format;
    // How close the recording comes to the tone captured (dB), for the formats at the capture's
    // rate and channels; 0 where a rate or channel change makes the samples another series.
    double minSnrDb;
};

QList<RecordingFormat> recordingFormats()
{
    return {
        {"pcm16", codec::pcmFormat(11025, 1, 16), 90},
        {"pcm8", codec::pcmFormat(11025, 1, 8), 35},
        {"pcm16-22k-stereo", codec::pcmFormat(22050, 2, 16), 0},
        {"alaw", codec::makeFormat(codec::kTagALaw, 11025, 1), 30},
        {"ulaw", codec::makeFormat(codec::kTagMuLaw, 11025, 1), 30},
        {"ima", codec::makeFormat(codec::kTagImaAdpcm, 11025, 1), 20},
        {"msadpcm", codec::makeFormat(codec::kTagMsAdpcm, 11025, 1), 20},
        {"gsm", codec::makeFormat(codec::kTagGsm610, 11025, 1), 8},
        {"gsm-8k", codec::makeFormat(codec::kTagGsm610, 8000, 1), 0},
    };
}

// What sox makes of a WAV file: 16-bit mono samples at `rate`, and its own guess of the pitch.
struct SoxReading {
    std::vector<std::int16_t> samples;
    double roughHz = 0;
    double seconds = 0;
};

SoxReading soxRead(const QString& wav, int rate)
{
    SoxReading r;
    QString out;
    EXPECT_TRUE(runSox("soxi", {"-D", wav}, &out)) << out.toStdString();
    r.seconds = out.trimmed().toDouble();
    const QString raw = wav + ".raw";
    EXPECT_TRUE(runSox("sox", {wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "1", "-r", QString::number(rate), raw}, &out))
        << out.toStdString();
    QFile f(raw);
    f.open(QIODevice::ReadOnly);
    r.samples = samplesOf(f.readAll());
    EXPECT_TRUE(runSox("sox", {wav, "-n", "channels", "1", "trim", "0.2", "1.6", "stat"}, &out)) << out.toStdString();
    r.roughHz = QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s*(\\d+)")).match(out).captured(1).toDouble();
    return r;
}

// Where the tone of `samples` (at `rate`) stops: the end of the last 10 ms whose level is above
// half the tone's (what a codec makes of the silence after it stays far below).
double toneEndSeconds(const std::vector<std::int16_t>& samples, int rate)
{
    const std::size_t window = std::size_t(rate / 100);
    auto rms = [&](std::size_t from) {
        double sum = 0;
        for (std::size_t i = from; i < from + window; ++i)
            sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(window));
    };
    const double toneLevel = rms(std::size_t(rate / 2));
    for (std::size_t at = (samples.size() / window) * window; at >= window; at -= window)
        if (rms(at - window) > toneLevel / 2)
            return double(at) / rate;
    return 0;
}

// The "fact" count of a recording: the samples it holds.
std::int64_t factSamples(const QString& wav)
{
    QFile f;
    codec::WaveFileInfo info;
    if (!codec::openRegularFile(wav, f, nullptr) || codec::readWaveFile(f, info, nullptr) != 0 || !info.factSamples)
        return -1;
    return *info.factSamples;
}

class RecordAndPlayBack : public fixture::WithKivo4dsx {
protected:
    fixture::LogLines log;
};

} // namespace

TEST_F(RecordAndPlayBack, AToneRecordedInEachFormatPlaysBackWithItsPitchAndLength)
{
    // Two seconds of 1000 Hz for the capture device (then it gives silence); a playback
    // device for each recording, writing what it is given to a WAV file.
    QFile capture(fixture::homePath("capture.raw"));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    const std::vector<std::int16_t> captured = tone(11025, 1000, 2.0, 0.5);
    capture.write(bytesOf(captured));
    capture.close();
    QList<test::FileDevice> devices {{"kivo_in", fixture::homePath("capture.raw")}, {"kivo_monitor", {}}};
    for (const RecordingFormat& f : recordingFormats())
        devices << test::FileDevice {"kivo_out_" + f.name, {}, fixture::homePath("played-" + f.name + ".wav")};
    test::writeAsoundrc(devices);

    for (const RecordingFormat& f : recordingFormats()) {
        SCOPED_TRACE(f.name.toStdString());
        const QString recording = fixture::homePath(f.name + ".wav");
        {
            TK4AudioContainer c(TAudioMode::Record, wave::waveDeviceNumber("kivo_in"), wave::waveDeviceNumber("kivo_monitor"),
                                TAudioSource::Automatic);
            TAudioSettingsRec s = fixture::monitorSettings(2);
            s.PcmFormat = WaveFormatRecOf(f.format);
            c.SetAudioConfig(s);
            c.SetTempFileName(fixture::homePath("temp.dat"));
            c.SetFileName(recording);
            c.Start();
            TK4AudioWriter* writer = c.Stages().Writer.get();
            ASSERT_TRUE(writer->Recording()) << log.lines().join("\n").toStdString();
            // Past the tone into the silence after it.
            const std::int64_t wanted = std::int64_t(2.3 * f.format.avgBytesPerSec);
            ASSERT_TRUE(test::waitUntil([&] { return writer->ByteTotal() >= wanted; }, 30000));
            c.Stop();
        }
        const SoxReading recorded = soxRead(recording, int(f.format.rate));
        EXPECT_NEAR(recorded.roughHz, 1000, 50);
        EXPECT_NEAR(toneEndSeconds(recorded.samples, int(f.format.rate)), 2.0, 0.03);
        if (f.minSnrDb > 0)
            EXPECT_GT(snrDb(captured, recorded.samples, 0, 8), f.minSnrDb) << "the tone as captured, within the codec's error";
        // soxi and libsndfile count the samples "fact" gives (a codec's last block filled up),
        // and libsndfile decodes what sox decodes.
        const std::int64_t fact = factSamples(recording);
        const double blockFrames = f.format.samplesPerBlock();
        QString soxiSamples;
        ASSERT_TRUE(runSox("soxi", {"-s", recording}, &soxiSamples)) << soxiSamples.toStdString();
        EXPECT_NEAR(soxiSamples.trimmed().toDouble(), double(fact), blockFrames);
        QString why;
        const auto sf = codec::WaveFileDecoder::open(recording, &why);
        ASSERT_TRUE(sf) << why.toStdString();
        EXPECT_EQ(sf->rate(), int(f.format.rate));
        EXPECT_EQ(sf->channels(), f.format.channels);
        // libsndfile counts the pad byte of an odd data chunk (GSM's 65-byte blocks) as a block.
        EXPECT_NEAR(double(sf->frames()), double(fact), 2 * blockFrames);
        std::vector<std::int16_t> frames(std::size_t(sf->frames() * sf->channels()));
        const int read = sf->read(frames.data(), int(sf->frames()));
        EXPECT_GE(read, fact);
        frames.resize(std::size_t(std::max(read, 0) * sf->channels()));
        std::vector<std::int16_t> firstChannel;
        for (std::size_t i = 0; i < frames.size(); i += std::size_t(sf->channels()))
            firstChannel.push_back(frames[i]);
        EXPECT_GT(snrDb(recorded.samples, firstChannel), 40) << "libsndfile and sox hear the same recording";

        {
            TK4AudioContainer c(TAudioMode::Play, -1, wave::waveDeviceNumber("kivo_out_" + f.name), TAudioSource::Automatic);
            c.SetAudioConfig(fixture::monitorSettings(2));
            c.SetTempFileName(fixture::homePath("temp.dat"));
            c.SetFileName(recording);
            bool ended = false;
            c.OnPlayEnd = [&](TK4AudioContainer*) { ended = true; };
            c.Start();
            ASSERT_EQ(c.Stages().Reader->ParseResult(), 0) << log.lines().join("\n").toStdString();
            ASSERT_TRUE(test::waitUntil([&] { return ended; }, 30000));
            c.Stop();
        }
        const SoxReading played = soxRead(fixture::homePath("played-" + f.name + ".wav"), int(f.format.rate));
        EXPECT_NEAR(played.roughHz, 1000, 50);
        EXPECT_NEAR(toneEndSeconds(played.samples, int(f.format.rate)), 2.0, 0.03);
        EXPECT_EQ(std::int64_t(played.samples.size()), factSamples(recording)) << "every sample recorded is played";
        EXPECT_EQ(strongestHz(std::vector<std::int16_t>(played.samples.begin(), played.samples.begin() + f.format.rate), int(f.format.rate), 950, 1050), 1000);
    }
    EXPECT_EQ(test::soundThreadCount(), 0);
}
