#include "database/definition/db_role_formats.h"

#include "platform/rtl/number_format.h"

namespace kivo::database {

namespace {

// One row of the role table. In the masks, 'T' stands for the locale's thousands separator and
// 'D' for its decimal separator (neither letter is a mask character of the masks below).
struct RoleRow {
    int role;
    int form; // -1: any form
    const char* display;
    const char* edit;
    const char* mask;
    const char* suffix;
};

constexpr RoleRow kRoleRows[] = {
    {frFrequency, 0, "#,###,###,##0", "#########0", "!99T999T990;0;*", " hz"},
    {frFrequency, 1, "#,###,###.0", "#######.##0", "!99T999D990;0;*", " kHz"},
    {frFrequency, 2, "#,##0.000000", "###0.000000", "!9T990D000000;0;*", " MHz"},
    {frStart, 0, "", "", "00.00;1;*", " UTC"},
    {frStart, 1, "", "", "00.00;0;*", " UTC"},
    {frStop, 0, "", "", "00.00;1;*", " UTC"},
    {frStop, 1, "", "", "00.00;0;*", " UTC"},
    {frLatitude, 0, "", "", "##0;0;*", " Degrees North +"},
    {frLatitude, 1, "", "", "##0;0;*", " Degrees South +"},
    {frLatitude, 2, "", "", ">90L99;0;*", " Degrees, N or S, Minutes (45N30)"},
    {frLatitude, 3, "", "", ">90.99L;0;*", " Degrees.Minutes, N or S (45.30N)"},
    {frLongitude, 0, "", "", "###0;0;*", " Degrees East +"},
    {frLongitude, 1, "", "", "###0;0;*", " Degrees West +"},
    {frLongitude, 2, "", "", ">990L99;0;*", " Degrees, E or W, Minutes (75W30)"},
    {frLongitude, 3, "", "", ">990.99L;0;*", " Degrees.Minutes, E or W (75.30W)"},
    {frPower, 0, "", "", "999T999T990;0;*", " watts"},
    {frPower, 1, "", "", "999T990;0;*", " Kilowatts"},
    {frPower, 2, "", "", "990;0;*", " Megawatts; "},
    {frAzimuth, -1, "", "", "990;0;*", " Degrees"},
    {frDaysOfWeek, -1, "", "", "CCCCCCC;0;*", ""}, // suffix from the locale, below
};

QString withSeparators(const char* mask, const TRoleLocale& locale)
{
    QString out = QString::fromLatin1(mask);
    out.replace(u'T', locale.thousands);
    out.replace(u'D', locale.decimal);
    return out;
}

} // namespace

TFieldFormat RoleFieldFormat(int role, int form, int fieldType, const TRoleLocale& locale)
{
    TFieldFormat out;
    for (const RoleRow& r : kRoleRows) {
        if (r.role != role || (r.form >= 0 && r.form != form))
            continue;
        if (fieldType == kFieldTypeFloat) {
            out.displayFormat = QString::fromLatin1(r.display);
            out.editFormat = QString::fromLatin1(r.edit);
        }
        out.editMask = withSeparators(r.mask, locale);
        out.suffix = role == frDaysOfWeek ? QStringLiteral("  ") + locale.shortMonday + QStringLiteral("=1")
                                          : QString::fromLatin1(r.suffix);
        return out;
    }
    if (fieldType == kFieldTypeDate) {
        out.displayFormat = locale.shortDateFormat;
        out.editMask = locale.dateEditMask;
    }
    return out;
}

int RoleOfField(const TDBDefinition& definition, const QString& fieldName)
{
    for (int r = 0; r < kRoleCount; ++r) {
        const QString name = definition.roleFieldName(r);
        if (!name.isEmpty() && name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return r;
    }
    return frNone;
}

TFieldFormat FieldFormatFor(const TDBDefinition& definition, const QString& fieldName, int fieldType,
                            const TRoleLocale& locale)
{
    const int role = RoleOfField(definition, fieldName);
    return RoleFieldFormat(role, role == frNone ? -1 : definition.roleFormat(role), fieldType, locale);
}

QString CoordinateTextError(int role, int form, const QString& text, const QString& caption, QChar decimal)
{
    if (role != frLatitude && role != frLongitude)
        return {};
    const bool latitude = role == frLatitude;
    const int limit = latitude ? 90 : 180;
    QString t = text.trimmed();
    t.remove(u' ');
    if (t.isEmpty())
        return {};
    const QString what = latitude ? QStringLiteral("latitude") : QStringLiteral("longitude");
    const QString refused = QStringLiteral("%1: \"%2\" is not a %3. ").arg(caption.trimmed(), text.trimmed(), what);
    if (form == 0 || form == 1) {
        const QString expected = QStringLiteral("Whole degrees from -%1 to %1 are expected (for example %2).")
                                     .arg(limit)
                                     .arg(latitude ? QStringLiteral("52 or -34") : QStringLiteral("-2 or 151"));
        if (t.contains(decimal) || t.contains(u'.') || t.contains(u','))
            return refused + QStringLiteral("Degrees are kept whole, without a fraction. ") + expected;
        bool ok = false;
        const qlonglong value = t.toLongLong(&ok);
        if (!ok || value < -limit || value > limit)
            return refused + expected;
        return {};
    }
    if (form == 2 || form == 3) {
        // Degrees, the hemisphere letter and two digits of minutes (form 2 "45N30", form 3
        // "4530N" once the mask's point is left out).
        const QString letters = latitude ? QStringLiteral("NS") : QStringLiteral("EW");
        const qsizetype n = t.size();
        const QString expected = QStringLiteral("Whole degrees up to %1 with %2 or %3 and minutes from 00 to 59 are expected.")
                                     .arg(limit)
                                     .arg(letters.at(0))
                                     .arg(letters.at(1));
        if (n < 4)
            return refused + expected;
        const QChar letter = (form == 2 ? t.at(n - 3) : t.at(n - 1)).toUpper();
        const QString minutesText = form == 2 ? t.right(2) : t.mid(n - 3, 2);
        bool degreesOk = false, minutesOk = false;
        const int degrees = t.left(n - 3).toInt(&degreesOk);
        const int minutes = minutesText.toInt(&minutesOk);
        if (!letters.contains(letter) || !degreesOk || !minutesOk || degrees < 0 || minutes < 0 || minutes > 59
            || degrees > limit || (degrees == limit && minutes > 0))
            return refused + expected;
        return {};
    }
    return {};
}

QString FormatFieldFloat(const QString& pattern, double value, const TRoleLocale& locale)
{
    rtl::NumberFormatSettings settings;
    settings.thousandSeparator = locale.thousands;
    settings.decimalSeparator = locale.decimal;
    return rtl::formatFloat(pattern, value, settings);
}

} // namespace kivo::database
