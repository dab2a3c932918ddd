// kivo_r8ab: the plug-in of the Drake R8A, R8B and R8 receivers. It offers one class,
// TKivoR8AB, through the four entry points of a driver plug-in.

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"

KIVO_DRIVER_SERVER(kivo::drivers::serverInfoOf<kivo::drivers::r8ab::TKivoR8AB>)
