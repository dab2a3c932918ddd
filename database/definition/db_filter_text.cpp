/*
 * Reads the expression part of a filter text into conditions and binds them to the table's fields.
 * SplitFilterText separates the expression from the shown part at the separator.
 * ParseFilterExpression reads terms through kdb::readFilterTerms and turns the dialog's
 * KEYWORD=value terms into comparisons on their field with a role. ResolveFilterFields then gives
 * each condition the table's spelling of its field, preferring the definition's field for a role,
 * so it must run on conditions from ParseFilterExpression.
 */
#include "database/definition/db_filter_text.h"

#include "database/definition/db_definition.h"
#include "platform/kdb/kdb_filter.h"

namespace kivo::database {

namespace {

// A dialog keyword, the comparison it stands for, its default field name and the role whose field
// the definition may give instead.
struct Keyword {
    const char* word;
    TFilterOp op;
    const char* field;
    int role;
};
constexpr Keyword kKeywords[] = {
    {"DATESTART", TFilterOp::GreaterOrEqual, "DATE", frDate},
    {"DATESTOP", TFilterOp::LessOrEqual, "DATE", frDate},
    {"FREQGTE", TFilterOp::GreaterOrEqual, "FREQ", frFrequency},
    {"FREQLT", TFilterOp::Less, "FREQ", frFrequency},
    {"STARTGTE", TFilterOp::GreaterOrEqual, "START", frStart},
    {"ENDLT", TFilterOp::Less, "END", frStop},
};

} // namespace

TFilterTextParts SplitFilterText(const QString& text)
{
    // Text without the separator goes wholly to the second part, leaving the first empty.
    const qsizetype at = text.indexOf(kFilterSeparator);
    if (at < 0)
        return {QString(), text};
    // Only the first separator splits; any later one stays in the second part.
    return {text.left(at), text.mid(at + 1)};
}

std::optional<QList<TFilterCondition>> ParseFilterExpression(const QString& expression, QString* error)
{
    const auto terms = kdb::readFilterTerms(expression, error);
    if (!terms)
        return std::nullopt;
    QList<TFilterCondition> conditions;
    for (const kdb::FilterTerm& t : *terms) {
        TFilterCondition c;
        c.Field = t.field;
        c.Value = t.value;
        c.Quoted = t.quoted;
        switch (t.op) {
        case kdb::CompareOp::Equal:
            c.Op = TFilterOp::Equal;
            break;
        case kdb::CompareOp::GreaterOrEqual:
            c.Op = TFilterOp::GreaterOrEqual;
            break;
        case kdb::CompareOp::LessOrEqual:
            c.Op = TFilterOp::LessOrEqual;
            break;
        case kdb::CompareOp::Less:
            c.Op = TFilterOp::Less;
            break;
        case kdb::CompareOp::Greater:
            // The filter dialog never writes it.
            if (error)
                *error = QStringLiteral("=, >=, <= or < expected after %1").arg(t.field);
            return std::nullopt;
        }
        // Only '=' terms are rewritten: "FREQGTE=5.25" becomes FREQ >= 5.25 with role frFrequency.
        // The keyword match is case-sensitive.
        if (c.Op == TFilterOp::Equal) {
            for (const Keyword& k : kKeywords) {
                if (c.Field == QLatin1String(k.word)) {
                    c.Field = QLatin1String(k.field);
                    c.Op = k.op;
                    c.Role = k.role;
                    break;
                }
            }
        }
        conditions << c;
    }
    return conditions;
}

bool ResolveFilterFields(QList<TFilterCondition>& conditions, const TDBDefinition& definition,
                         const QStringList& tableFields, QString* error)
{
    for (TFilterCondition& c : conditions) {
        QString wanted = c.Field;
        // A non-empty field for the role wins over the keyword's default, such as "FREQ".
        if (c.Role >= 0) {
            const QString roleField = definition.roleFieldName(c.Role);
            if (!roleField.isEmpty())
                wanted = roleField;
        }
        bool found = false;
        for (const QString& f : tableFields) {
            // Matched case-insensitively, and the condition takes the table's spelling.
            if (f.compare(wanted, Qt::CaseInsensitive) == 0) {
                c.Field = f;
                found = true;
                break;
            }
        }
        // Stops at the first unknown field; conditions before it are already rewritten.
        if (!found) {
            if (error)
                *error = QStringLiteral("Field '%1' not found").arg(wanted);
            return false;
        }
    }
    return true;
}

} // namespace kivo::database
