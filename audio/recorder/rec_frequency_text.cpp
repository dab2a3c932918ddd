#include "audio/recorder/rec_frequency_text.h"

#include <QLocale>

#include <cmath>

namespace kivo::recorder {

std::optional<double> ParseKhz(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    double v = c.toDouble(t, &ok);
    if (!ok) {
        // The user's own decimal separator, as the suite's other number fields take it.
        QLocale user;
        user.setNumberOptions(QLocale::RejectGroupSeparator);
        v = user.toDouble(t, &ok);
    }
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace kivo::recorder
