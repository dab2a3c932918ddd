#include "platform/wave/audio_devices.h"

#include "platform/rtl/kivo_exceptions.h"
#include "platform/rtl/process_service.h"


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

ProcessService<AudioDevices>& installed()
{
    static ProcessService<AudioDevices> service([] { return makeNoAudioDevices(); });
    return service;
}

} // namespace

std::shared_ptr<AudioDevices> makeNoAudioDevices()
{
    return std::make_shared<NoAudioDevices>();
}

std::shared_ptr<AudioDevices> audioDevices()
{
    return installed().get();
}

void setAudioDevices(std::shared_ptr<AudioDevices> devices)
{
    installed().set(std::move(devices));
}

} // namespace kivo::wave
