// A stand-in for the signal-processing library, just enough for the version probe: one
// build exports the version entry, the other has none.

#include "platform/app/dsx_version.h"

#ifdef KIVO_DSX_PROBE_WITH_ENTRY
extern "C" __attribute__((visibility("default"))) const KivoDsxVersion* nspGetLibVersion(void)
{
    static const KivoDsxVersion version = {4, 0, 17, "kivo4dsx", "4.0.17 probe"};
    return &version;
}
#else
extern "C" __attribute__((visibility("default"))) int kivo4dsxProbeWithoutVersion(void)
{
    return 1;
}
#endif
