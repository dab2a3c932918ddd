// kivo_EK890: the plug-in of the Rohde & Schwarz EK890 receiver. It offers one class,
// TKivoEK890, through the four entry points of a driver plug-in.

#include "drivers/kivo_EK890/kivo_EK890_class.h"

KIVO_DRIVER_SERVER(kivo::drivers::serverInfoOf<kivo::drivers::ek890::TKivoEK890>)
