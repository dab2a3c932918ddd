#pragma once

// What the codec tests share: test signals, how alike two signals are, and sox.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kivo::audio::codec::testing {

// A sine of `hz` at `rate`, `seconds` long, at `amplitude` of full scale, on every channel.
inline std::vector<std::int16_t> tone(int rate, double hz, double seconds, double amplitude = 0.5, int channels = 1)
{
    const int n = int(rate * seconds);
    std::vector<std::int16_t> out(std::size_t(n) * std::size_t(channels));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            out[std::size_t(i * channels + c)] = std::int16_t(std::lround(32767 * amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return out;
}

inline QByteArray bytesOf(const std::vector<std::int16_t>& samples)
{
    QByteArray b(int(samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        b[int(2 * i)] = char(samples[i] & 0xFF);
        b[int(2 * i + 1)] = char((samples[i] >> 8) & 0xFF);
    }
    return b;
}

inline std::vector<std::int16_t> samplesOf(const QByteArray& b)
{
    std::vector<std::int16_t> out(std::size_t(b.size() / 2));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(std::uint8_t(b[int(2 * i)]) | (std::uint8_t(b[int(2 * i + 1)]) << 8));
    return out;
}

// The signal-to-noise ratio in dB of `got` against `want`, over their common part from
// `skip` samples on, at the lag within +-maxLag where they agree best.
inline double snrDb(const std::vector<std::int16_t>& want, const std::vector<std::int16_t>& got, int skip = 0, int maxLag = 0)
{
    double best = -1e9;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double signal = 0, noise = 0;
        for (std::size_t i = std::size_t(skip + std::abs(lag)); i < want.size(); ++i) {
            const long j = long(i) + lag;
            if (j < 0 || std::size_t(j) >= got.size())
                continue;
            signal += double(want[i]) * want[i];
            const double d = double(got[std::size_t(j)]) - want[i];
            noise += d * d;
        }
        if (signal > 0)
            best = std::max(best, 10 * std::log10(signal / std::max(noise, 1e-9)));
    }
    return best;
}

// The frequency in Hz of the strongest whole-Hz sine in `samples` (mono) between `from` and `to`.
inline double strongestHz(const std::vector<std::int16_t>& samples, int rate, int from, int to)
{
    double bestHz = 0, bestPower = -1;
    for (int hz = from; hz <= to; ++hz) {
        const double w = 2 * std::numbers::pi * hz / rate;
        double re = 0, im = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            re += samples[i] * std::cos(w * double(i));
            im += samples[i] * std::sin(w * double(i));
        }
        const double p = re * re + im * im;
        if (p > bestPower) {
            bestPower = p;
            bestHz = hz;
        }
    }
    return bestHz;
}

// Runs sox (or soxi) with `args`; its standard output, and false when it failed.
inline bool runSox(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace kivo::audio::codec::testing
