#pragma once

// The sound devices through ALSA (libasound): the hardware cards through their "plughw"
// devices (which convert any rate and sample size), the system's "default" device (which a
// sound server such as PipeWire or PulseAudio takes over on a desktop), the servers' own
// devices, and the devices a user defines in ~/.asoundrc with a hint to show them.
//
// Each open device has a worker thread ("kivo-wave-in", "kivo-wave-out") that reads or writes it; what the device reports goes
// to the opening thread (wave_device.h). A device is played from when its write has been
// played out (what was written less what the device still holds).

#include "platform/wave/wave_system.h"

#include <memory>

namespace kivo::wave {

std::shared_ptr<WaveSystem> makeAlsaWaveSystem();

// Which of ALSA's listed PCM names become devices, and the mixer name of each (pure, so that
// the rule is tested without a card): plughw (or hw, which is listed as plughw) card devices,
// "default", the sound servers' devices while they are the default, and names of one's own;
// not the helpers that ALSA's plug-ins list (rate converters, mixers, "null").
struct AlsaHint {
    QString name;
    QString description;
    QString ioid; // "Input", "Output" or empty for both
};
QList<WaveDeviceInfo> alsaDevicesFromHints(const QList<AlsaHint>& hints);

} // namespace kivo::wave
