/*
 * Owns the mixer stage and the one pipeline object made for the mode, and keeps the settings the
 * stages read when they open. Start opens the pipeline, then the mixer stage, and calls Stop at
 * once if the mixer stage is missing or does not open. Stop closes in the same order, pipeline
 * then mixer, and unloads the library last. For a recording, Stop first stops the writer, then
 * assembles recordings kept from earlier failures, then assembles the new one. The setters store
 * their value and pass it on to the filter or display when those stages exist.
 */
#include "audio/k4audioclasses_2.h"

#include "audio/k4audio_convertor.h"
#include "audio/k4audio_filter.h"
#include "audio/k4audio_painter.h"
#include "audio/k4audio_passthru.h"
#include "audio/k4audio_reader.h"
#include "audio/k4audio_receiverpassthru.h"
#include "audio/k4audio_serverpassthru.h"
#include "audio/k4audio_volume.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audio_writer.h"

namespace kivo::audio {

TK4AudioStages::TK4AudioStages() = default;
TK4AudioStages::~TK4AudioStages() = default;

// Assigning to a unique_ptr frees any stage already held there; the writer calls this from its
// constructor and FreeFileStages from its destructor.
void TK4AudioStages::MakeFileStages(TK4AudioContainer* container)
{
    Converter = std::make_unique<TK4AudioConvertor>(container);
    Filter = std::make_unique<TK4AudioFilter>(container);
    Painter = std::make_unique<TK4AudioPainter>(container);
    Playback = std::make_unique<TK4AudioOut>(container);
}

// Closes the file stages but keeps them, so a later Close or the destructor still finds them; the
// writer's Close calls this.
void TK4AudioStages::CloseFileStages()
{
    if (Converter)
        Converter->Close();
    if (Playback)
        Playback->Close();
    if (Painter)
        Painter->Close();
    if (Filter)
        Filter->Close();
}

void TK4AudioStages::FreeFileStages()
{
    Converter.reset();
    Filter.reset();
    Painter.reset();
    Playback.reset();
}

TK4AudioContainer::TK4AudioContainer(TAudioMode mode, int waveInId, int waveOutId, TAudioSource source)
    : mode_(mode)
    , waveInId_(waveInId)
    , waveOutId_(waveOutId)
    , source_(source)
{
    // The mixer stage is made in every mode, before the library is loaded and before the pipeline.
    stages_.Volume = std::make_unique<TK4AudioVolume>(this);
    // The network modes neither filter nor draw: they never load the library.
    if (mode_ == TAudioMode::Monitor || mode_ == TAudioMode::Record || mode_ == TAudioMode::Play)
        dsxLoaded_ = dsx_.Load();
    // At most one pipeline object is made; ServerCapture and ReceiverPlayback make theirs without
    // the library.
    if (mode_ == TAudioMode::Monitor)
        stages_.PassThru = std::make_unique<TK4AudioPassThru>(this);
    else if (mode_ == TAudioMode::Record)
        stages_.Writer = std::make_unique<TK4AudioWriter>(this);
    else if (mode_ == TAudioMode::Play)
        stages_.Reader = std::make_unique<TK4AudioReader>(this);
    else if (mode_ == TAudioMode::ServerCapture)
        stages_.ServerPassThru = std::make_unique<TK4ServerPassThru>(this);
    else if (mode_ == TAudioMode::ReceiverPlayback)
        stages_.ReceiverPassThru = std::make_unique<TK4ReceiverPassThru>(this);
}

// Resetting the pipeline objects here runs their destructors while the container's other members
// still exist; the writer's destructor closes itself and frees its file stages through Stages().
TK4AudioContainer::~TK4AudioContainer()
{
    // The pipeline frees its stages first; the mixer stage puts back what it changed.
    stages_.PassThru.reset();
    stages_.Writer.reset();
    stages_.Reader.reset();
    stages_.ServerPassThru.reset();
    stages_.ReceiverPassThru.reset();
}

TK4AudioBase* TK4AudioContainer::pipeline() const
{
    // Returns null when the mode's object was not made, or when the mode matches none of the
    // cases.
    switch (mode_) {
    case TAudioMode::Monitor: return stages_.PassThru.get();
    case TAudioMode::Record: return stages_.Writer.get();
    case TAudioMode::Play: return stages_.Reader.get();
    case TAudioMode::ServerCapture: return stages_.ServerPassThru.get();
    case TAudioMode::ReceiverPlayback: return stages_.ReceiverPassThru.get();
    }
    return nullptr;
}

void TK4AudioContainer::SetAudioConfig(const TAudioSettingsRec& settings)
{
    // While running, the settings the stages read at Open stay fixed; the display flag changes in
    // any case, Flag 1 allowing it.
    if (!running_)
        settings_ = settings;
    displayAllowed_ = settings.Flag == 1;
}

void TK4AudioContainer::SetDSPSettings(const TDSPSettingsRec& settings)
{
    // DSP settings, unlike the audio settings, are taken even while running.
    dsp_ = settings;
    if (stages_.Filter)
        stages_.Filter->ApplySettings(settings);
}

void TK4AudioContainer::SetGraphSource(std::uint8_t source)
{
    graphSource_ = source;
    if (stages_.Filter)
        stages_.Filter->SetGraphSource(source);
    if (stages_.Painter)
        stages_.Painter->ClearPaintBox();
}

void TK4AudioContainer::SetGraphType(std::uint8_t type)
{
    graphType_ = type;
    if (stages_.Filter)
        stages_.Filter->SetGraphType(type);
    if (stages_.Painter)
        stages_.Painter->ClearPaintBox();
}

void TK4AudioContainer::SetPaintBox(TK4PaintBox* paintBox)
{
    paintBox_ = paintBox;
    if (stages_.Painter)
        stages_.Painter->SetPaintBox(paintBox);
}

int TK4AudioContainer::GetVolume() const
{
    // Without a mixer stage, the selected line number itself is returned.
    return stages_.Volume ? stages_.Volume->GetVolume(selectedLine_) : selectedLine_;
}

void TK4AudioContainer::SetVolume(int value)
{
    if (stages_.Volume)
        stages_.Volume->SetVolume(selectedLine_, value);
}

int TK4AudioContainer::GetSelectedMute() const
{
    return stages_.Volume ? stages_.Volume->GetMute(selectedLine_) : selectedLine_;
}

void TK4AudioContainer::SetSelectedMute(int value)
{
    if (stages_.Volume)
        stages_.Volume->SetMute(selectedLine_, value);
}

int TK4AudioContainer::GetMute(int line) const
{
    return stages_.Volume ? stages_.Volume->GetMute(line) : line;
}

void TK4AudioContainer::SetMute(int line, int value)
{
    if (stages_.Volume)
        stages_.Volume->SetMute(line, value);
}

bool TK4AudioContainer::HasSource(int kind) const
{
    return stages_.Volume && stages_.Volume->HasSource(kind);
}

bool TK4AudioContainer::HasControl(int line) const
{
    return stages_.Volume && stages_.Volume->HasControl(line);
}

void TK4AudioContainer::GetStatusText(QString& text) const
{
    if (mode_ == TAudioMode::Record && stages_.Writer)
        stages_.Writer->GetStatusText(text);
    else if (mode_ == TAudioMode::Play && stages_.Reader)
        stages_.Reader->GetStatusText(text);
}

void TK4AudioContainer::ReportFailure(const QString& text)
{
    // Does nothing when no handler is set.
    if (OnFailure)
        OnFailure(this, text);
}

void TK4AudioContainer::HandleBuffer(TK4AudioBase* sender, const char* buffer, int count)
{
    if (!buffer || count <= 0)
        return;
    switch (mode_) {
    case TAudioMode::ReceiverPlayback:
        if (stages_.ReceiverPassThru) {
            // The stage's Data takes a writable buffer, so it gets a copy and the caller's const
            // buffer is left unchanged.
            QByteArray copy(buffer, count);
            stages_.ReceiverPassThru->Data(sender, copy.data(), count);
        }
        return;
    case TAudioMode::ServerCapture:
        if (OnBuffer)
            OnBuffer(sender, buffer, count);
        return;
    case TAudioMode::Monitor:
    case TAudioMode::Record:
        // Without an external source the capture device feeds the filter, and buffers given here
        // are dropped.
        if (stages_.Filter && externalSource_) {
            QByteArray copy(buffer, count);
            stages_.Filter->Data(sender, copy.data(), count);
        }
        return;
    case TAudioMode::Play:
        return;
    }
}

void TK4AudioContainer::Start()
{
    // Set before opening, so SetAudioConfig no longer replaces the settings the stages read.
    running_ = true;
    if (TK4AudioBase* p = pipeline())
        p->Open();
    if (stages_.Volume)
        stages_.Volume->Open();
    // Stop sets running_ back to false, so a container without a working mixer stage ends up
    // stopped.
    if (!stages_.Volume || !stages_.Volume->IsOpen())
        Stop();
}

void TK4AudioContainer::Stop()
{
    if (mode_ == TAudioMode::Record && stages_.Writer) {
        TK4AudioWriter* writer = stages_.Writer.get();
        // The capture is closed and the work file finished before StopRecording returns:
        // nothing arrives later, so the steps follow at once, and no other event (a second
        // Stop, the owner freeing this container) runs between them.
        writer->StopRecording();
        // A recording that could not be saved before is saved first, when the disk has room.
        TK4AudioWriter::AssembleKept(writer->WorkFileName());
        // The handler may set a name through SetFileName; if the name is still empty, nothing is
        // assembled and Close removes the work file unless it is kept.
        if (fileName_.isEmpty() && OnNeedFileName)
            OnNeedFileName(this);
        // The result is not checked here: Assemble reports its own failure through OnFailure and
        // keeps the work file.
        if (!fileName_.isEmpty())
            writer->Assemble();
        writer->Close();
    } else if (mode_ == TAudioMode::Play && stages_.Reader) {
        stages_.Reader->StopPlaying();
        stages_.Reader->Close();
    } else if (TK4AudioBase* p = pipeline()) {
        p->Close();
    }
    if (stages_.Volume)
        stages_.Volume->Close();
    // Only after the pipeline and mixer stage are closed, so no stage calls the library after it
    // is unloaded.
    if (dsxLoaded_) {
        // The stages that call into the library are closed; nothing calls it after this.
        dsx_.Unload();
        dsxLoaded_ = false;
    }
    running_ = false;
}

void TK4AudioContainer::DrawBuffer(const char* buffer, int count)
{
    DrawOnDisplay(stages_.Painter.get(), graphType_, displayAllowed_, buffer, count);
}

} // namespace kivo::audio
