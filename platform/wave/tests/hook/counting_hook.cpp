// A hook for ALSA's configuration, for the look-up's tests: it notes in alsa-hook.log in the
// home folder each load of its module ("load") and each call of its hook ("call"), and changes
// nothing in the configuration.

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void note(const char* what)
{
    const char* home = std::getenv("HOME");
    if (!home)
        return;
    if (FILE* out = std::fopen((std::string(home) + "/alsa-hook.log").c_str(), "a")) {
        std::fprintf(out, "%s\n", what);
        std::fclose(out);
    }
}

__attribute__((constructor)) void loaded()
{
    note("load");
}

} // namespace

extern "C" {

int kivo_test_counting_hook(snd_config_t*, snd_config_t*, snd_config_t** dst, snd_config_t*)
{
    *dst = nullptr;
    note("call");
    return 0;
}

SND_DLSYM_BUILD_VERSION(kivo_test_counting_hook, SND_CONFIG_DLSYM_VERSION_HOOK)

} // extern "C"
