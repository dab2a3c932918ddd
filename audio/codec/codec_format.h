#pragma once

// The wave formats the suite records, plays and sends, as the codec manager knows them: a
// format tag with its fields and extra bytes (a WAVEFORMATEX as files and settings keep it),
// the table of formats a user can choose from, their names ("PCM" and "11.025 kHz, 16 Bit,
// Mono"), the suggestion of a PCM format for any other, and which conversions exist.
//
// Codecs: PCM of 8 and 16 bits at any rate (rates changed with libsamplerate), CCITT A-law and
// u-law, IMA ADPCM, Microsoft ADPCM and GSM 6.10 (libgsm), each with one or two channels (GSM
// one, PCM up to eight). Any of them converts to any other.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace kivo::audio::codec {

// Format tags of the WAVEFORMATEX.
enum FormatTag : std::uint16_t {
    kTagPcm = 0x0001,
    kTagMsAdpcm = 0x0002,
    kTagALaw = 0x0006,
    kTagMuLaw = 0x0007,
    kTagImaAdpcm = 0x0011,
    kTagGsm610 = 0x0031,
};

// The largest format the codecs know (Microsoft ADPCM with its seven coefficient pairs): the
// size of the "fmt " chunk of every recording and of the format buffer of the reader.
constexpr int kMaxFormatSize = 50;
// The fixed part of a WAVEFORMATEX, and the part without the extra-size word.
constexpr int kFormatHeaderSize = 18;
constexpr int kPlainFormatSize = 16;

// A WAVEFORMATEX: the fields, and the extra bytes behind them (cbSize of them).
struct CodecFormat {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    QByteArray extra;

    // The format as bytes: 18 + the extra bytes.
    QByteArray bytes() const;
    // From a format as it lies in a file or a record: at least 16 bytes (a format without an
    // extra-size word has no extra bytes); the extra bytes are cut to what `bytes` holds.
    static std::optional<CodecFormat> fromBytes(const QByteArray& bytes);

    // Samples per channel in one block: 1 for PCM and G.711, the extra bytes' count for the
    // ADPCM codecs and GSM 6.10 (0 when they do not say).
    int samplesPerBlock() const;

    // Same fields and the same extra bytes.
    friend bool operator==(const CodecFormat&, const CodecFormat&) = default;
};

// The format of a tag with its usual block size, bytes per second and extra bytes (ADPCM
// blocks of 256 bytes per channel up to 11,025 Hz, larger above; GSM blocks of 65 bytes).
// `bits` counts for PCM only.
CodecFormat makeFormat(std::uint16_t tag, int rate, int channels, int bits = 16);
// PCM at a rate, with channels and bits.
inline CodecFormat pcmFormat(int rate, int channels = 1, int bits = 16)
{
    return makeFormat(kTagPcm, rate, channels, bits);
}

// Every format a user can choose, by tag (PCM, the ADPCM codecs, G.711, GSM), then rate,
// channels and bits.
const QList<CodecFormat>& formatTable();
// The tags the codecs know, in the order of the table.
QList<std::uint16_t> knownTags();

// "PCM", "Microsoft ADPCM", "CCITT A-Law", "CCITT u-Law", "IMA ADPCM", "GSM 6.10"; empty for a
// tag the codecs do not know.
QString tagName(std::uint16_t tag);
// The format's details: "11.025 kHz, 16 Bit, Mono" (PCM, G.711, ADPCM), "11.025 kHz, Mono"
// (GSM 6.10); empty for a format the codecs cannot use.
QString detailsText(const CodecFormat& format);
// The tag name, a blank and the details: "PCM 11.025 kHz, 16 Bit, Mono".
QString description(const CodecFormat& format);

// Why the codecs cannot use a format (fields that contradict each other or their codec, a rate
// or a channel count out of range); empty when they can.
QString formatProblem(const CodecFormat& format);
bool usable(const CodecFormat& format);

// The PCM format the codec manager suggests for `format`: PCM at its rate with `channels`
// channels (the format's own when 0), 8 bits for 8-bit PCM and 16 otherwise. Nothing for a
// format it cannot use.
std::optional<CodecFormat> suggestPcm(const CodecFormat& format, int channels = 0);
// Whether a stream from `source` to `target` can be opened (both usable, and the rates no more
// than 256 times apart).
bool canConvert(const CodecFormat& source, const CodecFormat& target);

} // namespace kivo::audio::codec
