#include "audio/k4audio_reader.h"

#include "audio/codec/riff_wave.h"
#include "audio/codec/wave_file_decoder.h"
#include "audio/k4audio_convertor.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"
#include "platform/app/activity_log.h"

#include <QFile>
#include <QLocale>

#include <cstring>
#include <vector>

namespace kivo::audio {

TK4AudioReader::TK4AudioReader(TK4AudioContainer* container)
    : TK4AudioBase(container)
{
    container_->Stages().MakeFileStages(container_);
}

TK4AudioReader::~TK4AudioReader()
{
    Close();
    container_->Stages().FreeFileStages();
}

int TK4AudioReader::parse()
{
    auto refuse = [&](int code, const QString& why) {
        LogText(QStringLiteral("Cannot play \"%1\": %2 (%3)").arg(fileName_, why).arg(code));
        dataSize_ = 0;
        return code;
    };
    QFile file;
    QString why;
    if (!codec::openRegularFile(fileName_, file, &why))
        return refuse(codec::kWaveCannotOpen, why);
    codec::WaveFileInfo info;
    if (const int code = codec::readWaveFile(file, info, &why); code != codec::kWaveRead)
        return refuse(code, why);

    fileFormat_ = TWaveFormatRec();
    const QByteArray format = info.format.left(TWaveFormatRec::kFormatSize);
    std::memcpy(fileFormat_.Format.data(), format.constData(), std::size_t(format.size()));
    fileFormat_.Size = std::uint8_t(format.size());
    const int blockAlign = info.fields.blockAlign;
    const int base = info.fields.tag == codec::kTagPcm ? 2048 : 512;
    // Whole blocks of the file's codec, one at least however large its blocks are.
    blockSize_ = std::max(base - base % blockAlign, blockAlign);

    // The data, with the file's format, as a WAV file of its own that libsndfile reads.
    if (workFile_.isEmpty())
        return refuse(kWorkFileFailed, QStringLiteral("no work file"));
    file.seek(info.dataOffset);
    const std::optional<std::uint32_t> fact = info.factSamples;
    std::function<std::uint32_t(std::int64_t)> samplesFor;
    if (fact)
        samplesFor = [fact](std::int64_t) { return *fact; };
    const codec::WaveWriteResult copied = codec::writeWaveFile(workFile_, info.format, blockAlign, samplesFor, file, info.dataSize);
    if (copied.code != codec::kWaveWritten)
        return refuse(kWorkFileFailed, copied.error);
    dataSize_ = copied.dataWritten;
    decoder_ = codec::WaveFileDecoder::open(workFile_, &why);
    if (!decoder_)
        return refuse(kNoCodec, why);
    frames_ = decoder_->frames();
    // A codec's last block is filled up; the "fact" chunk tells how much of it is sound.
    if (fact && *fact > 0 && *fact < frames_)
        frames_ = *fact;
    if (dataSize_ <= 0 || frames_ <= 0)
        return refuse(codec::kWaveEmptyData, QStringLiteral("no whole block of sound"));
    return 0;
}

void TK4AudioReader::Open()
{
    if (!container_)
        return;
    TK4AudioStages& s = container_->Stages();
    settings_ = container_->AudioSettings();
    dsp_ = container_->DSPSettings();
    fileName_ = container_->FileName();
    workFile_ = container_->TempFileName();
    TK4AudioOut* playback = s.Playback.get();
    if (TK4AudioSink* filter = s.Filter.get())
        filter->OnOutput = [playback](TK4AudioBase* sender, char* buffer, int count) { playback->Write(sender, buffer, count); };
    playback->SetQueueDepth(settings_.BufferCount);

    parseResult_ = parse();
    if (parseResult_ == 0) {
        // PCM mono at the file's rate, 8 bits for 8-bit PCM and 16 otherwise: what the codec
        // manager suggests. Every file is converted, PCM mono ones too.
        const codec::CodecFormat fields = CodecFormatOf(fileFormat_);
        const int bits = fields.tag == codec::kTagPcm && fields.bitsPerSample == 8 ? 8 : 16;
        playbackFormat_ = WaveFormatRecOf(codec::pcmFormat(decoder_->rate(), 1, bits));
        TK4AudioConvertor* converter = s.Converter.get();
        converter->SetSourceFormat(WaveFormatRecOf(codec::pcmFormat(decoder_->rate(), decoder_->channels(), 16)));
        converter->SetTargetFormat(playbackFormat_);
        const std::int64_t blockFrames = frames_ * blockSize_ / std::max<std::int64_t>(dataSize_, 1) + 1;
        converter->SetSourceSize(int(std::min<std::int64_t>(blockFrames * decoder_->channels() * 2, 1 << 24)));
        converter->SetRealTime(false);
        converter->Open();
    } else {
        playbackFormat_ = WaveFormatRecOf(codec::pcmFormat(11025, 1, 16));
    }
    const int bytesPerSecond = AverageBytesPerSecond(fileFormat_);
    latency_ = bytesPerSecond > 0 ? 4.0f * 2048 / float(bytesPerSecond) : 0.0f;

    playback->SetFormat(playbackFormat_);
    if (TK4AudioDisplay* painter = s.Painter.get())
        painter->SetUp(container_->PaintBox(), playbackFormat_);
    if (TK4AudioSink* filter = s.Filter.get()) {
        // The filter works on what is played, at its rate and width.
        filter->SetFormat(playbackFormat_);
        filter->SetDisplayAllowed(settings_.Flag == 1);
    }
    if (parseResult_ == 0)
        playback->Open();
    playback->OnDone = [this](TK4AudioOut*, const QByteArray&) { ReadNext(true); };
    if (s.Painter)
        s.Painter->Open();
    if (s.Filter)
        s.Filter->Open();
    open_ = true;
    start();
}

void TK4AudioReader::start()
{
    if (playing_)
        return;
    bytesRead_ = framesRead_ = 0;
    ended_ = false;
    playEndRaised_ = false;
    TK4AudioOut* playback = container_->Stages().Playback.get();
    if (parseResult_ != 0 || !playback || !playback->IsOpen() || !container_->Stages().Converter->Ready()) {
        // Nothing to play, or nothing to play it on: the end at once.
        end();
        return;
    }
    playing_ = true;
    moreData_ = true;
    const std::shared_ptr<bool> alive = aliveToken();
    // The first block and as many as the playback queue holds back.
    for (int i = 0; i <= settings_.BufferCount && *alive && playing_; ++i)
        ReadNext();
}

void TK4AudioReader::ReadNext(bool afterPlayed)
{
    if (!playing_)
        return;
    if (readAndSend())
        return;
    TK4AudioOut* playback = container_->Stages().Playback.get();
    if (!ended_) {
        // The end of the file: the converter's last bytes and the blocks held back are played.
        ended_ = true;
        moreData_ = false;
        TK4AudioConvertor* converter = container_->Stages().Converter.get();
        if (converter->Flush() > 0)
            send(converter->Destination());
        playback->Flush();
    }
    // The block just played still counts as queued while the device reports it.
    if (playback->Pending() == 0 && playback->Queued() - (afterPlayed ? 1 : 0) <= 0)
        end();
}

bool TK4AudioReader::readAndSend()
{
    TK4AudioConvertor* converter = container_->Stages().Converter.get();
    const int channels = decoder_ ? decoder_->channels() : 0;
    std::vector<std::int16_t> samples;
    while (decoder_ && bytesRead_ < dataSize_) {
        bytesRead_ += std::min<std::int64_t>(blockSize_, dataSize_ - bytesRead_);
        // The frames of the file up to the end of this block.
        const auto target = std::int64_t(static_cast<__int128>(frames_) * bytesRead_ / dataSize_);
        const std::int64_t want = target - framesRead_;
        if (want <= 0)
            continue;
        samples.resize(std::size_t(want) * std::size_t(channels));
        const int got = decoder_->read(samples.data(), int(want));
        framesRead_ = target;
        if (got <= 0)
            continue;
        converter->Convert(reinterpret_cast<const char*>(samples.data()), got * channels * 2);
        if (converter->Destination().isEmpty())
            continue;
        send(converter->Destination());
        return true;
    }
    return false;
}

void TK4AudioReader::send(const QByteArray& pcm)
{
    QByteArray copy = pcm;
    TK4AudioStages& s = container_->Stages();
    if (s.Filter)
        s.Filter->Data(this, copy.data(), int(copy.size()));
    else if (s.Playback)
        s.Playback->Write(this, copy.data(), int(copy.size()));
}

void TK4AudioReader::end()
{
    playing_ = false;
    moreData_ = false;
    if (playEndRaised_)
        return;
    playEndRaised_ = true;
    if (container_ && container_->OnPlayEnd)
        container_->OnPlayEnd(container_);
}

void TK4AudioReader::StopPlaying()
{
    if (!playing_)
        return;
    if (TK4AudioOut* playback = container_->Stages().Playback.get())
        playback->Close();
    decoder_.reset();
    end();
}

void TK4AudioReader::GetStatusText(QString& text) const
{
    const TK4AudioOut* playback = container_ ? container_->Stages().Playback.get() : nullptr;
    if (!open_ || !playback)
        return;
    const QString playing = QStringLiteral("Playing ") + fileName_;
    const TWaveFormatEx out = playbackFormat_.header();
    const int bytesPerSecond = int(out.nAvgBytesPerSec);
    if (!playback->IsOpen() || frames_ <= 0) {
        text = playing;
        return;
    }
    // How far, as a share of the file's length.
    const std::int64_t totalBytes = frames_ * std::max<int>(out.nBlockAlign, 1);
    const int percent = qRound(100.0 * double(playback->PlayedBytes()) / double(totalBytes));
    if (bytesPerSecond > 0) {
        const std::int64_t seconds = playback->PlayedBytes() / bytesPerSecond;
        text = playing + QStringLiteral("     %1:%2   %3%")
                             .arg(seconds / 60)
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                             .arg(percent);
    } else {
        text = playing + QStringLiteral("     ") + QLocale().toString(playback->PlayedBytes() / 1000)
            + QStringLiteral(" kb   %1%").arg(percent);
    }
}

void TK4AudioReader::Close()
{
    if (!container_)
        return;
    playing_ = false;
    moreData_ = false;
    decoder_.reset();
    if (!workFile_.isEmpty())
        QFile::remove(workFile_);
    container_->Stages().CloseFileStages();
    open_ = false;
}

} // namespace kivo::audio
