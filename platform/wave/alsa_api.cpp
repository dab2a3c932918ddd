#include "platform/wave/alsa_api.h"

#include "platform/app/suite_module.h"

namespace kivo {

const AlsaApi& alsa()
{
    static const AlsaApi api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("asound"),
                                   QStringLiteral("reaches the sound devices and mixers"), 2);
        AlsaApi a;
#define KIVO_ALSA_TAKE(name) libraryFunction(a.name, "snd_" #name),
        library.resolveAll({KIVO_ALSA_FUNCTIONS(KIVO_ALSA_TAKE)}, &a.error);
#undef KIVO_ALSA_TAKE
        return a;
    }();
    return api;
}

bool alsaLoaded(QString* why)
{
    const AlsaApi& api = alsa();
    if (api.pcm_open)
        return true;
    if (why)
        *why = api.error;
    return false;
}

} // namespace kivo
