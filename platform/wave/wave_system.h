#pragma once

// The sound devices of this computer and the backend that opens them. The ALSA backend serves
// unless a test puts another in place (the fake backend, fake_wave.h).

#include "platform/wave/wave_device.h"

#include <QList>
#include <QString>

#include <memory>

namespace kivo::wave {

struct WaveDeviceInfo {
    // The backend's name of the device ("default", "plughw:CARD=PCH,DEV=0", "pulse"): what a
    // stored device is found again by.
    QString id;
    // What the user is shown.
    QString description;
    // The name of the mixer that belongs to the device, as the mixer layer lists mixers
    // (platform/mixer); a device without a mixer names one that does not exist.
    QString mixerName;
    bool capture = false;
    bool playback = false;

    friend bool operator==(const WaveDeviceInfo&, const WaveDeviceInfo&) = default;
};

class WaveSystem {
public:
    virtual ~WaveSystem() = default;
    // The devices present now, the system's default device first when there is one.
    virtual QList<WaveDeviceInfo> devices() = 0;
    // Opens a device by its id with a PCM format; null with `error` set when it cannot.
    virtual std::unique_ptr<WaveInDevice> openIn(const QString& id, const WaveFormat& format, WaveDeviceEvents events,
                                                 QString* error) = 0;
    // A playback device starts playing `leadMs` after the first buffer is written to it (and
    // after it has run dry), so that buffers that come a little late find it still playing.
    virtual std::unique_ptr<WaveOutDevice> openOut(const QString& id, const WaveFormat& format, int leadMs,
                                                   WaveDeviceEvents events, QString* error) = 0;
    // The id that stands for "whatever the system uses" (the device number -1).
    virtual QString defaultDeviceId() const { return QStringLiteral("default"); }
    // What the backend keeps loaded while one look-up of several queries lasts (a
    // WaveDeviceSnapshot that asks for it), so that the look-up's lists and opens do not each
    // load it afresh; released with the object returned. Null: nothing to keep.
    virtual std::shared_ptr<void> holdForLookUp() { return nullptr; }
};

// The process-wide backend (ALSA unless one was put in place). Safe from any thread.
std::shared_ptr<WaveSystem> waveSystem();
// Puts a backend in place (tests); null brings ALSA back.
void setWaveSystem(std::shared_ptr<WaveSystem> system);

} // namespace kivo::wave
