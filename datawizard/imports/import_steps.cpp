/*
 * Shared steps of the imports. ImportSchema and DefinitionFromFields turn one field list into a
 * table schema and a definition, and SetRole and FillModeEntries complete that definition.
 * TRowFields writes one row's values, cutting texts to their fields and noting each cut through
 * NoteSkipped. RenumberUnique rewrites the first field in a chosen order by copying the table, and
 * BuildIndices adds the indexes. TImportTarget keeps the new table in a hidden working file until
 * finish moves it, with its definition, into the target's place, or discard removes it.
 */
#include "datawizard/imports/import_steps.h"

#include "database/definition/db_side_files.h"
#include "datawizard/core/database_creation.h"
#include "platform/kdb/kdb_table.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

namespace kivo::dsi {

using namespace kivo::database;

namespace {

// Index that gives RenumberUnique its order; it is dropped from the renumbered copy's schema and
// afterwards from the old table.
const QString kTempIndex = QStringLiteral("Temp");
constexpr int kKeyBatch = 2000;    // rows read at a time in the new order
constexpr int kCancelEvery = 256;  // rows between two looks at the cancel request
constexpr int kBarEvery = 10;      // rows between two moves of the bar

} // namespace

kdb::TableSchema ImportSchema(const QList<TImportField>& fields)
{
    kdb::TableSchema schema;
    for (const TImportField& f : fields)
        schema.fields << kdb::FieldDef{f.name, f.type, kdb::isTextType(f.type) ? f.size : 0, f.required};
    return schema;
}

TDBDefinition DefinitionFromFields(const QList<TImportField>& fields, const QStringList& pickLists)
{
    TDBDefinition definition;
    // -1 for every role means no format until SetRole gives one.
    definition.RoleFormat.fill(-1);
    int slot = 0;
    for (const TImportField& f : fields) {
        // Fields beyond kDefinitionFieldCount are left out of the definition, though the schema
        // still has them; SelectedCount counts only the placed ones.
        if (slot >= kDefinitionFieldCount)
            break;
        TDBFieldDef& e = definition.Fields[slot++];
        e.Name = f.name;
        e.FixedName = 1;
        e.DisplayName = f.label;
        e.FieldType = std::uint8_t(f.type);
        e.Width = f.size;
        e.Required = f.required ? 1 : 0;
        e.Displayed = 1;
        e.Selected = 1;
        // Pick-list names match regardless of case.
        e.PickList = pickLists.contains(f.name, Qt::CaseInsensitive) ? 1 : 0;
        e.Role = frNone;
    }
    definition.SelectedCount = slot;
    return definition;
}

void SetRole(TDBDefinition& definition, const QString& name, int role, int format)
{
    const int entry = definition.entryIndexFor(name);
    // An unknown field name or a role outside 0 to kRoleSlots-1 leaves the definition unchanged,
    // without error.
    if (entry < 0 || role < 0 || role >= kRoleSlots)
        return;
    definition.Fields[entry].Role = role;
    // The entry gets the role, and the role gets the entry and its format, so each can be found
    // from the other.
    definition.RoleField[role] = entry;
    definition.RoleFormat[role] = format;
}

QStringList FillModeEntries(TDBDefinition& definition, const QStringList& names,
    const std::function<std::uint8_t(const QString& name)>& codeOf)
{
    // Earlier modes are cleared; the names fill the table in their given order, and those past
    // kDBModeCount are returned for the caller to report.
    definition.Modes = TDBModeList{};
    const int written = std::min<int>(int(names.size()), kDBModeCount);
    for (int m = 0; m < written; ++m) {
        definition.Modes[m].Name = names[m];
        definition.Modes[m].ModeCode = codeOf(names[m]);
    }
    return names.mid(written);
}

void NoteSkipped(TImportResult& result, const QString& line)
{
    // After kMaxSkippedLines lines, one closing line is added and every later line is dropped;
    // rowsSkipped is not changed here.
    if (result.skipped.size() < kMaxSkippedLines)
        result.skipped << line;
    else if (result.skipped.size() == kMaxSkippedLines)
        result.skipped << QStringLiteral("Further lines are not listed");
}

TRowFields::TRowFields(kdb::Table& table, TImportResult& result)
    : table_(table), result_(result)
{
    // Field names are mapped exactly as the table spells them.
    for (int i = 0; i < table.fieldCount(); ++i)
        fields_.insert(table.fieldDefs().at(i).name, i);
}

void TRowFields::note(const QString& what)
{
    NoteSkipped(result_, row_ + QStringLiteral(": ") + what);
}

kdb::Field TRowFields::at(const QString& name)
{
    return table_.field(fields_.value(name));
}

QString TRowFields::setText(const QString& name, QString text)
{
    kdb::Field field = at(name);
    // "AM" into a one-character field is noted as cut and stored as "A"; the stored text is what
    // the caller gets back.
    if (text.size() > field.size()) {
        note(QStringLiteral("%1 \"%2\" cut to %3 characters").arg(name, text).arg(field.size()));
        text.truncate(field.size());
    }
    field.setString(text);
    return text;
}

TStepEnd RenumberUnique(kdb::Table& table, const QStringList& orderFields, TImportProgress& progress)
{
    TStepEnd end;
    // Inside a transaction nothing is touched and only the error is returned.
    if (table.inTransaction()) {
        end.error = QStringLiteral("The rows cannot be renumbered while other changes are pending");
        return end;
    }
    // The rows are copied in the new order into a fresh table beside the old one, numbered as
    // they come, and the fresh table then takes the old one's place: no new number can meet an
    // old one, whatever the numbers and however many rows, and the old table stays as it was
    // until the copy is complete.
    const QString path = table.path();
    const QString fresh = path + QStringLiteral(".renumbering");
    bool indexAdded = false;
    bool freshMade = false;
    try {
        table.addIndex(kdb::IndexDef{kTempIndex, orderFields});
        indexAdded = true;
        table.setIndexName(kTempIndex);

        kdb::TableSchema schema = table.schema();
        schema.indexes.removeIf([](const kdb::IndexDef& index) { return index.name == kTempIndex; });
        // Set before create, so a partly created copy is removed too.
        freshMade = true;
        kdb::Table::create(fresh, schema);
        kdb::Table copy;
        copy.open(fresh);
        // With a counter as the first field, the copy numbers itself; otherwise that field gets 1,
        // 2, 3 ... in index order. All other fields are copied as they are.
        const bool counter = schema.fields.first().type == kdb::FieldType::Counter;
        const int fieldCount = int(schema.fields.size());

        const int count = table.recordCount();
        progress.range(0, count);
        copy.startTransaction();
        qint64 next = 1;
        // Rows are read 2000 at a time in the temporary index's order. A cancel is seen every 256
        // rows but ends the loop only after the current batch, and the copied rows are then rolled
        // back.
        for (int recNo = 1; recNo <= count && !end.cancelled; recNo += kKeyBatch) {
            for (const kdb::Row& row : table.rows(recNo, kKeyBatch)) {
                copy.append();
                if (!counter)
                    copy.field(0).setInteger(next);
                for (int f = 1; f < fieldCount; ++f)
                    copy.field(f).setValue(row.value(f));
                copy.post();
                if (next % kBarEvery == 0)
                    progress.position(next);
                if (next % kCancelEvery == 0 && progress.cancelled())
                    end.cancelled = true;
                ++next;
            }
        }
        // A copied count different from the count at the start means rows came or went during the
        // copy, so the old table is not replaced.
        if (!end.cancelled && next - 1 != count)
            throw kdb::DatabaseError(kdb::DatabaseError::Kind::Failed,
                QStringLiteral("The table changed while its rows were renumbered"));
        if (end.cancelled) {
            copy.rollback();
            copy.close();
        } else {
            copy.commit();
            copy.close();
            table.setIndexName(QString());
            table.deleteIndex(kTempIndex);
            indexAdded = false;
            table.close();
            // The old table's -wal and -shm files are removed after it is closed, so none stays
            // beside the copy that takes its name.
            for (const char* suffix : {"-wal", "-shm"})
                QFile::remove(path + QLatin1String(suffix));
            if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0)
                throw kivo::InOutError(QStringLiteral("Cannot replace \"%1\" by its renumbered copy").arg(path));
            freshMade = false;
            table.open(path, kdb::OpenMode::ReadWrite);
            progress.position(count);
        }
    } catch (const kivo::Error& e) {
        end.error = e.message();
    }
    // Reached on every path: a leftover copy is removed, the table is reopened if it was closed,
    // and the temporary index is dropped if still there. A cleanup error is kept only when no
    // earlier error was.
    if (freshMade)
        kdb::Table::remove(fresh);
    try {
        if (!table.isOpen())
            table.open(path, kdb::OpenMode::ReadWrite);
        table.setIndexName(QString());
        if (indexAdded)
            table.deleteIndex(kTempIndex);
    } catch (const kivo::Error& e) {
        if (end.error.isEmpty())
            end.error = e.message();
    }
    return end;
}

bool BuildIndices(kdb::Table& table, const QStringList& fieldLists, TImportProgress& progress)
{
    progress.range(0, fieldLists.size());
    int step = 0;
    for (const QString& list : fieldLists) {
        // Cancel is checked before each index; indexes built so far stay.
        if (progress.cancelled())
            return false;
        const QStringList fields = kdb::splitIndexFields(list);
        if (fields.isEmpty())
            throw kdb::DatabaseError(kdb::DatabaseError::Kind::InvalidSchema,
                QStringLiteral("An index needs at least one field"));
        // Each index is named after its first field.
        table.addIndex(kdb::IndexDef{fields.first(), fields});
        progress.position(++step);
    }
    return true;
}

QString ImportWorkingPath(const QString& target)
{
    const QFileInfo info(target);
    // "/data/list.db" gives "/data/.list.db.importing": a hidden file in the target's folder.
    return info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".importing"));
}

TImportTarget::TImportTarget(QString tablePath)
    : path_(std::move(tablePath))
    , working_(ImportWorkingPath(path_))
{
}

TImportTarget::~TImportTarget()
{
    try {
        // Errors while discarding are swallowed so the destructor never throws.
        discard();
    } catch (...) {
    }
}

kdb::Table& TImportTarget::create(const kdb::TableSchema& schema)
{
    created_ = true;
    finished_ = false;
    // Closes a table from an earlier create and removes any leftover working file before creating
    // anew.
    table_.reset();
    kdb::Table::remove(working_);
    kdb::Table::create(working_, schema);
    table_ = std::make_unique<kdb::Table>();
    table_->open(working_, kdb::OpenMode::ReadWrite);
    return *table_;
}

kdb::Table& TImportTarget::table()
{
    // Valid only between create and finish; table_ is empty otherwise.
    return *table_;
}

void TImportTarget::finish(TDBDefinition& definition)
{
    // The working table is closed before its file is moved.
    table_.reset();
    kdb::TableUseLock replacing;
    HoldForReplacement(replacing, path_);
    // The imported table and its definition are put in the target's place together, and only
    // when both are whole: the target stays as it was until then.
    const QString work = MakeReplacementFolder(path_);
    try {
        const QString built = QDir(work).filePath(QFileInfo(path_).fileName());
        if (std::rename(QFile::encodeName(working_).constData(), QFile::encodeName(built).constData()) != 0)
            throw InOutError(QStringLiteral("Cannot move \"%1\" to \"%2\": %3")
                                 .arg(QDir::toNativeSeparators(working_), QDir::toNativeSeparators(built),
                                      QString::fromLocal8Bit(std::strerror(errno))));
        // The definition is written from a copy and handed back only once the database is in
        // place, so after a failure the caller's definition is unchanged.
        TDBDefinition written = definition;
        WriteDefinitionFile(written, built);
        PutDatabaseInPlace(built, DefinitionFileOf(built), path_);
        definition = written;
    } catch (...) {
        // On any failure the replacement folder is removed and the error passes on; finished_
        // stays false, so discard later removes the working file if it is still there.
        QDir(work).removeRecursively();
        throw;
    }
    QDir(work).removeRecursively();
    finished_ = true;
}

void TImportTarget::discard()
{
    // Does nothing before create or after finish; clearing created_ makes a second call do
    // nothing.
    if (!created_ || finished_)
        return;
    created_ = false;
    table_.reset();
    kdb::Table::remove(working_);
}

} // namespace kivo::dsi
