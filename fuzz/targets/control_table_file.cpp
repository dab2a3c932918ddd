// A driver instance's ".ctr": the control table as the driver object loads it before it
// hands the table to the host.

#include "drivers/common/driver_files.h"
#include "fuzz/support/fuzz_support.h"

using namespace kivo::drivers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("Fuzz.ctr"), kivo::fuzz::bytesOf(data, size));
    QString why;
    if (auto table = loadControlTableFile(path, &why)) {
        // What the host reads of a table that was accepted.
        (void)table->problem();
        table->recount();
        saveControlTableFile(path, *table);
        (void)loadControlTableFile(path, &why);
    }
    return 0;
}
