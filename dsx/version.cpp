// The library's version record.

#include "dsx/kivo4dsx.h"

extern "C" const KivoDsxVersion* nspGetLibVersion(void)
{
    static const KivoDsxVersion version = {KIVO_DSX_MAJOR, KIVO_DSX_MINOR, KIVO_DSX_BUILD, KIVO_DSX_LIBRARY_NAME,
                                           KIVO_DSX_VERSION_TEXT};
    return &version;
}
