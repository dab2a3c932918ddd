// kivo_wavfilter as a listener or a benchmark runs it: WAV files made by sox go in, the output is
// what the audio window's filter stage makes of the same samples, and files it cannot filter are
// refused with the reason and leave nothing behind.

#include "audio/codec/riff_wave.h"
#include "audio/k4audio_filter.h"
#include "audio/k4audioclasses_2.h"

#include "platform/app/signal_library.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace kivo::audio;
using kivo::TWaveFormatRec;

struct Outcome {
    int exit = -1;
    QString error;
};

Outcome wavfilter(const QStringList& arguments)
{
    QProcess p;
    p.start(kivo::test::programFolder() + QStringLiteral("/kivo_wavfilter"), arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

bool sox(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("sox"), arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The data chunk of a WAV file, with its format.
QByteArray dataOf(const QString& path, codec::WaveFileInfo* info)
{
    QFile f;
    QString why;
    if (!codec::openRegularFile(path, f, &why) || codec::readWaveFile(f, *info, &why) != codec::kWaveRead) {
        ADD_FAILURE() << path.toStdString() << ": " << why.toStdString();
        return {};
    }
    f.seek(info->dataOffset);
    return f.read(info->dataSize);
}

// The filter stage of a playing pipeline, run in this process over the same bytes.
QByteArray filteredHere(QByteArray data, const codec::WaveFileInfo& info, float low, float high)
{
    TK4AudioContainer container(TAudioMode::Play, -1, -1, TAudioSource {});
    TDSPSettingsRec dsp;
    dsp.Enabled = dsp.BandPass = 1;
    dsp.LowCut = low;
    dsp.HighCut = high;
    container.SetDSPSettings(dsp);
    TWaveFormatRec format;
    std::copy(info.format.begin(), info.format.end(), format.Format.begin());
    format.Size = std::uint8_t(info.format.size());
    TK4AudioFilter filter(&container);
    filter.SetFormat(format);
    filter.Open();
    EXPECT_TRUE(filter.BandPassRunning());
    // The audio window's buffers: 2048 bytes.
    for (int at = 0; at < data.size(); at += 2048)
        filter.Data(nullptr, data.data() + at, std::min<int>(2048, int(data.size()) - at));
    return data;
}

// The level of the `hz` tone in 16-bit samples, by correlation, from the second 1000 samples on.
double toneLevel(const QByteArray& data, double hz, int rate)
{
    const auto* s = reinterpret_cast<const std::int16_t*>(data.constData());
    const int n = int(data.size() / 2);
    std::complex<double> sum;
    for (int i = 1000; i < n; ++i)
        sum += double(s[i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz / rate * i);
    return 2.0 * std::abs(sum) / (n - 1000);
}

// The stage in this process finds kivo4dsx where the program does: in the build's program folder.
class WaveFilterProgram : public testing::Test {
protected:
    void SetUp() override { kivo::setSignalLibraryFolders(QStringList {kivo::test::programFolder()}); }
    void TearDown() override { kivo::setSignalLibraryFolders(std::nullopt); }
};

} // namespace

TEST_F(WaveFilterProgram, FiltersAsTheAudioWindowsStageDoes)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int rate;
        int bits;
        int aboveHz; // a tone well above the band for a 50-tap filter at this rate
    };
    for (const Case& c : {Case {"8 kHz, 16 bits", 8000, 16, 3500}, Case {"44.1 kHz, 16 bits", 44100, 16, 10000},
                          Case {"11.025 kHz, 8 bits", 11025, 8, 4500}}) {
        SCOPED_TRACE(c.name);
        const QString in = dir.filePath(QStringLiteral("in-%1-%2.wav").arg(c.rate).arg(c.bits));
        const QString out = dir.filePath(QStringLiteral("out-%1-%2.wav").arg(c.rate).arg(c.bits));
        // Two seconds of a tone in the band and one far above it (an odd number of samples).
        ASSERT_TRUE(sox({"-q", "-n", "-r", QString::number(c.rate), "-b", QString::number(c.bits), "-c", "1", in, "synth",
                         "2.0001", "sine", "1000", "sine", QString::number(c.aboveHz), "remix", "1,2", "vol", "0.4"}));
        const Outcome run = wavfilter({in, out, "300", "2000"});
        ASSERT_EQ(run.exit, 0) << run.error.toStdString();

        codec::WaveFileInfo inInfo, outInfo;
        const QByteArray original = dataOf(in, &inInfo);
        const QByteArray filtered = dataOf(out, &outInfo);
        EXPECT_EQ(outInfo.format, inInfo.format) << "the format is kept";
        ASSERT_EQ(filtered.size(), original.size());
        EXPECT_TRUE(filtered == filteredHere(original, inInfo, 300, 2000)) << "the same bytes as the stage makes";
        if (c.bits == 16) {
            EXPECT_NEAR(toneLevel(filtered, 1000, c.rate) / toneLevel(original, 1000, c.rate), 1.0, 0.05) << "in the band";
            EXPECT_LT(toneLevel(filtered, c.aboveHz, c.rate), 0.1 * toneLevel(original, c.aboveHz, c.rate)) << "above it";
        }
    }
}

TEST_F(WaveFilterProgram, RefusesWhatItCannotFilterAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString mono = dir.filePath(QStringLiteral("mono.wav"));
    const QString stereo = dir.filePath(QStringLiteral("stereo.wav"));
    const QString gsm = dir.filePath(QStringLiteral("gsm.wav"));
    const QString notWave = dir.filePath(QStringLiteral("text.wav"));
    ASSERT_TRUE(sox({"-q", "-n", "-r", "8000", "-b", "16", "-c", "1", mono, "synth", "0.5", "sine", "1000"}));
    ASSERT_TRUE(sox({"-q", "-n", "-r", "8000", "-b", "16", "-c", "2", stereo, "synth", "0.5", "sine", "1000"}));
    ASSERT_TRUE(sox({"-q", "-n", "-r", "8000", "-c", "1", "-e", "gsm-full-rate", gsm, "synth", "0.5", "sine", "1000"}));
    {
        QFile f(notWave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a wave file at all");
    }
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    struct Case {
        const char* name;
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {"missing input", {dir.filePath("none.wav"), out, "300", "3000"}, "none.wav"},
        {"stereo", {stereo, out, "300", "3000"}, "PCM mono of 8 or 16 bits"},
        {"GSM", {gsm, out, "300", "3000"}, "PCM mono of 8 or 16 bits"},
        {"not a WAV file", {notWave, out, "300", "3000"}, "text.wav"},
        {"edges the wrong way", {mono, out, "3000", "300"}, "must lie above"},
        {"an edge that is no number", {mono, out, "low", "3000"}, "usage"},
        {"too few arguments", {mono, out, "300"}, "usage"},
        {"output folder missing", {mono, dir.filePath("no/such/folder/out.wav"), "300", "3000"}, "Cannot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = wavfilter(c.arguments);
        EXPECT_EQ(run.exit, 1);
        EXPECT_TRUE(run.error.contains(QLatin1String(c.says))) << run.error.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4) << "nothing left beside the inputs";
}
