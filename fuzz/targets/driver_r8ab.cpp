// What a Drake R8A/R8B/R8 sends back on its serial line, through the driver's protocol object.

#include "drivers/kivo_r8ab/r8ab_base.h"
#include "fuzz/support/driver_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzDriverReplies<kivo::drivers::r8ab::TR8AB>(data, size);
}
