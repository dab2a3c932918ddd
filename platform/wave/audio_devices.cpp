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

// The devices as one snapshot of the wave layer shows them: every query of one look-up. A
// look-up (`holdForLookUp`) holds what the backend keeps loaded for one from its first query to
// its end; a single query does not, as it may have nothing to share.
class SnapshotAudioDevices : public AudioDevices {
public:
    explicit SnapshotAudioDevices(bool holdForLookUp = false)
        : hold_(holdForLookUp)
    {
    }

    std::optional<int> firstWaveInDevice() override
    {
        hold();
        return first(devices_.inDevices());
    }
    std::optional<int> firstWaveOutDevice() override
    {
        hold();
        return first(devices_.outDevices());
    }

    bool selectMixerSource(int device, MixerSource source) override
    {
        hold();
        mixer::MixerDevice& m = mixerOf(device);
        static constexpr mixer::LineKind kKinds[] = {mixer::LineKind::Other, mixer::LineKind::Line,
                                                     mixer::LineKind::Auxiliary, mixer::LineKind::Microphone};
        const int line = mixer::firstLineOfKind(m, mixer::Destination::Recording, kKinds[int(source)]);
        if (line < 0)
            return false;
        const int before = m.recordingSource();
        if (!m.selectRecordingSource(line))
            return false;
        if (before >= 0 && before != line)
            m.selectRecordingSource(before);
        return true;
    }

    std::shared_ptr<AudioDevices> lookUp() override { return std::make_shared<SnapshotAudioDevices>(true); }

private:
    void hold()
    {
        if (hold_)
            devices_.holdBackendForLookUp();
    }

    static std::optional<int> first(const QList<NumberedWaveDevice>& list)
    {
        return list.isEmpty() ? std::nullopt : std::optional<int>(list.first().number);
    }

    // The mixer of a capture device, opened on the first probe and kept for the look-up's
    // others. Raises when the device or its mixer is not there.
    mixer::MixerDevice& mixerOf(int device)
    {
        if (mixer_ && mixerDevice_ == device)
            return *mixer_;
        mixer_.reset();
        const std::optional<WaveDeviceInfo> info = devices_.findIn(device);
        if (!info)
            throw InOutError(QStringLiteral("No capture device %1").arg(device));
        const std::shared_ptr<mixer::MixerSystem> mixers = mixer::mixerSystem();
        const int index = mixer::findMixer(*mixers, info->mixerName);
        std::unique_ptr<mixer::MixerDevice> m = index >= 0 ? mixers->open(index) : nullptr;
        if (!m)
            throw InOutError(QStringLiteral("No mixer for the capture device \"%1\"").arg(info->id));
        mixer_ = std::move(m);
        mixerDevice_ = device;
        return *mixer_;
    }

    const bool hold_;
    WaveDeviceSnapshot devices_;
    std::unique_ptr<mixer::MixerDevice> mixer_;
    int mixerDevice_ = -1;
};

// The devices as they are at each query: every query takes a look of its own.
class SystemAudioDevices : public AudioDevices {
public:
    std::optional<int> firstWaveInDevice() override { return SnapshotAudioDevices().firstWaveInDevice(); }
    std::optional<int> firstWaveOutDevice() override { return SnapshotAudioDevices().firstWaveOutDevice(); }
    bool selectMixerSource(int device, MixerSource source) override
    {
        return SnapshotAudioDevices().selectMixerSource(device, source);
    }
    std::shared_ptr<AudioDevices> lookUp() override { return std::make_shared<SnapshotAudioDevices>(true); }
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
