#pragma once

// The class registry: which plug-in file makes which class, with its description, its
// categories and the type libraries that hosts look for. It lives in the current user's
// settings store under "Software\Classes" (the per-user classes tree):
//
//   Software\Classes\CLSID\{clsid}                          (default) description
//   Software\Classes\CLSID\{clsid}\InprocServer32           (default) plug-in file, "ThreadingModel"
//   Software\Classes\CLSID\{clsid}\ProgID                   (default) program id
//   Software\Classes\CLSID\{clsid}\TypeLib                  (default) {libid}
//   Software\Classes\CLSID\{clsid}\Implemented Categories\{catid}
//   Software\Classes\Component Categories\{catid}           "800" (locale in hex) description
//   Software\Classes\TypeLib\{libid}\<major>.<minor>        (default) name; "0\linux" (default) file

#include "platform/com/com_base.h"
#include "platform/registry/registry.h"

#include <QList>

#include <functional>

namespace kivo::com {

struct ClassEntry {
    QUuid clsid;
    QString description;
    QString inprocServer; // absolute path of the plug-in file
    QString threadingModel = QStringLiteral("Apartment");
    QString progId;
    QUuid typeLib; // null = none
};

class ClassRegistry {
public:
    explicit ClassRegistry(const registry::Registry& store = registry::Registry::currentUser());

    static registry::KeyPath classesRoot();
    static registry::KeyPath classKey(const QUuid& clsid);

    // Writes the class's keys; throws ComError(REGDB_E_WRITEREGDB) when the store cannot be
    // written.
    void registerClass(const ClassEntry& entry);
    // Deletes the class's key with everything below it; false when it was not registered.
    bool unregisterClass(const QUuid& clsid);
    std::optional<ClassEntry> find(const QUuid& clsid) const;
    // The plug-in file of the class; empty when the class has none.
    QString inprocServerPath(const QUuid& clsid) const;
    QList<QUuid> classes() const;

    // ---- Component categories ----
    void registerCategory(const QUuid& catid, std::uint32_t locale, const QString& description);
    bool unregisterCategory(const QUuid& catid);
    // The description in `locale`, else in any locale; nothing when the category is unknown.
    std::optional<QString> categoryDescription(const QUuid& catid, std::uint32_t locale) const;
    void registerClassCategories(const QUuid& clsid, const QList<QUuid>& catids);
    void unregisterClassCategories(const QUuid& clsid, const QList<QUuid>& catids);
    // Deletes the class's "Implemented Categories" key.
    void deleteImplementedCategories(const QUuid& clsid);
    QList<QUuid> implementedCategories(const QUuid& clsid) const;
    // Registered classes that implement any of `implemented` (all classes when empty) and all
    // of `required`, in the order of their ids.
    QList<QUuid> classesOfCategories(const QList<QUuid>& implemented, const QList<QUuid>& required = {}) const;

    // ---- Type libraries ----
    void registerTypeLib(const QUuid& libid, int major, int minor, const QString& name, const QString& file);
    bool unregisterTypeLib(const QUuid& libid, int major, int minor);
    bool isTypeLibRegistered(const QUuid& libid, int major, int minor) const;
    QString typeLibName(const QUuid& libid, int major, int minor) const;

    // Runs `steps`, whose writes to the store reach it in one write when they end (see
    // registry::WriteBatch); throws ComError(REGDB_E_WRITEREGDB) when that write fails, and
    // lets what `steps` raise go on (what they wrote before is still stored).
    void writeTogether(const std::function<void()>& steps) const;

private:
    registry::RegKey openForWrite(const registry::KeyPath& path) const;
    void checkWritten() const;

    const registry::Registry& store_;
};

// What hosts check before they create a driver: S_OK when the type library `libid` of this
// version is registered, else TYPE_E_LIBNOTREGISTERED.
HRESULT LoadRegTypeLib(const QUuid& libid, int major, int minor);

} // namespace kivo::com
