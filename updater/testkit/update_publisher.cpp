/*
 * Builds, in a folder on disk, an update channel as the updater downloads it: one CAB per distinct
 * CAB name made with gcab, an INI list with CR LF line ends, and a base64 Ed25519 signature of the
 * list made with openssl. Publish runs these in a fixed order: it empties the folder, makes the
 * CABs, writes the list (which hashes the CABs as they are on disk), then signs the list bytes.
 * The hooks alter one piece after that order has run and redo only the later stages they need, so
 * each produces a channel where one chosen check fails or passes.
 */
#include "updater/testkit/update_publisher.h"

#include "platform/records/date_time.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <set>

namespace kivo::update {

namespace {

constexpr char kSignatureSuffix[] = ".sig";

// Always returns false so that callers can write `return fail(...)`. `error` may be null.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Runs one of the outside tools (gcab, openssl) and waits for it; its standard output in `out`.
bool runTool(const QString& program, const QStringList& arguments, const QString& workingFolder, QByteArray* out,
             QString* error)
{
    // A tool that does not start within 10 seconds, runs past 60 seconds, crashes or exits nonzero
    // all fail, with its standard error in the reason.
    QProcess tool;
    if (!workingFolder.isEmpty())
        tool.setWorkingDirectory(workingFolder);
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000))
        return fail(error, QStringLiteral("%1 did not start: %2").arg(program, tool.errorString()));
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return fail(error, QStringLiteral("%1 %2 failed: %3")
                               .arg(program, arguments.join(' '), QString::fromLocal8Bit(tool.readAllStandardError())));
    }
    if (out)
        *out = tool.readAllStandardOutput();
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A write shorter than the bytes counts as a failure, as does an open that fails.
bool writeAll(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return fail(error, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
    return true;
}

// Whether gcab can take `name` as a file of its working folder as it is: names that hold a
// folder part or are no name on their own are staged under a stand-in and patched in after.
bool stageable(const QString& name)
{
    // Control characters below 0x20 are also refused, along with separators and the names ".",
    // ".." and empty.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c == u'/' || c == u'\\' || c.unicode() < 0x20; });
}

// A stand-in file name of exactly `length` bytes for the `index`th such name of a CAB.
QString standIn(qsizetype length, int index)
{
    // The index in base 36, padded with underscores to the byte length of the real name. Both are
    // single-byte ASCII, so the UTF-8 length matches. Example: length 5 and index 1 give "____1".
    // Length 1 and index 36 give "10", which is too long, so the result is empty and makeCab
    // fails.
    QString digits = QString::number(index, 36);
    if (digits.size() > length)
        return {};
    return QString(length - digits.size(), u'_') + digits;
}

std::uint16_t u16At(const QByteArray& bytes, qsizetype at)
{
    // Little-endian: the bytes 0x34, 0x12 read as 0x1234. The caller must make sure that at + 1 is
    // inside the array.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t u32At(const QByteArray& bytes, qsizetype at)
{
    return static_cast<std::uint32_t>(u16At(bytes, at)) | static_cast<std::uint32_t>(u16At(bytes, at + 2)) << 16;
}

// Renames the member `from` of a CAB's bytes to `to` in place. A CAB's header gives the
// offset of its first file entry (16) and the number of entries (28); each entry is 16 bytes
// of sizes, folder, date, time and attributes followed by the name and a 0 byte.
bool renameMember(QByteArray& cab, const QByteArray& from, const QByteArray& to, QString* error)
{
    // Equal length lets the name be overwritten in place without moving any offset in the CAB.
    if (from.size() != to.size())
        return fail(error, QStringLiteral("member names must have equal length: %1, %2").arg(from, to));
    if (cab.size() < 36 || !cab.startsWith("MSCF"))
        return fail(error, QStringLiteral("not a CAB"));
    // The first entry's offset and the entry count come from the header, as the comment above
    // gives them.
    qsizetype at = u32At(cab, 16);
    const int count = u16At(cab, 28);
    for (int i = 0; i < count; ++i) {
        const qsizetype name = at + 16;
        const qsizetype end = cab.indexOf('\0', name);
        if (name > cab.size() || end < 0)
            return fail(error, QStringLiteral("the CAB's file entries are damaged"));
        if (cab.mid(name, end - name) == from) {
            cab.replace(name, to.size(), to);
            return true;
        }
        // The next entry starts right after this name's 0 byte. Only the first match is renamed.
        at = end + 1;
    }
    return fail(error, QStringLiteral("the CAB holds no member %1").arg(QString::fromUtf8(from)));
}

QString valueFor(const std::vector<std::pair<QString, QString>>& overrides, const QString& key, const QString& real)
{
    // The first override recorded for a key wins, so a later setFileHashText for the same name has
    // no effect.
    for (const auto& [name, text] : overrides) {
        if (name == key)
            return text;
    }
    return real;
}

} // namespace

TUpdatePublisher::TUpdatePublisher(QString rootFolder, Channel channel, QString keyFile)
    : root_(std::move(rootFolder)), channel_(channel), keyFile_(std::move(keyFile))
{
    // channelFolder() appends to root_ directly, so the root must end in a separator.
    if (!root_.endsWith(u'/'))
        root_ += u'/';
}

bool TUpdatePublisher::MakeSigningKey(const QString& keyFile, QString* error)
{
    // Any earlier key file is removed first, so the new key starts clean.
    QFile::remove(keyFile);
    if (!runTool(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", keyFile}, {}, nullptr, error))
        return false;
    // The private key is limited to the owner's read and write.
    QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString TUpdatePublisher::PublicKeyText(const QString& keyFile)
{
    // The public key as DER SubjectPublicKeyInfo: 12 bytes naming Ed25519, then the raw key.
    static const QByteArray kPrefix = QByteArray::fromHex("302a300506032b6570032100");
    QByteArray der;
    if (!runTool(QStringLiteral("openssl"), {"pkey", "-in", keyFile, "-pubout", "-outform", "DER"}, {}, &der, nullptr))
        return {};
    // Any other length or prefix gives an empty text, as a tool failure does. The 32 raw bytes
    // encode as 44 base64 characters.
    if (der.size() != kPrefix.size() + 32 || !der.startsWith(kPrefix))
        return {};
    return QString::fromLatin1(der.mid(kPrefix.size()).toBase64());
}

QString TUpdatePublisher::DosStampText(const QDateTime& localTime)
{
    // Decimal text of the packed 32-bit DOS date-time, the form a list value takes for a file
    // stamp.
    return QString::number(records::toDosDateTime(localTime));
}

QString TUpdatePublisher::Sha256Hex(const QByteArray& bytes)
{
    // QByteArray::toHex gives 64 lower-case hex digits, the form the list holds.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void TUpdatePublisher::setTimeOfUpdate(const QString& value)
{
    // Written into the list as given, so texts that are not integers can be published.
    timeOfUpdate_ = value;
}

void TUpdatePublisher::setTimeOfUpdate(std::int64_t value)
{
    timeOfUpdate_ = QString::number(value);
}

void TUpdatePublisher::add(const TPublishedFile& file)
{
    files_.push_back(file);
}

void TUpdatePublisher::setExtraListText(const QByteArray& text)
{
    extraListText_ = text;
}

void TUpdatePublisher::setFileHashText(const QString& name, const QString& text)
{
    fileHashTexts_.emplace_back(name, text);
}

void TUpdatePublisher::setCabHashText(const QString& cab, const QString& text)
{
    cabHashTexts_.emplace_back(cab, text);
}

// Together with listName, this pair fixes the channel's layout under root_.
QString TUpdatePublisher::remoteFolder() const
{
    return channel_ == Channel::Beta ? QStringLiteral("pub/kivo4updatebeta") : QStringLiteral("pub/kivo4update");
}

QString TUpdatePublisher::listName() const
{
    return channel_ == Channel::Beta ? QStringLiteral("k4upbeta.ini") : QStringLiteral("k4up.ini");
}

QString TUpdatePublisher::channelFolder() const
{
    return root_ + remoteFolder() + u'/';
}

QString TUpdatePublisher::listPath() const
{
    return channelFolder() + listName();
}

QString TUpdatePublisher::cabPath(const QString& cab) const
{
    return channelFolder() + cab;
}

QByteArray TUpdatePublisher::listBytes() const
{
    // Reads the list from disk, so it shows any hook's change, and is empty before the first
    // Publish.
    return readAll(listPath());
}

bool TUpdatePublisher::Publish(QString* error)
{
    QDir channel(channelFolder());
    // Removing the whole folder first keeps nothing from an earlier publish, such as a signature
    // RemoveSignature had dropped.
    if (channel.exists() && !channel.removeRecursively())
        return fail(error, QStringLiteral("%1 cannot be emptied").arg(channelFolder()));
    if (!QDir().mkpath(channelFolder()))
        return fail(error, QStringLiteral("%1 cannot be made").arg(channelFolder()));
    // A set, so a CAB shared by several files is made once. Files with an empty CAB name get no
    // CAB and no [CAB SHA256] line.
    std::set<QString> cabs;
    for (const TPublishedFile& file : files_) {
        if (!file.Cab.isEmpty())
            cabs.insert(file.Cab);
    }
    for (const QString& cab : cabs) {
        if (!makeCab(cab, error))
            return false;
    }
    // The list must come after the CABs because it hashes their bytes, and the signing after the
    // list because it signs the written file.
    return writeList(error) && sign(keyFile_, error);
}

bool TUpdatePublisher::makeCab(const QString& cab, QString* error)
{
    // The staging folder and its files go away when this function returns.
    QTemporaryDir staging;
    if (!staging.isValid())
        return fail(error, QStringLiteral("no staging folder for %1").arg(cab));
    QStringList members;
    std::vector<std::pair<QByteArray, QByteArray>> patches; // stand-in -> real name
    for (const TPublishedFile& file : files_) {
        if (file.Cab != cab)
            continue;
        QString member = file.Name;
        // Names gcab cannot take are staged under a name of equal length and recorded for renaming
        // afterwards.
        if (!stageable(member)) {
            member = standIn(file.Name.toUtf8().size(), static_cast<int>(patches.size()));
            if (member.isEmpty())
                return fail(error, QStringLiteral("no stand-in name for %1").arg(file.Name));
            patches.emplace_back(member.toUtf8(), file.Name.toUtf8());
        }
        // A hook's changed content goes into the CAB, while buildList still hashes file.Content
        // for [SHA256].
        const QByteArray* changed = changedContentOf(file.Name);
        if (!writeAll(staging.filePath(member), changed ? *changed : file.Content, error))
            return false;
        members << member;
    }
    const QString path = cabPath(cab);
    QFile::remove(path);
    // Runs in the staging folder so that members are stored under their bare names. -c creates the
    // CAB and -z compresses it. Any earlier CAB was removed just above.
    if (!runTool(QStringLiteral("gcab"), QStringList{"-c", "-z", path} + members, staging.path(), nullptr, error))
        return false;
    if (patches.empty())
        return true;
    QByteArray bytes = readAll(path);
    // Each staged name is swapped back for the real one in the finished bytes. Every pair has
    // equal length by construction.
    for (const auto& [from, to] : patches) {
        if (!renameMember(bytes, from, to, error))
            return false;
    }
    return writeAll(path, bytes, error);
}

const QByteArray* TUpdatePublisher::changedContentOf(const QString& name) const
{
    // The first recorded change for a name wins.
    for (const auto& [file, content] : changedContents_) {
        if (file == name)
            return &content;
    }
    return nullptr;
}

QByteArray TUpdatePublisher::buildList() const
{
    QByteArray list;
    // Each line ends in CR LF, including the empty lines between sections.
    const auto line = [&list](const QString& text) { list += text.toUtf8() + "\r\n"; };
    line(QStringLiteral("[Ident]"));
    line(QStringLiteral("Time Of Update=") + timeOfUpdate_);
    line({});
    line(QStringLiteral("[Files]"));
    for (const TPublishedFile& file : files_)
        line(file.Name + u'=' + file.Value);
    line({});
    line(QStringLiteral("[Cabs]"));
    for (const TPublishedFile& file : files_)
        line(file.Name + u'=' + file.Cab);
    line({});
    line(QStringLiteral("[Registration]"));
    for (const TPublishedFile& file : files_) {
        if (file.Registration)
            line(file.Name + QStringLiteral("=True"));
    }
    line({});
    line(QStringLiteral("[SHA256]"));
    for (const TPublishedFile& file : files_) {
        // An empty text, given or computed, leaves the file out of [SHA256].
        const QString hash = valueFor(fileHashTexts_, file.Name, Sha256Hex(file.Content));
        if (!hash.isEmpty())
            line(file.Name + u'=' + hash);
    }
    line({});
    line(QStringLiteral("[CAB SHA256]"));
    std::set<QString> cabs;
    for (const TPublishedFile& file : files_) {
        // One line per CAB, in the order the CABs first appear in the files.
        if (file.Cab.isEmpty() || !cabs.insert(file.Cab).second)
            continue;
        // Hashes the CAB as it is on disk now. A CAB that is missing reads as empty bytes and gets
        // the hash of no bytes.
        const QString hash = valueFor(cabHashTexts_, file.Cab, Sha256Hex(readAll(cabPath(file.Cab))));
        if (!hash.isEmpty())
            line(file.Cab + u'=' + hash);
    }
    // The extra text goes after the last section exactly as given, with no line end added.
    return list + extraListText_;
}

bool TUpdatePublisher::writeList(QString* error)
{
    return writeAll(listPath(), buildList(), error);
}

bool TUpdatePublisher::sign(const QString& keyFile, QString* error)
{
    QTemporaryDir work;
    const QString signature = work.filePath(QStringLiteral("list.sig"));
    // -rawin signs the whole list file as the Ed25519 message. The binary signature goes to a
    // temporary file first.
    if (!runTool(QStringLiteral("openssl"),
                 {"pkeyutl", "-sign", "-rawin", "-inkey", keyFile, "-in", listPath(), "-out", signature}, {}, nullptr,
                 error)) {
        return false;
    }
    // QByteArray::toBase64 adds no line breaks, so the .sig holds a single line.
    return writeAll(listPath() + kSignatureSuffix, readAll(signature).toBase64(), error);
}

bool TUpdatePublisher::ChangeFileAfterHashing(const QString& name, const QByteArray& content, QString* error)
{
    const auto file = std::find_if(files_.begin(), files_.end(), [&](const TPublishedFile& f) { return f.Name == name; });
    if (file == files_.end())
        return fail(error, QStringLiteral("no file %1 in the set").arg(name));
    changedContents_.emplace_back(name, content);
    // The CAB is rebuilt with the new content, and the list and signature are redone. The CAB hash
    // and the signature therefore match, while [SHA256] keeps the hash of the published content,
    // so only the check of the extracted file differs.
    return makeCab(file->Cab, error) && writeList(error) && sign(keyFile_, error);
}

bool TUpdatePublisher::ChangeCabAfterListing(const QString& cab, QString* error)
{
    QByteArray bytes = readAll(cabPath(cab));
    if (bytes.isEmpty())
        return fail(error, QStringLiteral("no CAB %1").arg(cab));
    // Flips the lowest bit of the last byte, so 0x00 becomes 0x01. The list is not rewritten, so
    // its CAB hash no longer matches.
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x01);
    return writeAll(cabPath(cab), bytes, error);
}

bool TUpdatePublisher::ChangeListAfterSigning(QString* error)
{
    QByteArray bytes = listBytes();
    if (bytes.isEmpty())
        return fail(error, QStringLiteral("nothing published"));
    // The list is not signed again, so the signature no longer matches its bytes while the CABs
    // and their hashes stay as listed.
    return writeAll(listPath(), bytes + "; changed after signing\r\n", error);
}

bool TUpdatePublisher::RemoveSignature(QString* error)
{
    if (!QFile::remove(listPath() + kSignatureSuffix))
        return fail(error, QStringLiteral("no signature to remove"));
    return true;
}

bool TUpdatePublisher::SetSignatureText(const QByteArray& text, QString* error)
{
    // Written as given, with no base64 encoding, so the text can be anything.
    return writeAll(listPath() + kSignatureSuffix, text, error);
}

bool TUpdatePublisher::SignWithKey(const QString& otherKeyFile, QString* error)
{
    // Replaces the .sig with a valid signature over the same list by another key, which the
    // channel's public key does not accept.
    return sign(otherKeyFile, error);
}

bool TUpdatePublisher::RenameCabMember(const QString& cab, const QString& from, const QString& to, QString* error)
{
    QByteArray bytes = readAll(cabPath(cab));
    // After the rename the list is rewritten, so the CAB hash matches the renamed bytes, and then
    // signed again. Only the member name differs from what was published.
    return renameMember(bytes, from.toUtf8(), to.toUtf8(), error) && writeAll(cabPath(cab), bytes, error) &&
           writeList(error) && sign(keyFile_, error);
}

bool TUpdatePublisher::RemoveCab(const QString& cab, QString* error)
{
    // Only the CAB file goes; the list and its signature still name it.
    if (!QFile::remove(cabPath(cab)))
        return fail(error, QStringLiteral("no CAB %1 to remove").arg(cab));
    return true;
}

} // namespace kivo::update
