// The places file ("locations.k20"): the main window's places list as it is loaded.

#include "fuzz/support/fuzz_support.h"
#include "shell/config/k4_places.h"

#include <QFile>

#include <string>

using namespace kivo::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("locations.k20"), kivo::fuzz::bytesOf(data, size));
    std::string readError;
    try {
        const QList<TPlaceRec> places = ReadPlacesFile(path);
        (void)EncodePlaces(places);
    } catch (const PlacesFileError& e) {
        // A damaged file gives no places, with the reason.
        readError = e.what();
    }
    // The check at start says what the reading says.
    std::string checkError;
    try {
        CheckPlacesFile(path);
    } catch (const PlacesFileError& e) {
        checkError = e.what();
    }
    if (checkError != readError)
        __builtin_trap();
    // A first start with this as the shipped list says what the reading says, and writes the
    // user's places as the table saves them, whether the list came in table order or not.
    const QString folder = kivo::fuzz::scratchFolder() + u'/';
    const QString userFile = folder + QLatin1String(TPlacesStore::UserFileName);
    QFile::remove(userFile);
    TPlacesTable table;
    std::string startError;
    try {
        TPlacesStore(table, folder, folder).LoadAtStart();
    } catch (const PlacesFileError& e) {
        startError = e.what();
    }
    if (startError != readError)
        __builtin_trap();
    if (readError.empty()) {
        QFile written(userFile);
        if (!written.open(QIODevice::ReadOnly) || written.readAll() != SortedPlacesFile(kivo::fuzz::bytesOf(data, size)))
            __builtin_trap();
    }
    return 0;
}
