#include "audio/k4audio_format.h"

namespace kivo::audio {

std::optional<wave::WaveFormat> PcmWaveFormat(const TWaveFormatRec& format)
{
    const TWaveFormatEx h = format.header();
    if (h.wFormatTag != TWaveFormatEx::kFormatPcm)
        return std::nullopt;
    const wave::WaveFormat f {int(h.nSamplesPerSec), int(h.nChannels), int(h.wBitsPerSample)};
    if (!f.valid())
        return std::nullopt;
    return f;
}

QString FormatDetailsText(const TWaveFormatRec& format)
{
    const TWaveFormatEx h = format.header();
    if (h.wFormatTag != TWaveFormatEx::kFormatPcm || h.nSamplesPerSec == 0)
        return QString();
    const QString channels = h.nChannels == 1 ? QStringLiteral("Mono")
        : h.nChannels == 2                    ? QStringLiteral("Stereo")
                                              : QStringLiteral("%1 Channels").arg(h.nChannels);
    return QStringLiteral("%1 kHz, %2 Bit, %3")
        .arg(QString::number(h.nSamplesPerSec / 1000.0, 'f', 3), QString::number(h.wBitsPerSample), channels);
}

int AverageBytesPerSecond(const TWaveFormatRec& format)
{
    return int(format.header().nAvgBytesPerSec);
}

} // namespace kivo::audio
