// A driver instance's ".usr": the record each driver reads when it is attached, and writes
// back when it is freed.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/fake_clock.h"
#include "drivers/kivo_EK890/kivo_EK890_base.h"
#include "drivers/kivo_ft100d/kivo_ft100d_base.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_base.h"
#include "drivers/kivo_r8ab/r8ab_base.h"
#include "drivers/kivo_rx320/rx320_base.h"
#include "drivers/kivo_studio1/kivo_studio1_base.h"
#include "fuzz/support/fuzz_support.h"

#include <memory>

using namespace kivo::drivers;

namespace {

// For one driver type, builds an instance on a fake clock and loads the .usr record at that
// driver's own record size. It then runs the steps in the order a driver meets them: read the
// record, fill the default table, let the driver build its defaults, mark the table ready and
// encode the record back. The driver is shut down whether or not the record loaded.
template <class Protocol>
void readRecord(const QString& path)
{
    testkit::FakeClock clock;
    auto protocol = std::make_shared<Protocol>(QStringLiteral("Fuzz"), clock);
    const int size = protocol->userSettingsSize();
    // A driver that reports no record size is skipped before the file is touched.
    if (size <= 0)
        return;
    if (const auto record = loadUserSettingsFile(path, size)) {
        protocol->readUserSettings(*record);
        initDefaultTable(protocol->table());
        protocol->buildDefaults(protocol->table());
        protocol->tableReady();
        (void)protocol->userSettingsRecord();
    }
    protocol->shutdown();
}

} // namespace

// The same scratch file goes to each of six driver types in turn, so one input is read at each of
// their record sizes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("Fuzz.usr"), kivo::fuzz::bytesOf(data, size));
    readRecord<ek890::TEK890>(path);
    readRecord<ft100d::TFT100D>(path);
    readRecord<ftdx5000::TFTDX5000>(path);
    readRecord<r8ab::TR8AB>(path);
    readRecord<rx320::TRX320>(path);
    readRecord<studio1::TStudio1>(path);
    return 0;
}
