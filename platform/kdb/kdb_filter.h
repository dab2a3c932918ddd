#pragma once

// Filters: a list of conditions (field, comparison, value), all of which a row must meet. The
// table checks each field against its columns and binds each value as a parameter, so no text
// of a filter ever becomes part of a statement.
//
// The text form is what a window keeps in its view-state file:
//     FREQ>=5000 AND STATION='Radio Nacional' AND DATE<='2024-05-01'
// a field name (plain letters, digits and "_", or any name in double quotes), one of
// = >= <= < >, then a quoted text (a quote inside doubled) or a decimal number (a sign, digits,
// a fraction); conditions joined by AND (any letter case) with blanks between. Nothing else is
// accepted: no OR, brackets, functions, other comparisons or statements.

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace kivo::kdb {

enum class CompareOp { Equal, Less, LessOrEqual, Greater, GreaterOrEqual };

// "=", "<", "<=", ">", ">=".
QString compareOpText(CompareOp op);

struct Condition {
    QString field;
    CompareOp op = CompareOp::Equal;
    // A text, a number, a QDate, QTime or QDateTime; converted to the field's type when the
    // filter is applied (a text for a number field must read as a number, and a number for a
    // text field compares as its text).
    QVariant value;

    bool operator==(const Condition& other) const;
};

using Filter = QList<Condition>;

// One condition as written: the value's text without its quotes, and whether it was a quoted
// text or a number.
struct FilterTerm {
    QString field;
    CompareOp op = CompareOp::Equal;
    QString value;
    bool quoted = false;

    friend bool operator==(const FilterTerm&, const FilterTerm&) = default;
};

// The terms of the text form, in order (none for a blank text); nothing, with what was wrong
// and where in `error`, for any other text.
std::optional<QList<FilterTerm>> readFilterTerms(const QString& text, QString* error = nullptr);

// Reads the text form; raises DatabaseError (InvalidFilter) on anything else, naming where.
// Every value comes back as the QString written (an unquoted number must read as one), so
// that START>=06.00 compares a text field with "06.00" and FREQ>=5000 a float field with 5000.
Filter parseFilter(const QString& text);

// The text form of `filter` (quotes in values doubled), which parseFilter reads back.
QString filterText(const Filter& filter);

} // namespace kivo::kdb
