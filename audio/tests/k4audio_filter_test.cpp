// The DSP filter stage: its band-pass edges, the LMS filter's settings, samples in and out at
// their width (kept in range, 8-bit audio centred), the display taps, and audio that flows on
// when the library fails.

#include "audio/k4audio_filter.h"
#include "audio/k4audioclasses_2.h"

#include "audio/tests/audio_test_support.h"
#include "platform/app/signal_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace kivo;
using namespace kivo::audio;

namespace {

class Filter : public fixture::WithKivo4dsx {
protected:
    // A filter of its own on a container that has loaded the library, and a display that
    // records what it is asked to draw.
    TK4AudioFilter& make(const TDSPSettingsRec& dsp, int bits = 16, int rate = 11025)
    {
        container = std::make_unique<TK4AudioContainer>(TAudioMode::Monitor, sound.in, sound.out, TAudioSource::Automatic);
        container->SetAudioConfig(fixture::monitorSettings());
        container->SetDSPSettings(dsp);
        display = new fixture::FakeDisplay(container.get());
        container->Stages().Painter.reset(display);
        filter = std::make_unique<TK4AudioFilter>(container.get());
        filter->SetFormat(fixture::pcm(rate, bits));
        filter->OnOutput = [this](TK4AudioBase*, char* b, int n) { handedOn << QByteArray(b, n); };
        filter->Open();
        return *filter;
    }

    fixture::FakeSound sound;
    fixture::LogLines log;
    std::unique_ptr<TK4AudioContainer> container;
    fixture::FakeDisplay* display = nullptr;
    std::unique_ptr<TK4AudioFilter> filter;
    QList<QByteArray> handedOn;
};

TDSPSettingsRec bandPass(float low, float high)
{
    TDSPSettingsRec s;
    s.Enabled = 1;
    s.BandPass = 1;
    s.LowCut = low;
    s.HighCut = high;
    return s;
}

TDSPSettingsRec lms(int mode, int level = 99, int depth = 1)
{
    TDSPSettingsRec s;
    s.Enabled = 1;
    s.LmsOn = 1;
    s.LmsMode = std::uint8_t(mode);
    s.Level = level;
    s.Depth = depth;
    return s;
}

QByteArray pcm16(const std::vector<double>& x)
{
    QByteArray b(int(x.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto v = std::int16_t(std::clamp(std::lround(x[i]), -32768L, 32767L));
        b[int(2 * i)] = char(v & 0xFF);
        b[int(2 * i + 1)] = char((v >> 8) & 0xFF);
    }
    return b;
}

std::vector<double> samples16(const QByteArray& b)
{
    std::vector<double> x(std::size_t(b.size() / 2));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::int16_t(std::uint8_t(b[int(2 * i)]) | (std::uint8_t(b[int(2 * i + 1)]) << 8));
    return x;
}

std::vector<double> sine(double hz, double amplitude, int count, int rate = 11025)
{
    std::vector<double> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        x[std::size_t(i)] = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
    return x;
}

// The amplitude of the `hz` component of x from sample `from` on.
double level(const std::vector<double>& x, double hz, std::size_t from = 0, int rate = 11025)
{
    double re = 0, im = 0;
    for (std::size_t i = from; i < x.size(); ++i) {
        re += x[i] * std::cos(2 * std::numbers::pi * hz * double(i) / rate);
        im += x[i] * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
    }
    return 2 * std::hypot(re, im) / double(x.size() - from);
}

// Runs `x` through the filter in capture-sized buffers of 1024 samples.
std::vector<double> run(TK4AudioFilter& f, const std::vector<double>& x)
{
    QByteArray all = pcm16(x);
    for (int at = 0; at < all.size(); at += 2048)
        f.Data(nullptr, all.data() + at, std::min<int>(2048, int(all.size()) - at));
    return samples16(all);
}

} // namespace

TEST_F(Filter, TheBandPassEdgesAreClampedAndEdgesTheWrongWayRoundKeepTheTapsThatWere)
{
    TK4AudioFilter& f = make(bandPass(20, 8000));
    // 20 Hz at 11025 Hz is 0.0018 of the rate: raised to 0.01; 8000 Hz lowered to 0.49.
    std::array<double, 50> want {};
    ASSERT_EQ(container->Dsx().nspdFirBandpass(0.01, 0.49, want.data(), 50, NSP_WinHamming, 1), NSP_StsOk);
    for (int i = 0; i < 50; ++i)
        EXPECT_DOUBLE_EQ(f.BandPassTaps()[std::size_t(i)], want[std::size_t(i)]);

    f.ApplySettings(bandPass(300, 3000));
    const auto taps = f.BandPassTaps();
    EXPECT_NE(taps, want);
    f.ApplySettings(bandPass(3000, 3000));
    EXPECT_EQ(f.BandPassTaps(), taps);
    f.ApplySettings(bandPass(6000, 7000)); // both edges above the top clamp
    EXPECT_EQ(f.BandPassTaps(), taps);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

TEST_F(Filter, EdgesThatMakeNoBandFromTheStartLeaveTheBandPassOffAndAreLoggedOncePerChange)
{
    const struct {
        const char* what;
        float low;
        float high;
    } cases[] = {
        {"high cut below the low cut", 3000, 300},
        {"equal cuts", 3000, 3000},
        {"both above the top clamp", 6000, 7000},
        {"both below the bottom clamp", 20, 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        log.clear();
        TK4AudioFilter& f = make(bandPass(k.low, k.high));
        EXPECT_FALSE(f.BandPassRunning());
        const std::vector<double> x = samples16(pcm16(sine(1000, 9000, 1024 * 30)));
        EXPECT_EQ(run(f, x), x) << "nothing filtered";
        EXPECT_EQ(log.lines().filter("Error in").size(), 1) << log.lines().join("\n").toStdString();
        EXPECT_EQ(log.lines().filter("Error in ProcessBandPass").size(), 0);

        // Each change of the settings is told once more; edges that make a band run it.
        f.ApplySettings(bandPass(k.low, k.high));
        run(f, x);
        EXPECT_EQ(log.lines().filter("Error in").size(), 2);
        f.ApplySettings(bandPass(300, 3000));
        EXPECT_TRUE(f.BandPassRunning());
        EXPECT_NE(run(f, x), x);
        EXPECT_EQ(log.lines().filter("Error in").size(), 2);
    }
}

TEST_F(Filter, AFailingBandPassIsLoggedOncePerChangeOfTheSettingsNotForEveryBuffer)
{
    setSignalLibraryFolders(QStringList {kivo::test::homeFolder()});
    TK4AudioFilter& f = make(bandPass(300, 3000));
    EXPECT_FALSE(f.BandPassRunning());
    run(f, sine(1000, 9000, 1024 * 30));
    EXPECT_EQ(log.lines().filter("Error in ProcessBandPass").size(), 1);
    f.ApplySettings(bandPass(400, 3000));
    run(f, sine(1000, 9000, 1024 * 30));
    EXPECT_EQ(log.lines().filter("Error in ProcessBandPass").size(), 2);
}

TEST_F(Filter, SixteenBitAudioIsBandPassedInPlaceAndOvershootIsKeptInRange)
{
    TK4AudioFilter& f = make(bandPass(300, 3000));
    const std::vector<double> out = run(f, [] {
        std::vector<double> a = sine(1500, 9000, 11025), b = sine(4000, 9000, 11025);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] += b[i];
        return a;
    }());
    EXPECT_NEAR(level(out, 1500, 200), 9000, 300);
    EXPECT_LT(level(out, 4000, 200), 9000 * 0.01);
    ASSERT_EQ(handedOn.size(), 11);
    EXPECT_EQ(handedOn[3], pcm16(std::vector<double>(out.begin() + 3 * 1024, out.begin() + 4 * 1024)))
        << "the buffer handed on is the filtered one";

    // A full-scale square wave rings above full scale: it is held at the limits, never wrapped.
    std::vector<double> square(4096);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 11) % 2 ? 32767 : -32768;
    const std::vector<double> held = run(f, square);
    EXPECT_GT(std::count(held.begin(), held.end(), 32767.0), 0);
    EXPECT_GT(std::count(held.begin(), held.end(), -32768.0), 0);
    for (std::size_t i = 1; i < held.size(); ++i)
        ASSERT_LT(std::abs(held[i] - held[i - 1]), 40000) << "a wrap at sample " << i;
}

TEST_F(Filter, EightBitAudioIsFilteredAroundItsMiddleAndKeptInItsRange)
{
    TK4AudioFilter& f = make(bandPass(300, 3000), 8);
    QByteArray buffer(4096, Qt::Uninitialized);
    for (int i = 0; i < buffer.size(); ++i)
        buffer[i] = char(128 + std::lround(100 * std::sin(2 * std::numbers::pi * 700 * i / 11025)));
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    std::vector<double> x;
    for (int i = 0; i < buffer.size(); ++i)
        x.push_back(std::uint8_t(buffer[i]) - 128.0);
    double mean = 0;
    for (std::size_t i = 200; i < x.size(); ++i)
        mean += x[i];
    mean /= double(x.size() - 200);
    EXPECT_NEAR(mean, 0, 1) << "the silence of 8-bit audio is 128";
    EXPECT_NEAR(level(x, 700, 200), 100, 4);
}

TEST_F(Filter, TheLmsFilterTakesItsLengthAndStepFromDepthAndLevelAtTheSampleWidth)
{
    const struct {
        int bits, level, depth;
        int taps;
        double step, leak;
    } cases[] = {
        {16, 50, 1, 25, 50 / 100.0 * 5e-13, 1e-5},
        {16, 99, 4, 100, 99 / 100.0 * 5e-13, 1e-5},
        {8, 20, 10, 250, 20 / 100.0 * 5e-7, 1e-4},
        {16, 500, 99, 250, 99 / 100.0 * 5e-13, 1e-5}, // a damaged setting kept to the controls' range
    };
    for (const auto& c : cases) {
        TK4AudioFilter& f = make(lms(1, c.level, c.depth), c.bits);
        EXPECT_EQ(f.LmsMode(), 1);
        EXPECT_EQ(f.LmsTaps(), c.taps);
        EXPECT_DOUBLE_EQ(f.LmsStep(), c.step);
        EXPECT_DOUBLE_EQ(f.LmsLeak(), c.leak);
    }
}

TEST_F(Filter, TheNotchTakesAToneOutAndNoiseReductionKeepsIt)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1500);
    std::vector<double> x = sine(1000, 8000, 3 * 11025);
    for (double& v : x)
        v += noise(random);
    const std::size_t settled = 2 * 11025;

    const std::vector<double> notched = run(make(lms(2)), x);
    EXPECT_LT(level(notched, 1000, settled), 8000 * 0.1) << "20 dB down";

    const std::vector<double> reduced = run(make(lms(1)), x);
    EXPECT_NEAR(level(reduced, 1000, settled), 8000, 8000 * 0.3);
}

TEST_F(Filter, ChangingASettingStartsTheLmsFilterAfresh)
{
    TK4AudioFilter& f = make(lms(2));
    run(f, sine(800, 8000, 8000));
    const std::vector<double> learnt = f.LmsTapValues();
    EXPECT_GT(std::count_if(learnt.begin(), learnt.end(), [](double t) { return t != 0; }), 0);
    TDSPSettingsRec s = lms(2);
    s.BandPass = 1; // any change
    f.ApplySettings(s);
    const std::vector<double> fresh = f.LmsTapValues();
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), 0.0), 25);
}

TEST_F(Filter, SwitchedOffItOnlyDrawsAndHandsOn)
{
    TDSPSettingsRec s = bandPass(300, 3000);
    s.Enabled = 0;
    s.LmsOn = 1;
    s.LmsMode = 2;
    TK4AudioFilter& f = make(s);
    QByteArray buffer = pcm16(sine(4000, 9000, 1024));
    const QByteArray before = buffer;

    f.SetGraphType(1);
    f.SetGraphSource(1);
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    f.SetGraphSource(2);
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    f.SetGraphType(3);
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    f.SetGraphSource(3); // the playback stage's tap, not the filter's
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(handedOn.size(), 4);
    EXPECT_EQ(display->calls, QStringList({"scope 2048", "scope 2048", "series 2048"}));

    // Spectra only where the display is allowed; the flag is taken while the filter is closed.
    f.Close();
    TAudioSettingsRec settings = fixture::monitorSettings();
    settings.Flag = 0;
    container->SetAudioConfig(settings);
    f.Open();
    f.SetGraphSource(1);
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    f.SetGraphType(1);
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    EXPECT_EQ(display->calls.mid(3), QStringList({"scope 2048"}));
}

TEST_F(Filter, ABufferLongerThanTheWorkArraysIsFilteredWhole)
{
    TK4AudioFilter& f = make(bandPass(300, 3000));
    // 20000 samples from outside in one buffer.
    std::vector<double> x = sine(4000, 9000, 20000);
    QByteArray buffer = pcm16(x);
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    const std::vector<double> out = samples16(buffer);
    EXPECT_LT(level(out, 4000, 200), 90);
    EXPECT_LT(level(std::vector<double>(out.begin() + 16384, out.end()), 4000), 90) << "the last part too";
}

TEST_F(Filter, WithoutTheLibraryTheAudioFlowsOnUnfilteredAndEachStepSaysSo)
{
    setSignalLibraryFolders(QStringList {kivo::test::homeFolder()});
    TDSPSettingsRec s = bandPass(300, 3000);
    s.LmsOn = 1;
    s.LmsMode = 1;
    TK4AudioFilter& f = make(s);
    QByteArray buffer = pcm16(sine(4000, 9000, 1024));
    const QByteArray before = buffer;
    f.Data(nullptr, buffer.data(), int(buffer.size()));
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(handedOn.size(), 1);
    const QStringList lines = log.lines();
    for (const char* step : {"Error in InitializeBandpass", "Error in InitializeLMS", "Error in ProcessBandPass", "Error in ProcessLMS"})
        EXPECT_TRUE(lines.contains(step)) << step << "\n" << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("OperationError:  the signal-processing library is not loaded")) << lines.join("\n").toStdString();
}
