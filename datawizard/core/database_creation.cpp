/*
 * Builds a frequency database from a wizard definition and swaps it in for any old database of
 * that name. CreateDatabaseTable checks the definition and takes a replacement lock. It then
 * creates the table (SchemaOf) and its compacted definition file (CompactDefinition,
 * WriteDefinitionFile) inside a hidden folder from MakeReplacementFolder. PutDatabaseInPlace then
 * moves the old table, its companion files and its side files into that folder and renames the new
 * ones into their places. Renames records each move so that a failure undoes them in reverse
 * order, and the working folder is removed at the end either way.
 */
#include "datawizard/core/database_creation.h"

#include "database/definition/db_side_files.h"
#include "datawizard/core/definition_editor.h"
#include "datawizard/core/dsi_definitions.h"
#include "platform/app/activity_log.h"
#include "platform/app/data_files.h"
#include "platform/app/user_folder.h"
#include "platform/kdb/kdb_table.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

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
    // Listing the folder and comparing names without case finds, for example, both "db.K20" and
    // "db.k20" when both exist; Hidden and System let dot files and special files match too.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            found << folder.filePath(name);
    return found;
}

} // namespace

kdb::TableSchema SchemaOf(const TDBDefinition& definition)
{
    kdb::TableSchema schema;
    // The counter field always comes first, ahead of every selected entry, with width 0 and not
    // required.
    schema.fields << kdb::FieldDef{kdb::kUniqueField, kdb::FieldType::Counter, 0, false};
    for (const TDBFieldDef& e : definition.Fields) {
        if (e.Selected != 1)
            continue;
        const QString name = e.Name.trimmed();
        // Only text fields carry their width; any other type gets 0. A selected text entry of
        // width 30 gives width 30, while a number entry with width 30 gives 0.
        schema.fields << kdb::FieldDef{name, kdb::FieldType(e.FieldType), e.isText() ? int(e.Width) : 0,
                                       e.Required == 1};
        const QStringList fields = kdb::splitIndexFields(e.IndexFields);
        // The index takes its field's name and lists the fields of IndexFields; an entry whose
        // list splits to nothing gets no index.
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
    // Every role starts unassigned (-1); the loop below sets again only the roles of selected
    // entries.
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
        // Entries are packed in order. If entries 0, 3 and 5 are selected, they land at 0, 1 and
        // 2, and a role held by entry 5 then points at 2. A role value outside the slot range
        // leaves the slots untouched.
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
    // The caller's definition is replaced by the compacted one before it is written, so entry
    // numbers the caller held before may no longer match.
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
            QFile stale(file);
            // The first file that cannot be removed stops the loop; files removed before it stay
            // removed and are not named in the error.
            if (!stale.remove())
                throw InOutError(QStringLiteral("Cannot remove \"%1\", which belongs to the database that was replaced: %2")
                                     .arg(file, stale.errorString()));
            removed << file;
        }
    }
    return removed;
}

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Renames done so far, undone in reverse when a later one fails.
class Renames {
public:
    void move(const QString& from, const QString& to)
    {
        // errno is read right after the failing std::rename, so the message gives the system's
        // reason for that move.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw InOutError(QStringLiteral("Cannot move \"%1\" to \"%2\": %3")
                                 .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), systemText(errno)));
        // Only successful moves are recorded, so undo never tries to reverse the move that failed.
        done_.append({from, to});
    }
    void undo()
    {
        // Each pair is moved back last-first and failures are ignored, so a file that cannot
        // return stays where it was moved.
        for (auto it = done_.crbegin(); it != done_.crend(); ++it)
            std::rename(QFile::encodeName(it->second).constData(), QFile::encodeName(it->first).constData());
        done_.clear();
    }

private:
    QList<std::pair<QString, QString>> done_;
};

// The first of "<path>.bak", "<path>.bak.1" ... that nothing holds.
QString freeBackupName(const QString& path)
{
    // Tries path.bak, then path.bak.1 up to path.bak.999; when all 1000 names are taken, it gives
    // an empty string, which the caller treats as no copy kept.
    for (int n = 0; n < 1000; ++n) {
        const QString name = n == 0 ? path + QStringLiteral(".bak") : path + QStringLiteral(".bak.%1").arg(n);
        // A dangling symlink counts as taken: exists() follows the link and reports false, but
        // isSymLink still sees it.
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
    return {};
}

} // namespace

QString MakeReplacementFolder(const QString& tablePath)
{
    const QFileInfo table(tablePath);
    // For /data/fm.db the pattern is /data/.fm.db-new-XXXXXX; mkdtemp replaces the six X with
    // unique characters and creates the folder with mode 0700.
    const QString pattern = table.absoluteDir().filePath(QStringLiteral(".") + table.fileName() + QStringLiteral("-new-XXXXXX"));
    QByteArray name = QFile::encodeName(pattern);
    if (!::mkdtemp(name.data()))
        throw InOutError(QStringLiteral("Cannot make a working folder beside \"%1\": %2")
                             .arg(QDir::toNativeSeparators(tablePath), systemText(errno)));
    return QFile::decodeName(name);
}

void PutDatabaseInPlace(const QString& builtTable, const QString& builtDefinition, const QString& tablePath)
{
    // Everything the old database has beside it, found before anything moves.
    const QString oldDefinition = FindSideFile(tablePath, kDefinitionExt);
    const bool hadDefinition = QFileInfo(oldDefinition).isFile();
    QStringList old;
    // The list holds the table itself and its -wal, -shm and -journal companions. A symlink counts
    // even when its target is gone, so it is moved rather than left behind.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = tablePath + QLatin1String(suffix);
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            old << file;
    }
    if (hadDefinition)
        old << oldDefinition;
    old << sideFilesAnyCase(tablePath, kViewStateExt) << sideFilesAnyCase(tablePath, kColumnsExt);

    // The old files go aside into the new table's folder (a rename: no room is needed), the new
    // ones take their places; a failure on the way puts every file back as it was.
    const QString aside = QFileInfo(builtTable).absoluteDir().filePath(QStringLiteral("replaced"));
    // The aside folder is made only when there is something to move; if a "replaced" entry already
    // stands in the working folder, mkdir fails and nothing has moved yet.
    if (!old.isEmpty() && ::mkdir(QFile::encodeName(aside).constData(), 0700) != 0)
        throw InOutError(QStringLiteral("Cannot make a folder for the replaced files beside \"%1\": %2")
                             .arg(QDir::toNativeSeparators(tablePath), systemText(errno)));
    Renames renames;
    QString setAsideDefinition;
    try {
        for (const QString& file : old) {
            // Each old file keeps its base name inside the aside folder, and the new path of the
            // old definition is kept for the comparison after the swap.
            const QString to = QDir(aside).filePath(QFileInfo(file).fileName());
            renames.move(file, to);
            if (file == oldDefinition)
                setAsideDefinition = to;
        }
        // The new table and definition move only after every old file is aside. The definition
        // takes the old one's exact name, keeping its extension's letter case, or the default name
        // when there was none.
        renames.move(builtTable, tablePath);
        renames.move(builtDefinition, hadDefinition ? oldDefinition : SideFileName(tablePath, kDefinitionExt));
    } catch (...) {
        // Undo also reverses the new table's move when the definition move fails after it.
        renames.undo();
        throw;
    }
    // The replaced definition stays as its copy when it said something else.
    if (hadDefinition) {
        QByteArray before;
        QByteArray now;
        // Both files are read with the same limit, TDBDefinition::kSize + 1, so the two byte
        // arrays compare like for like.
        readDataFile(setAsideDefinition, TDBDefinition::kSize + 1, before);
        readDataFile(oldDefinition, TDBDefinition::kSize + 1, now);
        // When they differ, the old definition goes from the aside folder to a backup name beside
        // the new one, out of the folder the caller deletes; a failure here is only logged,
        // because the new database is already in place.
        if (before != now) {
            const QString backup = freeBackupName(oldDefinition);
            if (backup.isEmpty() || !QFile::rename(setAsideDefinition, backup))
                LogText(QStringLiteral("The replaced database definition of %1 was not kept as a copy")
                            .arg(QDir::toNativeSeparators(tablePath)));
        }
    }
}

void CreateDatabaseTable(TDBDefinition& definition, const QString& tablePath, const TProgressFn& progress)
{
    // Progress reports 0, 1, 2 and 3 before the steps and kSteps (4) at the end; report does
    // nothing when progress is empty.
    constexpr int kSteps = 4;
    auto report = [&](int done, const QString& line) {
        if (progress)
            progress(done, kSteps, line);
    };

    report(0, QStringLiteral("Checking the fields"));
    // SelectedCount is refreshed from the entries before the definition is checked.
    definition.SelectedCount = CountSelectedFields(definition);
    const QStringList problems = DefinitionProblems(definition);
    if (!problems.isEmpty())
        throw OperationError(QStringLiteral("The database cannot be created:\n") + problems.join(u'\n'));

    const QString folder = QFileInfo(tablePath).absolutePath();
    // The folder is made before the lock is taken, so a missing folder that cannot be made fails
    // here with nothing else touched.
    if (!makePrivateFolder(folder))
        throw InOutError(QStringLiteral("Cannot create the folder \"%1\": %2").arg(folder, systemText(errno)));
    kdb::TableUseLock replacing;
    // The lock object lives until the function returns, so the table stays held through the whole
    // replacement, whether it ends normally or by a throw.
    HoldForReplacement(replacing, tablePath);
    // Whether the table existed is noted before anything is built, for the lock-file cleanup on
    // failure.
    const bool existed = DatabaseExists(tablePath);

    // The new database is made whole beside the old one, under names of its own, and put in
    // its place only then: a failure on the way (a full disk) leaves the old one as it was, and
    // no trace of the new one.
    QString work;
    try {
        work = MakeReplacementFolder(tablePath);
        report(1, QStringLiteral("Creating the table and its indices"));
        const QString built = QDir(work).filePath(QFileInfo(tablePath).fileName());
        kdb::Table::create(built, SchemaOf(definition));

        report(2, QStringLiteral("Writing the database definition"));
        // The compaction works on a copy; the caller's definition takes it only after the swap has
        // succeeded.
        TDBDefinition written = definition;
        WriteDefinitionFile(written, built);

        report(3, QStringLiteral("Putting the new database in place"));
        // DefinitionFileOf(built) finds the file that WriteDefinitionFile has just written beside
        // the built table.
        PutDatabaseInPlace(built, DefinitionFileOf(built), tablePath);
        definition = written;
    } catch (...) {
        // work stays empty when MakeReplacementFolder itself threw, so then there is no folder to
        // remove.
        if (!work.isEmpty())
            QDir(work).removeRecursively();
        // A database that never was leaves no lock file either.
        if (!existed && !DatabaseExists(tablePath))
            QFile::remove(kdb::TableUseLock::lockFileOf(tablePath));
        throw;
    }
    // On success, the working folder now holds the replaced old files, which are discarded along
    // with it.
    QDir(work).removeRecursively();

    report(kSteps, QStringLiteral("Database created"));
}

} // namespace kivo::dsi
