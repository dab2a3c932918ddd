#include "datawizard/core/database_creation.h"

#include "database/definition/db_side_files.h"
#include "datawizard/core/definition_editor.h"
#include "datawizard/core/dsi_definitions.h"
#include "platform/app/user_folder.h"
#include "platform/kdb/kdb_table.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo::dsi {

using namespace kivo::database;

namespace {

// The files beside `tablePath` named after it with `ext` in any letter case.
QStringList sideFilesAnyCase(const QString& tablePath, const QString& ext)
{
    const QFileInfo table(tablePath);
    const QString wanted = QFileInfo(SideFileName(tablePath, ext)).fileName();
    QStringList found;
    const QDir folder = table.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            found << folder.filePath(name);
    return found;
}

} // namespace

kdb::TableSchema SchemaOf(const TDBDefinition& definition)
{
    kdb::TableSchema schema;
    schema.fields << kdb::FieldDef{kdb::kUniqueField, kdb::FieldType::Counter, 0, false};
    for (const TDBFieldDef& e : definition.Fields) {
        if (e.Selected != 1)
            continue;
        const QString name = e.Name.trimmed();
        schema.fields << kdb::FieldDef{name, kdb::FieldType(e.FieldType), e.isText() ? int(e.Width) : 0,
                                       e.Required == 1};
        const QStringList fields = kdb::splitIndexFields(e.IndexFields);
        if (!fields.isEmpty())
            schema.indexes << kdb::IndexDef{name, fields};
    }
    return schema;
}

TDBDefinition CompactDefinition(const TDBDefinition& definition)
{
    TDBDefinition compact;
    compact.KindFlag = definition.KindFlag;
    compact.LookupLocation = definition.LookupLocation;
    compact.ReadOnly = definition.ReadOnly;
    compact.Reserved = 0;
    compact.RoleField.fill(-1);
    compact.RoleFormat = definition.RoleFormat;
    compact.Modes = definition.Modes;
    // The spare entries are zero bytes in the file, a role of 0 among them.
    for (TDBFieldDef& e : compact.Fields)
        e.Role = 0;
    int next = 0;
    for (const TDBFieldDef& e : definition.Fields) {
        if (e.Selected != 1)
            continue;
        compact.Fields[next] = e;
        if (e.Role >= 0 && e.Role < kRoleSlots)
            compact.RoleField[e.Role] = next;
        ++next;
    }
    compact.SelectedCount = next;
    return compact;
}

QString DefinitionFileOf(const QString& tablePath)
{
    return FindSideFile(tablePath, kDefinitionExt);
}

void WriteDefinitionFile(TDBDefinition& definition, const QString& tablePath)
{
    definition = CompactDefinition(definition);
    WriteDefinition(DefinitionFileOf(tablePath), definition);
}

bool DatabaseExists(const QString& tablePath)
{
    return QFileInfo::exists(tablePath);
}

QString EraseExistingQuestion(const QString& tablePath)
{
    return QStringLiteral("Erase Existing ") + tablePath + u'?';
}

bool DatabaseInUse(const QString& tablePath)
{
    return kdb::TableUseLock::inUse(tablePath);
}

QString DatabaseInUseMessage(const QString& tablePath)
{
    return QStringLiteral("The database %1 is open in a database window. Close it there first; nothing was changed.")
        .arg(QDir::toNativeSeparators(tablePath));
}

void HoldForReplacement(kdb::TableUseLock& lock, const QString& tablePath)
{
    // A lock that cannot be had at all (no runtime folder) tells nothing: the work goes on.
    if (lock.acquire(tablePath, kdb::TableUseLock::Kind::Replace) == kdb::TableUseLock::Result::HeldElsewhere)
        throw OperationError(DatabaseInUseMessage(tablePath));
}

QStringList RemoveStaleSideFiles(const QString& tablePath)
{
    QStringList removed;
    for (const QString& ext : {kViewStateExt, kColumnsExt}) {
        for (const QString& file : sideFilesAnyCase(tablePath, ext)) {
            if (!QFile::remove(file))
                throw InOutError(QStringLiteral("Cannot remove \"%1\", which belongs to the database that was replaced")
                                     .arg(file));
            removed << file;
        }
    }
    return removed;
}

void CreateDatabaseTable(TDBDefinition& definition, const QString& tablePath, const TProgressFn& progress)
{
    constexpr int kSteps = 4;
    auto report = [&](int done, const QString& line) {
        if (progress)
            progress(done, kSteps, line);
    };

    report(0, QStringLiteral("Checking the fields"));
    definition.SelectedCount = CountSelectedFields(definition);
    const QStringList problems = DefinitionProblems(definition);
    if (!problems.isEmpty())
        throw OperationError(QStringLiteral("The database cannot be created:\n") + problems.join(u'\n'));

    kdb::TableUseLock replacing;
    HoldForReplacement(replacing, tablePath);

    report(1, QStringLiteral("Creating the table and its indices"));
    const QString folder = QFileInfo(tablePath).absolutePath();
    if (!makePrivateFolder(folder))
        throw InOutError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    kdb::Table::create(tablePath, SchemaOf(definition));

    report(2, QStringLiteral("Writing the database definition"));
    WriteDefinitionFile(definition, tablePath);

    report(3, QStringLiteral("Removing the old view settings"));
    RemoveStaleSideFiles(tablePath);

    report(kSteps, QStringLiteral("Database created"));
}

} // namespace kivo::dsi
