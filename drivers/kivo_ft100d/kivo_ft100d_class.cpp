#include "drivers/kivo_ft100d/kivo_ft100d_class.h"

#include "drivers/kivo_ft100d/kivo_ft100d_base.h"

namespace kivo::drivers::ft100d {

std::shared_ptr<TDriverProtocol> TKIVOFT100D::createProtocol()
{
    return std::make_shared<TFT100D>(instanceName(), clock());
}

} // namespace kivo::drivers::ft100d
