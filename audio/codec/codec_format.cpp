#include "audio/codec/codec_format.h"

#include "platform/records/le_codec.h"

#include <array>
#include <cmath>

namespace kivo::audio::codec {

namespace {

// The rates of the table: PCM at the usual rates, the compressed codecs at the four of old.
constexpr std::array<int, 7> kPcmRates {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr std::array<int, 4> kCodecRates {8000, 11025, 22050, 44100};

// The seven predictor coefficient pairs of Microsoft ADPCM, as every encoder writes them.
constexpr std::array<std::array<std::int16_t, 2>, 7> kMsAdpcmCoefficients {{
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

constexpr int kGsmBlockBytes = 65;
constexpr int kGsmBlockSamples = 320;

int adpcmBlockAlign(int rate, int channels)
{
    const int perChannel = rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024;
    return perChannel * channels;
}

int imaSamplesPerBlock(int blockAlign, int channels)
{
    return (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
}

int msAdpcmSamplesPerBlock(int blockAlign, int channels)
{
    return (blockAlign - 7 * channels) * 2 / channels + 2;
}

std::uint16_t le16(const QByteArray& b, int at)
{
    return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}

void put16(QByteArray& b, std::uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

} // namespace

QByteArray CodecFormat::bytes() const
{
    records::RecordWriter w(kFormatHeaderSize + int(extra.size()));
    w.u16(tag);
    w.u16(channels);
    w.u32(rate);
    w.u32(avgBytesPerSec);
    w.u16(blockAlign);
    w.u16(bitsPerSample);
    w.u16(std::uint16_t(extra.size()));
    w.bytes(extra, int(extra.size()));
    return w.finish();
}

std::optional<CodecFormat> CodecFormat::fromBytes(const QByteArray& bytes)
{
    if (bytes.size() < kPlainFormatSize)
        return std::nullopt;
    records::RecordReader r(bytes);
    CodecFormat f;
    f.tag = r.u16();
    f.channels = r.u16();
    f.rate = r.u32();
    f.avgBytesPerSec = r.u32();
    f.blockAlign = r.u16();
    f.bitsPerSample = r.u16();
    if (bytes.size() >= kFormatHeaderSize) {
        const int extraSize = r.u16();
        f.extra = bytes.mid(kFormatHeaderSize, extraSize);
    }
    return f;
}

int CodecFormat::samplesPerBlock() const
{
    switch (tag) {
    case kTagPcm:
    case kTagALaw:
    case kTagMuLaw:
        return 1;
    case kTagImaAdpcm:
    case kTagMsAdpcm:
    case kTagGsm610:
        return extra.size() >= 2 ? le16(extra, 0) : 0;
    default:
        return 0;
    }
}

CodecFormat makeFormat(std::uint16_t tag, int rate, int channels, int bits)
{
    CodecFormat f;
    f.tag = tag;
    f.channels = std::uint16_t(channels);
    f.rate = std::uint32_t(rate);
    switch (tag) {
    case kTagPcm:
        f.bitsPerSample = std::uint16_t(bits);
        f.blockAlign = std::uint16_t(channels * bits / 8);
        f.avgBytesPerSec = std::uint32_t(rate) * f.blockAlign;
        break;
    case kTagALaw:
    case kTagMuLaw:
        f.bitsPerSample = 8;
        f.blockAlign = std::uint16_t(channels);
        f.avgBytesPerSec = std::uint32_t(rate) * f.blockAlign;
        break;
    case kTagImaAdpcm: {
        f.bitsPerSample = 4;
        f.blockAlign = std::uint16_t(adpcmBlockAlign(rate, channels));
        const int spb = imaSamplesPerBlock(f.blockAlign, channels);
        f.avgBytesPerSec = std::uint32_t(std::int64_t(rate) * f.blockAlign / spb);
        put16(f.extra, std::uint16_t(spb));
        break;
    }
    case kTagMsAdpcm: {
        f.bitsPerSample = 4;
        f.blockAlign = std::uint16_t(adpcmBlockAlign(rate, channels));
        const int spb = msAdpcmSamplesPerBlock(f.blockAlign, channels);
        f.avgBytesPerSec = std::uint32_t(std::int64_t(rate) * f.blockAlign / spb);
        put16(f.extra, std::uint16_t(spb));
        put16(f.extra, std::uint16_t(kMsAdpcmCoefficients.size()));
        for (const auto& pair : kMsAdpcmCoefficients) {
            put16(f.extra, std::uint16_t(pair[0]));
            put16(f.extra, std::uint16_t(pair[1]));
        }
        break;
    }
    case kTagGsm610:
        f.bitsPerSample = 0;
        f.blockAlign = kGsmBlockBytes;
        f.avgBytesPerSec = std::uint32_t(std::int64_t(rate) * kGsmBlockBytes / kGsmBlockSamples);
        put16(f.extra, kGsmBlockSamples);
        break;
    default:
        break;
    }
    return f;
}

const QList<CodecFormat>& formatTable()
{
    static const QList<CodecFormat> table = [] {
        QList<CodecFormat> t;
        for (std::uint16_t tag : knownTags()) {
            if (tag == kTagPcm) {
                for (int rate : kPcmRates)
                    for (int channels : {1, 2})
                        for (int bits : {8, 16})
                            t << makeFormat(tag, rate, channels, bits);
                continue;
            }
            for (int rate : kCodecRates)
                for (int channels : {1, 2})
                    if (tag != kTagGsm610 || channels == 1)
                        t << makeFormat(tag, rate, channels);
        }
        return t;
    }();
    return table;
}

QList<std::uint16_t> knownTags()
{
    return {kTagPcm, kTagMsAdpcm, kTagALaw, kTagMuLaw, kTagImaAdpcm, kTagGsm610};
}

QString tagName(std::uint16_t tag)
{
    switch (tag) {
    case kTagPcm: return QStringLiteral("PCM");
    case kTagMsAdpcm: return QStringLiteral("Microsoft ADPCM");
    case kTagALaw: return QStringLiteral("CCITT A-Law");
    case kTagMuLaw: return QStringLiteral("CCITT u-Law");
    case kTagImaAdpcm: return QStringLiteral("IMA ADPCM");
    case kTagGsm610: return QStringLiteral("GSM 6.10");
    default: return QString();
    }
}

QString detailsText(const CodecFormat& format)
{
    if (!usable(format))
        return QString();
    const QString rate = QString::number(format.rate / 1000.0, 'f', 3) + QStringLiteral(" kHz");
    const QString channels = format.channels == 1 ? QStringLiteral("Mono")
        : format.channels == 2                    ? QStringLiteral("Stereo")
                                                  : QStringLiteral("%1 Channels").arg(format.channels);
    if (format.tag == kTagGsm610)
        return rate + QStringLiteral(", ") + channels;
    return QStringLiteral("%1, %2 Bit, %3").arg(rate).arg(format.bitsPerSample).arg(channels);
}

QString description(const CodecFormat& format)
{
    const QString details = detailsText(format);
    return details.isEmpty() ? QString() : tagName(format.tag) + u' ' + details;
}

QString formatProblem(const CodecFormat& f)
{
    if (tagName(f.tag).isEmpty())
        return QStringLiteral("format tag %1 is not known").arg(f.tag);
    // PCM of more channels is mixed down; the codecs hold one or two (GSM one).
    const int maxChannels = f.tag == kTagPcm ? 8 : f.tag == kTagGsm610 ? 1 : 2;
    if (f.channels < 1 || f.channels > maxChannels)
        return QStringLiteral("%1 channels").arg(f.channels);
    if (f.rate < 1000 || f.rate > 192000)
        return QStringLiteral("%1 samples per second").arg(f.rate);
    if (f.avgBytesPerSec == 0)
        return QStringLiteral("no bytes per second");
    const int ch = f.channels;
    switch (f.tag) {
    case kTagPcm:
        if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
            return QStringLiteral("%1 bits per sample").arg(f.bitsPerSample);
        if (f.blockAlign != ch * f.bitsPerSample / 8)
            return QStringLiteral("block alignment %1").arg(f.blockAlign);
        return QString();
    case kTagALaw:
    case kTagMuLaw:
        if (f.bitsPerSample != 8 || f.blockAlign != ch)
            return QStringLiteral("%1 bits per sample, block alignment %2").arg(f.bitsPerSample).arg(f.blockAlign);
        return QString();
    case kTagImaAdpcm:
        if (f.bitsPerSample != 4 || f.blockAlign <= 4 * ch || f.blockAlign % (4 * ch) != 0)
            return QStringLiteral("%1 bits per sample, block alignment %2").arg(f.bitsPerSample).arg(f.blockAlign);
        if (f.samplesPerBlock() != imaSamplesPerBlock(f.blockAlign, ch))
            return QStringLiteral("%1 samples per block").arg(f.samplesPerBlock());
        return QString();
    case kTagMsAdpcm: {
        if (f.bitsPerSample != 4 || f.blockAlign <= 7 * ch)
            return QStringLiteral("%1 bits per sample, block alignment %2").arg(f.bitsPerSample).arg(f.blockAlign);
        if (f.samplesPerBlock() != msAdpcmSamplesPerBlock(f.blockAlign, ch))
            return QStringLiteral("%1 samples per block").arg(f.samplesPerBlock());
        const int coefficients = f.extra.size() >= 4 ? le16(f.extra, 2) : 0;
        if (coefficients < 1 || coefficients > 256 || f.extra.size() < 4 + 4 * coefficients)
            return QStringLiteral("%1 predictor coefficients").arg(coefficients);
        return QString();
    }
    case kTagGsm610:
        if (f.blockAlign != kGsmBlockBytes || f.samplesPerBlock() != kGsmBlockSamples)
            return QStringLiteral("block alignment %1, %2 samples per block").arg(f.blockAlign).arg(f.samplesPerBlock());
        return QString();
    default:
        return QStringLiteral("format tag %1 is not known").arg(f.tag);
    }
}

bool usable(const CodecFormat& format)
{
    return formatProblem(format).isEmpty();
}

std::optional<CodecFormat> suggestPcm(const CodecFormat& format, int channels)
{
    if (!usable(format))
        return std::nullopt;
    const int bits = format.tag == kTagPcm && format.bitsPerSample == 8 ? 8 : 16;
    return pcmFormat(int(format.rate), channels > 0 ? channels : format.channels, bits);
}

bool canConvert(const CodecFormat& source, const CodecFormat& target)
{
    if (!usable(source) || !usable(target))
        return false;
    const double ratio = double(target.rate) / double(source.rate);
    return ratio >= 1.0 / 256 && ratio <= 256;
}

} // namespace kivo::audio::codec
