// A CAB that the updater downloaded: its member taken out as the installer does (the seeds
// hold a member named "kivo4.txt").

#include "fuzz/support/fuzz_support.h"
#include "updater/install/cab_extractor.h"

#include <QDir>

using namespace kivo::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString cab = kivo::fuzz::writeScratchFile(QStringLiteral("update.cab"), kivo::fuzz::bytesOf(data, size));
    const QString folder = kivo::fuzz::scratchFolder() + QStringLiteral("/out/");
    QDir().mkpath(folder);
    // A small cap: a member that unpacks large is refused like one over the real cap.
    (void)ExtractCabMember(cab, QStringLiteral("kivo4.txt"), folder, 4 * 1024 * 1024);
    kivo::fuzz::clearScratchFolder({QStringLiteral("update.cab")});
    return 0;
}
