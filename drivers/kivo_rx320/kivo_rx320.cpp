// kivo_rx320: the plug-in of the Ten-Tec RX320 receiver. It offers one class, TKivoRX320,
// through the four entry points of a driver plug-in.

#include "drivers/kivo_rx320/kivo_rx320_class.h"

KIVO_DRIVER_SERVER(kivo::drivers::serverInfoOf<kivo::drivers::rx320::TKivoRX320>)
