#include "platform/wave/wave_devices.h"

#include "platform/registry/registry.h"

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

QList<NumberedWaveDevice> numbered(bool capture)
{
    QList<NumberedWaveDevice> out;
    for (const WaveDeviceInfo& info : waveSystem()->devices()) {
        if (capture ? info.capture : info.playback)
            out.append({waveDeviceNumber(info.id), info});
    }
    return out;
}

std::optional<WaveDeviceInfo> find(int number, bool capture)
{
    const QString id = number == -1 ? waveSystem()->defaultDeviceId() : waveDeviceId(number);
    if (id.isEmpty())
        return std::nullopt;
    for (const WaveDeviceInfo& info : waveSystem()->devices()) {
        if (info.id == id && (capture ? info.capture : info.playback))
            return info;
    }
    return std::nullopt;
}

QString idToOpen(int number, QString* error)
{
    const QString id = number == -1 ? waveSystem()->defaultDeviceId() : waveDeviceId(number);
    if (id.isEmpty() && error)
        *error = QStringLiteral("No sound device has the number %1").arg(number);
    return id;
}

} // namespace

int waveDeviceNumber(const QString& id)
{
    int next = 0;
    for (const auto& [number, stored] : storedNumbers()) {
        if (stored == id)
            return number;
        next = std::max(next, number + 1);
    }
    registry::Registry::currentUser().openKey(kNumbersKey, true)->writeString(QString::number(next), id);
    return next;
}

QString waveDeviceId(int number)
{
    for (const auto& [n, id] : storedNumbers()) {
        if (n == number)
            return id;
    }
    return QString();
}

QList<NumberedWaveDevice> waveInDevices()
{
    return numbered(true);
}

QList<NumberedWaveDevice> waveOutDevices()
{
    return numbered(false);
}

std::optional<WaveDeviceInfo> findWaveInDevice(int number)
{
    return find(number, true);
}

std::optional<WaveDeviceInfo> findWaveOutDevice(int number)
{
    return find(number, false);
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
