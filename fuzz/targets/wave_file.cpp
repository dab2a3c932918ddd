// A WAV file as the player opens it: its RIFF chunks read and checked, its data copied into a
// work file that libsndfile decodes, and the data converted by our codecs to what the sound
// card plays.

#include "audio/codec/codec_stream.h"
#include "audio/codec/riff_wave.h"
#include "audio/codec/wave_file_decoder.h"
#include "fuzz/support/fuzz_support.h"

#include <QFile>

#include <array>

using namespace kivo::audio::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("sound.wav"), kivo::fuzz::bytesOf(data, size));
    QFile file;
    QString why;
    if (!openRegularFile(path, file, &why))
        return 0;
    WaveFileInfo info;
    if (readWaveFile(file, info, &why) != kWaveRead)
        return 0;

    // Our own codecs, fed the data in the player's blocks.
    if (auto stream = CodecStream::open(info.fields, pcmFormat(info.fields.rate, 1, 16), true, &why)) {
        file.seek(info.dataOffset);
        std::int64_t left = info.dataSize;
        while (left > 0) {
            const QByteArray block = file.read(std::min<std::int64_t>(left, 2048));
            if (block.isEmpty())
                break;
            left -= block.size();
            (void)stream->convert(block.constData(), int(block.size()));
        }
        (void)stream->flush();
    }

    // libsndfile, on the work file the player writes.
    file.seek(info.dataOffset);
    const QString work = kivo::fuzz::scratchFolder() + QStringLiteral("/work.wav");
    std::function<std::uint32_t(std::int64_t)> samplesFor;
    if (const auto fact = info.factSamples)
        samplesFor = [fact](std::int64_t) { return *fact; };
    const WaveWriteResult copied = writeWaveFile(work, info.format, info.fields.blockAlign, samplesFor, file, info.dataSize);
    if (copied.code != kWaveWritten)
        return 0;
    if (auto decoder = WaveFileDecoder::open(work, &why)) {
        std::array<std::int16_t, 4096> frames{};
        const int perRead = int(frames.size()) / std::max(1, decoder->channels());
        for (int reads = 0; reads < 64 && decoder->read(frames.data(), perRead) > 0; ++reads) {
        }
    }
    return 0;
}
