#include "platform/rtl/number_format.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>

namespace kivo::rtl {

NumberFormatSettings NumberFormatSettings::system()
{
    const QLocale locale = QLocale::system();
    NumberFormatSettings s;
    const QString dp = locale.decimalPoint();
    const QString gs = locale.groupSeparator();
    if (!dp.isEmpty())
        s.decimalSeparator = dp.at(0);
    if (!gs.isEmpty())
        s.thousandSeparator = gs.at(0);
    return s;
}

namespace {

constexpr double kInt64Max = 9223372036854775807.0;

std::int64_t clampToInt64(double r)
{
    if (std::isnan(r))
        return 0;
    if (r >= kInt64Max)
        return std::numeric_limits<std::int64_t>::max();
    if (r <= -kInt64Max)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Splits a pattern into its ';' sections, leaving quoted text alone.
QStringList splitSections(const QString& pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

struct PatternInfo {
    int intPlaceholders = 0; // 0 and # before the decimal point
    int intZeros = 0;        // digits the integer part always shows
    int fracMin = 0;         // fraction digits always shown
    int fracMax = 0;         // fraction digits at the most
    bool thousands = false;
    bool scientific = false;
    bool expSignAlways = false;
    int expDigits = 0;
};

PatternInfo analyse(const QString& section)
{
    PatternInfo info;
    bool inFraction = false;
    bool firstZeroSeen = false;
    int lastFracZero = 0;
    int fracCount = 0;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if ((c == u'E' || c == u'e') && i + 1 < section.size()
                   && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-')) {
            info.scientific = true;
            info.expSignAlways = section.at(i + 1) == u'+';
            int j = i + 2;
            while (j < section.size() && section.at(j) == u'0') {
                ++info.expDigits;
                ++j;
            }
            break;
        } else if (c == u'.') {
            inFraction = true;
        } else if (c == u',') {
            if (!inFraction)
                info.thousands = true;
        } else if (c == u'0' || c == u'#') {
            if (inFraction) {
                ++fracCount;
                if (c == u'0')
                    lastFracZero = fracCount;
            } else {
                ++info.intPlaceholders;
                if (c == u'0')
                    firstZeroSeen = true;
                if (firstZeroSeen)
                    ++info.intZeros;
            }
        }
    }
    info.fracMin = lastFracZero;
    info.fracMax = fracCount;
    return info;
}

// The decimal digits of |value| rounded half away from zero to `decimals` places, taken from
// the value's 15-significant-digit form: integer digits and fraction digits.
void decimalDigits(double value, int decimals, QString& intDigits, QString& fracDigits)
{
    value = std::fabs(value);
    // 15 significant digits, as the value's shortest honest decimal form.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: d.dddddddddddddde[+-]xx
    QString mantissa;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p != '.')
            mantissa += QLatin1Char(*p);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // Digit string D with the decimal point after position (exponent + 1).
    int pointPos = exponent + 1;
    QString digits = mantissa;
    if (pointPos <= 0) {
        digits = QString(-pointPos + 1, u'0') + digits;
        pointPos = 1;
    }
    if (digits.size() < pointPos + decimals + 1)
        digits += QString(pointPos + decimals + 1 - digits.size(), u'0');
    // Round at position pointPos + decimals.
    const int keep = pointPos + decimals;
    const bool roundUp = digits.at(keep) >= u'5';
    digits.truncate(keep);
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0) {
            if (digits.at(i) == u'9') {
                digits[i] = u'0';
                --i;
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            digits.prepend(u'1');
            ++pointPos;
        }
    }
    intDigits = digits.left(pointPos);
    fracDigits = digits.mid(pointPos);
    while (intDigits.size() > 1 && intDigits.startsWith(u'0'))
        intDigits.remove(0, 1);
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
}

QString formatSection(const QString& section, double value, bool withSign, const NumberFormatSettings& s)
{
    const PatternInfo info = analyse(section);
    if (info.intPlaceholders == 0 && info.fracMax == 0 && !info.scientific) {
        // No digit at all: the section is literal text.
        QString out;
        QChar quote;
        for (QChar c : section) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    out += c;
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else {
                out += c;
            }
        }
        return out;
    }

    QString intDigits, fracDigits;
    int exponent = 0;
    if (info.scientific) {
        const int leading = std::max(1, info.intPlaceholders);
        if (value != 0.0) {
            // Mantissa and exponent from the value's own 15-digit decimal form: no power of ten
            // that underflows or overflows for the smallest and largest numbers.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
            char* e = std::strchr(buf, 'e');
            const int decimalExponent = e ? std::atoi(e + 1) : 0;
            if (e)
                *e = '\0';
            const double mantissa = std::strtod(buf, nullptr); // 1 <= mantissa < 10
            exponent = decimalExponent - (leading - 1);
            decimalDigits(mantissa * std::pow(10.0, leading - 1), info.fracMax, intDigits, fracDigits);
            if (intDigits.size() > leading) { // rounding carried into a new digit
                ++exponent;
                decimalDigits(mantissa * std::pow(10.0, leading - 2), info.fracMax, intDigits, fracDigits);
            }
        } else {
            decimalDigits(0.0, info.fracMax, intDigits, fracDigits);
        }
    } else {
        decimalDigits(value, info.fracMax, intDigits, fracDigits);
    }
    while (fracDigits.size() > info.fracMin && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    if (intDigits.size() < info.intZeros)
        intDigits = QString(info.intZeros - intDigits.size(), u'0') + intDigits;

    const bool isZero = intDigits.count(u'0') == intDigits.size() && fracDigits.count(u'0') == fracDigits.size();

    QString out;
    if (withSign && !isZero)
        out += u'-';
    const int intLen = static_cast<int>(intDigits.size());
    int intPlaceholderIndex = 0;
    int fracIndex = 0;
    bool inFraction = false;
    bool separatorDone = false;
    QChar quote;
    auto emitIntDigit = [&](int k) {
        out += intDigits.at(k);
        const int fromRight = intLen - 1 - k;
        if (info.thousands && fromRight > 0 && fromRight % 3 == 0)
            out += s.thousandSeparator;
    };
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (info.scientific && (c == u'E' || c == u'e') && i + 1 < section.size()
                   && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-')) {
            out += c;
            if (exponent < 0)
                out += u'-';
            else if (info.expSignAlways)
                out += u'+';
            QString exp = QString::number(std::abs(exponent));
            if (exp.size() < info.expDigits)
                exp = QString(info.expDigits - exp.size(), u'0') + exp;
            out += exp;
            i += 1 + info.expDigits;
        } else if (c == u'.' && !inFraction) {
            inFraction = true;
            if (!fracDigits.isEmpty()) {
                out += s.decimalSeparator;
                separatorDone = true;
            }
        } else if (c == u'.' || c == u',') {
            // grouping flag or a second point: not shown
        } else if (c == u'0' || c == u'#') {
            if (inFraction) {
                if (fracIndex < fracDigits.size())
                    out += fracDigits.at(fracIndex);
                ++fracIndex;
            } else {
                // Placeholder p takes digit (intLen - placeholders + p); the first takes all
                // the digits that lie to its left as well.
                const int target = intLen - info.intPlaceholders + intPlaceholderIndex;
                const int from = intPlaceholderIndex == 0 ? 0 : target;
                for (int k = std::max(0, from); k <= target; ++k)
                    emitIntDigit(k);
                ++intPlaceholderIndex;
            }
        } else {
            out += c;
        }
    }
    Q_UNUSED(separatorDone);
    return out;
}

} // namespace

QString formatFloat(const QString& pattern, double value, const NumberFormatSettings& settings)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (pattern.isEmpty()) {
        // An empty pattern shows the value in its general form.
        QString text = QString::number(value, 'g', 15);
        if (settings.decimalSeparator != u'.')
            text.replace(u'.', settings.decimalSeparator);
        return text;
    }
    const QStringList sections = splitSections(pattern);
    if (value == 0.0 && sections.size() >= 3 && !sections.at(2).isEmpty())
        return formatSection(sections.at(2), value, false, settings);
    if (value < 0.0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return formatSection(sections.at(1), value, false, settings);
    return formatSection(sections.at(0), value, value < 0.0, settings);
}

QString formatThousands(double value, int decimals, const NumberFormatSettings& settings)
{
    decimals = std::clamp(decimals, 0, 18);
    QString pattern = QStringLiteral("#,##0");
    if (decimals > 0)
        pattern += u'.' + QString(decimals, u'0');
    return formatFloat(pattern, value, settings);
}

std::int64_t roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(old);
    return clampToInt64(r);
}

std::int64_t roundHalfAway(double value)
{
    if (std::isnan(value))
        return 0;
    return clampToInt64(std::round(value));
}

bool fitsInt32(double value)
{
    return std::isfinite(value) && value > -2147483648.5 && value < 2147483647.5;
}

} // namespace kivo::rtl
