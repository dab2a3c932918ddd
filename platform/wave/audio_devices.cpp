#include "platform/wave/audio_devices.h"

#include "platform/mixer/mixer.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/rtl/process_service.h"
#include "platform/wave/wave_devices.h"

namespace kivo::wave {

namespace {

class NoAudioDevices : public AudioDevices {
public:
    std::optional<int> firstWaveInDevice() override { return std::nullopt; }
    std::optional<int> firstWaveOutDevice() override { return std::nullopt; }
    bool selectMixerSource(int device, MixerSource) override
    {
        throw InOutError(QStringLiteral("No mixer device %1").arg(device));
    }
};

class SystemAudioDevices : public AudioDevices {
public:
    std::optional<int> firstWaveInDevice() override
    {
        const QList<NumberedWaveDevice> list = waveInDevices();
        return list.isEmpty() ? std::nullopt : std::optional<int>(list.first().number);
    }

    std::optional<int> firstWaveOutDevice() override
    {
        const QList<NumberedWaveDevice> list = waveOutDevices();
        return list.isEmpty() ? std::nullopt : std::optional<int>(list.first().number);
    }

    bool selectMixerSource(int device, MixerSource source) override
    {
        const std::optional<WaveDeviceInfo> info = findWaveInDevice(device);
        if (!info)
            throw InOutError(QStringLiteral("No capture device %1").arg(device));
        const std::shared_ptr<mixer::MixerSystem> mixers = mixer::mixerSystem();
        const int index = mixer::findMixer(*mixers, info->mixerName);
        std::unique_ptr<mixer::MixerDevice> m = index >= 0 ? mixers->open(index) : nullptr;
        if (!m)
            throw InOutError(QStringLiteral("No mixer for the capture device \"%1\"").arg(info->id));

        static constexpr mixer::LineKind kKinds[] = {mixer::LineKind::Other, mixer::LineKind::Line,
                                                     mixer::LineKind::Auxiliary, mixer::LineKind::Microphone};
        const int line = mixer::firstLineOfKind(*m, mixer::Destination::Recording, kKinds[int(source)]);
        if (line < 0)
            return false;
        const int before = m->recordingSource();
        if (!m->selectRecordingSource(line))
            return false;
        if (before >= 0 && before != line)
            m->selectRecordingSource(before);
        return true;
    }
};

ProcessService<AudioDevices>& installedDevices()
{
    static ProcessService<AudioDevices> service([] { return makeSystemAudioDevices(); });
    return service;
}

} // namespace

std::shared_ptr<AudioDevices> makeNoAudioDevices()
{
    return std::make_shared<NoAudioDevices>();
}

std::shared_ptr<AudioDevices> makeSystemAudioDevices()
{
    return std::make_shared<SystemAudioDevices>();
}

std::shared_ptr<AudioDevices> audioDevices()
{
    return installedDevices().get();
}

void setAudioDevices(std::shared_ptr<AudioDevices> devices)
{
    installedDevices().set(std::move(devices));
}

} // namespace kivo::wave
