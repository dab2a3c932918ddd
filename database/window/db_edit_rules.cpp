/*
 * Implements the edit page's window-free rules. The days text is read by looking for each digit 1
 * to 7 anywhere in it and written back as seven characters, frequencies are scaled down from Hz,
 * and date fields at day zero are cleared before a post.
 */
#include "database/window/db_edit_rules.h"

namespace kivo::database {

std::array<bool, 7> DaysChecked(const QString& text)
{
    std::array<bool, 7> out{};
    for (int d = 1; d <= 7; ++d)
        out[d - 1] = text.contains(QChar(u'0' + d));
    return out;
}

QString DaysText(const std::array<bool, 7>& checked)
{
    QString out;
    for (int d = 1; d <= 7; ++d)
        out += checked[d - 1] ? QChar(u'0' + d) : QChar(u'.');
    return out;
}

double FrequencyInUnit(int hz, int unit)
{
    switch (unit) {
    case 1:
        return hz / 1000.0;
    case 2:
        return hz / 1000000.0;
    // Any unit other than 1 or 2 leaves the value in Hz.
    default:
        return hz;
    }
}

void ClearZeroDates(kdb::Table& table)
{
    // A field holding this day counts as holding no date.
    const QDate dayZero(1899, 12, 30);
    for (int i = 0; i < table.fieldCount(); ++i) {
        kdb::Field f = table.field(i);
        if (f.type() != kdb::FieldType::Date || f.isNull())
            continue;
        bool zero = true;
        try {
            zero = f.asDate() == dayZero;
        } catch (const std::exception&) {
            zero = true; // unreadable: no date either
        }
        if (zero)
            f.clear();
    }
}

} // namespace kivo::database
