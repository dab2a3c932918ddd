#include "drivers/host/cat_common.h"

#include "drivers/common/cat_common.h"
#include "drivers/common/receiver_name.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_loader.h"
#include "platform/app/user_folder.h"
#include "platform/com/component_categories.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace kivo::radio {

using registry::KeyPath;
using registry::Registry;

namespace {

const KeyPath kServers(kSuiteServersKey);
const KeyPath kReceiversInstalled(kReceiversInstalledKey);
const KeyPath kReceiversAssigned(kReceiversAssignedKey);

Registry& store()
{
    return Registry::currentUser();
}

// A value the store could not keep raises, as the settings store's own setters do.
template <class Write>
void checkedWrite(const QString& name, Write&& write)
{
    write();
    if (!store().backend().lastWriteOk())
        throw registry::RegistryWriteError(QStringLiteral("Failed to set data for '%1'").arg(name));
}

// A text value; nothing when it is missing or of another type.
std::optional<QString> stringValue(const registry::RegKey& key, const QString& name)
{
    if (key.valueType(name) != registry::ValueType::String)
        return std::nullopt;
    return key.readString(name);
}

} // namespace

// ---- Keys ---------------------------------------------------------------------------------------

KeyPath AssignedRadioKey(int slot)
{
    return kReceiversAssigned.child(QStringLiteral("Radio %1").arg(slot));
}

KeyPath ServerDCOMRadioKey()
{
    return kServers.child(QStringLiteral("DCOM Radio 1"));
}

KeyPath ServerTCPRadioKey()
{
    return kServers.child(QStringLiteral("TCP Radio 1"));
}

KeyPath InstalledReceiverKey(const QString& name)
{
    const QString problem = drivers::ReceiverNameProblem(name);
    if (!problem.isEmpty())
        throw OperationError(problem);
    return kReceiversInstalled.child(name);
}

// ---- Driver classes -----------------------------------------------------------------------------

com::ComPtr<com::ICatInformation> CreateCategoryManager()
{
    com::ComPtr<com::ICatInformation> manager;
    com::check(com::createInstance(com::CLSID_StdComponentCategoriesMgr, manager), QStringLiteral("Create the categories manager"));
    return manager;
}

int EnumReceiverClasses(TReceiverClassTable& table)
{
    const com::ComPtr<com::ICatInformation> manager = CreateCategoryManager();
    QList<QUuid> classes;
    com::check(manager->EnumClassesOfCategories({drivers::CATID_ReceiverSupportModule}, {}, kReceiverClassTableSize, &classes),
               QStringLiteral("Enumerate the receiver drivers"));
    const int count = std::min<int>(classes.size(), kReceiverClassTableSize);
    if (count > 0) {
        table.fill(TReceiverClassEntry{});
        for (int i = 0; i < count; ++i)
            table[i].CLSID = classes[i];
    }
    return count;
}

int SortReceiverClasses(const TReceiverClassTable& source, int count, TReceiverClassTable& dest)
{
    struct Line {
        QString text; // description "=" class id: the order of the list
        const TReceiverClassEntry* entry;
    };
    QList<Line> lines;
    for (int i = 0; i < std::clamp(count, 0, kReceiverClassTableSize); ++i)
        lines.append({source[i].Description + QLatin1Char('=') + com::guidToString(source[i].CLSID), &source[i]});
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) { return collator.compare(a.text, b.text) < 0; });

    TReceiverClassTable sorted{};
    int written = 0;
    for (const Line& line : lines) {
        if (line.entry->Description.isEmpty())
            continue;
        sorted[written].Description = line.entry->Description.left(128);
        sorted[written].CLSID = line.entry->CLSID;
        ++written;
    }
    dest = sorted;
    return written;
}

QString GetInprocServerPath(const QUuid& classId)
{
    return com::ClassRegistry().inprocServerPath(classId);
}

// ---- Receiver records ---------------------------------------------------------------------------

bool ReadReceiverEntry(const KeyPath& keyPath, TReceiverEntry& entry)
{
    try {
        const std::optional<registry::RegKey> key = store().openKeyReadOnly(keyPath);
        if (!key)
            return false;
        const auto text = [&](const char* name) { return stringValue(*key, QString::fromLatin1(name)); };
        const std::optional<QString> classId = text("ClassID");
        const std::optional<QUuid> id = classId ? com::guidFromString(*classId) : std::nullopt;
        if (!id)
            return false;
        entry.ClassID = *id;
        const std::optional<QString> name = text("Name");
        if (!name)
            return false;
        entry.Name = name->left(TReceiverEntry::kNameCapacity);
        const std::optional<QString> description = text("Description");
        if (!description)
            return false;
        entry.Description = description->left(TReceiverEntry::kDescriptionCapacity);
        if (key->valueType(QStringLiteral("Port")) != registry::ValueType::Integer)
            return false;
        entry.Port = key->readInteger(QStringLiteral("Port"));
        entry.UseTls = key->valueType(QStringLiteral("Use TLS")) == registry::ValueType::Integer
                       && key->readInteger(QStringLiteral("Use TLS")) != 0;
        return entry.Name != QLatin1String(kNoReceiverName);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<TReceiverEntry> ReadAssignedRadio(int slot)
{
    TReceiverEntry entry;
    if (!ReadReceiverEntry(AssignedRadioKey(slot), entry))
        return std::nullopt;
    return entry;
}

void WriteReceiverEntry(const KeyPath& keyPath, const TReceiverEntry& entry)
{
    std::optional<registry::RegKey> key;
    try {
        key = store().openKey(keyPath, true);
    } catch (const std::exception&) {
        return;
    }
    if (!key)
        return;
    checkedWrite(QStringLiteral("Name"), [&] { key->writeString(QStringLiteral("Name"), entry.Name); });
    checkedWrite(QStringLiteral("ClassID"), [&] { key->writeString(QStringLiteral("ClassID"), com::guidToString(entry.ClassID)); });
    checkedWrite(QStringLiteral("Description"), [&] { key->writeString(QStringLiteral("Description"), entry.Description); });
    checkedWrite(QStringLiteral("Port"), [&] { key->writeInteger(QStringLiteral("Port"), entry.Port); });
    if (entry.UseTls)
        checkedWrite(QStringLiteral("Use TLS"), [&] { key->writeBool(QStringLiteral("Use TLS"), true); });
    else if (key->valueExists(QStringLiteral("Use TLS")))
        key->deleteValue(QStringLiteral("Use TLS"));
}

QList<TReceiverEntry> ReadInstalledReceivers()
{
    QList<TReceiverEntry> receivers;
    for (const QString& name : store().subKeyNames(kReceiversInstalled)) {
        if (receivers.size() == kReceiverClassTableSize)
            break;
        TReceiverEntry entry;
        entry.Name = name.left(TReceiverEntry::kNameCapacity);
        if (const auto key = store().openKeyReadOnly(kReceiversInstalled.child(name))) {
            // A value that is missing or of another type leaves its field empty.
            entry.ClassID = com::guidFromString(stringValue(*key, QStringLiteral("ClassID")).value_or(QString())).value_or(QUuid());
            entry.Description = stringValue(*key, QStringLiteral("Description")).value_or(QString()).left(TReceiverEntry::kDescriptionCapacity);
            if (key->valueType(QStringLiteral("Port")) == registry::ValueType::Integer)
                entry.Port = key->readInteger(QStringLiteral("Port"));
        }
        receivers.append(entry);
    }
    return receivers;
}

QStringList InstalledReceiverNames()
{
    QStringList names;
    for (const TReceiverEntry& entry : ReadInstalledReceivers())
        names << entry.Name;
    return names;
}

void WriteInstalledReceiver(const TReceiverEntry& entry)
{
    const KeyPath path = InstalledReceiverKey(entry.Name);
    registry::RegKey key = *store().openKey(path, true);
    checkedWrite(QStringLiteral("ClassID"), [&] { key.writeString(QStringLiteral("ClassID"), com::guidToString(entry.ClassID)); });
    checkedWrite(QStringLiteral("Description"), [&] { key.writeString(QStringLiteral("Description"), entry.Description); });
    checkedWrite(QStringLiteral("Port"), [&] { key.writeInteger(QStringLiteral("Port"), entry.Port); });
}

} // namespace kivo::radio
