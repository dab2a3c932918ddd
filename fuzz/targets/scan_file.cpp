// A scan file, loaded by the scan container as the scan window loads one.

#include "database/scan/k4scan_container.h"
#include "database/scan/scan_timing.h"
#include "fuzz/support/fuzz_support.h"

#include <exception>

using namespace kivo::scan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QByteArray bytes = kivo::fuzz::bytesOf(data, size);
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("list.scn"), bytes);
    (void)decodeScanFile(bytes);

    QtScanTiming timing;
    TK4ScanContainer scan(timing);
    try {
        scan.LoadFromFile(path);
    } catch (const std::exception&) {
        // An unreadable or damaged file is refused with an error the window shows.
    }
    return 0;
}
