// What a Yaesu FT-950/2000/3000/5000/9000 sends back on its serial line, through the driver's protocol object.

#include "drivers/kivo_ftdx5000/kivo_ftdx5000_base.h"
#include "fuzz/support/driver_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzDriverReplies<kivo::drivers::ftdx5000::TFTDX5000>(data, size);
}
