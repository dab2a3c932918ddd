#pragma once

// The audio pipeline container: the one object through which a window uses audio. It owns
// one pipeline, chosen by its mode when it is made, and the mixer stage; it holds the
// configuration every stage reads when it opens (formats, buffer size and count, DSP settings,
// display target, file names); and it loads the signal-processing library for the modes that
// filter and draw.
//
// Its owners call, in this order: the constructor, SetAudioConfig, the setters, the events,
// Start; Stop before it is freed. A stopped container is not started again: its owner frees it
// and makes a new one. Everything runs on the owner's (GUI) thread.
//
// Pipelines: mode 0 (monitor) is TK4AudioPassThru, mode 1 (record) TK4AudioWriter, mode 2
// (play) TK4AudioReader, mode 3 (server capture) TK4ServerPassThru, mode 4 (receiver
// playback) TK4ReceiverPassThru.

#include "audio/audio_records.h"
#include "audio/dsx_library.h"
#include "audio/k4audio_base.h"

#include "audio/k4audio_paintbox.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace kivo::audio {

class TK4AudioConvertor;
class TK4AudioIn;
class TK4AudioOut;
class TK4AudioPassThru;
class TK4AudioReader;
class TK4AudioVolume;
class TK4AudioWriter;

// One reference per stage kind; the pipeline object makes the stages it needs here and frees
// them when it goes; the container frees whatever is left.
struct TK4AudioStages {
    std::unique_ptr<TK4AudioVolume> Volume;
    std::unique_ptr<TK4AudioIn> Capture;
    std::unique_ptr<TK4AudioOut> Playback;
    std::unique_ptr<TK4AudioSink> Filter;
    std::unique_ptr<TK4AudioDisplay> Painter;
    std::unique_ptr<TK4AudioConvertor> Converter;
    std::unique_ptr<TK4AudioPassThru> PassThru;
    std::unique_ptr<TK4AudioReader> Reader;
    std::unique_ptr<TK4AudioWriter> Writer;
    std::unique_ptr<TK4AudioSink> ServerPassThru;
    std::unique_ptr<TK4AudioSink> ReceiverPassThru;

    TK4AudioStages();
    ~TK4AudioStages();

    // The stages of the recording and playing pipelines: converter, filter, display, playback.
    void MakeFileStages(TK4AudioContainer* container);
    void CloseFileStages();
    void FreeFileStages();
};

class TK4AudioContainer {
public:
    // Makes the mixer stage (which finds the mixers of the two devices at once), loads the
    // signal-processing library in modes 0 to 2, then makes the pipeline of the mode.
    TK4AudioContainer(TAudioMode mode, int waveInId, int waveOutId, TAudioSource source);
    ~TK4AudioContainer();
    TK4AudioContainer(const TK4AudioContainer&) = delete;
    TK4AudioContainer& operator=(const TK4AudioContainer&) = delete;

    // Copies the record unless running; its display flag is taken in any case.
    void SetAudioConfig(const TAudioSettingsRec& settings);
    // Copies the record and hands it to the filter when there is one.
    void SetDSPSettings(const TDSPSettingsRec& settings);
    void SetOption(std::uint8_t option) { option_ = option; }
    // The WAV file to write (mode 1) or to play (mode 2), and the work file beside it; the
    // writer and the reader take them from here.
    void SetFileName(const QString& name) { fileName_ = name; }
    void SetTempFileName(const QString& name) { tempFileName_ = name; }
    // Graph source 1 before the filters, 2 after them, 3 at playback; graph type 0 off,
    // 1 scope, 2 spectrum, 3 spectrum series. Both go to the filter and the display, and clear
    // the paint box.
    void SetGraphSource(std::uint8_t source);
    void SetGraphType(std::uint8_t type);
    void SetPaintBox(TK4PaintBox* paintBox);
    void SetTuning(bool tuning) { tuning_ = tuning; }
    // When set in modes 0 and 1 no capture device is opened: buffers come through HandleBuffer.
    void SetExternalSource(bool external) { externalSource_ = external; }

    // The mixer stage's lines (see k4audio_volume.h); without a mixer stage they do nothing and
    // the getters give their argument back.
    void SetVolumeLine(std::uint8_t line) { selectedLine_ = line; }
    int GetVolume() const;
    void SetVolume(int value);
    int GetSelectedMute() const;
    void SetSelectedMute(int value);
    int GetMute(int line) const;
    void SetMute(int line, int value);
    bool HasSource(int kind) const;
    bool HasControl(int line) const;

    // The writer's or reader's status text in modes 1 and 2; other modes leave it as it is.
    void GetStatusText(QString& text) const;

    // A buffer from outside (a remote radio's audio): mode 4 plays it through the receiving
    // pass-through, mode 3 raises OnBuffer, modes 0 and 1 filter it when the source is
    // external; otherwise it is dropped.
    void HandleBuffer(TK4AudioBase* sender, const char* buffer, int count);

    // Opens the pipeline and the mixer stage.
    void Start();
    // Closes the pipeline of the mode (a recording is first stopped, named through
    // OnNeedFileName when it has no file name, and assembled, after the recordings kept from
    // earlier failed assemblies), then the mixer stage (which
    // puts back the mute it changed), and lets the signal-processing library go.
    void Stop();

    // Events.
    std::function<void(TK4AudioContainer* sender)> OnNeedFileName;
    std::function<void(TK4AudioContainer* sender)> OnPlayEnd;
    std::function<void(TK4AudioBase* sender, const char* buffer, int count)> OnBuffer;
    // A recording that cannot be written whole (a full disk, a failing write), in words for the
    // user; the part written is kept as a valid WAV file.
    std::function<void(TK4AudioContainer* sender, const QString& text)> OnFailure;
    void ReportFailure(const QString& text);

    // What the stages read.
    TAudioMode Mode() const { return mode_; }
    int WaveInId() const { return waveInId_; }
    int WaveOutId() const { return waveOutId_; }
    TAudioSource Source() const { return source_; }
    bool Running() const { return running_; }
    std::uint8_t Option() const { return option_; }
    std::uint8_t SelectedLine() const { return selectedLine_; }
    const TAudioSettingsRec& AudioSettings() const { return settings_; }
    const TDSPSettingsRec& DSPSettings() const { return dsp_; }
    bool DisplayAllowed() const { return displayAllowed_; }
    const QString& FileName() const { return fileName_; }
    const QString& TempFileName() const { return tempFileName_; }
    TK4PaintBox* PaintBox() const { return paintBox_; }
    std::uint8_t GraphSource() const { return graphSource_; }
    std::uint8_t GraphType() const { return graphType_; }
    bool Tuning() const { return tuning_; }
    bool ExternalSource() const { return externalSource_; }
    TDsxLibrary& Dsx() { return dsx_; }
    TK4AudioStages& Stages() { return stages_; }

    // Draws a buffer on the display as the graph type says: the scope, or (when the display is
    // allowed) the spectrum or the spectrum series.
    void DrawBuffer(const char* buffer, int count);

private:
    // The pipeline object of the mode, when it exists.
    TK4AudioBase* pipeline() const;

    TAudioMode mode_;
    int waveInId_;
    int waveOutId_;
    TAudioSource source_;
    bool running_ = false;
    std::uint8_t option_ = 0;
    std::uint8_t selectedLine_ = 3;
    TAudioSettingsRec settings_;
    TDSPSettingsRec dsp_;
    bool displayAllowed_ = false;
    QString fileName_;
    QString tempFileName_;
    QPointer<TK4PaintBox> paintBox_;
    std::uint8_t graphSource_ = 3;
    std::uint8_t graphType_ = 0;
    bool tuning_ = false;
    bool externalSource_ = false;
    bool dsxLoaded_ = false;
    TDsxLibrary dsx_;
    TK4AudioStages stages_;
};

} // namespace kivo::audio
