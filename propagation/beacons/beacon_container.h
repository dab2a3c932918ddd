#pragma once

// TBeaconContainer: the model behind the beacon window. It holds the table of the network's
// beacons, the user's beacon settings and the slot clock of the network's 3-minute cycle.
// Beacon monitoring itself (tuning a radio through the slots and recording levels) is not
// done: StartMonitor and StopMonitor do nothing, and nothing starts the slot clock.
//
// The settings are the binary value "Beacons Config" of the key <registry root>\Beacons of
// the current user's registry.

#include "propagation/beacons/beacon_records.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QTimer;

namespace kivo::propagation {

// The position within the network's 3-minute cycle (0..179 s) of the UTC day-count time
// `dayCount`: (minute mod 3) * 60 + second. 0 for a time that is no valid date-time.
int SlotSecond(double dayCount);

class TBeaconContainer : public QObject {
    Q_OBJECT

public:
    // The present UTC time as a day-count date-time.
    using TimeSource = std::function<double()>;

    // Bits of SetOpenRadios.
    static constexpr std::uint8_t kRadio1Open = 2;
    static constexpr std::uint8_t kRadio2Open = 4;

    static constexpr int kSlotClockInterval = 300; // ms

    explicit TBeaconContainer(QObject* parent = nullptr);
    ~TBeaconContainer() override;

    // Stores the root (the beacon window passes "Software\Halvex\Kivo4\Config") and loads the
    // settings from it: the stored record, or the defaults when there is none or it is not a
    // whole record.
    void SetRegistryRoot(const QString& root);
    QString RegistryRoot() const { return registryRoot_; }

    // Stores the folder and loads "BEACONS1.CSV" from it. A file that cannot be read raises
    // InOutError, a value that is not a number ConvertError; the table is then left empty
    // (BeaconsLoaded() false). An empty folder loads nothing.
    void SetBeaconFolder(const QString& folder);
    QString BeaconFolder() const { return beaconFolder_; }

    // Stores the output folder (the user folder); not used further.
    void SetOutputFolder(const QString& folder) { outputFolder_ = folder; }
    QString OutputFolder() const { return outputFolder_; }

    TBeaconConfigRec GetConfig() const { return config_; }
    // Replaces the settings and saves them under the root. Without a root nothing is written
    // (the settings are kept for this session only). A value the store cannot keep raises
    // RegistryWriteError.
    void SetConfig(const TBeaconConfigRec& config);

    const TBeaconTable& Beacons() const { return beacons_; }
    // True once "BEACONS1.CSV" was read; without it there is nothing to monitor.
    bool BeaconsLoaded() const { return beaconsLoaded_; }

    // A copy of the settings' ScheduleRecording, taken when they are loaded or set.
    bool Scheduled() const { return scheduled_; }

    void SetOpenRadios(std::uint8_t radios) { openRadios_ = radios; }
    std::uint8_t OpenRadios() const { return openRadios_; }
    void SetOnline(bool online) { online_ = online; }
    bool Online() const { return online_; }

    bool Monitoring() const { return monitoring_; }
    void StartMonitor();
    void StopMonitor();

    void SetTimeSource(TimeSource source) { timeSource_ = std::move(source); }
    // The time and slot second of the slot clock's last tick.
    double LastTime() const { return lastTime_; }
    int LastSlotSecond() const { return slotSecond_; }

    // The two timers, both disabled: the monitor timer (its tick does nothing) and the slot
    // clock (300 ms).
    QTimer* MonitorTimer() const { return monitorTimer_; }
    QTimer* SlotClock() const { return slotClock_; }

public slots:
    // One tick of the slot clock: with a time source, takes the present time and its slot
    // second.
    void SlotClockTick();

private:
    void LoadConfig();
    void SaveConfig();
    void MonitorTick();

    QString registryRoot_;
    QString beaconFolder_;
    QString outputFolder_;
    TBeaconTable beacons_ {};
    bool beaconsLoaded_ = false;
    TBeaconConfigRec config_ {};
    bool scheduled_ = false;
    std::uint8_t openRadios_ = 0;
    bool online_ = false;
    bool monitoring_ = false;
    TimeSource timeSource_;
    double lastTime_ = 0;
    int slotSecond_ = 0;
    QTimer* monitorTimer_ = nullptr;
    QTimer* slotClock_ = nullptr;
};

} // namespace kivo::propagation
