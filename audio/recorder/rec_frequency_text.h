#pragma once

// The frequency texts of the recorder's events: kHz numbers separated by ";". One parser reads
// them for the event (its Frequencies) and for the editors' checks, so what an editor accepts
// is what the event tunes.

#include <QString>

#include <optional>

namespace kivo::recorder {

// A number of kHz as the frequency fields take it: a decimal number with '.' or the locale's
// decimal separator, blanks around it allowed. Group separators are refused in both ("7,000"
// is 7 kHz where the comma is the decimal separator, and no number where it is not).
std::optional<double> ParseKhz(const QString& text);

} // namespace kivo::recorder
