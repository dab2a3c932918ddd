#include "platform/com/class_registry.h"

#include <algorithm>

namespace kivo::com {

using registry::KeyPath;
using registry::RegKey;

namespace {
const QString kClasses = QStringLiteral("Software\\Classes");
const QString kImplemented = QStringLiteral("Implemented Categories");
const QString kInproc = QStringLiteral("InprocServer32");

KeyPath categoryKey(const QUuid& catid)
{
    return ClassRegistry::classesRoot().child(QStringLiteral("Component Categories")).child(guidToString(catid));
}

KeyPath typeLibKey(const QUuid& libid, int major, int minor)
{
    return ClassRegistry::classesRoot().child(QStringLiteral("TypeLib")).child(guidToString(libid)).child(QStringLiteral("%1.%2").arg(major).arg(minor));
}

HRESULT typeLibResult(const QUuid& libid, int major, int minor)
{
    try {
        return ClassRegistry().isTypeLibRegistered(libid, major, minor) ? S_OK : TYPE_E_LIBNOTREGISTERED;
    } catch (const std::exception&) {
        return TYPE_E_LIBNOTREGISTERED;
    }
}

QString localeName(std::uint32_t locale)
{
    return QString::number(locale, 16);
}
} // namespace

ClassRegistry::ClassRegistry(const registry::Registry& store)
    : store_(store)
{
}

KeyPath ClassRegistry::classesRoot()
{
    return KeyPath(kClasses);
}

KeyPath ClassRegistry::classKey(const QUuid& clsid)
{
    return classesRoot().child(QStringLiteral("CLSID")).child(guidToString(clsid));
}

RegKey ClassRegistry::openForWrite(const KeyPath& path) const
{
    auto key = store_.openKey(path, true);
    if (!key)
        throw ComError(REGDB_E_WRITEREGDB, QStringLiteral("Cannot create the key %1").arg(path.toString()));
    return *key;
}

void ClassRegistry::checkWritten() const
{
    if (!store_.backend().lastWriteOk())
        throw ComError(REGDB_E_WRITEREGDB, QStringLiteral("The class registry cannot be written"));
}

void ClassRegistry::writeTogether(const std::function<void()>& steps) const
{
    registry::WriteBatch batch(store_);
    steps();
    if (!batch.store())
        throw ComError(REGDB_E_WRITEREGDB, QStringLiteral("The class registry cannot be written"));
}

void ClassRegistry::registerClass(const ClassEntry& e)
{
    writeTogether([&] {
        const KeyPath key = classKey(e.clsid);
        openForWrite(key).writeString(QString(), e.description);
        RegKey inproc = openForWrite(key.child(kInproc));
        inproc.writeString(QString(), e.inprocServer);
        inproc.writeString(QStringLiteral("ThreadingModel"), e.threadingModel);
        if (!e.progId.isEmpty())
            openForWrite(key.child(QStringLiteral("ProgID"))).writeString(QString(), e.progId);
        if (!e.typeLib.isNull())
            openForWrite(key.child(QStringLiteral("TypeLib"))).writeString(QString(), guidToString(e.typeLib));
    });
}

bool ClassRegistry::unregisterClass(const QUuid& clsid)
{
    const bool existed = store_.deleteKey(classKey(clsid));
    checkWritten();
    return existed;
}

std::optional<ClassEntry> ClassRegistry::find(const QUuid& clsid) const
{
    const auto key = store_.openKeyReadOnly(classKey(clsid));
    if (!key)
        return std::nullopt;
    ClassEntry e;
    e.clsid = clsid;
    try {
        e.description = key->readString(QString());
        if (const auto inproc = store_.openKeyReadOnly(key->path().child(kInproc))) {
            e.inprocServer = inproc->readString(QString());
            e.threadingModel = inproc->readString(QStringLiteral("ThreadingModel"));
        }
        if (const auto prog = store_.openKeyReadOnly(key->path().child(QStringLiteral("ProgID"))))
            e.progId = prog->readString(QString());
        if (const auto lib = store_.openKeyReadOnly(key->path().child(QStringLiteral("TypeLib"))))
            e.typeLib = guidFromString(lib->readString(QString())).value_or(QUuid());
    } catch (const registry::RegistryError&) {
        return std::nullopt;
    }
    return e;
}

QString ClassRegistry::inprocServerPath(const QUuid& clsid) const
{
    const auto e = find(clsid);
    return e ? e->inprocServer : QString();
}

QList<QUuid> ClassRegistry::classes() const
{
    QList<QUuid> out;
    for (const QString& name : store_.subKeyNames(classesRoot().child(QStringLiteral("CLSID"))))
        if (const auto id = guidFromString(name))
            out << *id;
    std::sort(out.begin(), out.end(), [](const QUuid& a, const QUuid& b) { return guidToString(a) < guidToString(b); });
    return out;
}

void ClassRegistry::registerCategory(const QUuid& catid, std::uint32_t locale, const QString& description)
{
    openForWrite(categoryKey(catid)).writeString(localeName(locale), description.left(127));
    checkWritten();
}

bool ClassRegistry::unregisterCategory(const QUuid& catid)
{
    const bool existed = store_.deleteKey(categoryKey(catid));
    checkWritten();
    return existed;
}

std::optional<QString> ClassRegistry::categoryDescription(const QUuid& catid, std::uint32_t locale) const
{
    const auto key = store_.openKeyReadOnly(categoryKey(catid));
    if (!key)
        return std::nullopt;
    try {
        // A value of another type (a damaged entry) counts as missing.
        if (key->valueType(localeName(locale)) == registry::ValueType::String)
            return key->readString(localeName(locale));
        for (const QString& name : key->valueNames())
            if (key->valueType(name) == registry::ValueType::String)
                return key->readString(name);
    } catch (const registry::RegistryError&) {
    }
    return QString();
}

void ClassRegistry::registerClassCategories(const QUuid& clsid, const QList<QUuid>& catids)
{
    writeTogether([&] {
        for (const QUuid& catid : catids)
            store_.createKey(classKey(clsid).child(kImplemented).child(guidToString(catid)));
    });
}

void ClassRegistry::unregisterClassCategories(const QUuid& clsid, const QList<QUuid>& catids)
{
    writeTogether([&] {
        for (const QUuid& catid : catids)
            store_.deleteKey(classKey(clsid).child(kImplemented).child(guidToString(catid)));
    });
}

void ClassRegistry::deleteImplementedCategories(const QUuid& clsid)
{
    store_.deleteKey(classKey(clsid).child(kImplemented));
    checkWritten();
}

QList<QUuid> ClassRegistry::implementedCategories(const QUuid& clsid) const
{
    QList<QUuid> out;
    for (const QString& name : store_.subKeyNames(classKey(clsid).child(kImplemented)))
        if (const auto id = guidFromString(name))
            out << *id;
    return out;
}

QList<QUuid> ClassRegistry::classesOfCategories(const QList<QUuid>& implemented, const QList<QUuid>& required) const
{
    QList<QUuid> out;
    for (const QUuid& clsid : classes()) {
        const QList<QUuid> has = implementedCategories(clsid);
        const bool anyImplemented = implemented.isEmpty()
            || std::any_of(implemented.begin(), implemented.end(), [&](const QUuid& c) { return has.contains(c); });
        const bool allRequired = std::all_of(required.begin(), required.end(), [&](const QUuid& c) { return has.contains(c); });
        if (anyImplemented && allRequired)
            out << clsid;
    }
    return out;
}

void ClassRegistry::registerTypeLib(const QUuid& libid, int major, int minor, const QString& name, const QString& file)
{
    writeTogether([&] {
        const KeyPath key = typeLibKey(libid, major, minor);
        openForWrite(key).writeString(QString(), name);
        openForWrite(key.child(QStringLiteral("0")).child(QStringLiteral("linux"))).writeString(QString(), file);
    });
}

bool ClassRegistry::unregisterTypeLib(const QUuid& libid, int major, int minor)
{
    const bool existed = store_.deleteKey(typeLibKey(libid, major, minor));
    const KeyPath lib = typeLibKey(libid, major, minor).parent();
    if (store_.subKeyNames(lib).isEmpty())
        store_.deleteKey(lib);
    checkWritten();
    return existed;
}

bool ClassRegistry::isTypeLibRegistered(const QUuid& libid, int major, int minor) const
{
    return store_.keyExists(typeLibKey(libid, major, minor));
}

QString ClassRegistry::typeLibName(const QUuid& libid, int major, int minor) const
{
    const auto key = store_.openKeyReadOnly(typeLibKey(libid, major, minor));
    if (!key)
        return {};
    try {
        return key->readString(QString());
    } catch (const registry::RegistryError&) {
        return {};
    }
}

HRESULT LoadRegTypeLib(const QUuid& libid, int major, int minor)
{
    return typeLibResult(libid, major, minor);
}

} // namespace kivo::com
