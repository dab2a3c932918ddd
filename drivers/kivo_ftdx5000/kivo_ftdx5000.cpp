// kivo_ftdx5000: the plug-in of the Yaesu FT-950, FT-2000, FTDX3000, FTDX5000 and FTDX9000. It
// offers one class, TKivoFTDX5000, through the four entry points of a driver plug-in.

#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"

KIVO_DRIVER_SERVER(kivo::drivers::serverInfoOf<kivo::drivers::ftdx5000::TKivoFTDX5000>)
