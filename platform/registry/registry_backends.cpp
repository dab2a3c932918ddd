// The homes of the registry tree: the per-user INI file that the programs share, the
// machine-wide one that the administrator keeps, and a tree in memory for tests.

#include "platform/registry/registry.h"
#include "platform/app/file_writer.h"
#include "platform/app/user_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <map>
#include <optional>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Most names have nothing to escape: they are kept as they are, without a copy.
    if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'%' || c == u'/' || c == u'\\'; }))
        return name;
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

// Opens `path` without waiting and only when it is a regular file (a FIFO or a device put in
// its place would block or mislead every program of the suite); -1 otherwise.
int openRegularFile(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        static std::once_flag told;
        std::call_once(told, [&] { qWarning("kivo: \"%s\" is not a file and is not used", qPrintable(path)); });
        return -1;
    }
    return fd;
}

// The settings file names the plug-in files that every program loads: it and its folder are
// the user's alone, whatever the umask. The file is made 0600 before the settings library
// first writes it (a rewrite keeps the rights of the file it replaces); a folder or file of
// the user's that has wider rights is narrowed.
void makePrivate(const QString& settingsFile)
{
    const QString folder = QFileInfo(settingsFile).path();
    if (!QFileInfo::exists(folder))
        makePrivateFolder(folder);
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) != 0)
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    const int fd = openRegularFile(settingsFile, O_WRONLY | O_CREAT);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    ::close(fd);
}

// The programs of the suite take turns with the file: a writer holds an exclusive lock on a
// companion file (never deleted; the system releases the lock of a program that dies) from
// the moment it reads the file until its change is written; readers share the lock, so that
// none reads a file that is being replaced.
class FileLock {
public:
    FileLock(const QString& settingsFile, bool exclusive)
    {
        // Only a writer creates the lock (and the folder); reading leaves no trace.
        if (exclusive)
            makePrivate(settingsFile);
        fd_ = openRegularFile(settingsFile + QStringLiteral(".flock"), exclusive ? (O_RDWR | O_CREAT) : O_RDONLY);
        if (fd_ >= 0) {
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

std::optional<qint64> modificationTimeNs(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A reader takes the file as unchanged while its size and its modification time to the
// millisecond are what they were when it last read it, and file times follow a clock that
// may tick only every few milliseconds. So that no change goes unseen, every write leaves the
// file at least one millisecond newer than the version it replaced.
void makeTimeStampNewer(const QString& file, qint64 beforeNs)
{
    const std::optional<qint64> after = modificationTimeNs(file);
    constexpr qint64 kMs = 1000000;
    const auto floorMs = [](qint64 ns) { return ns >= 0 ? ns / kMs : -((-ns + kMs - 1) / kMs); };
    if (!after || floorMs(*after) > floorMs(beforeNs))
        return;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 target = std::max((floorMs(beforeNs) + 1) * kMs, qint64(now.tv_sec) * 1000000000 + now.tv_nsec);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(target / 1000000000);
    times[1].tv_nsec = long(target % 1000000000);
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
}

// The settings library never writes the settings file. Qt 6.4 reports success after a write
// that failed (a full disk leaves an empty or cut file in its place), and a settings object
// whose change it could not write writes it again later, when the object goes. So the changes
// of a write (or a batch) are made on a settings object of their own, opened on a second name
// of the settings file (`ChangeFile`): whatever the settings library does, it writes that name
// only. What it wrote there is read back and compared with what was meant, and only then are
// its bytes put in place of the settings file, through the suite's checked writer (a new file
// beside it, every write and the sync checked, renamed over it only then). A write that fails
// leaves the settings file as it was, byte for byte; nothing is put back, since nothing was
// touched.
class ChangeFile {
public:
    explicit ChangeFile(const QString& file)
        : name_(QFile::encodeName(file) + ".change-" + QByteArray::number(qint64(::getpid())) + '-'
                + QByteArray::number(counter().fetch_add(1)))
    {
    }
    // The settings object opened on it goes first (it may write its pending change there as it
    // goes), then the name.
    ~ChangeFile() { remove(); }
    ChangeFile(const ChangeFile&) = delete;
    ChangeFile& operator=(const ChangeFile&) = delete;

    QString name() const { return QFile::decodeName(name_); }

    // The name made to stand for the settings file `file` as it is now: a second link to it
    // (no room needed on the disk), else a copy; no file when there is none. False, and no
    // file at the name, when neither could be made: the change cannot then be made.
    bool follow(const QString& file)
    {
        const QByteArray from = QFile::encodeName(file);
        const QByteArray next = name_ + ".next";
        ::unlink(next.constData());
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, next.constData(), AT_SYMLINK_FOLLOW) == 0) {
            const bool renamed = ::rename(next.constData(), name_.constData()) == 0;
            // A rename between two links to one file leaves both.
            ::unlink(next.constData());
            if (!renamed)
                remove();
            return renamed;
        }
        if (errno == ENOENT && ::access(from.constData(), F_OK) != 0) {
            remove();
            return true;
        }
        // A file system without second links.
        QFile source(file);
        const bool ok = source.open(QIODevice::ReadOnly) && writeFile(name(), source.readAll());
        if (!ok)
            remove();
        return ok;
    }

    // Whether the file at the name holds every value of `meant`, and nothing else.
    bool holds(const QSettings& meant) const
    {
        const QByteArray check = name_ + ".check";
        ::unlink(check.constData());
        if (::link(name_.constData(), check.constData()) != 0)
            return false;
        bool same = false;
        {
            // Read afresh under a name of its own: QSettings answers from its cache for a name
            // it has seen.
            QSettings written(QFile::decodeName(check), QSettings::IniFormat);
            const QStringList keys = meant.allKeys();
            // Both lists come in the settings library's order: equal lists, the same keys.
            same = written.status() == QSettings::NoError && written.allKeys() == keys
                && std::all_of(keys.begin(), keys.end(), [&](const QString& key) {
                       const QVariant read = written.value(key);
                       const QVariant wanted = meant.value(key);
                       return read == wanted || encodeValue(decodeValue(read)) == encodeValue(decodeValue(wanted));
                   });
        }
        ::unlink(check.constData());
        return same;
    }

    // The bytes at the name; nothing when they cannot be read whole.
    std::optional<QByteArray> bytes() const
    {
        QFile f(name());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray all = f.readAll();
        if (f.error() != QFileDevice::NoError || all.size() != f.size())
            return std::nullopt;
        return all;
    }

    void remove() { ::unlink(name_.constData()); }

private:
    // Every name of the process a new one: QSettings keeps what it read of a name it has seen.
    static std::atomic<quint64>& counter()
    {
        static std::atomic<quint64> n {0};
        return n;
    }

    QByteArray name_;
};

// What identifies one version of a file: a file replaced, rewritten or touched gives another.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static FileStamp of(const QByteArray& file)
    {
        struct stat st {};
        if (::stat(file.constData(), &st) != 0)
            return {};
        return {true, st.st_dev, st.st_ino, st.st_size,
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    }

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A batch lent to the other copies of this code in the process (Backend::lendBatch) is found
// through the application object, which the process's one Qt Core library keeps for all of
// them: a property names the settings object that holds the batch's writes (a Qt class, the
// same for every copy), and that object counts by a property of its own every change that a
// copy made through it: each copy keeps what it found about the tree while the count is the
// one it last saw or made, and the lender knows from it whether anything changed. The count
// starts at the steady clock's nanoseconds when the batch is lent, so that a count kept from an
// earlier batch never matches: that batch's count ended fewer changes above its start than
// nanoseconds have passed since. The property names carry a version, so that a copy that does
// not know this form takes no part (it writes on its own, see lendBatch).
constexpr const char* kLentUserBatch = "kivo.registry.lentUserBatch.2";
constexpr const char* kLentBatchChanges = "kivo.registry.lentBatchChanges.2";

// Every change that this code makes to a settings file in this process, and every time it reads
// one again: what was kept about the tree of a view (see SettingsFileBackend::TreeAnswers) holds
// while the count stays as it was when it was kept. Shared by the backends of the process, since
// the settings objects of one file share what they hold.
std::atomic<quint64> settingsChanges {0};

void settingsChanged()
{
    settingsChanges.fetch_add(1, std::memory_order_relaxed);
}

// Answers `read` with the settings inside `group`, leaving the settings at their top level.
template <typename Read>
auto inGroup(QSettings& s, const QString& group, Read&& read)
{
    s.beginGroup(group);
    auto answer = read(s);
    s.endGroup();
    return answer;
}

// Settings whose changes reach the file only when they are stored (SettingsFileBackend::store).
// The settings library would otherwise write them on its own as soon as the event loop runs,
// which it may do inside a batch (a splash window shown before the program's own loop runs
// processes events): an extra write of the whole file, without the checks of a store.
class HeldSettings : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(e);
    }
};

class SettingsFileBackend : public Backend {
public:
    explicit SettingsFileBackend(QSettings::Scope scope)
        : scope_(scope) {}

    bool keyExists(const QStringList& key) override
    {
        if (key.isEmpty())
            return true;
        QMutexLocker lock(&mutex_);
        return keyExistsIn(view(), key);
    }

    QStringList subKeys(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        return subKeysIn(view(), key);
    }

    // The whole path on one view of the file.
    StoredKey storedKey(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        const View v = view();
        return storedKeyAmong(key, [&](const QStringList& k) { return subKeysIn(v, k); });
    }

    QStringList valueNames(const QStringList& key) override
    {
        QMutexLocker lock(&mutex_);
        return valueNamesIn(view(), key);
    }

    // The name and the value on one view of the file.
    Value storedValue(const QStringList& key, const QString& name) override
    {
        QMutexLocker lock(&mutex_);
        const View v = view();
        const QString stored = storedNameAmong(valueNamesIn(v, key), name);
        if (stored.isEmpty() && !name.isEmpty())
            return {};
        return decodeValue(v.settings.value(entryOf(key, stored.isEmpty() ? name : stored)));
    }

    Value value(const QStringList& key, const QString& name) override
    {
        QMutexLocker lock(&mutex_);
        return decodeValue(view().settings.value(entryOf(key, name)));
    }

    void createKey(const QStringList& key) override
    {
        // A key that is there with every key above it leaves the file as it is.
        makeUnlessHeld(
            key, [&](const QSettings& s) { return marked(s, key); }, [](QSettings&) {}, &madeKey);
    }

    void setValue(const QStringList& key, const QString& name, const Value& value) override
    {
        const QString entry = entryOf(key, name);
        const QVariant encoded = encodeValue(value);
        // A value stored as it is already leaves the file as it is (a start stores many).
        makeUnlessHeld(
            key,
            [&](const QSettings& s) {
                return marked(s, key) && s.contains(entry)
                    && encodeValue(decodeValue(s.value(entry))) == encodeValue(decodeValue(encoded));
            },
            [&](QSettings& s) { s.setValue(entry, encoded); },
            [&name](TreeAnswers& answers, const QStringList& k) { gaveValue(answers, k, name); });
    }

    bool deleteValue(const QStringList& key, const QString& name) override
    {
        return write(key, [&](QSettings& s) {
            const QString entry = entryOf(key, name);
            if (!s.contains(entry))
                return false;
            s.remove(entry);
            return true;
        });
    }

    bool deleteTree(const QStringList& key) override
    {
        if (key.isEmpty())
            return false;
        return write(key, [&](QSettings& s) {
            const QString group = groupOf(key);
            s.beginGroup(group);
            const bool existed = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
            s.endGroup();
            if (existed)
                s.remove(group);
            return existed;
        });
    }

    // One write: the file holds the old key or the new one.
    void replaceTree(const QStringList& key, const KeyContents& contents) override
    {
        if (key.isEmpty())
            return;
        write(key, [&](QSettings& s) {
            s.remove(groupOf(key));
            put(s, key, contents);
            return true;
        });
    }

    bool lastWriteOk() const override { return lastWriteOk_; }

    void beginBatch() override
    {
        QMutexLocker lock(&mutex_);
        ++batchDepth_;
    }

    bool endBatch() override
    {
        QMutexLocker lock(&mutex_);
        if (batchDepth_ == 0 || --batchDepth_ > 0)
            return lastWriteOk_;
        takeBack();
        settingsChanged();
        if (!batch_)
            return lastWriteOk_;
        if (!batch_->lock) {
            batch_->lock.emplace(batch_->file, true);
            batch_->before = modificationTimeNs(batch_->file);
        }
        if (batch_->changed)
            store(*batch_->settings, batch_->change, batch_->file, batch_->before, batch_->cannotStore);
        else
            lastWriteOk_ = true;
        batch_.reset();
        settingsChanged();
        return lastWriteOk_;
    }

    void lendBatch() override
    {
        QMutexLocker lock(&mutex_);
        QCoreApplication* app = QCoreApplication::instance();
        if (batchDepth_ == 0 || scope_ != QSettings::UserScope || !app || lent_)
            return;
        if (!batch_)
            batch_ = std::make_unique<Batch>(fileName());
        // While the batch is lent the file is not locked: a copy that does not know the lent
        // batch (a plug-in of an older build) takes its own lock and writes on its own rather
        // than waiting for this one. The batch's write takes the lock again, and the settings
        // library then merges the batch's changes into the file as it is found.
        batch_->lock.reset();
        batch_->lentFrom = quint64(std::chrono::steady_clock::now().time_since_epoch().count());
        batch_->settings->setProperty(kLentBatchChanges, qulonglong(batch_->lentFrom));
        app->setProperty(kLentUserBatch, QVariant::fromValue<QObject*>(batch_->settings.get()));
        lent_ = true;
    }

private:
    // What was asked about the tree of one view, kept while the view stays as it is (see
    // settingsChanges; a lent batch has its own count, kLentBatchChanges): finding a key matches
    // its path name by name against the subkeys of each key above it, from the top, and the
    // settings library answers each such question by going through every entry below that key.
    // A change made through the view brings what is kept up to date, so that a batch that makes
    // many keys one after the other (a registration) asks the settings library once for each
    // key above them. By group (groupOf).
    struct TreeAnswers {
        const QSettings* of = nullptr;
        quint64 changes = 0;
        QHash<QString, QStringList> subKeys;
        QHash<QString, QStringList> valueNames;
        QHash<QString, bool> exists;
    };

    // The file as it is now, with what is kept about it. While a batch is lent the other copies
    // in the process change it too: what is kept then follows the batch's own count of changes.
    struct View {
        QSettings& settings;
        TreeAnswers* answers;
    };

    // The settings that the writes go to now: the lent batch (`lent`), the batch, or none (a
    // write on its own, which reads the file afresh).
    struct Target {
        QSettings* settings = nullptr;
        bool lent = false;
    };

    Target target() const
    {
        if (batch_)
            return {batch_->settings.get(), lent_};
        if (QSettings* lent = lentBatch())
            return {lent, true};
        return {};
    }

    // The count of changes that what is kept about `s` follows (see TreeAnswers).
    static quint64 changesOf(const QSettings& s, bool lent)
    {
        return lent ? s.property(kLentBatchChanges).toULongLong() : settingsChanges.load(std::memory_order_relaxed);
    }

    // A change to `key` made through `s` (the batch, lent or not, or a settings object of a write
    // of its own) is counted; what was kept about `s` is brought up to date by `update` when it
    // was up to date with every change before this one, and is otherwise dropped.
    template <typename Update>
    void changedKey(QSettings& s, bool lent, const QStringList& key, Update&& update)
    {
        // Every change counts for the process as well: nothing kept about another settings object
        // holds through it.
        quint64 before = settingsChanges.fetch_add(1, std::memory_order_relaxed);
        if (lent) {
            before = s.property(kLentBatchChanges).toULongLong();
            s.setProperty(kLentBatchChanges, qulonglong(before + 1));
        }
        if (answers_.of != &s || answers_.changes != before)
            return;
        answers_.changes = before + 1;
        update(answers_, key);
    }

    // The name put among `names` (the subkeys or value names of a key, as the settings library
    // lists them: in the order of their names as stored) unless it is there.
    static void insertName(QStringList& names, const QString& name)
    {
        if (names.contains(name))
            return;
        const QString stored = escapeName(name);
        const auto at = std::find_if(names.begin(), names.end(), [&](const QString& n) { return stored < escapeName(n); });
        names.insert(at, name);
    }

    // The key made with every key above it (see mark): each exists and is a subkey of the one
    // above it.
    static void madeKey(TreeAnswers& answers, const QStringList& key)
    {
        QString parent;
        for (qsizetype depth = 1; depth <= key.size(); ++depth) {
            const QString group = groupOf(key.mid(0, depth));
            answers.exists.insert(group, true);
            if (const auto it = answers.subKeys.find(parent); it != answers.subKeys.end())
                insertName(*it, key[depth - 1]);
            parent = group;
        }
    }

    // A value given to the key: the key is made and the value is among its names.
    static void gaveValue(TreeAnswers& answers, const QStringList& key, const QString& name)
    {
        madeKey(answers, key);
        if (const auto it = answers.valueNames.find(groupOf(key)); it != answers.valueNames.end())
            insertName(*it, name);
    }

    // What was kept about the keys on the line of `key` (those above it, it, and those below it)
    // goes: a change to a key changes only what is asked about them.
    static void forgetLine(TreeAnswers& answers, const QStringList& key)
    {
        const QString changed = groupOf(key);
        const auto onTheLine = [&changed](const QString& group) {
            const auto below = [](const QString& lower, const QString& upper) {
                return upper.isEmpty() || (lower.size() > upper.size() && lower.startsWith(upper) && lower[upper.size()] == u'/');
            };
            return group == changed || below(changed, group) || below(group, changed);
        };
        const auto forget = [&](auto& table) { table.removeIf([&](const auto& entry) { return onTheLine(entry.key()); }); };
        forget(answers.subKeys);
        forget(answers.valueNames);
        forget(answers.exists);
    }

    TreeAnswers* answersFor(const QSettings& s, bool lent = false)
    {
        const quint64 changes = changesOf(s, lent);
        if (answers_.of != &s || answers_.changes != changes)
            answers_ = TreeAnswers {&s, changes, {}, {}, {}};
        return &answers_;
    }

    // `ask` answered inside the key's group of the view, or the answer kept for it.
    template <typename Answer, typename Ask>
    static Answer kept(const View& v, QHash<QString, Answer> TreeAnswers::*table, const QStringList& key, Ask&& ask)
    {
        const QString group = groupOf(key);
        if (v.answers) {
            const auto it = (v.answers->*table).constFind(group);
            if (it != (v.answers->*table).cend())
                return *it;
        }
        Answer answer = inGroup(v.settings, group, ask);
        if (v.answers)
            (v.answers->*table).insert(group, answer);
        return answer;
    }

    static QStringList subKeysIn(const View& v, const QStringList& key)
    {
        return kept(v, &TreeAnswers::subKeys, key, [](QSettings& s) {
            QStringList names;
            for (const QString& g : s.childGroups())
                names.append(unescapeName(g));
            return names;
        });
    }

    static QStringList valueNamesIn(const View& v, const QStringList& key)
    {
        return kept(v, &TreeAnswers::valueNames, key, [](QSettings& s) {
            QStringList names;
            for (const QString& k : s.childKeys()) {
                if (k != kKeyMarker)
                    names.append(unescapeName(k));
            }
            return names;
        });
    }

    static bool keyExistsIn(const View& v, const QStringList& key)
    {
        return kept(v, &TreeAnswers::exists, key, [](QSettings& s) {
            return !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
        });
    }

    // The batch that another copy of this code in the process lent (see lendBatch); null when
    // there is none. Only the thread that lent it writes through it.
    QSettings* lentBatch() const
    {
        if (lent_ || scope_ != QSettings::UserScope)
            return nullptr;
        QCoreApplication* app = QCoreApplication::instance();
        return app ? qobject_cast<QSettings*>(app->property(kLentUserBatch).value<QObject*>()) : nullptr;
    }

    // The lent batch back: what the other copies changed is this batch's change.
    void takeBack()
    {
        if (!lent_)
            return;
        lent_ = false;
        settingsChanged();
        if (QCoreApplication* app = QCoreApplication::instance())
            app->setProperty(kLentUserBatch, QVariant());
        if (batch_ && batch_->settings->property(kLentBatchChanges).toULongLong() != batch_->lentFrom)
            batch_->changed = true;
    }

    // The user's folders as they are now (tests give each their own home).
    static QByteArray foldersNow()
    {
        return qgetenv("XDG_CONFIG_HOME") + '\n' + qgetenv("XDG_CONFIG_DIRS") + '\n' + qgetenv("HOME");
    }

    // The name of the file in the configuration folder, as the settings library finds it for the
    // folders as they are now; asked of it again only when they changed.
    const QString& fileName()
    {
        const QByteArray where = foldersNow();
        if (fileName_.isEmpty() || where != fileNameWhere_) {
            fileName_ = QSettings(QSettings::IniFormat, scope_, QStringLiteral("Halvex"), QStringLiteral("Kivo4")).fileName();
            fileNameWhere_ = where;
        }
        return fileName_;
    }

    // A settings object on the file as it is found in the user's configuration folder, for
    // reading only: nothing is ever changed through it (see ChangeFile). The per-user file is
    // opened by its name, which the settings library resolves once instead of looking for the
    // four files of a scope each time; the objects of one file name share what they hold.
    std::unique_ptr<QSettings> openView()
    {
        std::unique_ptr<QSettings> s = scope_ == QSettings::UserScope
            ? std::make_unique<HeldSettings>(fileName(), QSettings::IniFormat)
            : std::make_unique<HeldSettings>(QSettings::IniFormat, scope_, QStringLiteral("Halvex"), QStringLiteral("Kivo4"));
        s->setFallbacksEnabled(false);
        return s;
    }

    // A settings object for changes, on `change` made to stand for the settings file as it is
    // now and read afresh; null when that could not be made.
    static std::unique_ptr<QSettings> openForChanges(ChangeFile& change, const QString& file)
    {
        if (!change.follow(file))
            return nullptr;
        auto s = std::make_unique<HeldSettings>(change.name(), QSettings::IniFormat);
        s->setFallbacksEnabled(false);
        s->sync();
        return s;
    }

    // The key made, with every key above it, and `put` on it, unless the file already `holds`
    // what that would make; `update` brings what was kept about the tree up to date.
    template <typename Holds, typename Put, typename Update>
    void makeUnlessHeld(const QStringList& key, Holds&& holds, Put&& put, Update&& update)
    {
        if (alreadyHeld(holds))
            return;
        write(
            key,
            [&](QSettings& s) {
                if (holds(s))
                    return false;
                mark(s, key);
                put(s);
                return true;
            },
            update);
    }

    // Whether the file as it is now already holds what a write would make (`holds`), so that the
    // write has nothing to do: asked of the view, without the write lock and without reading the
    // file again, while no batch holds the file. Were another program to change the file a
    // moment later, that change would come after this write either way.
    template <typename Holds>
    bool alreadyHeld(Holds&& holds)
    {
        QMutexLocker lock(&mutex_);
        if (batch_ || lent_ || lentBatch() || !holds(view().settings))
            return false;
        lastWriteOk_ = true;
        return true;
    }

    // The file as it is now. One parsed view of it is kept and read again, while no program
    // of the suite replaces the file, only when the file is another than the one last read
    // (another program, or this one, wrote it). The view follows the user's folders: a new
    // home (tests) gives a new file.
    View view()
    {
        const QByteArray where = foldersNow();
        // Within a batch the batch's settings are the file as it is now, with its changes
        // (the file itself is locked for the batch's write, unless the batch is lent).
        if (const Target t = target(); t.settings)
            return {*t.settings, answersFor(*t.settings, t.lent)};
        if (!view_ || where != viewWhere_) {
            view_ = openView();
            viewWhere_ = where;
            viewFile_ = QFile::encodeName(view_->fileName());
            viewStamp_.reset();
            settingsChanged();
        }
        if (viewStamp_ != FileStamp::of(viewFile_)) {
            const FileLock readLock(view_->fileName(), false);
            viewStamp_ = FileStamp::of(viewFile_);
            view_->sync();
            settingsChanged();
        }
        return {*view_, answersFor(*view_)};
    }


    // The writes held back by a batch: the file as it was read when the batch's first write
    // came, with the batch's changes, while no other program of the suite writes the file
    // (a lent batch unlocks it until its write).
    struct Batch {
        // The file is read for the batch once it is locked. When no second name of it can be
        // made for the changes, the batch holds its changes in memory and cannot be stored.
        explicit Batch(const QString& name)
            : file(name)
            , change(name)
            , lock(std::in_place, name, true)
            , before(modificationTimeNs(name))
            , settings(openForChanges(change, name))
            , cannotStore(!settings)
        {
            if (!settings) {
                settings = std::make_unique<HeldSettings>(change.name(), QSettings::IniFormat);
                settings->setFallbacksEnabled(false);
            }
        }
        QString file;
        ChangeFile change;
        std::optional<FileLock> lock;
        std::optional<qint64> before;
        // Declared after `change`: it goes first.
        std::unique_ptr<QSettings> settings;
        bool cannotStore = false;
        bool changed = false;
        // The first count of changes while the batch is lent (see kLentBatchChanges).
        quint64 lentFrom = 0;
    };

    static void put(QSettings& s, const QStringList& key, const KeyContents& contents)
    {
        mark(s, key);
        for (const auto& [name, value] : contents.values)
            s.setValue(entryOf(key, name), encodeValue(value));
        for (const auto& [name, sub] : contents.subKeys)
            put(s, QStringList(key) << name, sub);
    }

    // One change, made while no other program of the suite writes the file. `change` makes the
    // change on the freshly read settings and returns whether there was anything to change;
    // `update` brings what was kept about the tree up to date with it (by default what was kept
    // about the key's line goes). Within a batch the change is held back until the batch ends.
    template <typename Change, typename Update = decltype(&forgetLine)>
    bool write(const QStringList& key, Change&& change, Update&& update = &forgetLine)
    {
        QMutexLocker lock(&mutex_);
        // What was kept is brought up to date once anything was changed; a write that finds the
        // value as it is keeps it.
        const auto changeAndTell = [&](QSettings& s, bool lent) {
            const bool changed = change(s);
            if (changed)
                changedKey(s, lent, key, update);
            return changed;
        };
        if (!batch_) {
            if (QSettings* lent = lentBatch()) {
                const bool changed = changeAndTell(*lent, true);
                lastWriteOk_ = true;
                return changed;
            }
        }
        if (batchDepth_ > 0) {
            if (!batch_) {
                batch_ = std::make_unique<Batch>(fileName());
                // The file read again for the batch.
                settingsChanged();
            }
            const bool changed = changeAndTell(*batch_->settings, lent_);
            batch_->changed = batch_->changed || changed;
            lastWriteOk_ = true;
            return changed;
        }
        const QString file = fileName();
        const FileLock writeLock(file, true);
        const std::optional<qint64> before = modificationTimeNs(file);
        ChangeFile changeFile(file);
        // Declared after the change file: it goes first.
        const std::unique_ptr<QSettings> s = openForChanges(changeFile, file);
        if (!s) {
            lastWriteOk_ = false;
            return false;
        }
        if (!changeAndTell(*s, false)) {
            // Nothing to write: the file holds what was meant.
            lastWriteOk_ = true;
            return false;
        }
        store(*s, changeFile, file, before);
        settingsChanged();
        return true;
    }

    // Writes the changed settings `s` (opened on `change`) to `file`, last changed at
    // `before`, under the write lock (see ChangeFile). The settings library merges the changes
    // into the file as it is now (another program may have written it since they were made)
    // and writes them at the change file's name; only when what it wrote there holds them are
    // its bytes put in place of the file, through the checked writer. When anything fails the
    // file stays as it was and the failure is kept for lastWriteOk().
    void store(QSettings& s, ChangeFile& change, const QString& file, std::optional<qint64> before,
               bool cannotStore = false)
    {
        lastWriteOk_ = false;
        if (cannotStore || !change.follow(file))
            return;
        s.sync();
        std::optional<QByteArray> bytes;
        if (s.status() == QSettings::NoError && change.holds(s))
            bytes = change.bytes();
        // Its room on the disk back before the file is written.
        change.remove();
        if (!bytes)
            return;
        FileWriteError error;
        lastWriteOk_ = writeFile(file, *bytes, &error);
        if (!lastWriteOk_)
            return;
        if (before)
            makeTimeStampNewer(file, *before);
    }

    // Whether the key and each key above it have their marker.
    static bool marked(const QSettings& s, const QStringList& key)
    {
        for (qsizetype depth = 1; depth <= key.size(); ++depth) {
            if (!s.contains(groupOf(key.mid(0, depth)) + u'/' + kKeyMarker))
                return false;
        }
        return true;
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

    const QSettings::Scope scope_;
    QMutex mutex_;
    std::unique_ptr<QSettings> view_;
    QByteArray viewWhere_;
    QString fileName_;
    QByteArray fileNameWhere_;
    QByteArray viewFile_;
    std::optional<FileStamp> viewStamp_;
    TreeAnswers answers_;
    int batchDepth_ = 0;
    std::unique_ptr<Batch> batch_;
    // Whether batch_ is lent to the other copies in the process.
    bool lent_ = false;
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
