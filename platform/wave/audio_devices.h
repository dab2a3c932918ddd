#pragma once

// What the program needs to know of the computer's sound devices before any audio window
// opens: how many capture and playback devices there are, and which recording source the
// mixer of a device lets it select. The audio layer installs the real implementation; until it
// does, the computer is taken to have no sound device and no mixer.

#include <memory>

namespace kivo::wave {

// The recording sources of a mixer, numbered as the settings keep them.
enum class MixerSource {
    Line = 1,
    Auxiliary = 2,
    Microphone = 3,
};

class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // The number of capture (wave-in) devices.
    virtual int waveInDeviceCount() = 0;
    // The number of playback (wave-out) devices.
    virtual int waveOutDeviceCount() = 0;
    // Opens the mixer of `device` and selects `source` as its recording source; false when
    // the mixer has no such source or cannot select it. Raises kivo::InOutError when the
    // mixer cannot be opened at all.
    virtual bool selectMixerSource(int device, MixerSource source) = 0;
};

// No device and no mixer: both counts are 0 and every mixer access raises.
std::shared_ptr<AudioDevices> makeNoAudioDevices();

// The devices of this computer as the audio layer reports them.
std::shared_ptr<AudioDevices> audioDevices();
// Installs the audio layer's implementation (null restores "no device").
void setAudioDevices(std::shared_ptr<AudioDevices> devices);

} // namespace kivo::wave
