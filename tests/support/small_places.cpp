/*
 * Gives every fresh test home a short, fixed list of places as the user's places file, by
 * registering a fresh-home step during static initialisation. The step makes the suite's data
 * folder and writes smallPlaces() there in the shell's encoding, and a failure to do so fails the
 * test. useShippedPlaces removes that file for a test that wants to run without it.
 */
#include "tests/support/small_places.h"

#include "platform/app/data_files.h"
#include "platform/app/user_folder.h"
#include "tests/support/kivo_test_support.h"
#include "tests/support/fresh_home.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kivo::test {

namespace {

QString userPlacesFile()
{
    return suiteDataFolder() + QLatin1String(shell::TPlacesStore::UserFileName);
}

void writeSmallPlaces()
{
    QString error;
    // The write happens only once the folder exists; when making the folder fails, error stays
    // unset in the message.
    if (!makePrivateFolder(suiteDataFolder()) || !writeDataFile(userPlacesFile(), shell::EncodePlaces(smallPlaces()), &error))
        ADD_FAILURE() << "the small places list cannot be written to " << qPrintable(userPlacesFile()) << ": " << qPrintable(error);
}

// The comma expression registers the step as a side effect of initialising the bool, so it runs
// once per program and then on each test case's new home.
[[maybe_unused]] const bool registered = (addFreshHomeStep(writeSmallPlaces), true);

} // namespace

// The list holds two places at the same position (Berlin, Nauen), one on the equator (Quito) and
// places on both sides of longitude 180 (Suva at 178, Apia at -172).
QList<shell::TPlaceRec> smallPlaces()
{
    // Whole degrees, north and east positive, as in the shipped list.
    return {
        {"London", 52, 0, "United Kingdom"},
        {"Paris", 49, 2, "France"},
        {"Berlin", 53, 13, "Germany"},
        {"Nauen", 53, 13, "Germany"},
        {"Rome", 42, 13, "Italy"},
        {"Madrid", 40, -4, "Spain"},
        {"Lisbon", 39, -9, "Portugal"},
        {"Kyiv", 50, 31, "Ukraine"},
        {"Moscow", 56, 38, "Russian Federation"},
        {"Longyearbyen", 78, 16, "Svalbard and Jan Mayen"},
        {"Cairo", 30, 31, "Egypt"},
        {"Nairobi", -1, 37, "Kenya"},
        {"Dakar", 15, -17, "Senegal"},
        {"Johannesburg", -26, 28, "South Africa"},
        {"Delhi", 29, 77, "India"},
        {"Beijing", 40, 116, "China"},
        {"Tokyo", 36, 140, "Japan"},
        {"Singapore", 1, 104, "Singapore"},
        {"Jakarta", -6, 107, "Indonesia"},
        {"Sydney", -34, 151, "Australia"},
        {"Wellington", -41, 175, "New Zealand"},
        {"Suva", -18, 178, "Fiji"},
        {"Apia", -14, -172, "Samoa"},
        {"Honolulu", 21, -158, "United States"},
        {"Calgary", 51, -114, "Canada"},
        {"Sackville", 46, -64, "Canada"},
        {"Washington", 39, -77, "United States"},
        {"Havana", 23, -82, "Cuba"},
        {"Kralendijk", 12, -68, "Bonaire, Sint Eustatius and Saba"},
        {"Quito", 0, -79, "Ecuador"},
        {"Lima", -12, -77, "Peru"},
        {"Buenos Aires", -35, -58, "Argentina"},
    };
}

void useShippedPlaces()
{
    // A missing file is no failure: the call does nothing.
    QFile::remove(userPlacesFile());
}

} // namespace kivo::test
