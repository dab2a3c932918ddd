// kivo_ft100d: the plug-in of the Yaesu FT-100D. It offers one class, TKIVOFT100D, through the
// four entry points of a driver plug-in.

#include "drivers/kivo_ft100d/kivo_ft100d_class.h"

KIVO_DRIVER_SERVER(kivo::drivers::serverInfoOf<kivo::drivers::ft100d::TKIVOFT100D>)
