// What the recorder and the display cost on the GUI thread.
//
// Conversion: ten seconds of capture audio (PCM 11,025 Hz, 16 bits, mono: two tones in noise)
// converted to each recording format in 2048-byte buffers, as the writer does while it
// records. The counter "s_per_audio_s" is processing seconds per second of audio.
//
// Painter: one 2048-byte buffer drawn as the scope, the spectrum and the spectrogram into the
// audio window's two paint boxes, with the FFT of kivo4dsx. The display draws one buffer as it
// comes, about 10.8 times a second at 11,025 Hz (every 92.9 ms); "cpu_at_refresh" is the share
// of one core that takes, the time of one drawing over that period (500u is 0.05 %).
//
//   ninja -C build/rel audio_bench && build/rel/bench/audio_bench

#include "audio/codec/codec_stream.h"
#include "audio/k4audio_paintbox.h"
#include "audio/k4audio_painter.h"
#include "audio/k4audioclasses_2.h"
#include "platform/app/signal_library.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace kivo::audio;
namespace codec = kivo::audio::codec;

namespace {

constexpr int kRate = 11025;
constexpr int kSeconds = 10;
constexpr int kBufferBytes = 2048;
constexpr double kBuffersPerSecond = kRate * 2.0 / kBufferBytes;

QByteArray captureAudio()
{
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 1500);
    QByteArray b(kRate * kSeconds * 2, Qt::Uninitialized);
    for (int i = 0; i < kRate * kSeconds; ++i) {
        const double t = double(i) / kRate;
        const double v = 6000 * std::sin(2 * std::numbers::pi * 700 * t) + 3000 * std::sin(2 * std::numbers::pi * 1800 * t)
            + noise(random);
        const auto s = std::int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
        b[2 * i] = char(s & 0xFF);
        b[2 * i + 1] = char((s >> 8) & 0xFF);
    }
    return b;
}

const QByteArray& audio()
{
    static const QByteArray a = captureAudio();
    return a;
}

void recordingConversion(benchmark::State& state, codec::CodecFormat target)
{
    const codec::CodecFormat source = codec::pcmFormat(kRate, 1, 16);
    const QByteArray& in = audio();
    std::int64_t bytesOut = 0;
    for (auto _ : state) {
        auto stream = codec::CodecStream::open(source, target, true);
        for (int at = 0; at < in.size(); at += kBufferBytes) {
            const QByteArray out = stream->convert(in.constData() + at, kBufferBytes);
            bytesOut += out.size();
            benchmark::DoNotOptimize(out.constData());
        }
        bytesOut += stream->flush().size();
    }
    // Audio seconds converted per second, inverted: seconds of work per second of audio.
    state.counters["s_per_audio_s"] = benchmark::Counter(double(state.iterations()) * kSeconds,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_audio_s"] = double(bytesOut) / double(state.iterations()) / kSeconds;
}

BENCHMARK_CAPTURE(recordingConversion, pcm_8bit, codec::pcmFormat(kRate, 1, 8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingConversion, pcm_8000Hz, codec::pcmFormat(8000, 1, 16))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingConversion, alaw, codec::makeFormat(codec::kTagALaw, kRate, 1))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingConversion, ulaw, codec::makeFormat(codec::kTagMuLaw, kRate, 1))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingConversion, ima_adpcm, codec::makeFormat(codec::kTagImaAdpcm, kRate, 1))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingConversion, ms_adpcm, codec::makeFormat(codec::kTagMsAdpcm, kRate, 1))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingConversion, gsm610, codec::makeFormat(codec::kTagGsm610, kRate, 1))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordingConversion, gsm610_8000Hz, codec::makeFormat(codec::kTagGsm610, 8000, 1))->Unit(benchmark::kMillisecond);

enum class View { Scope, Spectrum, Spectrogram };

void painter(benchmark::State& state, View view, QSize box)
{
    TK4PaintBox paintBox(box);
    TK4AudioContainer container(TAudioMode::Monitor, -1, -1, TAudioSource::Automatic);
    container.SetPaintBox(&paintBox);
    TK4AudioPainter p(&container);
    p.SetBits(16);
    p.SetSampleRate(kRate);
    p.Open();
    const QByteArray& in = audio();
    int at = 0;
    for (auto _ : state) {
        const char* buffer = in.constData() + at;
        if (view == View::Scope)
            p.DrawScope(buffer, kBufferBytes);
        else
            p.DrawSpectrum(buffer, kBufferBytes, view == View::Spectrogram);
        at = (at + kBufferBytes) % (int(in.size()) - kBufferBytes);
    }
    if (!container.Dsx().Loaded())
        state.SkipWithError("kivo4dsx not loaded");
    state.counters["cpu_at_refresh"] = benchmark::Counter(double(state.iterations()) / kBuffersPerSecond,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(painter, scope_249x121, View::Scope, QSize(249, 121))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(painter, spectrum_249x121, View::Spectrum, QSize(249, 121))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(painter, spectrogram_249x121, View::Spectrogram, QSize(249, 121))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(painter, scope_185x50, View::Scope, QSize(185, 50))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(painter, spectrum_185x50, View::Spectrum, QSize(185, 50))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(painter, spectrogram_185x50, View::Spectrogram, QSize(185, 50))->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    kivo::setSignalLibraryFolders(QStringList {QStringLiteral(KIVO_BENCH_PROGRAM_FOLDER)});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
