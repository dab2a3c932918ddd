#include "platform/mixer/mixer.h"

#include "platform/mixer/alsa_mixer.h"
#include "platform/rtl/process_service.h"

namespace kivo::mixer {

namespace {

ProcessService<MixerSystem>& installedMixerSystem()
{
    static ProcessService<MixerSystem> service([] { return makeAlsaMixerSystem(); });
    return service;
}

} // namespace

std::shared_ptr<MixerSystem> mixerSystem()
{
    return installedMixerSystem().get();
}

void setMixerSystem(std::shared_ptr<MixerSystem> system)
{
    installedMixerSystem().set(std::move(system));
}

int findMixer(MixerSystem& system, const QString& name)
{
    return int(system.mixerNames().indexOf(name));
}

int firstLineOfKind(const MixerDevice& mixer, Destination d, LineKind kind)
{
    const QList<LineInfo> lines = mixer.lines(d);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == kind)
            return i;
    }
    return -1;
}

} // namespace kivo::mixer
