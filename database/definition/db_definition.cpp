#include "database/definition/db_definition.h"

#include "platform/app/data_files.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::database {

using records::decodeRecordLoosely;
using records::encodeRecord;

bool TDBFieldDef::sameValues(const TDBFieldDef& o) const
{
    return Name == o.Name && FixedName == o.FixedName && DisplayName == o.DisplayName && FieldType == o.FieldType
        && Width == o.Width && IndexFields == o.IndexFields && Required == o.Required && Displayed == o.Displayed
        && Selected == o.Selected && PickList == o.PickList && Role == o.Role;
}

TDBDefinition::TDBDefinition()
{
    RoleField.fill(-1);
    RoleFormat.fill(-1);
}

TDBFieldDef TDBDefinition::decodeEntry(const QByteArray& raw)
{
    TDBFieldDef entry = decodeRecordLoosely<TDBFieldDef>(raw);
    entry.Raw = raw;
    return entry;
}

QByteArray TDBDefinition::encodeEntry(const TDBFieldDef& entry)
{
    if (entry.Raw.size() == TDBFieldDef::kSize && decodeEntry(entry.Raw).sameValues(entry))
        return entry.Raw;
    return encodeRecord(entry);
}

const TDBFieldDef* TDBDefinition::roleEntry(int role) const
{
    if (role < 0 || role >= kRoleSlots)
        return nullptr;
    const int index = RoleField[role];
    if (index < 0 || index >= kDefinitionFieldCount || Fields[index].Selected != 1)
        return nullptr;
    return &Fields[index];
}

QString TDBDefinition::roleFieldName(int role) const
{
    const TDBFieldDef* entry = roleEntry(role);
    return entry ? entry->Name : QString();
}

int TDBDefinition::roleFormat(int role) const
{
    return role >= 0 && role < kRoleSlots ? RoleFormat[role] : -1;
}

int TDBDefinition::entryIndexFor(const QString& name) const
{
    for (int i = 0; i < kDefinitionFieldCount; ++i) {
        if (Fields[i].Selected == 1 && Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const TDBFieldDef* TDBDefinition::entryFor(const QString& name) const
{
    const int i = entryIndexFor(name);
    return i < 0 ? nullptr : &Fields[i];
}

QByteArray EncodeDefinition(const TDBDefinition& definition)
{
    return encodeRecord(definition);
}

std::optional<TDBDefinition> DecodeDefinition(const QByteArray& bytes)
{
    return records::decodeRecord<TDBDefinition>(bytes);
}

bool ReadDefinition(const QString& path, TDBDefinition& definition, QStringList* problems)
{
    QByteArray bytes;
    if (readDataFile(path, TDBDefinition::kSize, bytes) != DataFileRead::Ok || bytes.size() < TDBDefinition::kSize)
        return false;
    std::optional<TDBDefinition> read = DecodeDefinition(bytes);
    if (!read)
        return false;
    const QStringList found = CheckDefinition(*read, bytes);
    if (problems)
        *problems += found;
    definition = std::move(*read);
    return true;
}

namespace {

// Why the definition file at `path` may not be changed here.
QString whyReadOnly(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st {};
    if (::stat(file.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return QStringLiteral("its mode lets no one write it");
    if (::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("its folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace

void WriteDefinition(const QString& path, const TDBDefinition& definition)
{
    const QByteArray bytes = EncodeDefinition(definition);
    if (QFileInfo(path).isFile()) {
        QByteArray before;
        if (readDataFile(path, TDBDefinition::kSize + 1, before) == DataFileRead::Ok && before == bytes)
            return; // nothing changes: nothing is written
        if (!DefinitionMayBeChanged(path))
            throw InOutError(QStringLiteral("Cannot write the database definition %1: it is read-only here (%2)")
                                 .arg(path, whyReadOnly(path)));
        BackupDefinitionFile(path);
    }
    QString error;
    if (!writeDataFile(path, bytes, &error, FileAccess::UserDocument))
        throw InOutError(QStringLiteral("Cannot write the database definition %1: %2").arg(path, error));
}

QByteArray UpgradeDefinitionBytes(const QByteArray& old)
{
    if (old.size() < TDBDefinition::kOldSize)
        throw std::logic_error("older definition record too short");
    QByteArray record(TDBDefinition::kSize, char(0xFF));
    auto copy = [&](int from, int to, int count) { record.replace(to, count, old.mid(from, count)); };
    // KindFlag, LookupLocation, ReadOnly; the reserved byte 3 stays 255.
    copy(0, 0, 3);
    // SelectedCount and the 49 field entries.
    copy(4, 4, TDBDefinition::kOldRoleFieldOffset - 4);
    copy(TDBDefinition::kOldRoleFieldOffset, TDBDefinition::kRoleFieldOffset, kOldRoleSlots * 4);
    copy(TDBDefinition::kOldRoleFormatOffset, TDBDefinition::kRoleFormatOffset, kOldRoleSlots * 4);
    copy(TDBDefinition::kOldModesOffset, TDBDefinition::kModesOffset, TDBDefinition::kOldSize - TDBDefinition::kOldModesOffset);
    return record;
}

namespace {

// Names tried for a definition's backup before giving up.
constexpr int kMaxBackupNames = 1000;

// Why the file at `path` cannot be opened for reading, in the system's words.
QString whyUnreadable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QStringLiteral("it cannot be read to its end");
}

// The bytes of `path` up to `maxBytes`, or InOutError naming what stands in the way.
QByteArray readDefinitionBytes(const QString& path, qint64 maxBytes)
{
    QByteArray bytes;
    switch (readDataFile(path, maxBytes, bytes)) {
    case DataFileRead::Ok:
        return bytes;
    case DataFileRead::Missing:
        throw InOutError(QStringLiteral("File not found: %1").arg(path));
    case DataFileRead::NotRegular:
        throw InOutError(QStringLiteral("Not a regular file: %1").arg(path));
    case DataFileRead::Unreadable:
        break;
    }
    throw InOutError(QStringLiteral("Cannot read %1: %2").arg(path, whyUnreadable(path)));
}

// How many problems a record's bytes show when read as the current layout.
std::optional<qsizetype> problemCount(const QByteArray& record)
{
    std::optional<TDBDefinition> read = DecodeDefinition(record);
    if (!read)
        return std::nullopt;
    return CheckDefinition(*read, record).size();
}

} // namespace

QString BackupDefinitionFile(const QString& path)
{
    QString why = QStringLiteral("no free name");
    for (int n = 0; n < kMaxBackupNames; ++n) {
        const QString name = n == 0 ? path + QStringLiteral(".bak") : path + QStringLiteral(".bak.%1").arg(n);
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            continue;
        // QFile::copy never replaces what the name holds: a name taken meanwhile fails, and
        // the next one is tried.
        QFile file(path);
        if (file.copy(name))
            return name;
        why = file.errorString();
        if (!QFileInfo::exists(path))
            break;
    }
    throw InOutError(QStringLiteral("Cannot keep a copy of the database definition %1 before changing it: %2").arg(path, why));
}

bool DefinitionMayBeChanged(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st {};
    // A file whose mode lets no one write it is read-only for whoever asks (root too).
    if (::stat(file.constData(), &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0
        && ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

namespace {

// The definition record the file at `path` holds, in the current layout; `converted` tells
// whether it was read as the older layout.
QByteArray currentDefinitionBytes(const QString& path, QStringList* notes, bool& converted)
{
    converted = false;
    const QByteArray head = readDefinitionBytes(path, TDBDefinition::kSize);
    if (head.size() < TDBDefinition::kOldSize)
        throw InOutError(QStringLiteral("Read beyond end of file: %1 holds %2 bytes, not a database definition")
                             .arg(path)
                             .arg(head.size()));
    const QByteArray old = head.left(TDBDefinition::kOldSize);
    // A longer file that reads as a current record at least as soundly as it reads as an older
    // one is a current record with bytes behind it (a copy tool's or an editor's): read as it
    // is, never converted.
    if (head.size() == TDBDefinition::kSize) {
        const qint64 size = QFileInfo(path).size();
        if (size == TDBDefinition::kSize)
            return head;
        const auto asCurrent = problemCount(head);
        const auto asOlder = problemCount(UpgradeDefinitionBytes(old));
        if (asCurrent && (!asOlder || *asCurrent <= *asOlder)) {
            if (notes)
                *notes << QStringLiteral("The file holds %1 bytes behind its %2-byte record; they were left as they are")
                              .arg(size - TDBDefinition::kSize)
                              .arg(TDBDefinition::kSize);
            return head;
        }
    }
    converted = true;
    return UpgradeDefinitionBytes(old);
}

} // namespace

bool UpgradeDefinitionFile(const QString& path, QStringList* notes)
{
    const QFileInfo info(path);
    if (info.exists() && info.isFile() && info.size() == TDBDefinition::kSize)
        return true;
    bool converted = false;
    const QByteArray record = currentDefinitionBytes(path, notes, converted);
    if (!converted || !DefinitionMayBeChanged(path))
        return true;
    BackupDefinitionFile(path);
    QString error;
    if (!writeDataFile(path, record, &error, FileAccess::UserDocument))
        throw InOutError(QStringLiteral("Cannot rewrite the database definition %1: %2").arg(path, error));
    return true;
}

void ReadDefinitionUpgraded(const QString& path, TDBDefinition& definition, QStringList* problems)
{
    bool converted = false;
    const QByteArray record = currentDefinitionBytes(path, problems, converted);
    std::optional<TDBDefinition> read = DecodeDefinition(record);
    if (!read)
        throw InOutError(QStringLiteral("Cannot read the database definition %1: it holds no definition").arg(path));
    const QStringList found = CheckDefinition(*read, record);
    if (problems)
        *problems += found;
    definition = std::move(*read);
}

namespace {

// Offsets of the short strings inside a field entry, with their room.
struct StringSlot {
    int offset;
    int capacity;
    const char* what;
};
constexpr StringSlot kEntryStrings[] = {
    {0, TDBFieldDef::kNameCapacity, "name"},
    {34, TDBFieldDef::kNameCapacity, "display name"},
};

bool usableFieldName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

} // namespace

QStringList CheckDefinition(TDBDefinition& d, const QByteArray& bytes)
{
    QStringList problems;
    // Length bytes beyond their room (the decoded texts are cut to it already).
    if (bytes.size() >= TDBDefinition::kSize) {
        auto lengthAt = [&](int offset) { return static_cast<std::uint8_t>(bytes[offset]); };
        for (int i = 0; i < kDefinitionFieldCount; ++i) {
            const int base = TDBDefinition::kFieldsOffset + i * TDBFieldDef::kSize;
            for (const StringSlot& s : kEntryStrings) {
                if (lengthAt(base + s.offset) > s.capacity)
                    problems << QStringLiteral("Field entry %1: %2 length %3 exceeds %4")
                                    .arg(i)
                                    .arg(QLatin1String(s.what))
                                    .arg(lengthAt(base + s.offset))
                                    .arg(s.capacity);
            }
        }
        for (int m = 0; m < kDBModeCount; ++m) {
            const int offset = TDBDefinition::kModesOffset + m * TDBModeEntry::kSize;
            if (lengthAt(offset) > TDBModeEntry::kNameCapacity)
                problems << QStringLiteral("Mode entry %1: name length %2 exceeds %3")
                                .arg(m)
                                .arg(lengthAt(offset))
                                .arg(TDBModeEntry::kNameCapacity);
        }
    }

    // Field entries: names and roles.
    QSet<QString> names;
    for (int i = 0; i < kDefinitionFieldCount; ++i) {
        TDBFieldDef& e = d.Fields[i];
        if (e.Role < frNone || e.Role >= kRoleCount) {
            problems << QStringLiteral("Field entry %1: role %2 is no role").arg(i).arg(e.Role);
            e.Role = frNone;
        }
        if (e.Width < 0) {
            problems << QStringLiteral("Field entry %1: width %2 is negative").arg(i).arg(e.Width);
            e.Width = 0;
        }
        if (e.Selected != 1)
            continue;
        const QString key = e.Name.toUpper();
        if (!usableFieldName(e.Name)) {
            problems << QStringLiteral("Field entry %1: \"%2\" is no field name; the entry is ignored").arg(i).arg(e.Name);
            e.Selected = 0;
        } else if (names.contains(key)) {
            problems << QStringLiteral("Field entry %1: field %2 is described twice; the entry is ignored").arg(i).arg(e.Name);
            e.Selected = 0;
        } else {
            names.insert(key);
        }
    }

    // Role slots.
    for (int r = 0; r < kRoleSlots; ++r) {
        std::int32_t& slot = d.RoleField[r];
        if (slot == -1)
            continue;
        if (r >= kRoleCount) {
            problems << QStringLiteral("Role slot %1 is unused but holds %2").arg(r).arg(slot);
            slot = -1;
        } else if (slot < 0 || slot >= kDefinitionFieldCount) {
            problems << QStringLiteral("Role %1 names field entry %2, outside 0 .. %3").arg(r).arg(slot).arg(kDefinitionFieldCount - 1);
            slot = -1;
        } else if (d.Fields[slot].Selected != 1) {
            problems << QStringLiteral("Role %1 names field entry %2, which describes no field").arg(r).arg(slot);
            slot = -1;
        } else if (d.Fields[slot].Role != r) {
            problems << QStringLiteral("Role %1 names field entry %2 (%3), whose own role is %4")
                            .arg(r)
                            .arg(slot)
                            .arg(d.Fields[slot].Name)
                            .arg(d.Fields[slot].Role);
        }
    }
    for (int r = kRoleCount; r < kRoleSlots; ++r) {
        if (d.RoleFormat[r] != -1) {
            problems << QStringLiteral("Role slot %1 is unused but has the format %2").arg(r).arg(d.RoleFormat[r]);
            d.RoleFormat[r] = -1;
        }
    }

    // Modes.
    for (int m = 0; m < kDBModeCount; ++m) {
        if (d.Modes[m].ModeCode > kMaxModeCode) {
            problems << QStringLiteral("Mode entry %1 (%2): mode code %3 is no mode").arg(m).arg(d.Modes[m].Name).arg(d.Modes[m].ModeCode);
            d.Modes[m].ModeCode = 0;
        }
    }

    // The count of selected entries.
    std::int32_t selected = 0;
    for (const TDBFieldDef& e : d.Fields)
        selected += e.Selected == 1 ? 1 : 0;
    if (selected != d.SelectedCount) {
        problems << QStringLiteral("SelectedCount is %1, but %2 entries describe fields").arg(d.SelectedCount).arg(selected);
        d.SelectedCount = selected;
    }
    return problems;
}

} // namespace kivo::database
