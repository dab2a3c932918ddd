// What a Rohde & Schwarz EK890 sends back on its serial line, through the driver's protocol object.

#include "drivers/kivo_EK890/kivo_EK890_base.h"
#include "fuzz/support/driver_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzDriverReplies<kivo::drivers::ek890::TEK890>(data, size);
}
