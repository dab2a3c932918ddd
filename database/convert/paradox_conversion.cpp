/*
 * Converts a Paradox table into a table of this program in place, and decides which files are
 * Paradox tables. ConvertParadoxTable takes the table's replace lock and opens it with the Paradox
 * reader. It checks that every kept name is free, builds the schema with ParadoxConversionSchema
 * and copies the rows into a hidden working table inside one transaction. Only after every counted
 * row is written are the reader's files closed and renamed aside under ParadoxKeptName names, with
 * the working table renamed to the table's name last. RenameSteps records each rename, so a
 * failing move, or leaving scope uncommitted, renames everything back in reverse order.
 */
#include "database/convert/paradox_conversion.h"

#include "datawizard/sources/foreign_table.h"
#include "datawizard/sources/memo_files.h"
#include "datawizard/sources/paradox_table.h"
#include "platform/kdb/kdb_table.h"
#include "platform/kdb/table_use_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// pxlib's type codes of the fields (the reader gives them as each field's native type).
extern "C" {
#include <paradox.h>
}

#include <exception>
#include <memory>

namespace kivo::database {

namespace {

// Rows between two reports of the position and two looks at the cancel request.
constexpr int kProgressEvery = 256;

// Maps pxlib's type code, taken from the low byte of the field's native type character, to a
// column type. Long and autoincrement both become Integer, and number and BCD both become Float.
kdb::FieldType TypeOfParadoxField(const dsi::ForeignField& f)
{
    switch (quint8(f.nativeType.unicode())) {
    case pxfAlpha: return kdb::FieldType::String;
    case pxfShort: return kdb::FieldType::SmallInt;
    case pxfLong:
    case pxfAutoInc: return kdb::FieldType::Integer;
    case pxfNumber:
    case pxfBCD: return kdb::FieldType::Float;
    case pxfCurrency: return kdb::FieldType::Currency;
    case pxfDate: return kdb::FieldType::Date;
    case pxfTime: return kdb::FieldType::Time;
    case pxfTimestamp: return kdb::FieldType::DateTime;
    case pxfLogical: return kdb::FieldType::Boolean;
    // Memo texts, and the bytes of blobs, pictures and OLE objects as hex text (the table
    // layer keeps no bytes).
    default: return f.type == dsi::ForeignFieldType::Unknown ? kdb::FieldType::String : kdb::FieldType::Memo;
    }
}

// The comparison ignores case, so a Paradox field called "Unique" or "unique" is also taken as the
// counter column.
bool IsUnique(const QString& name)
{
    return name.compare(kdb::kUniqueField, Qt::CaseInsensitive) == 0;
}

// The Paradox files of the table at `tablePath`: the table, its primary index and its blob file.
QStringList ParadoxFilesOf(const QString& tablePath)
{
    // The table file always comes first. The index and blob files follow, in that order, only when
    // FileBesideTable gives a non-empty path, so a table with neither yields one entry.
    QStringList files{tablePath};
    for (const char* suffix : {".px", ".mb"})
        if (const QString file = dsi::FileBesideTable(tablePath, QString::fromLatin1(suffix)); !file.isEmpty())
            files << file;
    return files;
}

QString WorkingPathOf(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    // The name is hidden and lies in the table's own folder, e.g. "/data/Stations.db" gives
    // "/data/.Stations.db.converting", so the final move only changes the name.
    return info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".converting"));
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Renames done so far, undone in reverse order unless committed.
class RenameSteps {
public:
    using Rename = std::function<bool(const QString&, const QString&)>;
    // With no rename function given, QFile::rename is used; TParadoxConversionProgress::rename
    // lets a test put in one that fails.
    explicit RenameSteps(Rename rename)
        : rename_(rename ? std::move(rename) : Rename([](const QString& a, const QString& b) { return QFile::rename(a, b); }))
    {
    }
    // An uncommitted object undoes its renames when destroyed, so any return after a rename still
    // restores the files.
    ~RenameSteps()
    {
        if (!committed_)
            undo();
    }
    // Only a rename that succeeded is recorded, so a failed one leaves nothing to put back for
    // that pair.
    bool rename(const QString& from, const QString& to)
    {
        if (!rename_(from, to))
            return false;
        done_.append({from, to});
        return true;
    }
    // The newest rename is undone first. Clearing the list makes a later undo, such as the
    // destructor's after an explicit call, do nothing.
    void undo()
    {
        for (auto it = done_.crbegin(); it != done_.crend(); ++it)
            QFile::rename(it->second, it->first);  // back: the real rename, whatever moved them
        done_.clear();
    }
    // Once committed, the destructor leaves every rename in place.
    void commit() { committed_ = true; }

private:
    Rename rename_;
    QList<std::pair<QString, QString>> done_;
    bool committed_ = false;
};

} // namespace

// Reads up to 0x3a bytes. A file that cannot be opened, starts with the SQLite magic, or is
// shorter than that is refused before any header byte is looked at. After a conversion the same
// path holds an SQLite file and so answers false.
bool IsParadoxTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(0x3a);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)) || head.size() < 0x3a)
        return false;
    // File type 0 (keyed) or 2 (no key), a version the header names, a block size in KiB.
    const quint8 fileType = quint8(head[0x04]);
    const quint8 blockKiB = quint8(head[0x05]);
    const quint8 version = quint8(head[0x39]);
    return (fileType == 0 || fileType == 2) && blockKiB >= 1 && blockKiB <= 32 && version >= 3 && version <= 15;
}

QString ParadoxKeptName(const QString& paradoxFile)
{
    const QFileInfo info(paradoxFile);
    // Puts ".paradox" before the last suffix and keeps that suffix's case: "Stations.PX" gives
    // "Stations.paradox.PX". Because completeBaseName keeps earlier dots, "a.b.db" gives
    // "a.b.paradox.db".
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".paradox.") + info.suffix());
}

kdb::TableSchema ParadoxConversionSchema(const dsi::ForeignTable& source, const TDBDefinition* definition,
                                         QStringList* notes)
{
    kdb::TableSchema schema;
    // The unique column is always field 0 and an Integer, whether or not the Paradox table has
    // such a field. The copy loop writes its values there.
    schema.fields << kdb::FieldDef{kdb::kUniqueField, kdb::FieldType::Integer, 0, false};
    // Holds the case-folded names of kept fields, so later fields and index lists are matched
    // without regard to case.
    QSet<QString> names{kdb::kUniqueField.toCaseFolded()};
    for (const dsi::ForeignField& f : source.fields()) {
        // A Paradox field with the unique name is skipped here, since field 0 already stands for
        // it.
        if (IsUnique(f.name))
            continue;
        const QString name = f.name.trimmed();
        // A name that is empty after trimming, or equal to a kept one ignoring case, is dropped
        // with a note. Of "Freq" and "FREQ", the first one read is kept.
        if (name.isEmpty() || names.contains(name.toCaseFolded())) {
            notes->append(QStringLiteral("The field \"%1\" is named like another one and is not kept.").arg(f.name));
            continue;
        }
        names.insert(name.toCaseFolded());
        kdb::FieldDef field{name, TypeOfParadoxField(f), 0, false};
        // Only strings get a size: the Paradox width clamped to 1..65535, so width 30 gives 30 and
        // width 0 gives 1.
        if (field.type == kdb::FieldType::String)
            field.size = std::clamp(f.width, 1, 65535);
        schema.fields << field;
    }
    // Without a definition, the schema has no secondary indices.
    if (!definition)
        return schema;
    // The secondary indices the definition names, as the wizard made them: one per entry
    // with an index list, under the entry's name.
    QSet<QString> indexNames;
    for (const TDBFieldDef& e : definition->Fields) {
        const QStringList fields = kdb::splitIndexFields(e.IndexFields);
        const QString name = e.Name.trimmed();
        // An entry makes no index when it is not selected, has no index list or no name, or uses a
        // name an earlier index already took (ignoring case).
        if (e.Selected != 1 || fields.isEmpty() || name.isEmpty() || indexNames.contains(name.toCaseFolded()))
            continue;
        bool known = true;
        // Every listed field must be a kept field. In the test fixture, the "GONE" entry fails
        // this and leaves a note.
        for (const QString& f : fields)
            known = known && names.contains(f.toCaseFolded());
        if (!known) {
            notes->append(QStringLiteral("The index \"%1\" (%2) names a field the table lacks and is not made.")
                              .arg(name, e.IndexFields));
            continue;
        }
        indexNames.insert(name.toCaseFolded());
        schema.indexes << kdb::IndexDef{name, fields};
    }
    return schema;
}

TParadoxConversionResult ConvertParadoxTable(const QString& tablePath, const TDBDefinition* definition,
                                             const TParadoxConversionProgress& progress)
{
    TParadoxConversionResult result;
    const QString table = QFileInfo(tablePath).absoluteFilePath();
    const QString name = QFileInfo(table).fileName();

    kdb::TableUseLock hold;
    // Only HeldElsewhere stops here. The lock stays held by `hold` until the function returns.
    if (hold.acquire(table, kdb::TableUseLock::Kind::Replace) == kdb::TableUseLock::Result::HeldElsewhere) {
        result.error = QStringLiteral("\"%1\" is open in another window; close it there first.").arg(Native(table));
        return result;
    }

    // An unreadable table (encrypted, or with a broken header or block chain, as in the tests)
    // returns the reader's error before anything is written.
    dsi::ForeignTableOpening opening = dsi::OpenParadoxTable(table);
    if (!opening.table) {
        result.error = opening.error;
        return result;
    }
    dsi::ForeignTable& source = *opening.table;

    // Where the Paradox files go: names that must be free, so that nothing is overwritten.
    const QStringList originals = ParadoxFilesOf(table);
    // Every kept name is checked before any file is created, so a taken name refuses the
    // conversion and leaves the folder unchanged.
    for (const QString& file : originals) {
        const QString kept = ParadoxKeptName(file);
        if (QFileInfo::exists(kept)) {
            result.error = QStringLiteral("\"%1\" cannot be converted: \"%2\" is there already; move it away first.")
                               .arg(name, Native(kept));
            return result;
        }
    }

    const kdb::TableSchema schema = ParadoxConversionSchema(source, definition, &result.notes);
    // The reader's column holding the Paradox unique values, or -1 when there is none. In that
    // case field 0 is left for the table layer to number.
    const int uniqueColumn = [&] {
        const QList<dsi::ForeignField> fields = source.fields();
        for (int i = 0; i < fields.size(); ++i)
            if (IsUnique(fields[i].name))
                return i;
        return -1;
    }();
    const QString working = WorkingPathOf(table);
    // The cancel pointer is optional; without it, the conversion cannot be cancelled.
    auto cancelled = [&] { return progress.cancel && progress.cancel->load(); };

    try {
        // Any exception while creating, opening, writing or counting reaches the catch below,
        // which removes the working table.
        kdb::Table::create(working, schema);
        {
            kdb::Table target;
            target.open(working, kdb::OpenMode::ReadWrite);
            // Source column of each new field.
            QList<std::pair<int, int>> copies;
            const QList<dsi::ForeignField> fields = source.fields();
            for (int i = 0; i < fields.size(); ++i) {
                // Maps each source column to the target field with its trimmed name. Requiring `at
                // > 0` keeps out field 0 (filled only from the unique column) and names the schema
                // dropped.
                const int at = IsUnique(fields[i].name) ? -1 : target.fieldIndex(fields[i].name.trimmed());
                if (at > 0)
                    copies.append({i, at});
            }
            const qint64 total = source.rowCount();
            if (progress.position)
                progress.position(0, total);
            // All rows go into one transaction, so a cancel rolls back the whole copy.
            target.startTransaction();
            QVariantList values;
            while (source.readRow(&values)) {
                target.append();
                // A null or missing unique value leaves field 0 for the table layer to fill.
                if (uniqueColumn >= 0 && !values.value(uniqueColumn).isNull())
                    target.field(0).setInteger(values.value(uniqueColumn).toLongLong());
                for (const auto& [column, field] : std::as_const(copies)) {
                    const QVariant& value = values.at(column);
                    if (value.isNull())
                        continue;
                    // Byte values become space-separated hex text: bytes 0x01 0xAB give "01 ab".
                    if (value.typeId() == QMetaType::QByteArray)
                        target.field(field).setString(QString::fromLatin1(value.toByteArray().toHex(' ')));
                    else
                        target.field(field).setValue(value);
                }
                // Rethrows a failed post with the reader's position, so the error names the row.
                try {
                    target.post();
                } catch (const std::exception& e) {
                    throw std::runtime_error(QStringLiteral("row %1 cannot be written: %2")
                                                 .arg(source.position())
                                                 .arg(QString::fromUtf8(e.what()))
                                                 .toStdString());
                }
                // Every 256th row reports the position and checks for a cancel. A cancel set in
                // the callback, such as at 1024 in the cancel test, is seen at once and stops the
                // loop.
                if (++result.rows % kProgressEvery == 0) {
                    if (progress.position)
                        progress.position(source.position(), total);
                    if (cancelled())
                        break;
                }
            }
            result.notes += source.report();
            // A cancel, even one after the last row, discards the copy: rollback, working table
            // removed, and rows reset to 0.
            if (cancelled()) {
                target.rollback();
                target.close();
                kdb::Table::remove(working);
                result.cancelled = true;
                result.rows = 0;
                return result;
            }
            // A table that cannot be read to its end is not converted: its rows would be lost.
            if (result.rows < total)
                throw std::runtime_error(QStringLiteral("only %1 of its %2 rows can be read (%3)")
                                             .arg(result.rows).arg(total)
                                             .arg(source.report().join(u' '))
                                             .toStdString());
            // Commit happens only once the count reaches the total. The last position call then
            // reports total of total.
            target.commit();
            target.close();
            if (progress.position)
                progress.position(total, total);
        }
    } catch (const std::exception& e) {
        // Resetting rows means a failed result never reports rows written.
        kdb::Table::remove(working);
        result.rows = 0;
        result.error = QStringLiteral("\"%1\" cannot be converted: %2").arg(name, QString::fromUtf8(e.what()));
        return result;
    }
    opening.table.reset();  // the Paradox files are closed before they are moved

    // The Paradox files aside, then the new table in; any failure puts back what was moved.
    RenameSteps steps(progress.rename);
    // The files move aside in the order table, ".px", ".mb". A kept name is added to keptFiles
    // only after its rename succeeds.
    for (const QString& file : originals) {
        const QString kept = ParadoxKeptName(file);
        if (!steps.rename(file, kept)) {
            // Undoing here restores the folder before returning; the destructor then finds nothing
            // left to undo.
            steps.undo();
            kdb::Table::remove(working);
            result.error = QStringLiteral("\"%1\" cannot be converted: \"%2\" cannot be renamed to \"%3\".")
                               .arg(name, Native(file), Native(kept));
            return result;
        }
        result.keptFiles << kept;
    }
    // The working table takes the table's name last. If that fails, the Paradox files are put back
    // and keptFiles cleared.
    if (!steps.rename(working, table)) {
        steps.undo();
        kdb::Table::remove(working);
        result.keptFiles.clear();
        result.error = QStringLiteral("\"%1\" cannot be converted: the new table cannot take its name.").arg(name);
        return result;
    }
    // Committing keeps the renames when `steps` is destroyed.
    steps.commit();
    result.converted = true;
    return result;
}

} // namespace kivo::database
