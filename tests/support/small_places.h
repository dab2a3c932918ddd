#pragma once

// The places list of the test programs whose cases start the main window. Every start loads
// the user's places file and every shutdown saves it; with the shipped list of about 92,000
// places behind it that cost about a second a case under the sanitizers. So every fresh HOME of
// such a program holds a user's places file with the few dozen places below (written through
// the places writer), and only the cases about the shipped list itself use that list.

#include "shell/config/k4_places.h"

#include <QList>

namespace kivo::test {

// The places of the small list, in file order.
QList<shell::TPlaceRec> smallPlaces();

// Removes the small list from this case's HOME, so that the main window starts as on a fresh
// computer: from the shipped list.
void useShippedPlaces();

} // namespace kivo::test
