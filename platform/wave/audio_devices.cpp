#include "platform/wave/audio_devices.h"

#include "platform/rtl/kivo_exceptions.h"

#include <QMutex>

namespace kivo::wave {

namespace {

class NoAudioDevices : public AudioDevices {
public:
    int waveInDeviceCount() override { return 0; }
    int waveOutDeviceCount() override { return 0; }
    bool selectMixerSource(int device, MixerSource) override
    {
        throw InOutError(QStringLiteral("No mixer device %1").arg(device));
    }
};

QMutex& installedMutex()
{
    static QMutex m;
    return m;
}

std::shared_ptr<AudioDevices>& installed()
{
    static std::shared_ptr<AudioDevices> devices;
    return devices;
}

} // namespace

std::shared_ptr<AudioDevices> makeNoAudioDevices()
{
    return std::make_shared<NoAudioDevices>();
}

std::shared_ptr<AudioDevices> audioDevices()
{
    QMutexLocker lock(&installedMutex());
    if (!installed())
        installed() = makeNoAudioDevices();
    return installed();
}

void setAudioDevices(std::shared_ptr<AudioDevices> devices)
{
    QMutexLocker lock(&installedMutex());
    installed() = std::move(devices);
}

} // namespace kivo::wave
