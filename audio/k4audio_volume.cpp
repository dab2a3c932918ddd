#include "audio/k4audio_volume.h"

#include "audio/k4audioclasses_2.h"
#include "platform/wave/wave_devices.h"
#include "platform/app/activity_log.h"

namespace kivo::audio {

using mixer::Destination;
using mixer::LineKind;

namespace {

// The mixer named after a device (its "product name"), opened; the index stays kNotFound
// when the device or its mixer is not there.
std::shared_ptr<mixer::MixerDevice> mixerOf(mixer::MixerSystem& system, const std::optional<wave::WaveDeviceInfo>& device,
                                            int& index, const std::shared_ptr<mixer::MixerDevice>& already, int alreadyIndex)
{
    if (!device)
        return nullptr;
    const int found = mixer::findMixer(system, device->mixerName);
    if (found < 0)
        return nullptr;
    index = found;
    if (already && alreadyIndex == found)
        return already;
    return std::shared_ptr<mixer::MixerDevice>(system.open(found));
}

LineKind kindOf(TAudioSource source)
{
    switch (source) {
    case TAudioSource::Line: return LineKind::Line;
    case TAudioSource::Auxiliary: return LineKind::Auxiliary;
    case TAudioSource::Microphone: return LineKind::Microphone;
    case TAudioSource::WaveOut: return LineKind::WaveOut;
    default: return LineKind::Other;
    }
}

// The presence entry of a line kind on the recording side (1..4); the playback side adds 4.
int presenceEntry(LineKind kind)
{
    switch (kind) {
    case LineKind::Line: return 1;
    case LineKind::Auxiliary: return 2;
    case LineKind::Microphone: return 3;
    case LineKind::WaveOut: return 4;
    default: return 0;
    }
}

} // namespace

TK4AudioVolume::TK4AudioVolume(TK4AudioContainer* container)
    : system_(mixer::mixerSystem())
{
    setUp(container->WaveInId(), container->WaveOutId(), container->Source());
}

TK4AudioVolume::TK4AudioVolume(int waveInId, int waveOutId)
    : system_(mixer::mixerSystem())
{
    setUp(waveInId, waveOutId, TAudioSource::Automatic);
}

TK4AudioVolume::~TK4AudioVolume()
{
    // A stage freed without Close (a probe of the sources) leaves the monitor line as it found it.
    if (open_)
        Close();
}

void TK4AudioVolume::setUp(int waveInId, int waveOutId, TAudioSource source)
{
    // The mixer of each device and, in it, the destination through which the device records or
    // plays. A device or mixer not found leaves that side's index at kNotFound, and everything
    // below passes that side by.
    const auto inDevice = waveInId >= 0 ? wave::findWaveInDevice(waveInId) : std::nullopt;
    const auto outDevice = waveOutId >= 0 ? wave::findWaveOutDevice(waveOutId) : std::nullopt;
    recMixer_ = mixerOf(*system_, inDevice, recMixerIndex_, nullptr, kNotFound);
    playMixer_ = mixerOf(*system_, outDevice, playMixerIndex_, recMixer_, recMixerIndex_);
    recDestination_ = recMixer_ && recMixer_->hasDestination(Destination::Recording);
    playDestination_ = playMixer_ && playMixer_->hasDestination(Destination::Playback);

    // The kind of line the source is. Automatic selects nothing, but still needs a kind to find
    // the monitor line to mute: line in when the recording side has one, else a microphone.
    LineKind kind = kindOf(source);
    if (source == TAudioSource::Automatic && recDestination_) {
        if (mixer::firstLineOfKind(*recMixer_, Destination::Recording, LineKind::Line) >= 0)
            kind = LineKind::Line;
        else if (mixer::firstLineOfKind(*recMixer_, Destination::Recording, LineKind::Microphone) >= 0)
            kind = LineKind::Microphone;
    }

    // A source chosen by the user becomes the recording side's selected line. The log keeps the
    // selection before and after, so a user's log shows whether the mixer took it.
    if (source != TAudioSource::Automatic && recDestination_) {
        recordingLine_ = mixer::firstLineOfKind(*recMixer_, Destination::Recording, kind);
        const int before = recMixer_->recordingSource();
        if (recordingLine_ >= 0)
            recMixer_->selectRecordingSource(recordingLine_);
        LogText(QStringLiteral("Mixer LineCount     ") + QString::number(recMixer_->lines(Destination::Recording).size()));
        LogText(QStringLiteral("MixerInSourceLineID ") + QString::number(recordingLine_));
        LogText(QStringLiteral("Pre   Selected Line ") + QString::number(before));
        LogText(QStringLiteral("Post  Selected Line ") + QString::number(recMixer_->recordingSource()));
    }

    // On the playback side: the line that monitors that source (Open mutes it, so that only the
    // processed audio is heard) and the wave-out line.
    if (playDestination_) {
        if (kind != LineKind::Other)
            monitorLine_ = mixer::firstLineOfKind(*playMixer_, Destination::Playback, kind);
        waveOutLine_ = mixer::firstLineOfKind(*playMixer_, Destination::Playback, LineKind::WaveOut);
    }

    // Which inputs and outputs exist, as the windows offer them: a line counts only when it has a
    // control to work. Speakers out is always there.
    presence_.fill(false);
    if (recDestination_) {
        for (const mixer::LineInfo& l : recMixer_->lines(Destination::Recording)) {
            if (const int e = presenceEntry(l.kind); e && l.controlCount > 0)
                presence_[e] = true;
        }
    }
    if (playDestination_) {
        for (const mixer::LineInfo& l : playMixer_->lines(Destination::Playback)) {
            if (const int e = presenceEntry(l.kind); e && l.controlCount > 0)
                presence_[e + 4] = true;
        }
    }
    presence_[9] = true;

    // Which of the four lines of the get and set operations has a volume control.
    controls_.fill(false);
    for (int line = 1; line <= 4; ++line) {
        if (const auto t = target(line))
            controls_[line] = t->mixer->hasVolume(t->destination, t->line);
    }
}

std::optional<TK4AudioVolume::Target> TK4AudioVolume::target(int line) const
{
    switch (line) {
    case 1:
        if (playDestination_ && monitorLine_ >= 0)
            return Target {playMixer_.get(), Destination::Playback, monitorLine_};
        break;
    case 2:
        if (playDestination_ && waveOutLine_ >= 0)
            return Target {playMixer_.get(), Destination::Playback, waveOutLine_};
        break;
    case 3:
        if (playDestination_)
            return Target {playMixer_.get(), Destination::Playback, -1};
        break;
    case 4:
        if (recDestination_ && recordingLine_ >= 0)
            return Target {recMixer_.get(), Destination::Recording, recordingLine_};
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool TK4AudioVolume::MixerPresent() const
{
    return !system_->mixerNames().isEmpty();
}

bool TK4AudioVolume::HasSource(int kind) const
{
    return kind >= 1 && kind <= 9 && presence_[std::size_t(kind)];
}

bool TK4AudioVolume::HasControl(int line) const
{
    return line >= 1 && line <= 4 && controls_[std::size_t(line)];
}

int TK4AudioVolume::GetVolume(int line) const
{
    const auto t = target(line);
    if (!t)
        return line;
    return t->mixer->volume(t->destination, t->line).value_or(-1);
}

void TK4AudioVolume::SetVolume(int line, int value)
{
    if (const auto t = target(line))
        t->mixer->setVolume(t->destination, t->line, value);
}

int TK4AudioVolume::GetMute(int line) const
{
    const auto t = line <= 3 ? target(line) : std::nullopt;
    if (!t)
        return line;
    const std::optional<bool> muted = t->mixer->mute(t->destination, t->line);
    return muted ? int(*muted) : line;
}

void TK4AudioVolume::SetMute(int line, int value)
{
    if (const auto t = line <= 3 ? target(line) : std::nullopt)
        t->mixer->setMute(t->destination, t->line, value != 0);
}

void TK4AudioVolume::Open()
{
    if (const auto t = target(1)) {
        savedMute_ = t->mixer->mute(t->destination, t->line).value_or(false);
        t->mixer->setMute(t->destination, t->line, true);
    }
    open_ = true;
}

void TK4AudioVolume::Close()
{
    if (!open_)
        return;
    if (const auto t = target(1))
        t->mixer->setMute(t->destination, t->line, savedMute_);
    open_ = false;
}

} // namespace kivo::audio
