// What a Yaesu FT-100D sends back on its serial line, through the driver's protocol object.

#include "drivers/kivo_ft100d/kivo_ft100d_base.h"
#include "fuzz/support/driver_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzDriverReplies<kivo::drivers::ft100d::TFT100D>(data, size);
}
