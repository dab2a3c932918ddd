// kivo_studio1: the plug-in of the Studio 1 SDR program's CAT interface. It offers one class,
// TKivoStudio1, through the four entry points of a driver plug-in.

#include "drivers/kivo_studio1/kivo_studio1_class.h"

KIVO_DRIVER_SERVER(kivo::drivers::serverInfoOf<kivo::drivers::studio1::TKivoStudio1>)
