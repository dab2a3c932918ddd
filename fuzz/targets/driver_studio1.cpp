// What a Studio 1 SDR sends back on its serial line, through the driver's protocol object.

#include "drivers/kivo_studio1/kivo_studio1_base.h"
#include "fuzz/support/driver_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzDriverReplies<kivo::drivers::studio1::TStudio1>(data, size);
}
