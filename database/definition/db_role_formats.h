#pragma once

// How a field is shown and typed, from the role it plays and the role's stored form: the
// display format of a float (a picture pattern, platform/rtl/number_format.h), its edit format,
// the edit mask of the edit page (the edit-mask language of db_edit_mask.h) and the unit that
// follows the field's caption (" kHz", " UTC" ...). Date fields take the locale's short date
// format and the mask made from it. Other fields get nothing.
//
// The separators and names come from the locale the caller passes (TRoleLocale), so the rules
// are tested without a window and without the user's locale.

#include "database/definition/db_definition.h"

#include <QChar>
#include <QString>

namespace kivo::database {

// What the formats take from the locale.
struct TRoleLocale {
    QChar thousands = u',';
    QChar decimal = u'.';
    QString shortMonday = QStringLiteral("Mon"); // the locale's short name of Monday
    QString shortDateFormat = QStringLiteral("M/d/yy");
    QString dateEditMask = QStringLiteral("!90/90/00;1;_"); // the mask made from shortDateFormat
};

struct TFieldFormat {
    QString displayFormat; // floats: picture pattern; dates: the short date format
    QString editFormat;    // floats only
    QString editMask;      // edit page; empty: free text
    QString suffix;        // after the caption
};

// The formats of role `role` stored in form `form` (RoleFormat), for a field of type
// `fieldType` (the definition's type codes): display and edit formats only for floats, masks
// and suffixes for every type. A role or form the table does not know gives nothing.
TFieldFormat RoleFieldFormat(int role, int form, int fieldType, const TRoleLocale& locale);

// The formats of the table field `fieldName` of type `fieldType`: by the role it plays in
// `definition` (the role whose entry names the field), else by its type (dates).
TFieldFormat FieldFormatFor(const TDBDefinition& definition, const QString& fieldName, int fieldType,
                            const TRoleLocale& locale);

// The role the field `fieldName` plays in `definition`, or frNone.
int RoleOfField(const TDBDefinition& definition, const QString& fieldName);

// The text of a float `value` in `pattern` with the locale's separators (the grid's cells).
QString FormatFieldFloat(const QString& pattern, double value, const TRoleLocale& locale);

// Whether `text`, typed on the edit page into the field `caption` that plays role `role` in
// form `form`, is a coordinate the table can keep. Latitudes and longitudes are whole degrees:
// in forms 0 and 1 a whole number from -90 to 90 (latitude) or -180 to 180 (longitude), in
// forms 2 and 3 (`text` as stored, "45N30", "4530N") degrees up to 90 or 180 with minutes
// below 60. Returns the message that says why the text is refused, or an empty text when it
// is acceptable, empty, or the role is no coordinate. `decimal` is the locale's separator.
QString CoordinateTextError(int role, int form, const QString& text, const QString& caption, QChar decimal = u'.');

} // namespace kivo::database
