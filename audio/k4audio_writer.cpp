#include "audio/k4audio_writer.h"

#include "audio/codec/riff_wave.h"
#include "audio/k4audio_convertor.h"
#include "audio/k4audio_format.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/activity_log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace kivo::audio {

namespace {

const QString kLabel = QStringLiteral("Recording");

// A WAV file to be assembled from a work file: what a later try needs once the writer is gone.
struct TWaveToAssemble {
    QString workFile;
    QString fileName;
    QByteArray format; // the "fmt " chunk
    int blockAlign = 1;
    int samplesPerBlock = 1;
    std::int64_t dataSize = 0;
    std::int64_t frames = 0; // samples of the whole data
};

// The WAV files whose assembling failed, their work files kept (GUI thread only).
std::vector<TWaveToAssemble>& keptWaves()
{
    static std::vector<TWaveToAssemble> kept;
    return kept;
}

bool isKept(const QString& workFile)
{
    const std::vector<TWaveToAssemble>& kept = keptWaves();
    return std::any_of(kept.cbegin(), kept.cend(), [&](const TWaveToAssemble& w) { return w.workFile == workFile; });
}

codec::WaveWriteResult writeWave(const TWaveToAssemble& wave)
{
    const auto samplesFor = [&wave](std::int64_t bytes) {
        if (bytes == wave.dataSize)
            return std::uint32_t(wave.frames);
        return std::uint32_t(bytes / std::max(wave.blockAlign, 1) * std::max(wave.samplesPerBlock, 1));
    };
    QFile work(wave.workFile);
    if (!work.open(QIODevice::ReadOnly)) {
        codec::WaveWriteResult r;
        r.code = codec::kWaveDataFailed;
        r.error = QStringLiteral("the work file cannot be read: ") + work.errorString();
        return r;
    }
    // A recording is the user's document: its file follows the umask.
    return codec::writeWaveFile(wave.fileName, wave.format, wave.blockAlign, samplesFor, work, wave.dataSize,
                                FileAccess::UserDocument);
}

// `name`, or while a kept work file has that name, the first free "temp (2).dat", "temp (3).dat" ...
QString freeWorkFileName(const QString& name)
{
    if (name.isEmpty() || !isKept(name))
        return name;
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(info.completeBaseName()).arg(n).arg(suffix));
        if (!isKept(candidate) && !QFileInfo::exists(candidate))
            return candidate;
    }
}

// Where a work file is put aside for its WAV file `wavName`: beside it, under the WAV file's
// name with ".dat" ("night.dat", "night (2).dat" ...), so that no later recording (of this
// program or of the next) writes over it.
QString asideName(const QString& workFile, const QString& wavName)
{
    const QDir dir = QFileInfo(workFile).dir();
    const QString base = QFileInfo(wavName).completeBaseName();
    QString candidate = dir.filePath(base + QStringLiteral(".dat"));
    for (int n = 2; QFileInfo::exists(candidate) || isKept(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2).dat").arg(base).arg(n));
    return candidate;
}

} // namespace

int TK4AudioWriter::AssembleKept(const QString& except)
{
    std::vector<TWaveToAssemble>& kept = keptWaves();
    for (auto it = kept.begin(); it != kept.end();) {
        if (!except.isEmpty() && it->workFile == except) {
            ++it;
            continue;
        }
        if (!QFileInfo::exists(it->workFile)) {
            LogText(QStringLiteral("The recording kept for \"%1\" is gone: \"%2\" no longer exists").arg(it->fileName, it->workFile));
            it = kept.erase(it);
            continue;
        }
        const codec::WaveWriteResult r = writeWave(*it);
        if (r.code == codec::kWaveWritten) {
            QFile::remove(it->workFile);
            LogText(QStringLiteral("The recording kept in \"%1\" is saved as \"%2\"").arg(it->workFile, it->fileName));
            it = kept.erase(it);
        } else {
            LogError(OperationError(QStringLiteral("The recording kept in \"%1\" still cannot be saved as \"%2\": %3")
                                        .arg(it->workFile, it->fileName, r.error)),
                     kLabel);
            ++it;
        }
    }
    return int(kept.size());
}

QStringList TK4AudioWriter::KeptWorkFiles()
{
    QStringList files;
    for (const TWaveToAssemble& w : keptWaves())
        files << w.workFile;
    return files;
}

TK4AudioWriter::TK4AudioWriter(TK4AudioContainer* container)
    : TK4AudioBase(container)
{
    container_->Stages().MakeFileStages(container_);
}

TK4AudioWriter::~TK4AudioWriter()
{
    Close();
    container_->Stages().FreeFileStages();
}

void TK4AudioWriter::Open()
{
    if (!container_)
        return;
    TK4AudioStages& s = container_->Stages();
    settings_ = container_->AudioSettings();
    dsp_ = container_->DSPSettings();
    source_ = settings_.StreamFormat;
    target_ = settings_.PcmFormat;
    convert_ = !(source_ == target_);
    failure_.clear();
    // A recording that could not be saved before is saved now, when the disk has room.
    AssembleKept();
    byteTotal_ = dataSize_ = frames_ = 0;
    dataPending_ = false;
    const TWaveFormatEx in = source_.header();
    const int blockAlign = std::max<int>(in.nBlockAlign, 1);
    bufferLength_ = std::max(2048 - 2048 % blockAlign, blockAlign);

    TK4AudioOut* playback = s.Playback.get();
    if (playback) {
        playback->SetQueueDepth(settings_.BufferCount);
        playback->SetFormat(source_);
    }
    if (TK4AudioSink* filter = s.Filter.get()) {
        filter->SetFormat(source_);
        filter->SetDisplayAllowed(settings_.Flag == 1);
        filter->OnOutput = [this](TK4AudioBase* sender, char* buffer, int count) { Sink(sender, buffer, count); };
    }
    if (TK4AudioDisplay* painter = s.Painter.get())
        painter->SetUp(container_->PaintBox(), source_);
    if (playback)
        playback->Open();
    if (s.Painter)
        s.Painter->Open();
    if (s.Filter)
        s.Filter->Open();
    if (convert_ && s.Converter) {
        TK4AudioConvertor* converter = s.Converter.get();
        converter->SetRealTime(true);
        converter->SetSourceSize(bufferLength_);
        converter->SetSourceFormat(source_);
        converter->SetTargetFormat(target_);
        converter->Open();
        if (!converter->Ready()) {
            // A recording format that cannot be made loses nothing: the capture format is kept.
            LogText(QStringLiteral("Recording format \"%1\" cannot be made from \"%2\": recording in the capture format")
                        .arg(FormatDetailsText(target_), FormatDetailsText(source_)));
            converter->Close();
            convert_ = false;
            target_ = source_;
        }
    }
    const int bytesPerSecond = AverageBytesPerSecond(source_);
    latency_ = bytesPerSecond > 0 ? 4.0f * 2048 / float(bytesPerSecond) : 0.0f;

    if (container_->ExternalSource()) {
        if (createWorkFile())
            recording_ = true;
    } else {
        capture_ = std::make_unique<TK4AudioIn>(container_);
        capture_->SetBufferCount(2);
        capture_->SetBufferSize(bufferLength_);
        capture_->SetFormat(source_);
        TK4AudioSink* filter = s.Filter.get();
        capture_->OnData = [this, filter](TK4AudioBase* sender, char* buffer, int count) {
            if (recording_ && filter)
                filter->Data(sender, buffer, count);
        };
        capture_->Open();
        // A capture that does not start records nothing: the failure is told as the writer's
        // own are (the pipeline goes on running without it).
        if (capture_->IsOpen()) {
            if (createWorkFile())
                recording_ = true;
            else
                stopCapture();
        } else {
            fail(QStringLiteral("no capture device: ") + capture_->OpenError());
        }
    }
    open_ = true;
}

bool TK4AudioWriter::createWorkFile()
{
    // A work file kept for a WAV file still to be assembled is never written over.
    const QString name = freeWorkFileName(container_->TempFileName());
    temp_.setFileName(name);
    // Unbuffered: a write that does not fit on the disk fails where it happens.
    if (name.isEmpty() || !temp_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(QStringLiteral("the work file \"%1\" cannot be made: %2").arg(name, temp_.errorString()));
        return false;
    }
    fileOpen_ = true;
    return true;
}

void TK4AudioWriter::Sink(TK4AudioBase*, char* buffer, int count)
{
    TK4AudioStages& s = container_->Stages();
    if (s.Playback)
        s.Playback->Write(this, buffer, count);
    if (!fileOpen_)
        return;
    if (convert_ && s.Converter) {
        s.Converter->Convert(buffer, count);
        append(s.Converter->Destination().constData(), int(s.Converter->Destination().size()));
    } else {
        append(buffer, count);
    }
}

void TK4AudioWriter::append(const char* data, int count)
{
    if (!fileOpen_ || count <= 0)
        return;
    if (byteTotal_ + count > codec::kMaxWaveDataBytes) {
        fail(QStringLiteral("the recording has reached the largest size a WAV file can hold"));
        return;
    }
    // A write cut short is tried on until it fails with its reason (a full disk says so).
    qint64 written = 0;
    while (written < count) {
        const qint64 n = temp_.write(data + written, count - written);
        if (n <= 0)
            break;
        written += n;
    }
    byteTotal_ += written;
    if (written != count)
        fail(QStringLiteral("the work file \"%1\" cannot be written: %2").arg(temp_.fileName(), temp_.errorString()));
}

void TK4AudioWriter::fail(const QString& text)
{
    failure_ = text;
    LogError(OperationError(text), kLabel);
    recording_ = false;
    finishWorkFile();
    container_->ReportFailure(QStringLiteral("The recording stopped: ") + text);
}

void TK4AudioWriter::finishWorkFile()
{
    if (!fileOpen_ || finishing_)
        return;
    finishing_ = true;
    TK4AudioConvertor* converter = container_->Stages().Converter.get();
    if (convert_ && converter) {
        converter->Flush();
        append(converter->Destination().constData(), int(converter->Destination().size()));
    }
    dataSize_ = byteTotal_;
    if (convert_ && converter) {
        frames_ = converter->FramesOut();
    } else {
        const TWaveFormatEx h = source_.header();
        frames_ = h.nBlockAlign > 0 ? byteTotal_ / h.nBlockAlign : 0;
    }
    dataPending_ = true;
    temp_.close();
    fileOpen_ = false;
    finishing_ = false;
}

void TK4AudioWriter::stopCapture()
{
    if (capture_)
        capture_->Close();
}

void TK4AudioWriter::StopRecording()
{
    recording_ = false;
    finishWorkFile();
    stopCapture();
}

int TK4AudioWriter::Assemble()
{
    const QString name = container_ ? container_->FileName() : QString();
    if (name.isEmpty() || dataSize_ <= 0)
        return kAssembled;
    const codec::CodecFormat format = CodecFormatOf(target_);
    QByteArray fmt = format.bytes().left(codec::kMaxFormatSize);
    fmt.append(QByteArray(codec::kMaxFormatSize - fmt.size(), '\0'));
    TWaveToAssemble wave {temp_.fileName(), name, fmt, format.blockAlign, format.samplesPerBlock(), dataSize_, frames_};
    const codec::WaveWriteResult r = writeWave(wave);
    std::vector<TWaveToAssemble>& kept = keptWaves();
    if (r.code != kAssembled) {
        // The work file is the recording's only whole copy: it is put aside (a rename takes no
        // room on the disk) and kept until a later try saves it.
        if (!isKept(wave.workFile)) {
            const QString aside = asideName(wave.workFile, name);
            if (QFile::rename(wave.workFile, aside)) {
                wave.workFile = aside;
                temp_.setFileName(aside);
            }
            kept.push_back(wave);
        }
        failure_ = QStringLiteral("\"%1\" holds %2 of %3 bytes recorded: %4; the whole recording is kept in \"%5\" and is saved "
                                  "at the next start or stop of a recording")
                       .arg(name)
                       .arg(r.dataWritten)
                       .arg(dataSize_)
                       .arg(r.error, wave.workFile);
        LogError(OperationError(failure_), kLabel);
        container_->ReportFailure(QStringLiteral("The recording could not be saved whole: ") + failure_);
        return r.code;
    }
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const TWaveToAssemble& w) { return w.workFile == wave.workFile; }),
               kept.end());
    dataPending_ = false;
    return kAssembled;
}

void TK4AudioWriter::GetStatusText(QString& text) const
{
    const TK4AudioOut* playback = container_ ? container_->Stages().Playback.get() : nullptr;
    if (!open_ || !playback)
        return;
    const int bytesPerSecond = AverageBytesPerSecond(playback->Format());
    if (playback->IsOpen() && bytesPerSecond > 0) {
        const std::int64_t seconds = playback->PlayedBytes() / bytesPerSecond;
        text = QStringLiteral("Recording  %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    } else if (playback->IsOpen()) {
        text = QStringLiteral("Recording  ") + QLocale().toString(playback->PlayedBytes() / 1000) + QStringLiteral(" kb");
    } else {
        text = QStringLiteral("Recording ");
    }
}

void TK4AudioWriter::Close()
{
    if (!container_)
        return;
    StopRecording();
    if (capture_)
        capture_.reset();
    // A work file kept for a WAV file still to be assembled stays.
    if (!temp_.fileName().isEmpty() && !isKept(temp_.fileName()))
        QFile::remove(temp_.fileName());
    container_->Stages().CloseFileStages();
    open_ = false;
}

} // namespace kivo::audio
