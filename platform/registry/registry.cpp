#include "platform/registry/registry.h"

#include "platform/records/le_codec.h"
#include "platform/rtl/process_service.h"

namespace kivo::registry {

// ---------------------------------------------------------------------------------------------
// KeyPath

KeyPath::KeyPath(const QString& path)
    : names_(path.split(u'\\', Qt::SkipEmptyParts))
{
}

KeyPath KeyPath::fromNames(const QStringList& names)
{
    KeyPath p;
    p.names_ = names;
    return p;
}

KeyPath KeyPath::child(const QString& name) const
{
    KeyPath p = *this;
    p.names_.append(name);
    return p;
}

KeyPath KeyPath::parent() const
{
    KeyPath p = *this;
    if (!p.names_.isEmpty())
        p.names_.removeLast();
    return p;
}

// ---------------------------------------------------------------------------------------------
// Registry

QString Backend::storedNameAmong(const QStringList& stored, const QString& name)
{
    if (stored.contains(name))
        return name;
    for (const QString& s : stored) {
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return {};
}

Backend::StoredKey Backend::storedKeyAmong(const QStringList& key,
                                           const std::function<QStringList(const QStringList&)>& subKeysOf)
{
    StoredKey found;
    found.names.reserve(key.size());
    bool parentExists = true;
    for (const QString& name : key) {
        QString stored;
        if (parentExists) {
            stored = storedNameAmong(subKeysOf(found.names), name);
            parentExists = !stored.isEmpty();
        }
        found.names.append(parentExists ? stored : name);
    }
    found.exists = parentExists;
    return found;
}

Backend::StoredKey Backend::storedKey(const QStringList& key)
{
    return storedKeyAmong(key, [this](const QStringList& k) { return subKeys(k); });
}

Value Backend::storedValue(const QStringList& key, const QString& name)
{
    // An empty match for a non-empty name means there is no such value.
    const QString stored = storedNameAmong(valueNames(key), name);
    if (stored.isEmpty() && !name.isEmpty())
        return {};
    return value(key, stored.isEmpty() ? name : stored);
}

namespace {

// The current user's backend: the per-user file unless a test put another in place.
ProcessService<Backend>& userBackend()
{
    static ProcessService<Backend> service([] { return makeUserBackend(); });
    return service;
}

// What Registry::currentUser() works on: each call goes to the backend in place at that moment.
class CurrentUserBackend final : public Backend {
public:
    bool keyExists(const QStringList& key) override { return userBackend().get()->keyExists(key); }
    QStringList subKeys(const QStringList& key) override { return userBackend().get()->subKeys(key); }
    StoredKey storedKey(const QStringList& key) override { return userBackend().get()->storedKey(key); }
    Value storedValue(const QStringList& key, const QString& name) override { return userBackend().get()->storedValue(key, name); }
    QStringList valueNames(const QStringList& key) override { return userBackend().get()->valueNames(key); }
    Value value(const QStringList& key, const QString& name) override { return userBackend().get()->value(key, name); }
    void createKey(const QStringList& key) override { userBackend().get()->createKey(key); }
    void setValue(const QStringList& key, const QString& name, const Value& value) override
    {
        userBackend().get()->setValue(key, name, value);
    }
    bool deleteValue(const QStringList& key, const QString& name) override { return userBackend().get()->deleteValue(key, name); }
    bool deleteTree(const QStringList& key) override { return userBackend().get()->deleteTree(key); }
    void replaceTree(const QStringList& key, const KeyContents& contents) override { userBackend().get()->replaceTree(key, contents); }
    bool lastWriteOk() const override { return userBackend().get()->lastWriteOk(); }
    void beginBatch() override { userBackend().get()->beginBatch(); }
    bool endBatch() override { return userBackend().get()->endBatch(); }
    void lendBatch() override { userBackend().get()->lendBatch(); }
};

} // namespace

Registry::Registry(std::shared_ptr<Backend> backend)
    : backend_(std::move(backend))
{
}

Registry& Registry::currentUser()
{
    static Registry userRegistry(std::make_shared<CurrentUserBackend>());
    return userRegistry;
}

Registry Registry::localMachine()
{
    return Registry(makeMachineBackend());
}

void Registry::setCurrentUserBackend(std::shared_ptr<Backend> backend)
{
    userBackend().set(std::move(backend));
}

namespace {

void writeContents(Backend& backend, const QStringList& key, const KeyContents& contents)
{
    backend.createKey(key);
    for (const auto& [name, value] : contents.values)
        backend.setValue(key, name, value);
    for (const auto& [name, sub] : contents.subKeys)
        writeContents(backend, QStringList(key) << name, sub);
}

} // namespace

void Backend::replaceTree(const QStringList& key, const KeyContents& contents)
{
    deleteTree(key);
    writeContents(*this, key, contents);
}

KeyPath Registry::resolve(const KeyPath& path) const
{
    return KeyPath::fromNames(backend_->storedKey(path.names()).names);
}

bool Registry::keyExists(const KeyPath& path) const
{
    return backend_->storedKey(path.names()).exists;
}

std::optional<RegKey> Registry::openKey(const KeyPath& path, bool canCreate) const
{
    const Backend::StoredKey stored = backend_->storedKey(path.names());
    if (!stored.exists) {
        if (!canCreate)
            return std::nullopt;
        backend_->createKey(stored.names);
    }
    return RegKey(backend_, KeyPath::fromNames(stored.names));
}

void Registry::createKey(const KeyPath& path) const
{
    backend_->createKey(resolve(path).names());
}

bool Registry::deleteKey(const KeyPath& path) const
{
    if (path.isEmpty())
        return false;
    return backend_->deleteTree(resolve(path).names());
}

void Registry::replaceKey(const KeyPath& path, const KeyContents& contents) const
{
    if (path.isEmpty())
        throw RegistryWriteError(QStringLiteral("The root key cannot be replaced"));
    backend_->replaceTree(resolve(path).names(), contents);
    if (!backend_->lastWriteOk())
        throw RegistryWriteError(QStringLiteral("Failed to write the key '%1'").arg(path.toString()));
}

QStringList Registry::subKeyNames(const KeyPath& path) const
{
    return backend_->subKeys(resolve(path).names());
}

// ---------------------------------------------------------------------------------------------
// RegKey

namespace {

[[noreturn]] void raise(const QString& what, const QString& name)
{
    throw RegistryError(QStringLiteral("%1 '%2'").arg(what, name));
}

} // namespace

QString RegKey::storedValueName(const QString& name) const
{
    return Backend::storedNameAmong(backend_->valueNames(path_.names()), name);
}

Value RegKey::read(const QString& name) const
{
    return backend_->storedValue(path_.names(), name);
}

void RegKey::write(const QString& name, const Value& v)
{
    const QString stored = storedValueName(name);
    backend_->setValue(path_.names(), stored.isEmpty() ? name : stored, v);
}

bool RegKey::exists() const
{
    return backend_->keyExists(path_.names());
}

bool RegKey::valueExists(const QString& name) const
{
    return read(name).type != ValueType::None;
}

ValueType RegKey::valueType(const QString& name) const
{
    return read(name).type;
}

int RegKey::dataSize(const QString& name) const
{
    const Value v = read(name);
    switch (v.type) {
    case ValueType::None:
        return -1;
    case ValueType::String:
        return int((v.text.size() + 1) * 2);
    case ValueType::Integer:
        return 4;
    case ValueType::Binary:
        return int(v.data.size());
    }
    return -1;
}

QStringList RegKey::valueNames() const
{
    return backend_->valueNames(path_.names());
}

QStringList RegKey::subKeyNames() const
{
    return backend_->subKeys(path_.names());
}

QString RegKey::readString(const QString& name) const
{
    const Value v = read(name);
    if (v.type == ValueType::None)
        return {};
    if (v.type != ValueType::String)
        raise(QStringLiteral("Invalid data type for"), name);
    return v.text;
}

std::int32_t RegKey::readInteger(const QString& name) const
{
    const Value v = read(name);
    if (v.type == ValueType::None)
        raise(QStringLiteral("Failed to get data for"), name);
    if (v.type != ValueType::Integer)
        raise(QStringLiteral("Invalid data type for"), name);
    return v.integer;
}

bool RegKey::readBool(const QString& name) const
{
    return readInteger(name) != 0;
}

double RegKey::readFloat(const QString& name) const
{
    const Value v = read(name);
    if (v.type == ValueType::None)
        raise(QStringLiteral("Failed to get data for"), name);
    if (v.type != ValueType::Binary || v.data.size() != 8)
        raise(QStringLiteral("Invalid data type for"), name);
    records::RecordReader r(v.data);
    return r.f64();
}

QByteArray RegKey::readBinary(const QString& name, int maxSize) const
{
    const Value v = read(name);
    if (v.type == ValueType::None)
        return {};
    if (v.type != ValueType::Binary || v.data.size() > maxSize)
        raise(QStringLiteral("Invalid data type for"), name);
    return v.data;
}

void RegKey::writeString(const QString& name, const QString& text)
{
    write(name, Value::fromString(text));
}

void RegKey::writeInteger(const QString& name, std::int32_t value)
{
    write(name, Value::fromInteger(value));
}

void RegKey::writeFloat(const QString& name, double value)
{
    records::RecordWriter w(8);
    w.f64(value);
    write(name, Value::fromBinary(w.finish()));
}

void RegKey::writeBinary(const QString& name, const QByteArray& data)
{
    write(name, Value::fromBinary(data));
}

bool RegKey::deleteValue(const QString& name)
{
    const QString stored = storedValueName(name);
    if (stored.isEmpty() && !name.isEmpty())
        return false;
    return backend_->deleteValue(path_.names(), stored.isEmpty() ? name : stored);
}

} // namespace kivo::registry
