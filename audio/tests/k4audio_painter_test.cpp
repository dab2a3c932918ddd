// The display painter, offscreen: the scope, the spectrum and the spectrogram of known signals
// checked pixel by pixel in the audio window's two paint boxes, and the caption.

#include "audio/k4audio_paintbox.h"
#include "audio/k4audio_painter.h"
#include "audio/k4audioclasses_2.h"

#include "audio/tests/audio_test_support.h"
#include "platform/app/signal_library.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kivo;
using namespace kivo::audio;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kAqua(0, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kTeal(0, 128, 128);

class Painter : public fixture::WithKivo4dsx {
protected:
    // A painter as a pipeline of `mode` sets it up, on a paint box of the audio window's size.
    TK4AudioPainter& make(TAudioMode mode, QSize box, int bits = 16)
    {
        paintBox = std::make_unique<TK4PaintBox>(box);
        paintBox->SetColour(QColor(10, 20, 30));
        container = std::make_unique<TK4AudioContainer>(mode, sound.in, sound.out, TAudioSource::Automatic);
        container->SetPaintBox(paintBox.get());
        painter = std::make_unique<TK4AudioPainter>(container.get());
        painter->SetTraceColour(kLime);
        painter->SetBackground(kBlack);
        painter->SetBits(bits);
        painter->SetSampleRate(11025);
        painter->Open();
        return *painter;
    }

    QColor at(int x, int y) const { return paintBox->Picture().pixelColor(x, y); }

    // Keeps the picture for a person to look at when KIVO_SCREENSHOTS names a folder.
    void keep(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("KIVO_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            paintBox->Picture().scaled(paintBox->Picture().size() * 3).save(QDir(folder).filePath(name + ".png"));
    }

    fixture::FakeSound sound;
    fixture::LogLines log;
    std::unique_ptr<TK4PaintBox> paintBox;
    std::unique_ptr<TK4AudioContainer> container;
    std::unique_ptr<TK4AudioPainter> painter;
};

const QSize kLarge(249, 121);
const QSize kSmall(185, 50);

QByteArray pcm16(const std::function<double(int)>& f, int count)
{
    QByteArray b(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const auto v = std::int16_t(std::clamp(std::lround(f(i)), -32768L, 32767L));
        b[2 * i] = char(v & 0xFF);
        b[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    return b;
}

QByteArray tone16(double hz, double amplitude, int count)
{
    return pcm16([&](int i) { return amplitude * std::sin(2 * std::numbers::pi * hz * i / 11025); }, count);
}

} // namespace

TEST_F(Painter, TheScopeTracesTheSamplesAtTheirHeightAcrossTheBox)
{
    TK4AudioPainter& p = make(TAudioMode::Monitor, kLarge);
    EXPECT_EQ(p.DrawHeight(), 119);
    EXPECT_EQ(p.DrawWidth(), 249);
    // Silence: 32767 div (65535 div 119) = row 59, across all 249 points of the 1024 samples.
    p.DrawScope(pcm16([](int) { return 0; }, 1024).constData(), 2048);
    EXPECT_EQ(at(0, 59), kLime);
    EXPECT_EQ(at(248, 59), kLime);
    EXPECT_EQ(at(100, 58), kBlack);
    EXPECT_EQ(at(100, 60), kBlack);
    // The top of the range at the bottom row, the bottom at row 0.
    p.DrawScope(pcm16([](int i) { return i < 50 ? 32767 : -32767; }, 100).constData(), 200);
    EXPECT_EQ(at(10, 65534 / 550), kLime);
    EXPECT_EQ(at(80, 0), kLime);
    EXPECT_EQ(at(150, 59), kBlack) << "only the samples there are";
    keep("scope-square");

    // 8-bit audio by its own scale; and aqua while recording or playing.
    TK4AudioPainter& q = make(TAudioMode::Record, kSmall, 8);
    q.DrawScope(QByteArray(300, char(128)).constData(), 300);
    EXPECT_EQ(at(120, 128 / (255 / 48)), kAqua);
    EXPECT_EQ(at(184, 128 / (255 / 48)), kAqua);
}

TEST_F(Painter, TheSpectrumOfAToneStandsAtItsBarWithMarkersEveryThousandHertz)
{
    TK4AudioPainter& p = make(TAudioMode::Monitor, kSmall);
    // 2048 bytes of 16-bit audio: 1024 samples, N 1024, 4 bins a bar.
    p.DrawSpectrum(tone16(1500, 16000, 1024).constData(), 2048, false);
    EXPECT_EQ(p.FftLength(), 1024);
    EXPECT_EQ(p.BinsPerBar(), 4);
    EXPECT_NEAR(p.HzPerBin(), 11025.0 / 1024, 1e-9);
    EXPECT_EQ(p.Markers(), QList<int>({24, 47, 70, 93, 117})) << "about every 23 bars";
    const int bar = int(1500 / (4 * p.HzPerBin())); // 34
    EXPECT_EQ(std::max_element(p.Bars().begin(), p.Bars().end()) - p.Bars().begin(), bar);
    EXPECT_GE(p.Bars()[std::size_t(bar)], 48);
    EXPECT_LT(p.Bars()[100], 15) << "far from the tone";
    // The 185-pixel box draws bars 1 pixel wide, red while monitoring local audio.
    EXPECT_EQ(at(bar, 47), kRed);
    EXPECT_EQ(at(bar, 0), kRed) << "as tall as the box";
    EXPECT_EQ(at(100, 47 - p.Bars()[100]), kBlack);
    EXPECT_EQ(at(100, 47), kRed);
    EXPECT_EQ(at(24, 0), kTeal);
    EXPECT_EQ(at(24, 1), kBlack) << "dotted";
    EXPECT_EQ(at(24, 46), kTeal);
    keep("spectrum-small");

    // The large box draws bars 2 pixels wide; remote audio is green, recording aqua.
    container->SetExternalSource(true);
    TK4AudioPainter& q = make(TAudioMode::Monitor, kLarge);
    container->SetExternalSource(true);
    q.DrawSpectrum(tone16(1500, 16000, 1024).constData(), 2048, false);
    EXPECT_EQ(at(2 * bar, 118), kGreen);
    EXPECT_EQ(at(2 * bar + 1, 118), kGreen);
    EXPECT_EQ(at(2 * 24, 0), kTeal);
    keep("spectrum-large-remote");
    TK4AudioPainter& r = make(TAudioMode::Record, kLarge);
    r.DrawSpectrum(tone16(1500, 16000, 1024).constData(), 2048, false);
    EXPECT_EQ(at(2 * bar, 118), kAqua);
}

TEST_F(Painter, ShortBuffersArePaddedToTheSmallestTransform)
{
    TK4AudioPainter& p = make(TAudioMode::Monitor, kSmall, 8);
    // 600 samples of 8-bit audio: N 1024, the rest silence; a tone at 2000 Hz still peaks there.
    QByteArray b(600, Qt::Uninitialized);
    for (int i = 0; i < 600; ++i)
        b[i] = char(128 + std::lround(100 * std::sin(2 * std::numbers::pi * 2000 * i / 11025)));
    p.DrawSpectrum(b.constData(), 600, false);
    EXPECT_EQ(p.FftLength(), 1024);
    const int peak = int(std::max_element(p.Bars().begin(), p.Bars().end()) - p.Bars().begin());
    EXPECT_EQ(peak, int(2000 / (4 * p.HzPerBin())));
    EXPECT_LE(p.Bars()[1], p.Bars()[std::size_t(peak)] - 20) << "no false hump at the bottom";
    // 3000 samples: N 4096 (the nearest power of two), 16 bins a bar.
    p.SetBits(16);
    p.DrawSpectrum(tone16(2000, 10000, 3000).constData(), 6000, false);
    EXPECT_EQ(p.FftLength(), 4096);
    EXPECT_EQ(p.BinsPerBar(), 16);
}

TEST_F(Painter, TheSpectrogramDrawsOneColumnABufferFromBarPairsInTheSmallBox)
{
    TK4AudioPainter& p = make(TAudioMode::Monitor, kSmall);
    const int first = TK4AudioPainter::SpectrogramColumn();
    // A tone in bar 10: rows 10 (bars 10 and 11) of the column.
    const double hz = (10 * 4 + 2) * 11025.0 / 1024;
    p.DrawSpectrum(tone16(hz, 16000, 1024).constData(), 2048, true);
    const int level = (p.Bars()[10] + p.Bars()[11]) / 2;
    EXPECT_EQ(at(first, 48 - 10), TK4AudioPainter::LevelColour(level));
    EXPECT_EQ(at(first, 48 - 11), kBlack) << "every second row";
    EXPECT_EQ(at(first, 48 - 30), kBlack) << "quiet bars";
    const int next = TK4AudioPainter::SpectrogramColumn();
    EXPECT_EQ(next, (first + 2) % 185);
    EXPECT_EQ(at(next, 20), kBlack) << "the cursor";
    // The column before stays: the picture is not cleared between spectrogram columns.
    p.DrawSpectrum(tone16(hz, 16000, 1024).constData(), 2048, true);
    EXPECT_EQ(at(first, 48 - 10), TK4AudioPainter::LevelColour(level));
    EXPECT_EQ(at(next, 48 - 10), TK4AudioPainter::LevelColour(level));
    for (int i = 0; i < 40; ++i)
        p.DrawSpectrum(tone16(hz + i * 60, 16000, 1024).constData(), 2048, true);
    keep("spectrogram-small");
    // A spectrum in between starts the next spectrogram on a clear picture.
    p.DrawSpectrum(tone16(hz, 16000, 1024).constData(), 2048, false);
    p.DrawSpectrum(tone16(hz, 16000, 1024).constData(), 2048, true);
    EXPECT_EQ(at(first, 48 - 10), kBlack);
}

TEST_F(Painter, LevelsTakeTheirColoursFromTheTable)
{
    const struct {
        int level;
        QColor colour;
    } cases[] = {
        {0, {0, 0, 0}},       {4, {0, 0, 0}},     {5, {64, 64, 64}},    {9, {64, 64, 64}},   {10, {0, 0, 128}},
        {15, {0, 0, 255}},    {20, {0, 255, 0}},  {25, {255, 255, 0}},  {30, {0, 255, 0}},   {35, {128, 0, 0}},
        {40, {255, 0, 0}},    {49, {255, 0, 0}},  {50, {255, 255, 255}}, {90, {255, 255, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TK4AudioPainter::LevelColour(c.level), c.colour) << c.level;
}

TEST_F(Painter, TheCaptionSaysWhatThePipelineDoesAtTheTopRight)
{
    auto yellowAt = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (at(x, y) == QColor(255, 255, 0))
                    ++n;
        return n;
    };
    const QRect topRight(249 - 60, 0, 60, 20);
    const QRect rest(0, 0, 249 - 60, 121);
    const QByteArray silence(2048, '\0');
    for (TAudioMode mode : {TAudioMode::Monitor, TAudioMode::Record, TAudioMode::Play}) {
        TK4AudioPainter& p = make(mode, kLarge);
        p.DrawScope(silence.constData(), 2048);
        EXPECT_EQ(p.Caption(), mode == TAudioMode::Play ? "Play " : mode == TAudioMode::Record ? "Record " : "");
        EXPECT_EQ(yellowAt(topRight) > 0, mode != TAudioMode::Monitor) << int(mode);
        EXPECT_EQ(yellowAt(rest), 0);
        keep(QStringLiteral("caption-%1").arg(int(mode)));
    }
    container->SetTuning(true);
    painter->DrawScope(silence.constData(), 2048);
    EXPECT_GT(yellowAt(topRight), 0);
    keep("caption-tuning");
}

TEST_F(Painter, ClosingGivesThePaintBoxItsColourBackAndClearingFillsIt)
{
    TK4AudioPainter& p = make(TAudioMode::Monitor, kSmall);
    p.DrawScope(QByteArray(2048, '\0').constData(), 2048);
    EXPECT_FALSE(paintBox->Picture().isNull());
    p.SetBackground(QColor(1, 2, 3));
    p.ClearPaintBox();
    EXPECT_EQ(at(100, 20), QColor(1, 2, 3));
    EXPECT_EQ(paintBox->Colour(), QColor(10, 20, 30));
    p.Close();
    EXPECT_TRUE(paintBox->Picture().isNull());
    EXPECT_EQ(paintBox->Colour(), QColor(10, 20, 30));
    // The container clears the box when the graph changes.
    TK4AudioPainter& q = make(TAudioMode::Monitor, kSmall);
    container->Stages().Painter.reset(painter.release());
    q.DrawScope(QByteArray(2048, '\0').constData(), 2048);
    container->SetGraphType(2);
    EXPECT_EQ(at(100, 20), kBlack);
    EXPECT_EQ(at(0, 24), kBlack);
}

TEST_F(Painter, WithoutTheLibraryNoSpectrumIsDrawnAndTheFailureIsLogged)
{
    setSignalLibraryFolders(QStringList {kivo::test::homeFolder()});
    TK4AudioPainter& p = make(TAudioMode::Monitor, kSmall);
    p.DrawSpectrum(tone16(1000, 10000, 1024).constData(), 2048, false);
    EXPECT_TRUE(paintBox->Picture().isNull());
    EXPECT_TRUE(log.lines().contains("DrawSpectrumFromNSP"));
    p.DrawScope(QByteArray(2048, '\0').constData(), 2048);
    EXPECT_FALSE(paintBox->Picture().isNull()) << "the scope needs no library";
}
