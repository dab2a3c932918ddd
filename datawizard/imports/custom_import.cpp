/*
 * Turns a foreign table opened by OpenForeignTable into a new database built from a definition.
 * DefinitionFromSource proposes that definition from the source's fields, and keeps a map from
 * each entry to the source field it came from. ImportCustomTable validates the edited definition
 * and then hands TListImportRun a plan. The plan's copy callback streams source rows field by
 * field into the new table, and its definition callback yields the definition to write.
 * ReadSourceModes gathers one column's distinct values and rewinds the source before and after, so
 * the same table can be read again for the copy.
 */
#include "datawizard/imports/custom_import.h"

#include "database/definition/db_side_files.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_editor.h"
#include "datawizard/imports/import_steps.h"
#include "datawizard/imports/list_import_run.h"
#include "platform/app/user_folder.h"
#include "platform/kdb/kdb_table.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>

namespace kivo::dsi {

using namespace kivo::database;

namespace {

// Rows between two looks at the bar and the cancel request.
constexpr int kProgressEvery = 256;

// How a source field becomes a field of the new table: the table layer's type code, and whether
// its values are copied.
struct TTypeRow {
    ForeignFieldType source;
    std::uint8_t code;
    bool copied;
};
// typeRowOf falls back to the last row, so the Unknown row has to stay last.
constexpr TTypeRow kTypes[]{
    {ForeignFieldType::Text, kFieldTypeText, true},
    {ForeignFieldType::Integer, kFieldTypeInteger, true},
    {ForeignFieldType::Float, kFieldTypeFloat, true},
    {ForeignFieldType::Date, kFieldTypeDate, true},
    {ForeignFieldType::Time, kFieldTypeTime, true},
    {ForeignFieldType::DateTime, kFieldTypeDateTime, true},
    {ForeignFieldType::Logical, kFieldTypeBoolean, true},
    // The source program's own numbers become plain numbers; the new table numbers its rows in
    // "UNIQUE".
    {ForeignFieldType::Counter, kFieldTypeInteger, true},
    // Memo texts are copied; binary values (the table layer keeps no bytes) as the hex text
    // the field page shows them in.
    {ForeignFieldType::Memo, kFieldTypeMemo, true},
    {ForeignFieldType::Binary, kFieldTypeMemo, true},
    {ForeignFieldType::Unknown, kFieldTypeText, true},
};

// A linear search; a type missing from the table is treated like Unknown, as text.
const TTypeRow& typeRowOf(ForeignFieldType type)
{
    for (const TTypeRow& row : kTypes)
        if (row.source == type)
            return row;
    return kTypes[std::size(kTypes) - 1];
}

// A text field's width: the source's, within what a definition accepts.
int textWidthOf(const ForeignField& field)
{
    // A width below 1 takes the default, and anything else is capped: 0 gives kTextWidthDefault,
    // 70000 gives 65535.
    return field.width < 1 ? int(kTextWidthDefault) : std::min(field.width, 65535);
}

// The column of `name` among the source's fields: the exact name first, then in any letter case.
int columnOf(const QList<ForeignField>& fields, const QString& name)
{
    // An empty name never matches, not even a source field with an empty name.
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return i;
    // The exact pass runs first so that an exact name wins over an earlier field differing only in
    // case: among "freq" and "FREQ", looking up "FREQ" gives 1.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isUnique(const QString& name)
{
    // Source fields named like the table's own row-number field are never taken or copied,
    // whatever their spacing or letter case.
    return name.trimmed().compare(kdb::kUniqueField, Qt::CaseInsensitive) == 0;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    // If either path does not exist, the two are not the same, so a target that is still to be
    // made always passes.
    if (!fa.exists() || !fb.exists())
        return false;
    return fa.canonicalFilePath() == fb.canonicalFilePath();
}

// What one selected entry copies: the source column and the new table's field.
struct TCopy {
    int column;
    // The index of the new table's field, as fieldIndex returns it for the entry's trimmed name.
    int field;
};

} // namespace

// Indices outside the definition's entries leave the map unchanged. The map runs parallel to
// Fields, so swapping two entries needs the same swap here.
void SwapSourceFields(TSourceFieldMap& map, int a, int b)
{
    if (a >= 0 && b >= 0 && a < kDefinitionFieldCount && b < kDefinitionFieldCount)
        std::swap(map[std::size_t(a)], map[std::size_t(b)]);
}

TSourceDefinition DefinitionFromSource(const ForeignTable& source)
{
    TSourceDefinition out;
    TDBDefinition& d = out.definition;
    d.KindFlag = 0;
    d.LookupLocation = 0;
    d.RoleField.fill(-1);
    d.RoleFormat.fill(-1);
    // Every entry starts as a blank named with its 1-based number, so entries left untaken stay
    // placeholders.
    for (int i = 0; i < kDefinitionFieldCount; ++i)
        d.Fields[std::size_t(i)] = BlankEntry(QStringLiteral("Custom%1").arg(i + 1));

    const QList<ForeignField> fields = source.fields();
    int taken = 0;
    QStringList left;
    // Source order is kept. The row-number field uses no entry, and fields beyond the last entry
    // are gathered into a single note.
    for (const ForeignField& field : fields) {
        if (isUnique(field.name))
            continue;
        if (taken == kDefinitionFieldCount) {
            left << field.name;
            continue;
        }
        const TTypeRow& type = typeRowOf(field.type);
        TDBFieldDef& e = d.Fields[std::size_t(taken)];
        // Names longer than kNameCapacity are cut, and a note says so.
        e.Name = field.name.left(TDBFieldDef::kNameCapacity);
        e.DisplayName = e.Name;
        e.FixedName = 0;
        e.FieldType = type.code;
        // Only text entries carry a width; every other type gets 0.
        e.Width = type.code == kFieldTypeText ? textWidthOf(field) : 0;
        e.IndexFields.clear();
        e.Required = 0;
        e.Displayed = 1;
        e.Selected = 1;
        e.PickList = 0;
        e.Role = frNone;
        if (e.Name != field.name)
            out.notes << QStringLiteral("The field \"%1\" is named \"%2\": a name has at most %3 characters.")
                             .arg(field.name, e.Name)
                             .arg(TDBFieldDef::kNameCapacity);
        if (!type.copied)
            out.notes << QStringLiteral("The field \"%1\" holds binary data, which is not copied: it stays empty.")
                             .arg(field.name);
        // The map keeps the full source name, so the copy finds the column even when the entry's
        // name was cut.
        out.sourceFields[std::size_t(taken)] = field.name;
        out.ignoreFields << field.name;
        ++taken;
    }
    if (!left.isEmpty())
        out.notes << QStringLiteral("A database holds at most %1 fields; these fields of the source are left out: %2")
                         .arg(kDefinitionFieldCount)
                         .arg(left.join(QStringLiteral(", ")));

    // The source's key serves the field that leads it; only fields that were taken stay in it.
    const QStringList key = source.primaryKey();
    // Key fields that were not taken are dropped, and the entry names (possibly cut) are joined.
    // For a key (STATION, FREQ) with both taken, STATION's entry gets "STATION;FREQ". If the key's
    // first field was not taken, no index list is set.
    if (!key.isEmpty()) {
        QStringList kept;
        for (const QString& name : key) {
            const auto at = std::find(out.sourceFields.begin(), out.sourceFields.end(), name);
            if (at != out.sourceFields.end())
                kept << d.Fields[std::size_t(at - out.sourceFields.begin())].Name;
        }
        const auto lead = std::find(out.sourceFields.begin(), out.sourceFields.end(), key.first());
        if (lead != out.sourceFields.end() && !kept.isEmpty())
            d.Fields[std::size_t(lead - out.sourceFields.begin())].IndexFields = kept.join(u';');
    }
    // Recomputed after the entries are filled, so the count matches the Selected flags.
    d.SelectedCount = CountSelectedFields(d);
    return out;
}

QString SourceValueText(const QVariant& value)
{
    // A null value gives empty text, which the callers treat as nothing to add or match.
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
        // Fifteen significant digits in the shortest form, so 0.1 stays "0.1" and not a long
        // binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QByteArray:
        // Bytes become lowercase hex pairs separated by spaces.
        return QString::fromLatin1(value.toByteArray().toHex(' '));
    default:
        return value.toString();
    }
}

// Returns the distinct, non-empty, trimmed texts of one column, in the list's sorted order and
// without case-insensitive duplicates. A name that matches no column gives an empty list without
// reading. A cancel stops the scan early and returns what was gathered so far.
QStringList ReadSourceModes(ForeignTable& source, const QString& fieldName, TImportProgress& progress)
{
    const int column = columnOf(source.fields(), fieldName);
    if (column < 0)
        return {};
    TModeList modes;
    source.rewind();
    // The range is in rows, while the position comes from the reader, checked every kProgressEvery
    // rows.
    progress.range(0, source.rowCount());
    QVariantList row;
    qint64 rows = 0;
    while (source.readRow(&row)) {
        const QString text = SourceValueText(row.value(column)).trimmed();
        if (!text.isEmpty())
            modes.add(text);
        if (++rows % kProgressEvery == 0) {
            progress.position(source.position());
            if (progress.cancelled())
                break;
        }
    }
    progress.position(source.position());
    // Rewinding leaves the source ready for a later full read.
    source.rewind();
    return modes.names();
}

TImportResult ImportCustomTable(const TImportRequest& request, const TCustomImport& job, TImportProgress& progress,
                                TDBDefinition* definitionOut)
{
    TImportResult result;
    TListImportRun run(request, progress, result);
    const QString target = request.targetPath;
    // Checked before the source is opened, so a target that would overwrite its own source fails
    // at once.
    if (sameFile(request.sourcePath, target))
        return run.fail(QStringLiteral("The new database cannot replace its own source \"%1\".")
                            .arg(QDir::toNativeSeparators(target)));
    ForeignTableOpening opening = OpenForeignTable(request.sourcePath);
    if (!opening.table)
        return run.fail(opening.error);
    ForeignTable& source = *opening.table;
    const QList<ForeignField> sourceFields = source.fields();

    // A copy, so the count can be recomputed before DefinitionProblems checks the definition
    // without touching the caller's job.
    TDBDefinition definition = job.definition;
    definition.SelectedCount = CountSelectedFields(definition);
    const QStringList problems = DefinitionProblems(definition);
    if (!problems.isEmpty())
        return run.fail(QStringLiteral("The database cannot be created:\n") + problems.join(u'\n'));
    const QString folder = QFileInfo(target).absolutePath();
    if (!makePrivateFolder(folder))
        return run.fail(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));

    TImportPlan plan;
    plan.schema = SchemaOf(definition);  // with the indices the definition names
    // The callback captures locals by reference; it is valid only while run.run below is running.
    plan.copy = [&](kdb::Table& table) {
        // Each selected entry copies the source field it was made from; an entry the user made
        // takes the source field of its name.
        QList<TCopy> copies;
        for (int i = 0; i < kDefinitionFieldCount; ++i) {
            const TDBFieldDef& e = definition.Fields[std::size_t(i)];
            if (e.Selected != 1)
                continue;
            const QString from = job.sourceFields[std::size_t(i)];
            // An entry with no mapped source field looks up the source column by its own trimmed
            // name, exact case first.
            const int column = columnOf(sourceFields, from.isEmpty() ? e.Name.trimmed() : from);
            // Entries without a column, the row-number field and types not copied are all left
            // out, and those fields stay empty.
            if (column < 0 || isUnique(sourceFields[column].name) || !typeRowOf(sourceFields[column].type).copied)
                continue;
            copies << TCopy{column, table.fieldIndex(e.Name.trimmed())};
        }
        // A filter needs to be enabled and to have non-empty text. A filter field missing from the
        // source gives -1, and then no row is skipped.
        const int ignoreColumn =
            job.ignore.enabled && !job.ignore.text.isEmpty() ? columnOf(sourceFields, job.ignore.field) : -1;

        progress.line(QStringLiteral("Copying %1 rows").arg(source.rowCount()));
        progress.range(0, source.rowCount());
        QVariantList values;
        qint64 seen = 0;
        while (source.readRow(&values)) {
            // The reader's position numbers the row in progress and in skip and error messages.
            const qint64 row = source.position();
            if (++seen % kProgressEvery == 0) {
                progress.position(row);
                if (progress.cancelled())
                    return false;
            }
            if (ignoreColumn >= 0) {
                const QString text = SourceValueText(values.value(ignoreColumn));
                // A case-sensitive substring test: with the text "test", a value "Test" is not
                // skipped.
                if (text.contains(job.ignore.text, Qt::CaseSensitive)) {
                    run.skip(QStringLiteral("Row %1: %2 \"%3\" contains \"%4\"")
                                 .arg(row)
                                 .arg(sourceFields[ignoreColumn].name, text, job.ignore.text));
                    continue;
                }
            }
            try {
                table.append();
                for (const TCopy& copy : std::as_const(copies)) {
                    const QVariant& value = values.at(copy.column);
                    // A null value leaves the new field unset.
                    if (value.isNull())
                        continue;
                    if (value.typeId() == QMetaType::QByteArray)
                        table.field(copy.field).setString(SourceValueText(value));
                    else
                        table.field(copy.field).setValue(value);
                }
                table.post();
            } catch (const std::exception& e) {
                // A value the field cannot take stops the import, saying where.
                throw OperationError(QStringLiteral("The import stopped at row %1 of the source: %2")
                                         .arg(row)
                                         .arg(QString::fromUtf8(e.what())));
            }
        }
        progress.position(source.position());
        // What the reader itself skipped or guessed (deleted rows, undefined characters ...).
        for (const QString& line : source.report())
            run.note(line);
        return true;
    };
    // The definition to write is the validated copy, including its recomputed SelectedCount.
    plan.definition = [&]() {
        progress.line(QStringLiteral("Writing the database definition"));
        return definition;
    };
    plan.written = definitionOut;
    progress.line(QStringLiteral("Creating the table and its indices"));
    // Table creation, the copy, the indices and the definition all happen inside run, in the order
    // TListImportRun follows.
    return run.run(plan);
}

} // namespace kivo::dsi
