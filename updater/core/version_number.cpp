/*
 * Turns dotted version text into four 64-bit parts and back; ordering comes from the defaulted
 * comparison of the parts array.
 */
#include "updater/core/version_number.h"

#include <QStringList>

#include <limits>

namespace kivo::update {

QString TVersionNumber::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

TVersionNumber VersionNumber(const QString& text)
{
    // Empty text splits into one empty part, so it throws; "1.2" fills parts 0 and 1 and leaves
    // the rest 0.
    const QStringList parts = text.split(u'.');
    if (parts.size() > 4)
        throw ConvertError(QStringLiteral("'%1' has more than four version parts").arg(text));
    TVersionNumber version;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        std::uint64_t value = 0;
        bool ok = !part.isEmpty();
        for (QChar c : part) {
            const char16_t u = c.unicode();
            // A digit is taken only while value * 10 + digit stays within 64 bits; a non-digit, a
            // sign or a blank included, fails the part.
            if (u < u'0' || u > u'9' || value > (std::numeric_limits<std::uint64_t>::max() - (u - u'0')) / 10) {
                ok = false;
                break;
            }
            value = value * 10 + (u - u'0');
        }
        if (!ok)
            throw ConvertError(QStringLiteral("'%1' is not a valid version").arg(text));
        version.parts[i] = value;
    }
    return version;
}

} // namespace kivo::update
