#include "audio/codec/codec_stream.h"

#include "audio/codec/block_codec.h"
#include "audio/codec/resampler.h"

#include <algorithm>
#include <cmath>

namespace kivo::audio::codec {

namespace {

// Frames of `from` channels as frames of `to` channels: mono is copied to every channel, more
// channels are mixed to mono by their mean, otherwise channel c takes channel c of the source.
void mapChannels(const std::vector<std::int16_t>& in, int from, int to, std::vector<std::int16_t>& out)
{
    const std::size_t frames = in.size() / std::size_t(from);
    out.resize(frames * std::size_t(to));
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t* src = in.data() + f * std::size_t(from);
        std::int16_t* dst = out.data() + f * std::size_t(to);
        if (to == 1) {
            long sum = 0;
            for (int c = 0; c < from; ++c)
                sum += src[c];
            dst[0] = std::int16_t(sum / from);
        } else {
            for (int c = 0; c < to; ++c)
                dst[c] = src[from == 1 ? 0 : c % from];
        }
    }
}

} // namespace

CodecStream::CodecStream(const CodecFormat& source, const CodecFormat& target)
    : source_(source)
    , target_(target)
{
}

CodecStream::~CodecStream() = default;

std::unique_ptr<CodecStream> CodecStream::open(const CodecFormat& source, const CodecFormat& target, bool realTime,
                                               QString* why)
{
    auto fail = [&](const QString& text) -> std::unique_ptr<CodecStream> {
        if (why)
            *why = text;
        return nullptr;
    };
    if (const QString p = formatProblem(source); !p.isEmpty())
        return fail(QStringLiteral("source format: ") + p);
    if (const QString p = formatProblem(target); !p.isEmpty())
        return fail(QStringLiteral("target format: ") + p);
    if (!canConvert(source, target))
        return fail(QStringLiteral("no conversion from %1 Hz to %2 Hz").arg(source.rate).arg(target.rate));

    std::unique_ptr<CodecStream> s(new CodecStream(source, target));
    s->realTime_ = realTime;
    if (source == target) {
        s->passThrough_ = true;
        return s;
    }
    s->decoder_ = makeDecoder(source);
    s->encoder_ = makeEncoder(target);
    if (!s->decoder_ || !s->encoder_) {
        // A codec whose library is loaded on first use and could not be: its reason.
        const bool gsm = source.tag == kTagGsm610 || target.tag == kTagGsm610;
        if (const QString missing = gsm ? gsm610LibraryError() : QString(); !missing.isEmpty())
            return fail(QStringLiteral("no codec: ") + missing);
        return fail(QStringLiteral("no codec"));
    }
    if (source.rate != target.rate) {
        s->resampler_ = std::make_unique<Resampler>(target.channels, double(target.rate) / double(source.rate), realTime);
        if (!s->resampler_->ok())
            return fail(s->resampler_->error().isEmpty()
                            ? QStringLiteral("the rate converter did not start")
                            : QStringLiteral("the rate converter did not start: ") + s->resampler_->error());
    }
    return s;
}

void CodecStream::takeIn(int bytes)
{
    inStart_ += bytes;
    // Let go of what is used once it outweighs what is kept.
    if (inStart_ > 4096 && inStart_ * 2 > int(in_.size())) {
        in_.remove(0, inStart_);
        inStart_ = 0;
    }
}

QByteArray CodecStream::convert(const char* data, int count)
{
    QByteArray out;
    if (data && count > 0)
        in_.append(data, count);
    const int blockBytes = passThrough_ ? source_.blockAlign : decoder_->blockBytes();
    const int blocks = pendingSourceBytes() / blockBytes;
    if (blocks == 0)
        return out;
    const char* from = in_.constData() + inStart_;
    if (passThrough_) {
        out.append(from, blocks * blockBytes);
        framesOut_ += std::int64_t(blocks) * std::max(source_.samplesPerBlock(), 1);
        takeIn(blocks * blockBytes);
        return out;
    }
    const int channels = source_.channels;
    decoded_.resize(std::size_t(blocks) * std::size_t(decoder_->blockFrames()) * std::size_t(channels));
    decoder_->decode(reinterpret_cast<const std::uint8_t*>(from), blocks, decoded_.data());
    takeIn(blocks * blockBytes);

    const std::vector<std::int16_t>* frames = &decoded_;
    if (channels != target_.channels) {
        mapChannels(decoded_, channels, target_.channels, mapped_);
        frames = &mapped_;
    }
    if (resampler_)
        resampler_->process(frames->data(), int(frames->size() / target_.channels), out_);
    else
        out_.insert(out_.end(), frames->begin(), frames->end());
    encodeWhole(out);
    return out;
}

void CodecStream::encodeWhole(QByteArray& out)
{
    const std::size_t blockSamples = std::size_t(encoder_->blockFrames()) * std::size_t(target_.channels);
    const int blocks = int(out_.size() / blockSamples);
    if (blocks == 0)
        return;
    const int at = int(out.size());
    out.resize(at + blocks * encoder_->blockBytes());
    encoder_->encode(out_.data(), blocks, reinterpret_cast<std::uint8_t*>(out.data() + at));
    out_.erase(out_.begin(), out_.begin() + std::ptrdiff_t(std::size_t(blocks) * blockSamples));
    framesOut_ += std::int64_t(blocks) * encoder_->blockFrames();
}

QByteArray CodecStream::flush()
{
    QByteArray out;
    // A source block cut short is not decoded: its missing codes would play as noise.
    in_.clear();
    inStart_ = 0;
    if (passThrough_)
        return out;
    if (resampler_) {
        resampler_->flush(out_);
        resampler_ = std::make_unique<Resampler>(target_.channels, double(target_.rate) / double(source_.rate), realTime_);
    }
    encodeWhole(out);
    if (!out_.empty()) {
        const std::size_t blockSamples = std::size_t(encoder_->blockFrames()) * std::size_t(target_.channels);
        const std::int64_t realFrames = std::int64_t(out_.size()) / target_.channels;
        out_.resize(blockSamples, 0);
        encodeWhole(out);
        framesOut_ += realFrames - encoder_->blockFrames();
    }
    return out;
}

int CodecStream::destinationSize(int sourceBytes) const
{
    const int inBlockBytes = passThrough_ ? source_.blockAlign : decoder_->blockBytes();
    const int inBlockFrames = passThrough_ ? 1 : decoder_->blockFrames();
    const std::int64_t inFrames = (std::int64_t(sourceBytes) / inBlockBytes + 2) * inBlockFrames;
    if (passThrough_)
        return int(inFrames * inBlockBytes);
    const double ratio = double(target_.rate) / double(source_.rate);
    const std::int64_t outFrames = std::int64_t(std::ceil(double(inFrames) * ratio)) + 256 + encoder_->blockFrames();
    return int((outFrames / encoder_->blockFrames() + 1) * encoder_->blockBytes());
}

} // namespace kivo::audio::codec
