// kivo_wavfilter IN.wav OUT.wav LOW_HZ HIGH_HZ
//
// Band-passes a WAV file exactly as the audio window's filter stage band-passes receiver audio
// (the same stage, the same signal-processing library, the same buffers of samples), so that
// its cost can be set beside another program's on the same file, process against process:
//
//   kivo_wavfilter in.wav out.wav 300 3000      against      sox in.wav out.wav sinc 300-3000
//
// The file must be PCM, mono, 8 or 16 bits, as the audio window records and plays it. The
// output keeps the input's format; it is written through the suite's checked writer, so a
// failed run leaves no file behind. Exit status 0, or 1 with the reason on stderr.

#include "audio/codec/riff_wave.h"
#include "audio/k4audio_filter.h"
#include "audio/k4audioclasses_2.h"
#include "platform/app/file_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace kivo;
using namespace kivo::audio;

constexpr qint64 kReadBlock = 1 << 20; // bytes read and filtered at a time

QByteArray le32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray chunk(const char* id, std::uint32_t size)
{
    return QByteArray(id, 4) + le32(size);
}

int fail(const QString& why)
{
    QTextStream(stderr) << "kivo_wavfilter: " << why << '\n';
    return 1;
}

bool number(const QString& text, float* value)
{
    bool ok = false;
    *value = text.toFloat(&ok);
    return ok && *value > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    float low = 0, high = 0;
    if (args.size() != 5 || !number(args[3], &low) || !number(args[4], &high))
        return fail(QStringLiteral("usage: kivo_wavfilter IN.wav OUT.wav LOW_HZ HIGH_HZ (edges in Hz, above 0)"));
    if (!(high > low))
        return fail(QStringLiteral("the high edge (%1 Hz) must lie above the low one (%2 Hz)").arg(high).arg(low));

    QFile in;
    QString why;
    codec::WaveFileInfo info;
    if (!codec::openRegularFile(args[1], in, &why) || codec::readWaveFile(in, info, &why) != codec::kWaveRead)
        return fail(QStringLiteral("%1: %2").arg(args[1], why));
    const codec::CodecFormat& f = info.fields;
    if (f.tag != 1 || f.channels != 1 || (f.bitsPerSample != 8 && f.bitsPerSample != 16))
        return fail(QStringLiteral("%1: the filter takes PCM mono of 8 or 16 bits, not this file's format").arg(args[1]));
    if (info.format.size() > TWaveFormatRec::kFormatSize)
        return fail(QStringLiteral("%1: its format chunk is too large").arg(args[1]));

    // The filter stage as the audio window's playing pipeline makes it: band-pass on, LMS off.
    TK4AudioContainer container(TAudioMode::Play, -1, -1, TAudioSource {});
    if (!container.Dsx().Loaded())
        return fail(QStringLiteral("the signal-processing library kivo4dsx cannot be loaded"));
    TDSPSettingsRec dsp;
    dsp.Enabled = 1;
    dsp.BandPass = 1;
    dsp.LowCut = low;
    dsp.HighCut = high;
    container.SetDSPSettings(dsp);
    TWaveFormatRec format;
    std::copy(info.format.begin(), info.format.end(), format.Format.begin());
    format.Size = std::uint8_t(info.format.size());
    TK4AudioFilter filter(&container);
    filter.SetFormat(format);
    filter.Open();
    if (!filter.BandPassRunning())
        return fail(QStringLiteral("no band-pass from %1 Hz to %2 Hz at %3 samples a second").arg(low).arg(high).arg(f.rate));

    // RIFF "WAVE", the input's own "fmt " chunk, then the data as it is filtered.
    const std::int64_t dataSize = info.dataSize - info.dataSize % f.blockAlign;
    QByteArray fmt = chunk("fmt ", std::uint32_t(info.format.size())) + info.format;
    if (info.format.size() % 2)
        fmt.append('\0');
    const std::int64_t riffSize = 4 + fmt.size() + 8 + dataSize + dataSize % 2;
    if (riffSize > 0xFFFFFFFFLL)
        return fail(QStringLiteral("%1: too much data for a WAV file").arg(args[1]));
    FileWriter out(args[2]);
    if (!out.open())
        return fail(out.error().text);
    out.write(chunk("RIFF", std::uint32_t(riffSize)) + "WAVE" + fmt + chunk("data", std::uint32_t(dataSize)));
    if (!in.seek(info.dataOffset))
        return fail(QStringLiteral("%1: %2").arg(args[1], in.errorString()));
    std::vector<char> block(std::size_t(std::min<std::int64_t>(kReadBlock, std::max<std::int64_t>(dataSize, 1))));
    for (std::int64_t done = 0; done < dataSize;) {
        const qint64 want = std::min<std::int64_t>(qint64(block.size()), dataSize - done);
        if (in.read(block.data(), want) != want)
            return fail(QStringLiteral("%1: the data ends early: %2").arg(args[1], in.errorString()));
        filter.Data(nullptr, block.data(), int(want));
        if (out.write(block.data(), want) != want)
            break; // the writer keeps the reason for commit()
        done += want;
    }
    if (dataSize % 2)
        out.write("\0", 1);
    filter.Close();
    if (!out.commit())
        return fail(out.error().text);
    return 0;
}
