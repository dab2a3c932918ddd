// The codec layer: the format table and its names, the conversion stream of every codec, and
// sox and libsndfile as the independent readers and writers of the same codecs.

#include "audio/codec/codec_stream.h"
#include "audio/codec/riff_wave.h"
#include "audio/codec/wave_file_decoder.h"

#include "audio/codec/tests/codec_test_support.h"
#include "tests/support/kivo_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace kivo::audio::codec;
using namespace kivo::audio::codec::testing;

namespace {

// 11025 Hz mono 16-bit PCM: the source and the reference format of the conversions below.
const CodecFormat kCapture = pcmFormat(11025, 1, 16);

// Every codec at the capture rate, with how close to the source its round trip stays.
struct CodecCase {
    const char* name;
    CodecFormat format;
    // Lowest signal-to-noise ratio, in dB, the round trip through this codec must beat.
    double minSnrDb;
};

// Lossless 16-bit PCM must stay near perfect at 90 dB; GSM, the coarsest, only needs 8 dB.
std::vector<CodecCase> codecCases()
{
    return {
        {"pcm16", pcmFormat(11025, 1, 16), 90},
        {"pcm8", pcmFormat(11025, 1, 8), 35},
        {"alaw", makeFormat(kTagALaw, 11025, 1), 30},
        {"ulaw", makeFormat(kTagMuLaw, 11025, 1), 30},
        {"ima", makeFormat(kTagImaAdpcm, 11025, 1), 20},
        {"msadpcm", makeFormat(kTagMsAdpcm, 11025, 1), 20},
        {"gsm", makeFormat(kTagGsm610, 11025, 1), 8},
    };
}

// One convert call for the whole buffer, then flush for what the stream still holds. An empty
// result when the stream cannot be opened makes the callers' size and SNR checks fail.
QByteArray convertAll(const CodecFormat& from, const CodecFormat& to, const QByteArray& in, std::int64_t* frames = nullptr)
{
    auto s = CodecStream::open(from, to, false);
    if (!s)
        return {};
    QByteArray out = s->convert(in.constData(), int(in.size()));
    out += s->flush();
    if (frames)
        *frames = s->framesOut();
    return out;
}

QString homePath(const QString& name)
{
    // Every file a test writes goes into the test home folder.
    return QDir(kivo::test::homeFolder()).filePath(name);
}

// A WAV file of `data` in `format` as the recorder writes it.
void writeWav(const QString& path, const CodecFormat& format, const QByteArray& data, std::uint32_t frames)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QByteArray fmt = format.bytes();
    // Zero-filled to kMaxFormatSize, so every file's fmt chunk has that size whatever the codec.
    fmt.append(QByteArray(kMaxFormatSize - fmt.size(), '\0'));
    // The fact callback ignores the byte count and gives back the frame count the caller passed.
    const WaveWriteResult r = writeWaveFile(path, fmt, format.blockAlign, [&](std::int64_t) { return frames; }, in, data.size());
    // An ASSERT in a void helper only leaves the helper; the calling test goes on.
    ASSERT_EQ(r.code, 0) << r.error.toStdString();
}

} // namespace

TEST(CodecFormats, NamesAndDescriptionsAreTheCodecManagersOwn)
{
    const struct {
        CodecFormat format;
        const char* description;
    } cases[] = {
        {pcmFormat(11025, 1, 16), "PCM 11.025 kHz, 16 Bit, Mono"},
        {pcmFormat(44100, 2, 8), "PCM 44.100 kHz, 8 Bit, Stereo"},
        {makeFormat(kTagALaw, 8000, 1), "CCITT A-Law 8.000 kHz, 8 Bit, Mono"},
        {makeFormat(kTagMuLaw, 22050, 2), "CCITT u-Law 22.050 kHz, 8 Bit, Stereo"},
        {makeFormat(kTagImaAdpcm, 11025, 1), "IMA ADPCM 11.025 kHz, 4 Bit, Mono"},
        {makeFormat(kTagMsAdpcm, 11025, 2), "Microsoft ADPCM 11.025 kHz, 4 Bit, Stereo"},
        {makeFormat(kTagGsm610, 11025, 1), "GSM 6.10 11.025 kHz, Mono"},
    };
    // Each known format's description must match its text exactly.
    for (const auto& c : cases)
        EXPECT_EQ(description(c.format), c.description);
    CodecFormat unknown = kCapture;
    // An unknown tag yields empty text, both for the description and for the tag name.
    unknown.tag = 0x55;
    EXPECT_EQ(description(unknown), "");
    EXPECT_EQ(tagName(0x55), "");
}

TEST(CodecFormats, TheTableHoldsEveryCodecConvertibleFromTheCaptureFormatWithinTheLargestFormat)
{
    QList<std::uint16_t> tags;
    for (const CodecFormat& f : formatTable()) {
        SCOPED_TRACE(description(f).toStdString());
        EXPECT_TRUE(usable(f)) << formatProblem(f).toStdString();
        EXPECT_TRUE(canConvert(kCapture, f));
        EXPECT_TRUE(canConvert(f, kCapture));
        EXPECT_LE(f.bytes().size(), kMaxFormatSize);
        // Tags are collected in first-seen order, so the table must list the codecs in the order
        // knownTags gives.
        if (!tags.contains(f.tag))
            tags << f.tag;
    }
    EXPECT_EQ(tags, knownTags());
    EXPECT_TRUE(formatTable().contains(kCapture));
    // The fields of the ADPCM codecs and GSM as WAV files carry them.
    const CodecFormat ima = makeFormat(kTagImaAdpcm, 11025, 1);
    EXPECT_EQ(ima.blockAlign, 256);
    // An IMA block is a 4-byte header holding one sample, then two samples per byte: (256 − 4) × 2
    // + 1 = 505.
    EXPECT_EQ(ima.samplesPerBlock(), 505);
    // Bytes per second from the block: 11025 × 256 / 505 = 5588.9, truncated to 5588.
    EXPECT_EQ(ima.avgBytesPerSec, 5588u);
    EXPECT_EQ(ima.bytes().size(), 20);
    const CodecFormat ms = makeFormat(kTagMsAdpcm, 22050, 1);
    EXPECT_EQ(ms.blockAlign, 512);
    // An MS ADPCM mono block has a 7-byte header holding two samples: (512 − 7) × 2 + 2 = 1012.
    EXPECT_EQ(ms.samplesPerBlock(), 1012);
    EXPECT_EQ(ms.bytes().size(), kMaxFormatSize);
    const CodecFormat gsm = makeFormat(kTagGsm610, 8000, 1);
    EXPECT_EQ(gsm.blockAlign, 65);
    EXPECT_EQ(gsm.samplesPerBlock(), 320);
    // GSM 8000 Hz: 8000 × 65 / 320 = 1625 bytes per second.
    EXPECT_EQ(gsm.avgBytesPerSec, 1625u);
}

TEST(CodecFormats, FormatsThatContradictThemselvesAreRefusedWithTheirReason)
{
    // Copies the format, applies one change, and returns the copy, so each case differs from a
    // valid format in one field.
    auto with = [](CodecFormat f, auto change) {
        change(f);
        return f;
    };
    const struct {
        const char* name;
        CodecFormat format;
        const char* reason;
    } cases[] = {
        {"unknown tag", with(kCapture, [](CodecFormat& f) { f.tag = 0x42; }), "format tag 66 is not known"},
        {"no channels", with(kCapture, [](CodecFormat& f) { f.channels = 0; }), "0 channels"},
        {"stereo GSM", with(makeFormat(kTagGsm610, 8000, 1), [](CodecFormat& f) { f.channels = 2; }), "2 channels"},
        {"slow rate", with(kCapture, [](CodecFormat& f) { f.rate = 500; }), "500 samples per second"},
        {"no bytes per second", with(kCapture, [](CodecFormat& f) { f.avgBytesPerSec = 0; }), "no bytes per second"},
        {"12-bit PCM", with(kCapture, [](CodecFormat& f) { f.bitsPerSample = 12; }), "12 bits per sample"},
        {"PCM block", with(kCapture, [](CodecFormat& f) { f.blockAlign = 4; }), "block alignment 4"},
        {"IMA block", with(makeFormat(kTagImaAdpcm, 11025, 1), [](CodecFormat& f) { f.blockAlign = 258; }),
         "4 bits per sample, block alignment 258"},
        {"IMA samples", with(makeFormat(kTagImaAdpcm, 11025, 1), [](CodecFormat& f) { f.extra[0] = 1; }),
         "257 samples per block"},
        {"MS coefficients", with(makeFormat(kTagMsAdpcm, 11025, 1), [](CodecFormat& f) { f.extra.truncate(10); }),
         "7 predictor coefficients"},
        {"GSM block", with(makeFormat(kTagGsm610, 8000, 1), [](CodecFormat& f) { f.blockAlign = 64; }),
         "block alignment 64, 320 samples per block"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatProblem(c.format), c.reason) << c.name;
        EXPECT_FALSE(canConvert(kCapture, c.format)) << c.name;
        QString why;
        EXPECT_EQ(CodecStream::open(kCapture, c.format, true, &why), nullptr) << c.name;
        // When the target is refused, open returns no stream and gives the same reason, prefixed
        // with "target format: ".
        EXPECT_EQ(why, QStringLiteral("target format: ") + c.reason) << c.name;
    }
}

TEST(CodecFormats, TheSuggestionIsPcmAtTheFormatsRateWithTheChannelsAsked)
{
    // ADPCM and other codecs suggest 16-bit PCM at their own rate, with the channel count given.
    EXPECT_EQ(suggestPcm(makeFormat(kTagImaAdpcm, 22050, 2), 1), pcmFormat(22050, 1, 16));
    EXPECT_EQ(suggestPcm(makeFormat(kTagGsm610, 8000, 1)), pcmFormat(8000, 1, 16));
    // PCM keeps its own sample size, so 8-bit stereo becomes 8-bit mono.
    EXPECT_EQ(suggestPcm(pcmFormat(44100, 2, 8), 1), pcmFormat(44100, 1, 8));
    // Without a channel argument, the suggestion keeps the format's two channels.
    EXPECT_EQ(suggestPcm(makeFormat(kTagMuLaw, 11025, 2)), pcmFormat(11025, 2, 16));
    CodecFormat bad = kCapture;
    bad.channels = 0;
    // A format with no channels has no suggestion.
    EXPECT_FALSE(suggestPcm(bad, 1));
}

TEST(CodecStream, EveryCodecGivesTheToneBackWithinItsError)
{
    const std::vector<std::int16_t> source = tone(11025, 700, 1.0, 0.5);
    const QByteArray pcm = bytesOf(source);
    for (const CodecCase& c : codecCases()) {
        SCOPED_TRACE(c.name);
        std::int64_t frames = 0;
        const QByteArray coded = convertAll(kCapture, c.format, pcm, &frames);
        ASSERT_FALSE(coded.isEmpty());
        // framesOut counts the source frames, not the padding that fills the last block.
        EXPECT_EQ(frames, std::int64_t(source.size())) << "every frame counted, the padding not";
        EXPECT_EQ(coded.size() % c.format.blockAlign, 0) << "whole blocks only";
        const std::vector<std::int16_t> back = samplesOf(convertAll(c.format, kCapture, coded));
        EXPECT_GE(back.size(), source.size());
        // Decoding gives every source sample back, plus less than one block of padding.
        EXPECT_LT(back.size(), source.size() + std::size_t(c.format.samplesPerBlock())) << "one block of padding at most";
        EXPECT_GT(snrDb(source, back), c.minSnrDb);
    }
}

TEST(CodecStream, BuffersOfAnySizeGiveTheBytesOfOneBufferAndNothingIsDropped)
{
    const QByteArray pcm = bytesOf(tone(11025, 440, 0.7, 0.4));
    // Uneven sizes, cycled until the tone is used up, so blocks start and end in the middle of the
    // pieces.
    const int pieces[] = {2048, 1000, 7, 1, 4095, 300};
    for (const CodecCase& c : codecCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = convertAll(kCapture, c.format, pcm);
        auto s = CodecStream::open(kCapture, c.format, true);
        ASSERT_TRUE(s);
        QByteArray streamed;
        int at = 0;
        for (int i = 0; at < pcm.size(); ++i) {
            const int n = std::min<int>(pieces[i % 6], int(pcm.size()) - at);
            const QByteArray out = s->convert(pcm.constData() + at, n);
            // No piece may produce more than destinationSize promises for its input length.
            EXPECT_LE(out.size(), s->destinationSize(n));
            streamed += out;
            at += n;
        }
        streamed += s->flush();
        EXPECT_EQ(streamed, whole);
        // Back the other way, a compressed block cut across buffers.
        auto back = CodecStream::open(c.format, kCapture, true);
        QByteArray decoded;
        // 100-byte pieces split every compressed block (256, 65 or more bytes) across calls, so
        // the decoder must carry partial blocks.
        for (int i = 0; i < whole.size(); i += 100)
            decoded += back->convert(whole.constData() + i, std::min<int>(100, int(whole.size()) - i));
        decoded += back->flush();
        EXPECT_EQ(decoded, convertAll(c.format, kCapture, whole));
    }
}

TEST(CodecStream, ARateChangeKeepsPitchAndLength)
{
    const std::vector<std::int16_t> source = tone(11025, 1000, 2.0, 0.5);
    for (int rate : {8000, 22050, 44100}) {
        SCOPED_TRACE(rate);
        std::int64_t frames = 0;
        const std::vector<std::int16_t> out = samplesOf(convertAll(kCapture, pcmFormat(rate), bytesOf(source), &frames));
        // A 2-second tone must come out as about 2 × rate frames, within 0.2%.
        EXPECT_NEAR(double(out.size()), 2.0 * rate, rate * 0.002);
        EXPECT_EQ(frames, std::int64_t(out.size()));
        // The strongest frequency between 900 and 1100 Hz stays at 1000 Hz, so the pitch is kept.
        EXPECT_EQ(strongestHz(out, rate, 900, 1100), 1000);
    }
    // And into a codec at another rate at once.
    const CodecFormat gsm8k = makeFormat(kTagGsm610, 8000, 1);
    std::int64_t frames = 0;
    const QByteArray coded = convertAll(kCapture, gsm8k, bytesOf(source), &frames);
    // Resampling and GSM encoding in one stream: 2 s at 8000 Hz is about 16000 frames.
    EXPECT_NEAR(double(frames), 16000, 20);
    const std::vector<std::int16_t> back = samplesOf(convertAll(gsm8k, pcmFormat(8000), coded));
    EXPECT_EQ(strongestHz(back, 8000, 900, 1100), 1000);
}

TEST(CodecStream, ChannelsAreMixedToMonoAndCopiedToStereo)
{
    // Left and right of opposite sign mix to silence; mono becomes two equal channels.
    std::vector<std::int16_t> stereo;
    for (int i = 0; i < 1000; ++i)
        stereo.insert(stereo.end(), {std::int16_t(1000 + i), std::int16_t(-1000 - i)});
    const std::vector<std::int16_t> mono = samplesOf(convertAll(pcmFormat(11025, 2), kCapture, bytesOf(stereo)));
    ASSERT_EQ(mono.size(), 1000u);
    EXPECT_EQ(std::count(mono.begin(), mono.end(), 0), 1000);

    // Mono to stereo copies each sample into both channels.
    const std::vector<std::int16_t> up = samplesOf(convertAll(kCapture, pcmFormat(11025, 2), bytesOf({5, -7, 9})));
    EXPECT_EQ(up, (std::vector<std::int16_t> {5, 5, -7, -7, 9, 9}));
}

TEST(CodecStream, TheSameFormatPassesThroughInWholeBlocks)
{
    const CodecFormat ima = makeFormat(kTagImaAdpcm, 11025, 1);
    auto s = CodecStream::open(ima, ima, true);
    ASSERT_TRUE(s);
    // 868 bytes: three 256-byte IMA blocks and 100 bytes more.
    QByteArray blocks(3 * 256 + 100, '\x5a');
    EXPECT_EQ(s->convert(blocks.constData(), 300), blocks.left(256));
    // The first call passes one block out of 300 bytes and holds the remaining 44.
    EXPECT_EQ(s->pendingSourceBytes(), 44);
    // The 44 held bytes plus the remaining 568 make 612: two blocks (512 bytes) out, 100 held.
    EXPECT_EQ(s->convert(blocks.constData() + 300, int(blocks.size()) - 300), blocks.mid(256, 512));
    // Three blocks of 505 samples each.
    EXPECT_EQ(s->framesOut(), 3 * 505);
    EXPECT_EQ(s->flush(), QByteArray()) << "a block cut short is not passed on";
}

// Blocks no encoder writes, as a damaged or hostile file holds them: every codec decodes them
// to samples without overflowing its arithmetic (the sanitizers of the test build stop the
// program at the first overflow).
TEST(CodecStream, HostileBlocksDecodeToSamples)
{
    // A block of `size` bytes of `fill`, its first bytes replaced by `head`.
    auto block = [](int size, char fill, const QByteArray& head) { return head + QByteArray(size - head.size(), fill); };
    const struct {
        const char* name;
        CodecFormat format;
        QByteArray blocks;
    } cases[] = {
        // The step (0x7FFF) grows by 768/256 at every code 7 until it reaches its limit.
        {"msadpcm largest step, growing codes", makeFormat(kTagMsAdpcm, 11025, 1),
         block(256, '\x77', QByteArray("\x00\xff\x7f\x00\x00\x00\x00", 7)).repeated(4)},
        {"msadpcm negative step, predictor past the table", makeFormat(kTagMsAdpcm, 11025, 1),
         block(256, '\x88', QByteArray("\xff\x00\x80\xff\x7f\x00\x80", 7)).repeated(2)},
        {"msadpcm stereo, all bits set", makeFormat(kTagMsAdpcm, 22050, 2), QByteArray(4 * 512, '\xff')},
        {"ima step index past the table", makeFormat(kTagImaAdpcm, 11025, 1),
         block(256, '\x77', QByteArray("\xff\x7f\x7f\x00", 4)).repeated(3)},
        {"ima all bits set", makeFormat(kTagImaAdpcm, 22050, 2), QByteArray(4 * 512, '\xff')},
        {"gsm all bits set", makeFormat(kTagGsm610, 11025, 1), QByteArray(10 * 65, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t frames = 0;
        const QByteArray out = convertAll(c.format, kCapture, c.blocks, &frames);
        EXPECT_GT(frames, 0);
        // kCapture is 16-bit mono, so every decoded frame is 2 bytes.
        EXPECT_EQ(out.size(), frames * 2);
    }
}

// ---------------------------------------------------------------------------------------------
// sox and libsndfile: what we code, they decode; what sox codes, we decode.

struct SoxEncoding {
    const char* name;
    CodecFormat format;
    // The sox output options that produce the same encoding.
    QStringList soxArgs;
    double minSnrDb;
};

// The codec cases again, plus stereo and 22050 Hz cases that exercise the multi-channel paths.
std::vector<SoxEncoding> soxEncodings()
{
    return {
        {"pcm16", pcmFormat(11025, 1, 16), {"-e", "signed-integer", "-b", "16"}, 90},
        {"pcm8", pcmFormat(11025, 1, 8), {"-e", "unsigned-integer", "-b", "8"}, 35},
        {"alaw", makeFormat(kTagALaw, 11025, 1), {"-e", "a-law"}, 30},
        {"ulaw", makeFormat(kTagMuLaw, 11025, 1), {"-e", "u-law"}, 30},
        {"ima", makeFormat(kTagImaAdpcm, 11025, 1), {"-e", "ima-adpcm"}, 20},
        {"msadpcm", makeFormat(kTagMsAdpcm, 11025, 1), {"-e", "ms-adpcm"}, 20},
        {"gsm", makeFormat(kTagGsm610, 11025, 1), {"-e", "gsm-full-rate"}, 8},
        {"ima-stereo-22k", makeFormat(kTagImaAdpcm, 22050, 2), {"-e", "ima-adpcm", "-c", "2"}, 20},
        {"msadpcm-stereo", makeFormat(kTagMsAdpcm, 11025, 2), {"-e", "ms-adpcm", "-c", "2"}, 20},
    };
}

// sox's reading of a WAV file as 16-bit mono at the capture rate.
std::vector<std::int16_t> soxDecode(const QString& wav)
{
    const QString raw = wav + ".raw";
    QString out;
    // sox resamples to 11025 Hz and mixes to mono, so files at other rates or with two channels
    // are compared on the source's terms. EXPECT rather than ASSERT lets the read below run even
    // when sox failed.
    EXPECT_TRUE(runSox("sox", {wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "1", "-r", "11025", raw}, &out))
        << out.toStdString();
    QFile f(raw);
    f.open(QIODevice::ReadOnly);
    return samplesOf(f.readAll());
}

TEST(CodecsBySox, SoxAndLibsndfileDecodeWhatWeCode)
{
    const std::vector<std::int16_t> source = tone(11025, 700, 1.0, 0.5);
    for (const SoxEncoding& e : soxEncodings()) {
        SCOPED_TRACE(e.name);
        std::int64_t frames = 0;
        const QByteArray coded = convertAll(kCapture, e.format, bytesOf(source), &frames);
        const QString wav = homePath(QStringLiteral("%1.wav").arg(e.name));
        // The WAV file holds our coded bytes, with the fact chunk giving our frame count.
        writeWav(wav, e.format, coded, std::uint32_t(frames));

        QString info;
        // soxi must accept the header before the data is compared.
        ASSERT_TRUE(runSox("soxi", {wav}, &info)) << info.toStdString();
        const std::vector<std::int16_t> bySox = soxDecode(wav);
        // The length sox decodes may differ from the source by up to one block of padding.
        EXPECT_NEAR(double(bySox.size()), double(source.size()), e.format.samplesPerBlock() + 2.0);
        // A rate change of sox's own shifts the samples a little.
        EXPECT_GT(snrDb(source, bySox, 64, e.format.rate == 11025 ? 0 : 8), e.minSnrDb) << info.toStdString();

        QString why;
        auto sf = WaveFileDecoder::open(wav, &why);
        ASSERT_TRUE(sf) << why.toStdString();
        EXPECT_EQ(sf->rate(), int(e.format.rate));
        EXPECT_EQ(sf->channels(), e.format.channels);
        // Room for every interleaved sample, sized from the decoder's own frame count.
        std::vector<std::int16_t> all(std::size_t(sf->frames() * sf->channels()));
        EXPECT_EQ(sf->read(all.data(), int(sf->frames())), sf->frames());
        // libsndfile counts the pad byte of an odd data chunk as one more block.
        EXPECT_NEAR(double(sf->frames()), double(frames), 2.0 * e.format.samplesPerBlock() + 2.0);
        // Only mono at the capture rate lines up sample by sample with the source.
        if (e.format.rate == 11025 && e.format.channels == 1) {
            EXPECT_GT(snrDb(source, all), e.minSnrDb);
        }
    }
}

TEST(CodecsBySox, WeDecodeWhatSoxCodesAsSoxDoes)
{
    const QString source = homePath("source.wav");
    // A 1.3-second sweep from 300 to 2500 Hz at 11025 Hz, 16-bit mono, as each encoding's input.
    ASSERT_TRUE(runSox("sox", {"-n", "-r", "11025", "-c", "1", "-b", "16", source, "synth", "1.3", "sine", "300-2500", "vol", "0.6"}));
    for (const SoxEncoding& e : soxEncodings()) {
        SCOPED_TRACE(e.name);
        const QString wav = homePath(QStringLiteral("sox-%1.wav").arg(e.name));
        QStringList args {source, "-r", QString::number(e.format.rate)};
        args += e.soxArgs;
        args << wav;
        ASSERT_TRUE(runSox("sox", args));

        QFile f;
        QString why;
        ASSERT_TRUE(openRegularFile(wav, f, &why)) << why.toStdString();
        WaveFileInfo info;
        // The sox-written file must pass our reader's chunk and format checks.
        ASSERT_EQ(readWaveFile(f, info, &why), 0) << why.toStdString();
        EXPECT_EQ(info.fields.tag, e.format.tag);
        EXPECT_TRUE(usable(info.fields)) << formatProblem(info.fields).toStdString();
        f.seek(info.dataOffset);
        const QByteArray data = f.read(info.dataSize);
        // Ours, to 16-bit mono at the file's rate, against sox's own decoding at that rate.
        const QByteArray ours = convertAll(info.fields, pcmFormat(int(info.fields.rate), 1, 16), data);
        const QString theirsRaw = wav + ".raw";
        // Without -r, sox keeps the file's rate, the same rate our conversion targets.
        ASSERT_TRUE(runSox("sox", {wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "1", theirsRaw}));
        QFile t(theirsRaw);
        t.open(QIODevice::ReadOnly);
        const std::vector<std::int16_t> theirs = samplesOf(t.readAll());
        const std::vector<std::int16_t> mine = samplesOf(ours);
        // Our output may carry padding to a whole block, so it is at least as long as sox's.
        EXPECT_GE(mine.size(), theirs.size());
        EXPECT_GT(snrDb(theirs, mine), 40) << "the same decoding, up to rounding";
    }
}

namespace {

// Whether the process has mapped a library whose file name starts with `prefix`.
bool mapped(const char* prefix)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The leading "/" matches the prefix only at the start of a file name in a mapped path. An
    // unreadable maps file counts as not mapped.
    return maps.readAll().contains(QByteArray("/") + prefix);
}

// In a process of its own (a library once loaded stays): libgsm and libsamplerate are not
// mapped until a stream needs them, then both are, and the stream converts.
[[noreturn]] void convertGsmAtAnotherRate()
{
    // Either library mapped before any stream exists fails the child with exit code 1.
    if (mapped("libgsm.so") || mapped("libsamplerate.so")) {
        std::fprintf(stderr, "mapped before the first stream\n");
        std::exit(1);
    }
    // 8000 Hz PCM into GSM at 11025 Hz needs both the rate converter and the GSM library.
    const QByteArray coded = convertAll(pcmFormat(8000, 1, 16), makeFormat(kTagGsm610, 11025, 1), bytesOf(tone(8000, 440.0, 1.0)));
    const bool both = mapped("libgsm.so") && mapped("libsamplerate.so");
    std::fprintf(stderr, "%s, %d bytes\n", both ? "loaded on first use" : "not loaded", int(coded.size()));
    // The message on stderr is what EXPECT_EXIT matches, and the exit code is 0 only when both
    // libraries loaded and data came out.
    std::exit(both && !coded.isEmpty() ? 0 : 1);
}

TEST(CodecLibraries, GsmAndTheRateConverterLoadOnFirstUse)
{
    // The threadsafe style runs the child as a fresh execution of the test program, so libraries
    // loaded by earlier tests in this process are not mapped in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(convertGsmAtAnotherRate(), ::testing::ExitedWithCode(0), "loaded on first use");
}

} // namespace
