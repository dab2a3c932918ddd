// The homes of the registry tree: the per-user INI file that the programs share, the
// machine-wide one that the administrator keeps, and a tree in memory for tests.

#include "registry.h"

#include <QMutex>
#include <QSettings>

#include <map>

namespace kivo::registry {

// ---------------------------------------------------------------------------------------------
// In memory

namespace {

class MemoryBackend : public Backend {
public:
    bool keyExists(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        return find(key) != nullptr;
    }

    QStringList subKeys(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        QStringList names;
        if (const Node* n = find(key)) {
            for (const auto& [name, child] : n->children)
                names.append(name);
        }
        return names;
    }

    QStringList valueNames(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        QStringList names;
        if (const Node* n = find(key)) {
            for (const auto& [name, v] : n->values)
                names.append(name);
        }
        return names;
    }

    Value value(const QStringList& key, const QString& name) override
    {
        QMutexLocker lock(&mutex_);
        if (const Node* n = find(key)) {
            auto it = n->values.find(name);
            if (it != n->values.end())
                return it->second;
        }
        return {};
    }

    void createKey(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        make(key);
    }

    void setValue(const QStringList& key, const QString& name, const Value& value) override
    {
        QMutexLocker lock(&mutex_);
        make(key)->values[name] = value;
    }

    bool deleteValue(const QStringList& key, const QString& name) override
    {
        QMutexLocker lock(&mutex_);
        Node* n = find(key);
        return n && n->values.erase(name) > 0;
    }

    bool deleteTree(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        if (key.isEmpty())
            return false;
        Node* parent = find(key.mid(0, key.size() - 1));
        return parent && parent->children.erase(key.last()) > 0;
    }

private:
    struct Node {
        std::map<QString, std::unique_ptr<Node>> children;
        std::map<QString, Value> values;
    };

    Node* find(const QStringList& key)
    {
        Node* n = &root_;
        for (const QString& name : key) {
            auto it = n->children.find(name);
            if (it == n->children.end())
                return nullptr;
            n = it->second.get();
        }
        return n;
    }

    Node* make(const QStringList& key)
    {
        Node* n = &root_;
        for (const QString& name : key) {
            auto& child = n->children[name];
            if (!child)
                child = std::make_unique<Node>();
            n = child.get();
        }
        return n;
    }

    QMutex mutex_;
    Node root_;
};

// ---------------------------------------------------------------------------------------------
// The per-user INI file
//
// A key is a settings group; its names are escaped so that "/" and "\" inside a name (which
// the settings file would take as separators) and "%" survive: they are written as %2F, %5C
// and %25. Every key holds the marker entry "%k" (which no escaped name can be), so that a key
// without values still exists. Values are written as tagged text, in the manner of a registry
// export: "sz:" text, "dword:" eight hex digits, "hex:" hex bytes.

const QString kKeyMarker = QStringLiteral("%k");
// The unnamed (default) value of a key.
const QString kDefaultValue = QStringLiteral("%@");

QString escapeName(const QString& name)
{
    if (name.isEmpty())
        return kDefaultValue;
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString unescapeName(const QString& stored)
{
    if (stored == kDefaultValue)
        return {};
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] == u'%' && i + 2 < stored.size() && isHexDigit(stored[i + 1]) && isHexDigit(stored[i + 2])) {
            out += QChar(QStringView(stored).mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            continue;
        }
        out += stored[i];
    }
    return out;
}

QString groupOf(const QStringList& key)
{
    QStringList escaped;
    escaped.reserve(key.size());
    for (const QString& name : key)
        escaped.append(escapeName(name));
    return escaped.join(u'/');
}

QString entryOf(const QStringList& key, const QString& name)
{
    const QString group = groupOf(key);
    return group.isEmpty() ? escapeName(name) : group + u'/' + escapeName(name);
}

QString encodeValue(const Value& v)
{
    switch (v.type) {
    case ValueType::String:
        return QStringLiteral("sz:") + v.text;
    case ValueType::Integer:
        return QStringLiteral("dword:%1").arg(quint32(v.integer), 8, 16, QChar(u'0'));
    case ValueType::Binary:
        return QStringLiteral("hex:") + QString::fromLatin1(v.data.toHex());
    case ValueType::None:
        break;
    }
    return {};
}

Value decodeValue(const QVariant& stored)
{
    if (!stored.isValid())
        return {};
    if (stored.typeId() == QMetaType::QByteArray)
        return Value::fromBinary(stored.toByteArray());
    // A hand-written value with commas comes back as a list.
    const QString text = stored.typeId() == QMetaType::QStringList
        ? stored.toStringList().join(QStringLiteral(", "))
        : stored.toString();
    if (text.startsWith(QStringLiteral("sz:")))
        return Value::fromString(text.mid(3));
    if (text.startsWith(QStringLiteral("dword:"))) {
        bool ok = false;
        const quint32 n = text.mid(6).toUInt(&ok, 16);
        if (ok && text.size() <= 6 + 8)
            return Value::fromInteger(std::int32_t(n));
    }
    if (text.startsWith(QStringLiteral("hex:"))) {
        const QByteArray hex = text.mid(4).toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        if (bytes.size() * 2 == hex.size())
            return Value::fromBinary(bytes);
    }
    // Text written by hand without a tag.
    return Value::fromString(text);
}

class SettingsFileBackend : public Backend {
public:
    explicit SettingsFileBackend(QSettings::Scope scope)
        : scope_(scope) {}

    bool keyExists(const QStringList& key) override
    {
        if (key.isEmpty())
            return true;
        QMutexLocker lock(&mutex_);
        auto s = open();
        s->beginGroup(groupOf(key));
        return !s->childKeys().isEmpty() || !s->childGroups().isEmpty();
    }

    QStringList subKeys(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        auto s = open();
        s->beginGroup(groupOf(key));
        QStringList names;
        for (const QString& g : s->childGroups())
            names.append(unescapeName(g));
        return names;
    }

    QStringList valueNames(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        auto s = open();
        s->beginGroup(groupOf(key));
        QStringList names;
        for (const QString& k : s->childKeys()) {
            if (k != kKeyMarker)
                names.append(unescapeName(k));
        }
        return names;
    }

    Value value(const QStringList& key, const QString& name) override
    {
        QMutexLocker lock(&mutex_);
        auto s = open();
        return decodeValue(s->value(entryOf(key, name)));
    }

    void createKey(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        auto s = open();
        mark(*s, key);
        finish(*s);
    }

    void setValue(const QStringList& key, const QString& name, const Value& value) override
    {
        QMutexLocker lock(&mutex_);
        auto s = open();
        mark(*s, key);
        s->setValue(entryOf(key, name), encodeValue(value));
        finish(*s);
    }

    bool deleteValue(const QStringList& key, const QString& name) override
    {
        QMutexLocker lock(&mutex_);
        auto s = open();
        const QString entry = entryOf(key, name);
        if (!s->contains(entry))
            return false;
        s->remove(entry);
        finish(*s);
        return true;
    }

    bool deleteTree(const QStringList& key) override
    {
        if (key.isEmpty())
            return false;
        QMutexLocker lock(&mutex_);
        auto s = open();
        const QString group = groupOf(key);
        s->beginGroup(group);
        const bool existed = !s->childKeys().isEmpty() || !s->childGroups().isEmpty();
        s->endGroup();
        if (!existed)
            return false;
        s->remove(group);
        finish(*s);
        return true;
    }

    bool lastWriteOk() const override { return lastWriteOk_; }

private:
    // Every access opens the file afresh, so that what another program wrote is seen, and the
    // file is found in the user's configuration folder as it is at that moment.
    std::unique_ptr<QSettings> open() const
    {
        auto s = std::make_unique<QSettings>(QSettings::IniFormat, scope_,
                                             QStringLiteral("Halvex"), QStringLiteral("Kivo4"));
        s->setFallbacksEnabled(false);
        s->sync();
        return s;
    }

    // The key and each key above it get their marker, so that each exists on its own.
    static void mark(QSettings& s, const QStringList& key)
    {
        for (qsizetype depth = 1; depth <= key.size(); ++depth) {
            const QString marker = groupOf(key.mid(0, depth)) + u'/' + kKeyMarker;
            if (!s.contains(marker))
                s.setValue(marker, QString());
        }
    }

    void finish(QSettings& s)
    {
        s.sync();
        lastWriteOk_ = s.status() == QSettings::NoError;
    }

    const QSettings::Scope scope_;
    QMutex mutex_;
    bool lastWriteOk_ = true;
};

} // namespace

std::shared_ptr<Backend> makeMemoryBackend()
{
    return std::make_shared<MemoryBackend>();
}

std::shared_ptr<Backend> makeUserBackend()
{
    return std::make_shared<SettingsFileBackend>(QSettings::UserScope);
}

std::shared_ptr<Backend> makeMachineBackend()
{
    return std::make_shared<SettingsFileBackend>(QSettings::SystemScope);
}

} // namespace kivo::registry
