#include "platform/wave/wave_devices.h"

#include "platform/registry/registry.h"

#include <algorithm>

namespace kivo::wave {

namespace {

const registry::KeyPath kNumbersKey("Software\\Halvex\\Kivo4\\Audio\\Wave Devices");

// The numbers handed out so far; a value that is not a number's text is not one of ours.
QList<std::pair<int, QString>> storedNumbers()
{
    QList<std::pair<int, QString>> numbers;
    const auto key = registry::Registry::currentUser().openKeyReadOnly(kNumbersKey);
    if (!key)
        return numbers;
    for (const QString& name : key->valueNames()) {
        bool ok = false;
        const int number = name.toInt(&ok);
        if (!ok || number < 0 || key->valueType(name) != registry::ValueType::String)
            continue;
        numbers.append({number, key->readString(name)});
    }
    return numbers;
}

QString idToOpen(int number, QString* error)
{
    const QString id = number == -1 ? waveSystem()->defaultDeviceId() : waveDeviceId(number);
    if (id.isEmpty() && error)
        *error = QStringLiteral("No sound device has the number %1").arg(number);
    return id;
}

} // namespace

WaveDeviceSnapshot::WaveDeviceSnapshot()
    : system_(waveSystem())
{
}

void WaveDeviceSnapshot::holdBackendForLookUp()
{
    if (!held_)
        held_ = system_->holdForLookUp();
}

const QList<WaveDeviceInfo>& WaveDeviceSnapshot::devices()
{
    if (!devices_)
        devices_ = system_->devices();
    return *devices_;
}

QList<std::pair<int, QString>>& WaveDeviceSnapshot::numbers()
{
    if (!numbers_)
        numbers_ = storedNumbers();
    return *numbers_;
}

int WaveDeviceSnapshot::numberOf(const QString& id)
{
    int next = 0;
    for (const auto& [number, stored] : numbers()) {
        if (stored == id)
            return number;
        next = std::max(next, number + 1);
    }
    registry::Registry::currentUser().openKey(kNumbersKey, true)->writeString(QString::number(next), id);
    numbers().append({next, id});
    return next;
}

QString WaveDeviceSnapshot::idOf(int number)
{
    for (const auto& [n, id] : numbers()) {
        if (n == number)
            return id;
    }
    return QString();
}

QList<NumberedWaveDevice> WaveDeviceSnapshot::numbered(bool capture)
{
    QList<NumberedWaveDevice> out;
    for (const WaveDeviceInfo& info : devices()) {
        if (capture ? info.capture : info.playback)
            out.append({numberOf(info.id), info});
    }
    return out;
}

std::optional<WaveDeviceInfo> WaveDeviceSnapshot::find(int number, bool capture)
{
    const QString id = number == -1 ? system_->defaultDeviceId() : idOf(number);
    if (id.isEmpty())
        return std::nullopt;
    for (const WaveDeviceInfo& info : devices()) {
        if (info.id == id && (capture ? info.capture : info.playback))
            return info;
    }
    return std::nullopt;
}

int waveDeviceNumber(const QString& id)
{
    return WaveDeviceSnapshot().numberOf(id);
}

QString waveDeviceId(int number)
{
    return WaveDeviceSnapshot().idOf(number);
}

QList<NumberedWaveDevice> waveInDevices()
{
    return WaveDeviceSnapshot().inDevices();
}

QList<NumberedWaveDevice> waveOutDevices()
{
    return WaveDeviceSnapshot().outDevices();
}

std::optional<WaveDeviceInfo> findWaveInDevice(int number)
{
    return WaveDeviceSnapshot().findIn(number);
}

std::optional<WaveDeviceInfo> findWaveOutDevice(int number)
{
    return WaveDeviceSnapshot().findOut(number);
}

std::unique_ptr<WaveInDevice> openWaveIn(int number, const WaveFormat& format, WaveDeviceEvents events, QString* error)
{
    const QString id = idToOpen(number, error);
    if (id.isEmpty())
        return nullptr;
    return waveSystem()->openIn(id, format, std::move(events), error);
}

std::unique_ptr<WaveOutDevice> openWaveOut(int number, const WaveFormat& format, int leadMs,
                                           WaveDeviceEvents events, QString* error)
{
    const QString id = idToOpen(number, error);
    if (id.isEmpty())
        return nullptr;
    return waveSystem()->openOut(id, format, leadMs, std::move(events), error);
}

} // namespace kivo::wave
