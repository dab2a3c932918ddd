#pragma once

// The suite's settings registry: a tree of keys, each holding typed values, per user.
//
// The programs of the suite (the main program, the radio server, the companions, the driver
// plug-ins) keep their small settings here and share them: every read looks at the store
// afresh, so a value that another program wrote a moment before is seen; the last writer
// wins. A key exists as a fact of its own, apart from the values it holds (an empty key
// exists). Key and value names compare without regard to case, as the programs have always
// treated them, and keep the case they were created with.
//
// Paths are written with backslashes between the names ("Software\\Halvex\\Kivo4\\Config").
// A name that itself holds a "\" or "/" (a receiver named by the user) is added with
// KeyPath::child() and is kept intact.

#include "platform/rtl/kivo_exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kivo::registry {

// A failed registry access: a value of the wrong type or size, a number that must exist and
// does not.
class RegistryError : public kivo::Error {
public:
    using kivo::Error::Error;
    const char* className() const override { return "RegistryError"; }
};

// A value the store could not keep (a settings file that cannot be written, a full disk).
class RegistryWriteError : public RegistryError {
public:
    using RegistryError::RegistryError;
};

// The path of a key: its names from the root down.
class KeyPath {
public:
    KeyPath() = default;
    // Splits at backslashes; empty names (doubled or trailing backslashes) are dropped.
    KeyPath(const QString& path); // NOLINT: implicit on purpose, paths are written as text
    KeyPath(const char* path)
        : KeyPath(QString::fromUtf8(path)) {}

    static KeyPath fromNames(const QStringList& names);

    // The path of the subkey `name`; the name is taken whole, backslashes and slashes included.
    KeyPath child(const QString& name) const;
    KeyPath parent() const;

    const QStringList& names() const { return names_; }
    bool isEmpty() const { return names_.isEmpty(); }
    QString name() const { return names_.isEmpty() ? QString() : names_.last(); }
    // The path written with backslashes (for messages).
    QString toString() const { return names_.join(u'\\'); }

    friend bool operator==(const KeyPath&, const KeyPath&) = default;

private:
    QStringList names_;
};

enum class ValueType {
    None,    // no such value
    String,  // text
    Integer, // a 32-bit number (booleans are numbers 0 and 1)
    Binary,  // bytes (date-times and floats are 8 bytes)
};

struct Value {
    ValueType type = ValueType::None;
    QString text;
    std::int32_t integer = 0;
    QByteArray data;

    static Value fromString(const QString& s) { return {ValueType::String, s, 0, {}}; }
    static Value fromInteger(std::int32_t n) { return {ValueType::Integer, {}, n, {}}; }
    static Value fromBinary(const QByteArray& b) { return {ValueType::Binary, {}, 0, b}; }

    friend bool operator==(const Value&, const Value&) = default;
};

// The contents of a key to be written as one piece (see Registry::replaceKey): its values and
// its subkeys, each with its own contents.
struct KeyContents {
    QList<std::pair<QString, Value>> values;
    QList<std::pair<QString, KeyContents>> subKeys;
};

// Where the tree is kept. The names a backend receives are the stored names, exactly as they
// are to be kept (the registry has already matched them without case).
class Backend {
public:
    virtual ~Backend() = default;

    virtual bool keyExists(const QStringList& key) = 0;
    virtual QStringList subKeys(const QStringList& key) = 0;
    virtual QStringList valueNames(const QStringList& key) = 0;
    virtual Value value(const QStringList& key, const QString& name) = 0;

    // The stored spelling of `key`: from the top, each name matched without regard to case to
    // a stored subkey (the same spelling first, else the first that differs only in case), down
    // to the first name that has none; that name and those below it as given. The key exists
    // when every name matched.
    struct StoredKey {
        QStringList names;
        bool exists = false;
    };
    virtual StoredKey storedKey(const QStringList& key);
    // The value of the key (stored spelling) whose name matches `name` without regard to case
    // (the same spelling first); a value of type None when there is none.
    virtual Value storedValue(const QStringList& key, const QString& name);

    // Creates the key and every key above it.
    virtual void createKey(const QStringList& key) = 0;
    // Creates the key when missing, then stores the value.
    virtual void setValue(const QStringList& key, const QString& name, const Value& value) = 0;
    virtual bool deleteValue(const QStringList& key, const QString& name) = 0;
    // Deletes the key with its values and all its subkeys.
    virtual bool deleteTree(const QStringList& key) = 0;
    // Replaces the key, with its values and all its subkeys, by `contents`. A store that keeps
    // its tree in a file writes the change in one piece, so that a reader sees either the old
    // key or the new one, never a part of each; this default makes the change step by step.
    virtual void replaceTree(const QStringList& key, const KeyContents& contents);

    // False when the last write could not be stored (a folder or file that cannot be written).
    virtual bool lastWriteOk() const { return true; }

    // From beginBatch() to the matching endBatch() the writes are held back and then stored
    // in one write: a store in a file writes it once instead of once per value, and holds the
    // other programs' writes off meanwhile. Reads in between see the held-back writes.
    // Batches nest; the outermost endBatch() writes. It returns false, and lastWriteOk() is
    // false, when that write could not be stored: the store then stays as it was before the
    // batch.
    virtual void beginBatch() {}
    virtual bool endBatch() { return lastWriteOk(); }
    // Within a batch: lends it to the other copies of this code in the process (the plug-ins a
    // program loads link their own copy), so that their writes to the same store are held
    // back in it as well, and stored with it, in one write, when it ends. Meanwhile they take
    // no lock of their own on the file. A store that cannot lend (a store not in the per-user
    // file, a process without an application object) keeps an ordinary batch.
    virtual void lendBatch() {}

    // storedKey() on the subkeys that `subKeysOf` lists.
    static StoredKey storedKeyAmong(const QStringList& key,
                                    const std::function<QStringList(const QStringList&)>& subKeysOf);
    // The stored name that matches `name`: the same name, else the first of `stored` that
    // differs from it only in case; empty when none does.
    static QString storedNameAmong(const QStringList& stored, const QString& name);
};

// The per-user store shared by the programs: an INI file in the user's configuration folder
// (QSettings, organisation "Halvex", application "Kivo4"); its parsed contents are kept and
// read again whenever the file changed, so every access sees the file as it is. The programs
// take turns with the file (a lock beside it), so that two programs writing at the
// same moment both keep their values, and every write is seen by the next read anywhere.
std::shared_ptr<Backend> makeUserBackend();
// The machine-wide store (HKEY_LOCAL_MACHINE of the programs): an INI file in the system's
// configuration folder (/etc/xdg/Halvex/Kivo4.ini), kept by the administrator; the programs
// only read it.
std::shared_ptr<Backend> makeMachineBackend();
// A store held in memory only, for tests.
std::shared_ptr<Backend> makeMemoryBackend();

class Registry;

// An opened key. It stays usable while its registry exists; every read looks at the store
// afresh.
class RegKey {
public:
    const KeyPath& path() const { return path_; }

    bool exists() const;
    bool valueExists(const QString& name) const;
    ValueType valueType(const QString& name) const;
    // The size of a value's data in bytes (text: its UTF-16 size with the terminator, as a
    // registry reports it); -1 when the value is missing.
    int dataSize(const QString& name) const;
    QStringList valueNames() const;
    QStringList subKeyNames() const;
    bool hasSubKeys() const { return !subKeyNames().isEmpty(); }

    // Text; empty when the value is missing. A value of another type raises RegistryError.
    QString readString(const QString& name) const;
    // A number; a missing value or one of another type raises RegistryError.
    std::int32_t readInteger(const QString& name) const;
    // A number read as a flag: any value other than 0 is true.
    bool readBool(const QString& name) const;
    // An 8-byte floating-point value; missing or of another size raises RegistryError.
    double readFloat(const QString& name) const;
    // A day-count date-time, stored as an 8-byte floating-point value.
    double readDateTime(const QString& name) const { return readFloat(name); }
    // Binary data of at most maxSize bytes; empty when the value is missing. Data larger than
    // maxSize, or a value that is not binary, raises RegistryError.
    QByteArray readBinary(const QString& name, int maxSize) const;

    void writeString(const QString& name, const QString& text);
    void writeInteger(const QString& name, std::int32_t value);
    void writeBool(const QString& name, bool value) { writeInteger(name, value ? 1 : 0); }
    void writeFloat(const QString& name, double value);
    void writeDateTime(const QString& name, double dayCount) { writeFloat(name, dayCount); }
    void writeBinary(const QString& name, const QByteArray& data);

    bool deleteValue(const QString& name);

private:
    friend class Registry;
    RegKey(std::shared_ptr<Backend> backend, KeyPath path)
        : backend_(std::move(backend)), path_(std::move(path)) {}

    QString storedValueName(const QString& name) const;
    Value read(const QString& name) const;
    void write(const QString& name, const Value& v);

    std::shared_ptr<Backend> backend_;
    KeyPath path_;
};

class Registry {
public:
    explicit Registry(std::shared_ptr<Backend> backend);

    // The current user's store (HKEY_CURRENT_USER of the programs), on the per-user backend
    // unless a test replaced it.
    static Registry& currentUser();
    // Replaces the backend of currentUser() (tests); null restores the per-user backend.
    static void setCurrentUserBackend(std::shared_ptr<Backend> backend);

    // The machine-wide store.
    static Registry localMachine();

    bool keyExists(const KeyPath& path) const;
    // Opens a key. Without canCreate a missing key gives nothing; with it the key and the keys
    // above it are created.
    std::optional<RegKey> openKey(const KeyPath& path, bool canCreate) const;
    // Opens a key for reading only; nothing when it does not exist.
    std::optional<RegKey> openKeyReadOnly(const KeyPath& path) const { return openKey(path, false); }
    void createKey(const KeyPath& path) const;
    // Deletes the key with all its values and subkeys; false when it did not exist.
    bool deleteKey(const KeyPath& path) const;
    // Replaces the key with all its values and subkeys by `contents`, in one write on the
    // per-user file: when that write fails the key stays as it was and RegistryWriteError is
    // raised.
    void replaceKey(const KeyPath& path, const KeyContents& contents) const;
    QStringList subKeyNames(const KeyPath& path) const;

    Backend& backend() const { return *backend_; }

private:
    KeyPath resolve(const KeyPath& path) const;

    std::shared_ptr<Backend> backend_;
};

// The writes made to a registry while it lives, stored in one write (see Backend::beginBatch).
// store() ends it and says whether the write was stored; a batch that is not ended that way
// is stored when it goes.
class WriteBatch {
public:
    explicit WriteBatch(const Registry& registry)
        : backend_(&registry.backend())
    {
        backend_->beginBatch();
    }
    ~WriteBatch() { store(); }
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    bool store()
    {
        if (!backend_)
            return stored_;
        stored_ = backend_->endBatch();
        backend_ = nullptr;
        return stored_;
    }

private:
    Backend* backend_;
    bool stored_ = true;
};

// A batch of the current user's store that holds the writes of the whole process, the
// plug-ins' own copies of the registry code included (see Backend::lendBatch): for a program
// that has plug-ins write their entries one after the other, so that the file is locked,
// written and checked once for all of them. The plug-ins' writes succeed at once; whether they
// were stored is known from store(). Other programs may write the file meanwhile: the one
// write merges the batch's changes into the file as it then is.
class ProcessWriteBatch {
public:
    ProcessWriteBatch()
        : batch_(Registry::currentUser())
    {
        Registry::currentUser().backend().lendBatch();
    }
    ProcessWriteBatch(const ProcessWriteBatch&) = delete;
    ProcessWriteBatch& operator=(const ProcessWriteBatch&) = delete;

    bool store() { return batch_.store(); }

private:
    WriteBatch batch_;
};

} // namespace kivo::registry
