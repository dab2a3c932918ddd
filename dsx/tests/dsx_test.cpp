// The signal-processing library: the band-pass it designs, the FIR and LMS filters it runs, the
// spectrum it gives, and its entry points as the pipeline finds them by name.

#include "dsx/kivo4dsx.h"

#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QLibrary>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 11025.0;
constexpr int kTaps = 50;

std::vector<double> bandPass(double lowHz, double highHz, int window = NSP_WinHamming)
{
    std::vector<double> taps(kTaps);
    EXPECT_EQ(nspdFirBandpass(lowHz / kRate, highHz / kRate, taps.data(), kTaps, window, 1), NSP_StsOk);
    return taps;
}

// The gain of a FIR at `hz`, in dB.
double gainDb(const std::vector<double>& taps, double hz)
{
    std::complex<double> sum;
    for (std::size_t k = 0; k < taps.size(); ++k)
        sum += taps[k] * std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate * double(k));
    return 20.0 * std::log10(std::abs(sum));
}

std::vector<double> tone(double hz, double amplitude, int count)
{
    std::vector<double> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz / kRate * i);
    return x;
}

double rms(const std::vector<double>& x, std::size_t from = 0)
{
    double sum = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// The level of the `hz` component of x (from sample `from` on), by correlation.
double toneLevel(const std::vector<double>& x, double hz, std::size_t from)
{
    std::complex<double> sum;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate * double(i));
    return 2.0 * std::abs(sum) / double(x.size() - from);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Band-pass design

TEST(DsxBandPass, PassesItsBandFlatAndStopsTheRest)
{
    // The audio window's widest band, and a narrow speech band.
    struct Band {
        double low, high;
        double flatFrom, flatTo; // inside the transition bands of a 50-tap Hamming design
    };
    for (const Band& b : {Band {300, 3000, 1100, 2200}, Band {100, 5400, 900, 4600}}) {
        SCOPED_TRACE(testing::Message() << b.low << "-" << b.high << " Hz");
        const std::vector<double> taps = bandPass(b.low, b.high);
        EXPECT_NEAR(gainDb(taps, (b.low + b.high) / 2), 0.0, 1e-9) << "normalised to the centre";
        double lo = 1e9, hi = -1e9;
        for (double f = b.flatFrom; f <= b.flatTo; f += 10) {
            lo = std::min(lo, gainDb(taps, f));
            hi = std::max(hi, gainDb(taps, f));
        }
        EXPECT_LT(hi - lo, 0.5) << "pass-band ripple";
        for (double f = b.high + 800; f < kRate / 2; f += 25)
            EXPECT_LT(gainDb(taps, f), -40.0) << f << " Hz";
    }
    // The edges of a band clear of 0 Hz and half the rate are its half-amplitude points; below
    // 300 Hz the 50 taps cannot reach as deep, but a hum is well down.
    const std::vector<double> speech = bandPass(300, 3000);
    EXPECT_NEAR(gainDb(speech, 300), -6.0, 1.0);
    EXPECT_NEAR(gainDb(speech, 3000), -6.0, 1.0);
    EXPECT_LT(gainDb(speech, 50), -20.0);
}

TEST(DsxBandPass, WindowsTradeTransitionForStopBand)
{
    // The loudest leak above 3 kHz of a 1-2 kHz band.
    auto worstAbove3k = [](const std::vector<double>& taps) {
        double worst = -1e9;
        for (double f = 3000; f < kRate / 2; f += 5)
            worst = std::max(worst, gainDb(taps, f));
        return worst;
    };
    const double rect = worstAbove3k(bandPass(1000, 2000, NSP_WinRect));
    const double hamming = worstAbove3k(bandPass(1000, 2000, NSP_WinHamming));
    const double blackman = worstAbove3k(bandPass(1000, 2000, NSP_WinBlackmanOpt));
    EXPECT_GT(rect, -35.0);
    EXPECT_LT(hamming, -45.0);
    EXPECT_LT(blackman, hamming);
    // Nearer the band the Hamming design is down further than the Blackman one.
    EXPECT_LT(gainDb(bandPass(1000, 2000, NSP_WinHamming), 2500), gainDb(bandPass(1000, 2000, NSP_WinBlackmanOpt), 2500));
}

TEST(DsxBandPass, RefusesWhatItCannotDesign)
{
    std::vector<double> taps(NSP_FIR_MAX_TAPS + 1, 7.0);
    struct Case {
        const char* what;
        double low, high;
        double* taps;
        int count, window;
        NSPStatus status;
    };
    const Case cases[] = {
        {"no taps buffer", 0.1, 0.2, nullptr, 50, NSP_WinHamming, NSP_StsNullPtr},
        {"too few taps", 0.1, 0.2, taps.data(), 4, NSP_WinHamming, NSP_StsBadArg},
        {"too many taps", 0.1, 0.2, taps.data(), NSP_FIR_MAX_TAPS + 1, NSP_WinHamming, NSP_StsBadArg},
        {"high not above low", 0.2, 0.2, taps.data(), 50, NSP_WinHamming, NSP_StsBadArg},
        {"low at zero", 0.0, 0.2, taps.data(), 50, NSP_WinHamming, NSP_StsBadArg},
        {"high at half the rate", 0.1, 0.5, taps.data(), 50, NSP_WinHamming, NSP_StsBadArg},
        {"unknown window", 0.1, 0.2, taps.data(), 50, 5, NSP_StsBadArg},
        {"a NaN edge", std::nan(""), 0.2, taps.data(), 50, NSP_WinHamming, NSP_StsBadArg},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nspdFirBandpass(c.low, c.high, c.taps, c.count, c.window, 1), c.status) << c.what;
        EXPECT_EQ(taps[0], 7.0) << c.what << ": a refused design writes nothing";
    }
}

// ---------------------------------------------------------------------------------------------
// FIR filtering

TEST(DsxFir, FiltersToneByToneAsDesigned)
{
    const std::vector<double> taps = bandPass(300, 3000);
    for (auto [hz, expectDb] : {std::pair {1500.0, 0.0}, std::pair {4500.0, -40.0}, std::pair {5200.0, -40.0}}) {
        NSPFirState state;
        ASSERT_EQ(nspdFirInit(taps.data(), kTaps, nullptr, &state), NSP_StsOk);
        std::vector<double> x = tone(hz, 10000, 4096);
        ASSERT_EQ(nspdbFir(&state, x.data(), x.data(), int(x.size())), NSP_StsOk) << "in place";
        const double db = 20 * std::log10(toneLevel(x, hz, kTaps) / 10000);
        if (expectDb == 0.0)
            EXPECT_NEAR(db, 0.0, 0.3) << hz;
        else
            EXPECT_LT(db, expectDb) << hz;
    }
}

TEST(DsxFir, KeepsItsHistoryAcrossBuffers)
{
    const std::vector<double> taps = bandPass(300, 3000);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-20000, 20000);
    std::vector<double> x(3000);
    for (double& v : x)
        v = noise(random);

    NSPFirState whole, parts;
    nspdFirInit(taps.data(), kTaps, nullptr, &whole);
    nspdFirInit(taps.data(), kTaps, nullptr, &parts);
    std::vector<double> a(x.size()), b(x.size());
    nspdbFir(&whole, x.data(), a.data(), int(x.size()));
    // Buffers shorter and longer than the filter, and an empty one.
    std::size_t at = 0;
    for (int n : {1, 7, 0, 49, 50, 51, 1024, 1818}) {
        ASSERT_EQ(nspdbFir(&parts, x.data() + at, b.data() + at, n), NSP_StsOk);
        at += std::size_t(n);
    }
    ASSERT_EQ(at, x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_DOUBLE_EQ(a[i], b[i]) << i;
}

TEST(DsxFir, StartsFromAGivenHistory)
{
    // An impulse response: with the history holding an impulse 3 samples back, the first
    // outputs of silence are the taps from the fourth on.
    std::vector<double> taps(8);
    for (int k = 0; k < 8; ++k)
        taps[k] = k + 1;
    std::vector<double> history(8, 0.0);
    history[5] = 1.0; // the most recent last: 2 samples before the newest
    NSPFirState state;
    ASSERT_EQ(nspdFirInit(taps.data(), 8, history.data(), &state), NSP_StsOk);
    std::vector<double> zeros(4, 0.0), out(4);
    nspdbFir(&state, zeros.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<double> {4, 5, 6, 7}));
}

TEST(DsxFir, RefusesAStateNeverInitialised)
{
    NSPFirState state {};
    double x = 1, y = 0;
    EXPECT_EQ(nspdbFir(&state, &x, &y, 1), NSP_StsBadState);
    EXPECT_EQ(nspdbFir(nullptr, &x, &y, 1), NSP_StsNullPtr);
    std::vector<double> taps(NSP_FIR_MAX_TAPS + 1);
    EXPECT_EQ(nspdFirInit(taps.data(), NSP_FIR_MAX_TAPS + 1, nullptr, &state), NSP_StsBadArg);
}

// ---------------------------------------------------------------------------------------------
// LMS

namespace {

// Runs x through the LMS filter as the filter stage does: each sample with the error of the
// one before. Returns the outputs (y) and the errors (e, as the notch emits them).
struct LmsRun {
    std::vector<double> y, e;
};

LmsRun runLms(const std::vector<double>& x, int depth, int level, bool adapt = true)
{
    const int tapsLen = depth * 25;
    std::vector<double> taps(512, 0.0), dly(8192, 0.0);
    NSPLmsTapState tapSt;
    NSPLmsDlyState dlySt;
    const float step = float(level / 100.0 * 5e-13);
    EXPECT_EQ(nspdLmslInit(NSP_LmsDefault, taps.data(), tapsLen, step, 1e-5f, 1, &tapSt), NSP_StsOk);
    EXPECT_EQ(nspdLmslInitDlyl(&tapSt, dly.data(), adapt ? 1 : 0, &dlySt), NSP_StsOk);
    LmsRun run;
    double err = 0;
    for (double s : x) {
        const double y = nspdLmsl(&tapSt, &dlySt, s, err);
        run.y.push_back(y);
        run.e.push_back(err);
        err = s - y;
    }
    return run;
}

std::vector<double> whiteNoise(double amplitude, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, amplitude);
    std::vector<double> x(count);
    for (double& v : x)
        v = noise(random);
    return x;
}

} // namespace

TEST(DsxLms, NotchTakesATheToneOutAndLeavesTheNoise)
{
    const int n = int(3 * kRate);
    std::vector<double> x = tone(1000, 8000, n);
    const std::vector<double> noise = whiteNoise(500, n, 3);
    for (int i = 0; i < n; ++i)
        x[i] += noise[i];

    const LmsRun run = runLms(x, 1, 50);
    const std::size_t settled = std::size_t(2 * kRate);
    const double before = toneLevel(x, 1000, settled);
    const double after = toneLevel(run.e, 1000, settled);
    EXPECT_GT(20 * std::log10(before / after), 20.0) << "the tone is down by 20 dB after 2 s";
    EXPECT_NEAR(rms(run.e, settled) / 500.0, 1.0, 0.25) << "the noise goes through";
}

TEST(DsxLms, NoiseReductionKeepsTheToneAndLowersTheNoise)
{
    const int n = int(3 * kRate);
    const std::vector<double> clean = tone(700, 8000, n);
    const std::vector<double> noise = whiteNoise(2000, n, 5);
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = clean[i] + noise[i];

    const LmsRun run = runLms(x, 2, 99);
    const std::size_t settled = std::size_t(2 * kRate);
    std::vector<double> residual(n);
    for (int i = 0; i < n; ++i)
        residual[i] = run.y[i] - clean[i];
    const double noiseIn = rms(noise, settled);
    EXPECT_GT(20 * std::log10(noiseIn / rms(residual, settled)), 6.0) << "6 dB better signal to noise";
    EXPECT_NEAR(toneLevel(run.y, 700, settled) / 8000.0, 1.0, 0.15);
}

TEST(DsxLms, WithoutAdaptationOrStepNothingIsPredicted)
{
    const std::vector<double> x = tone(1000, 8000, 2000);
    for (const LmsRun& run : {runLms(x, 1, 50, false), runLms(x, 1, 0)}) {
        EXPECT_EQ(rms(run.y), 0.0);
        EXPECT_DOUBLE_EQ(run.e.back(), x[x.size() - 2]) << "the notch then passes the input, one sample late";
    }
}

TEST(DsxLms, RefusesBadArgumentsAndStates)
{
    std::vector<double> taps(25), dly(64);
    NSPLmsTapState tapSt {};
    NSPLmsDlyState dlySt {};
    EXPECT_EQ(nspdLmslInit(NSP_LmsNull, taps.data(), 25, 1e-13f, 1e-5f, 1, &tapSt), NSP_StsBadArg);
    EXPECT_EQ(nspdLmslInit(NSP_LmsDefault, taps.data(), 0, 1e-13f, 1e-5f, 1, &tapSt), NSP_StsBadArg);
    EXPECT_EQ(nspdLmslInit(NSP_LmsDefault, taps.data(), 25, 1e-13f, 1e-5f, 2, &tapSt), NSP_StsBadArg);
    EXPECT_EQ(nspdLmslInit(NSP_LmsDefault, nullptr, 25, 1e-13f, 1e-5f, 1, &tapSt), NSP_StsNullPtr);
    EXPECT_EQ(nspdLmslInitDlyl(&tapSt, dly.data(), 1, &dlySt), NSP_StsBadState);
    EXPECT_TRUE(std::isnan(nspdLmsl(&tapSt, &dlySt, 1.0, 0.0))) << "a failure the filter stage can see";
    EXPECT_TRUE(std::isnan(nspdLmsl(nullptr, nullptr, 1.0, 0.0)));
}

// ---------------------------------------------------------------------------------------------
// Spectrum

TEST(DsxSpectrum, MatchesTheDefinitionAndFindsAKnownTone)
{
    constexpr int order = 10;
    constexpr int n = 1 << order;
    float* x = nspsMalloc(n);
    SCplx* spectrum = nspcMalloc(n / 2 + 1);
    float* power = nspsMalloc(n / 2);
    ASSERT_TRUE(x && spectrum && power);
    // Bin 100 at full amplitude, bin 37 at a tenth, and a DC offset.
    for (int i = 0; i < n; ++i)
        x[i] = float(1000.0 * std::cos(2 * std::numbers::pi * 100 * i / n)
                     + 100.0 * std::sin(2 * std::numbers::pi * 37 * i / n) + 5.0);
    std::vector<float> input(x, x + n);

    ASSERT_EQ(nspsRealFftNip(x, spectrum, order, NSP_Forw), NSP_StsOk);
    EXPECT_EQ(std::vector<float>(x, x + n), input) << "the input is kept";
    for (int k : {0, 1, 37, 100, 101, 511, 512}) {
        std::complex<double> dft;
        for (int i = 0; i < n; ++i)
            dft += double(input[i]) * std::polar(1.0, -2 * std::numbers::pi * k * i / n);
        EXPECT_NEAR(spectrum[k].re, dft.real(), 0.05) << k;
        EXPECT_NEAR(spectrum[k].im, dft.imag(), 0.05) << k;
    }
    ASSERT_EQ(nspcbPowerSpectr(spectrum, power, n / 2), NSP_StsOk);
    EXPECT_NEAR(power[100], std::pow(1000.0 * n / 2, 2), 1e6);
    EXPECT_NEAR(power[37], std::pow(100.0 * n / 2, 2), 1e4);
    EXPECT_NEAR(power[0], std::pow(5.0 * n, 2), 1e2);
    EXPECT_LT(power[200], 1.0);
    nspFree(x);
    nspFree(spectrum);
    nspFree(power);
}

TEST(DsxSpectrum, UnalignedBuffersAndBadArguments)
{
    std::vector<float> raw(1024 + 1, 0.0f);
    float* odd = raw.data() + 1; // not 16-byte aligned
    odd[3] = 1.0f;
    std::vector<SCplx> out(513 + 1);
    ASSERT_EQ(nspsRealFftNip(odd, out.data() + 1, 10, NSP_Forw), NSP_StsOk);
    EXPECT_NEAR(std::hypot(out[1 + 5].re, out[1 + 5].im), 1.0, 1e-6) << "a unit impulse is flat";
    EXPECT_EQ(nspsRealFftNip(odd, out.data(), 0, NSP_Forw), NSP_StsBadArg);
    EXPECT_EQ(nspsRealFftNip(odd, out.data(), 21, NSP_Forw), NSP_StsBadArg);
    EXPECT_EQ(nspsRealFftNip(odd, out.data(), 10, 2), NSP_StsBadArg) << "only forward";
    EXPECT_EQ(nspsRealFftNip(nullptr, out.data(), 10, NSP_Forw), NSP_StsNullPtr);
    EXPECT_EQ(nspsMalloc(0), nullptr);
    EXPECT_EQ(nspcMalloc(-3), nullptr);
    nspFree(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Loaded by name

TEST(DsxLibrary, EveryEntryPointIsFoundByName)
{
    QLibrary library(QDir(kivo::test::programFolder()).filePath(QStringLiteral(KIVO_DSX_LIBRARY_NAME)));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    for (const char* name : {"nspdFirBandpass", "nspdFirInit", "nspdbFir", "nspdLmslInit", "nspdLmslInitDlyl",
                             "nspdLmsl", "nspsRealFftNip", "nspcbPowerSpectr", "nspsMalloc", "nspcMalloc", "nspFree",
                             "nspGetLibVersion"})
        EXPECT_NE(library.resolve(name), nullptr) << name;
    EXPECT_EQ(library.resolve("idealLowPass"), nullptr) << "nothing else is exported";
    const auto version = reinterpret_cast<KivoDsxGetLibVersionFn>(library.resolve(KIVO_DSX_VERSION_ENTRY));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version()->name, "kivo4dsx");
    EXPECT_EQ(version()->major, 4);
}
