// What a Ten-Tec RX320 sends back on its serial line, through the driver's protocol object.

#include "drivers/kivo_rx320/rx320_base.h"
#include "fuzz/support/driver_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzDriverReplies<kivo::drivers::rx320::TRX320>(data, size);
}
