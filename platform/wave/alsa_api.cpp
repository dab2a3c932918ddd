#include "platform/wave/alsa_api.h"

#include "platform/app/suite_module.h"

#include <type_traits>

namespace kivo {

const AlsaApi& alsa()
{
    static const AlsaApi api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("asound"),
                                   QStringLiteral("reaches the sound devices and mixers"), 2);
        AlsaApi a;
        bool whole = true;
#define KIVO_ALSA_TAKE(name)                                                                       \
        a.name = library.function<std::remove_pointer_t<decltype(a.name)>>("snd_" #name, &a.error); \
        whole = whole && a.name != nullptr;
        KIVO_ALSA_FUNCTIONS(KIVO_ALSA_TAKE)
#undef KIVO_ALSA_TAKE
        if (!whole) {
            const QString error = a.error;
            a = AlsaApi();
            a.error = error;
        }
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
