// The places file ("locations.k20"): the main window's places list as it is loaded.

#include "fuzz/support/fuzz_support.h"
#include "shell/main/k4_places.h"

using namespace kivo::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("locations.k20"), kivo::fuzz::bytesOf(data, size));
    try {
        const QList<TPlaceRec> places = ReadPlacesFile(path);
        (void)EncodePlaces(places);
    } catch (const PlacesFileError&) {
        // A damaged file gives no places, with the reason.
    }
    return 0;
}
