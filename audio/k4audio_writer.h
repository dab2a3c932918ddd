#pragma once

// The recording pipeline (mode 1): receiver audio, captured by the writer itself or given from
// outside, goes through the filter (and the display) to playback, so that the user hears what
// is recorded, and is appended to a work file, converted to the recording format when that
// differs from the capture format. When the recording stops the work file becomes a RIFF WAVE
// file: "fmt " (as long as the codecs' largest format), "fact" and "data".
//
// A work file that cannot be written (a full disk, a failing write) stops the recording: what
// was written until then is kept, becomes a valid WAV file, and the failure is logged and told
// through the container's OnFailure. So is a WAV file that cannot be assembled whole, and a
// capture device that does not open ("no capture device: ...").
//
// A WAV file that cannot be assembled whole (the disk holds the work file but not a second copy
// of it) does not cost the recording: the work file is put aside beside it under the WAV file's
// name ("night.dat"), the failure says where, and the next start or stop of a recording in this
// program assembles it again.

#include "audio/k4audio_base.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace kivo::audio {

class TK4AudioConvertor;
class TK4AudioIn;
class TK4AudioOut;

class TK4AudioWriter : public TK4AudioBase {
public:
    // Assemble's results: 0, or the step that failed.
    enum AssembleCode { kAssembled = 0, kCannotCreate = -1, kRiffFailed = -2, kFormatFailed = -3, kFactFailed = -4, kDataFailed = -5 };

    // Makes the converter, filter, display and playback stages in the container's references.
    explicit TK4AudioWriter(TK4AudioContainer* container);
    // Frees the stages it made; deletes the work file.
    ~TK4AudioWriter() override;

    // Sets the stages up and starts recording: at once from the capture device, or with the
    // first buffer from outside.
    void Open() override;
    // Deletes the work file and closes the stages.
    void Close() override;

    // Ends the capture; what was recorded waits for Assemble.
    void StopRecording();
    // Writes the WAV file (the container's file name) from the work file; 0, or the failing
    // step. Nothing is written for a recording without data.
    int Assemble();

    // "Recording  m:ss" from the playback position, or "Recording  12 kb", or "Recording ".
    void GetStatusText(QString& text) const;

    // The buffers the filter hands on: heard, converted, appended.
    void Sink(TK4AudioBase* sender, char* buffer, int count);

    bool Recording() const { return recording_; }
    bool FileOpen() const { return fileOpen_; }
    bool DataPending() const { return dataPending_; }
    bool Converting() const { return convert_; }
    std::int64_t ByteTotal() const { return byteTotal_; }
    std::int64_t DataSize() const { return dataSize_; }
    const TWaveFormatRec& SourceFormat() const { return source_; }
    const TWaveFormatRec& TargetFormat() const { return target_; }
    // Why the recording could not be written whole; empty while all is well.
    const QString& Failure() const { return failure_; }
    // The work file in use.
    QString WorkFileName() const { return temp_.fileName(); }

    // Assembles the WAV files whose work files were kept (but the one of work file `except`,
    // which its own writer assembles); those that fail again stay kept. Returns how many are
    // still waiting.
    static int AssembleKept(const QString& except = QString());
    // The work files kept for a WAV file still to be assembled.
    static QStringList KeptWorkFiles();

private:
    bool createWorkFile();
    void append(const char* data, int count);
    // The work file ends: the converter's last bytes, its size kept for Assemble.
    void finishWorkFile();
    void stopCapture();
    void fail(const QString& text);

    TAudioSettingsRec settings_;
    TDSPSettingsRec dsp_;
    QString fileName_;
    TWaveFormatRec source_;
    TWaveFormatRec target_;
    bool convert_ = false;
    int bufferLength_ = 2048;
    std::unique_ptr<TK4AudioIn> capture_;
    QFile temp_;
    bool recording_ = false;
    bool fileOpen_ = false;
    bool dataPending_ = false;
    bool finishing_ = false;
    std::int64_t byteTotal_ = 0;
    std::int64_t dataSize_ = 0;
    std::int64_t frames_ = 0;
    QString failure_;
};

} // namespace kivo::audio
