#pragma once

// Number texts as the suite's windows show them: picture patterns ("0.000", "#,##0",
// "0.0 'kHz'"), the thousands format, and the two roundings the suite uses.

#include <QChar>
#include <QString>

#include <cstdint>

namespace kivo::rtl {

struct NumberFormatSettings {
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';

    // The separators of the user's locale.
    static NumberFormatSettings system();
};

// Formats `value` with a picture pattern:
//   0  a digit, shown always;          #  a digit, shown when significant;
//   .  the decimal separator (the first one counts);
//   ,  anywhere in the integer part: group the integer digits by thousands;
//   E+ E- e+ e-  scientific notation, followed by 0s for the exponent's digits;
//   'x' "x"  literal text; any other character stands for itself;
//   ;  separates the sections for positive, negative and zero values.
// Digits are rounded half away from zero, on the value's 15-digit decimal form. NaN and the
// infinities give "NAN", "INF" and "-INF".
QString formatFloat(const QString& pattern, double value,
                    const NumberFormatSettings& settings = NumberFormatSettings());

// The thousands format: digits grouped by thousands and `decimals` decimals ("%n" is
// formatThousands(v, 2), "%.0n" formatThousands(v, 0)).
QString formatThousands(double value, int decimals = 2,
                        const NumberFormatSettings& settings = NumberFormatSettings());

// Round to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// NaN gives 0; values beyond the 64-bit range are clamped to it.
std::int64_t roundHalfEven(double value);

// Round to the nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3).
// NaN gives 0; values beyond the 64-bit range are clamped to it.
std::int64_t roundHalfAway(double value);

// True when `value` rounds (either way) into the 32-bit signed range.
bool fitsInt32(double value);

} // namespace kivo::rtl
