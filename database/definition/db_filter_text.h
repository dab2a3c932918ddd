#pragma once

// A database window's filter text as data: "expression", the character 17, "shown text". The
// expression is read by the table layer's strict reader (kdb_filter.h) into conditions (field,
// comparison, value); nothing of it is ever handed on as text. The table layer gets the conditions with the values bound and
// the field names checked against the table.
//
// Expression: conditions joined by " AND "; a condition is a field name, one of "=", ">=",
// "<=", "<", and a value: a text in single quotes (a quote inside doubled) or a number. The
// keywords DATESTART=, DATESTOP=, FREQGTE=, FREQLT=, STARTGTE= and ENDLT= (capitals, as the
// filter dialog writes them) stand for "DATE>=", "DATE<=", "FREQ>=", "FREQ<", "START>=" and
// "END<", tested on the field that plays the date, frequency, start or stop role of the
// definition (on the field of that name when the definition has no such role).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::database {

struct TDBDefinition;

constexpr QChar kFilterSeparator = QChar(17);

enum class TFilterOp { Equal, GreaterOrEqual, LessOrEqual, Less };

struct TFilterCondition {
    QString Field;        // as written, or the keyword's field; the table's name once resolved
    TFilterOp Op = TFilterOp::Equal;
    QString Value;        // without quotes
    bool Quoted = false;  // the value was a quoted text (else a number)
    int Role = -1;        // the role a keyword tests, or -1

    friend bool operator==(const TFilterCondition&, const TFilterCondition&) = default;
};

struct TFilterTextParts {
    QString Expression;
    QString Shown;
};

// The text split at its first character 17; a text without one has no expression.
TFilterTextParts SplitFilterText(const QString& text);

// The conditions of `expression` (none for an empty one); nothing, with the reason in `error`,
// when it is not an expression of the form above.
std::optional<QList<TFilterCondition>> ParseFilterExpression(const QString& expression, QString* error = nullptr);

// Gives every condition the name of the table field it tests, as the table spells it (keywords
// through the definition's roles); false, with the reason in `error`, when a field is not in
// `tableFields`.
bool ResolveFilterFields(QList<TFilterCondition>& conditions, const TDBDefinition& definition,
                         const QStringList& tableFields, QString* error = nullptr);

} // namespace kivo::database
