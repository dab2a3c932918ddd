#include "audio/k4audioclasses_2.h"

#include "audio/k4audio_passthru.h"
#include "audio/k4audio_volume.h"
#include "audio/k4audio_wave.h"

namespace kivo::audio {

TK4AudioStages::TK4AudioStages() = default;
TK4AudioStages::~TK4AudioStages() = default;

TK4AudioContainer::TK4AudioContainer(TAudioMode mode, int waveInId, int waveOutId, TAudioSource source)
    : mode_(mode)
    , waveInId_(waveInId)
    , waveOutId_(waveOutId)
    , source_(source)
{
    stages_.Volume = std::make_unique<TK4AudioVolume>(this);
    // The network modes neither filter nor draw: they never load the library.
    if (mode_ == TAudioMode::Monitor || mode_ == TAudioMode::Record || mode_ == TAudioMode::Play)
        dsxLoaded_ = dsx_.Load();
    if (mode_ == TAudioMode::Monitor)
        stages_.PassThru = std::make_unique<TK4AudioPassThru>(this);
}

TK4AudioContainer::~TK4AudioContainer()
{
    // The pipeline frees its stages first; the mixer stage puts back what it changed.
    stages_.PassThru.reset();
}

TK4AudioBase* TK4AudioContainer::pipeline() const
{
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
    if (!running_)
        settings_ = settings;
    displayAllowed_ = settings.Flag == 1;
}

void TK4AudioContainer::SetDSPSettings(const TDSPSettingsRec& settings)
{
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

void TK4AudioContainer::SetPaintBox(QWidget* paintBox)
{
    paintBox_ = paintBox;
    if (stages_.Painter)
        stages_.Painter->SetPaintBox(paintBox);
}

int TK4AudioContainer::GetVolume() const
{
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

void TK4AudioContainer::GetStatusText(QString&) const
{
    // The writer (mode 1) and the reader (mode 2) give their status texts once they exist.
}

void TK4AudioContainer::HandleBuffer(TK4AudioBase* sender, const char* buffer, int count)
{
    if (!buffer || count <= 0)
        return;
    switch (mode_) {
    case TAudioMode::ReceiverPlayback:
        if (stages_.ReceiverPassThru) {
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
    running_ = true;
    if (TK4AudioBase* p = pipeline())
        p->Open();
    if (stages_.Volume)
        stages_.Volume->Open();
    if (!stages_.Volume || !stages_.Volume->IsOpen())
        Stop();
}

void TK4AudioContainer::Stop()
{
    if (TK4AudioBase* p = pipeline())
        p->Close();
    if (stages_.Volume)
        stages_.Volume->Close();
    if (dsxLoaded_) {
        // The stages that call into the library are closed; nothing calls it after this.
        dsx_.Unload();
        dsxLoaded_ = false;
    }
    running_ = false;
}

void TK4AudioContainer::DrawBuffer(const char* buffer, int count)
{
    TK4AudioDisplay* painter = stages_.Painter.get();
    if (!painter || !buffer || count <= 0)
        return;
    if (graphType_ == 1)
        painter->DrawScope(buffer, count);
    else if ((graphType_ == 2 || graphType_ == 3) && displayAllowed_)
        painter->DrawSpectrum(buffer, count, graphType_ == 3);
}

} // namespace kivo::audio
