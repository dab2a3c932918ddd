#include "platform/wave/wave_system.h"

#include "platform/rtl/process_service.h"
#include "platform/wave/alsa_wave.h"

namespace kivo::wave {

namespace {

ProcessService<WaveSystem>& installedWaveSystem()
{
    static ProcessService<WaveSystem> service([] { return makeAlsaWaveSystem(); });
    return service;
}

} // namespace

std::shared_ptr<WaveSystem> waveSystem()
{
    return installedWaveSystem().get();
}

void setWaveSystem(std::shared_ptr<WaveSystem> system)
{
    installedWaveSystem().set(std::move(system));
}

} // namespace kivo::wave
