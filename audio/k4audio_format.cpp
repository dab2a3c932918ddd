#include "audio/k4audio_format.h"

#include <algorithm>
#include <cstring>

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

codec::CodecFormat CodecFormatOf(const TWaveFormatRec& format)
{
    const int extra = std::min<int>(format.header().cbSize, TWaveFormatRec::kFormatSize - codec::kFormatHeaderSize);
    const QByteArray bytes(reinterpret_cast<const char*>(format.Format.data()), codec::kFormatHeaderSize + extra);
    QByteArray withSize = bytes;
    // The extra-size word as far as the record holds extra bytes.
    withSize[16] = char(extra & 0xFF);
    withSize[17] = char((extra >> 8) & 0xFF);
    return *codec::CodecFormat::fromBytes(withSize);
}

TWaveFormatRec WaveFormatRecOf(const codec::CodecFormat& format)
{
    TWaveFormatRec rec;
    const QByteArray bytes = format.bytes().left(TWaveFormatRec::kFormatSize);
    std::memcpy(rec.Format.data(), bytes.constData(), std::size_t(bytes.size()));
    rec.Size = std::uint8_t(bytes.size());
    return rec;
}

QString FormatDetailsText(const TWaveFormatRec& format)
{
    return codec::detailsText(CodecFormatOf(format));
}

bool FormatDescription(const TWaveFormatRec& format, QString& text)
{
    text = FormatDetailsText(format).left(128);
    return !text.isEmpty();
}

int AverageBytesPerSecond(const TWaveFormatRec& format)
{
    return int(format.header().nAvgBytesPerSec);
}

} // namespace kivo::audio
