#pragma once

// Sound devices by number, as the settings keep them ("Wave In ID", "Wave Out ID"): a device
// keeps its number for good, whatever position it has in today's list, so a stored device is
// found again when others come and go, and a device that is gone is reported gone instead of
// being mistaken for the one that now stands at its place. Numbers are handed out from 0 in
// the order devices are first seen and kept per user in Software\Halvex\Kivo4\Audio\Wave
// Devices. -1 stands for no chosen device: the system's default device opens in its place.

#include "platform/wave/wave_system.h"

#include <QList>

#include <memory>
#include <optional>
#include <utility>

namespace kivo::wave {

struct NumberedWaveDevice {
    int number = -1;
    WaveDeviceInfo info;
};

// The number of a device id, handed out when the id is new.
int waveDeviceNumber(const QString& id);
// The device id of a number; empty for a number never handed out.
QString waveDeviceId(int number);

// The capture or playback devices present now, in the backend's order, with their numbers.
QList<NumberedWaveDevice> waveInDevices();
QList<NumberedWaveDevice> waveOutDevices();
// The present device of a number (-1: the system's default device when present).
std::optional<WaveDeviceInfo> findWaveInDevice(int number);
std::optional<WaveDeviceInfo> findWaveOutDevice(int number);

// One look at the devices present: the backend's list and the stored numbers, each read once
// when first needed and shared by every query made through it, so that a look-up of several
// queries asks the sound system once. Numbers are handed out and kept as waveDeviceNumber()
// does, in the order the queries meet new devices. It shows the devices as they were when it
// looked: a device plugged in later is seen by the next snapshot (each free function above takes
// its own). Not for use from several threads at once.
class WaveDeviceSnapshot {
public:
    WaveDeviceSnapshot();

    QList<NumberedWaveDevice> inDevices() { return numbered(true); }
    QList<NumberedWaveDevice> outDevices() { return numbered(false); }
    std::optional<WaveDeviceInfo> findIn(int number) { return find(number, true); }
    std::optional<WaveDeviceInfo> findOut(int number) { return find(number, false); }
    int numberOf(const QString& id);
    QString idOf(int number);
    // Keeps what the backend keeps loaded for a look-up (WaveSystem::holdForLookUp) until this
    // snapshot ends; asked once, before the snapshot's first look at the devices or a mixer.
    void holdBackendForLookUp();

private:
    const QList<WaveDeviceInfo>& devices();
    QList<std::pair<int, QString>>& numbers();
    QList<NumberedWaveDevice> numbered(bool capture);
    std::optional<WaveDeviceInfo> find(int number, bool capture);

    std::shared_ptr<WaveSystem> system_;
    std::optional<QList<WaveDeviceInfo>> devices_;
    std::optional<QList<std::pair<int, QString>>> numbers_;
    std::optional<std::shared_ptr<void>> held_;
};

// Opens the device of a number (-1: the system's default device); null with `error` set when
// the number names no device or the device does not open.
std::unique_ptr<WaveInDevice> openWaveIn(int number, const WaveFormat& format, WaveDeviceEvents events,
                                         QString* error);
std::unique_ptr<WaveOutDevice> openWaveOut(int number, const WaveFormat& format, int leadMs,
                                           WaveDeviceEvents events, QString* error);

} // namespace kivo::wave
