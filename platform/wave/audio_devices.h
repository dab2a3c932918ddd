#pragma once

// What the program needs to know of the computer's sound devices before any audio window
// opens: the first capture and playback devices (by the numbers the settings keep, see
// wave_devices.h), and which recording source the mixer of a device lets it select. The
// system's devices serve (ALSA, through the wave and mixer layers) unless another
// implementation is put in place.

#include <memory>
#include <optional>

namespace kivo::wave {

// The recording sources of a mixer, numbered as the settings keep them.
enum class MixerSource {
    Line = 1,
    Auxiliary = 2,
    Microphone = 3,
};

class AudioDevices : public std::enable_shared_from_this<AudioDevices> {
public:
    virtual ~AudioDevices() = default;

    // One look-up of several queries: the queries made through what this returns share one
    // look at the devices, so that the sound system is asked for its devices once, and what the
    // sound system loads to answer (the modules of ALSA's configuration hooks) stays loaded until
    // the look-up ends; a device plugged in later is seen by the next look-up. Devices with
    // nothing to share answer with themselves (they must be held by a shared_ptr).
    virtual std::shared_ptr<AudioDevices> lookUp() { return shared_from_this(); }

    // The number of the first capture (wave-in) device present; nothing when there is none.
    virtual std::optional<int> firstWaveInDevice() = 0;
    // The number of the first playback (wave-out) device present; nothing when there is none.
    virtual std::optional<int> firstWaveOutDevice() = 0;
    // Whether the mixer of capture device `device` (-1: the default device) can select
    // `source` as its recording source. A probe: it tries the selection and puts the one
    // before back. Raises kivo::InOutError when the device has no mixer that opens.
    virtual bool selectMixerSource(int device, MixerSource source) = 0;
};

// No device and no mixer: there is no first device and every mixer access raises.
std::shared_ptr<AudioDevices> makeNoAudioDevices();
// This computer's devices through the wave and mixer layers.
std::shared_ptr<AudioDevices> makeSystemAudioDevices();

// The devices of this computer (makeSystemAudioDevices() unless another was put in place).
std::shared_ptr<AudioDevices> audioDevices();
// Puts an implementation in place (null restores the system's devices).
void setAudioDevices(std::shared_ptr<AudioDevices> devices);

} // namespace kivo::wave
