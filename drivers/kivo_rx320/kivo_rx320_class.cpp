#include "drivers/kivo_rx320/kivo_rx320_class.h"

#include "drivers/kivo_rx320/rx320_base.h"

namespace kivo::drivers::rx320 {

std::shared_ptr<TDriverProtocol> TKivoRX320::createProtocol()
{
    return std::make_shared<TRX320>(instanceName(), clock());
}

} // namespace kivo::drivers::rx320
