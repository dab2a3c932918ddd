/*
 * Checks the update list's detached Ed25519 signature with OpenSSL and hashes bytes and files with
 * SHA-256. VerifyListSignature decodes and builds the key first, then decodes the signature, and
 * verifies the list's exact bytes in one pass. UpdatePublicKeyText supplies its key text, from the
 * setting or else the shipped key file. Both hash functions end in the same lower-case hex form.
 */
#include "updater/core/update_signature.h"

#include "platform/app/data_files.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <memory>
#include <optional>

namespace kivo::update {

namespace {

constexpr int kKeySize = 32;
constexpr int kSignatureSize = 64;
// A key file is one short line; anything much longer is not one.
constexpr qint64 kMaxKeyFileSize = 4096;
// Hashing a file reads it in blocks of this size, 64 KiB, so a large file never sits whole in
// memory.
constexpr qint64 kHashBlock = 64 * 1024;

// Deleters so that keys and digest contexts are freed on every return path.
struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Strict base64 of a single line (blanks and line ends around it allowed); nothing for any
// other text.
std::optional<QByteArray> decodeBase64(const QString& text)
{
    // Trimming allows blanks and a line end around the text; a blank inside it stays and makes the
    // strict decode fail, which keeps the text to one line.
    const QByteArray trimmed = text.trimmed().toLatin1();
    if (trimmed.isEmpty())
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QString toHex(const unsigned char* digest, unsigned int size)
{
    // QByteArray::toHex gives two lower-case digits per byte, so SHA-256's 32 bytes become 64
    // digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex());
}

} // namespace

QString TSignatureResult::reason() const
{
    switch (check) {
    case TSignatureCheck::Valid:
        return {};
    case TSignatureCheck::NotSigned:
        return QStringLiteral("Update List Not Signed");
    case TSignatureCheck::NotValid:
        return QStringLiteral("Update List Signature Not Valid");
    case TSignatureCheck::NoKey:
        return QStringLiteral("No Update Signing Key");
    case TSignatureCheck::KeyNotValid:
        return QStringLiteral("Update Signing Key Not Valid");
    }
    // Reached only for a value outside the enumerators; it gives an empty reason.
    return {};
}

TSignatureResult VerifyListSignature(const QByteArray& listBytes, const QString& sigText,
                                     const QString& publicKeyText)
{
    // The key is checked before the signature, so with no key a missing signature still reports
    // NoKey rather than NotSigned.
    if (publicKeyText.trimmed().isEmpty())
        return {TSignatureCheck::NoKey};
    const auto rawKey = decodeBase64(publicKeyText);
    if (!rawKey || rawKey->size() != kKeySize)
        return {TSignatureCheck::KeyNotValid};
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(rawKey->constData()),
                                         size_t(rawKey->size())));
    // A null key from OpenSSL is reported as KeyNotValid as well.
    if (!key)
        return {TSignatureCheck::KeyNotValid};

    if (sigText.trimmed().isEmpty())
        return {TSignatureCheck::NotSigned};
    const auto signature = decodeBase64(sigText);
    if (!signature || signature->size() != kSignatureSize)
        return {TSignatureCheck::NotValid};

    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest is null and the list is verified in one
    // EVP_DigestVerify call over its whole bytes rather than by updates.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {TSignatureCheck::NotValid};
    const int verified = EVP_DigestVerify(ctx.get(),
                                          reinterpret_cast<const unsigned char*>(signature->constData()),
                                          size_t(signature->size()),
                                          reinterpret_cast<const unsigned char*>(listBytes.constData()),
                                          size_t(listBytes.size()));
    // Only a return of 1 verifies; 0 for a wrong signature and a negative value for an error both
    // give NotValid.
    return {verified == 1 ? TSignatureCheck::Valid : TSignatureCheck::NotValid};
}

QString UpdatePublicKeyText(const QString& settingText, const QString& shippedFolder)
{
    // A non-blank setting wins over the shipped file and is returned trimmed.
    if (!settingText.trimmed().isEmpty())
        return settingText.trimmed();
    QString folder = shippedFolder;
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QByteArray bytes;
    // Any read result but Ok gives empty text, which VerifyListSignature then reports as NoKey.
    if (readDataFile(folder + QLatin1String(kShippedPublicKeyFile), kMaxKeyFileSize, bytes) != DataFileRead::Ok)
        return {};
    // Trimmed so the file's line end is not part of the key.
    return QString::fromLatin1(bytes).trimmed();
}

QString Sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    return toHex(digest, size);
}

QString Sha256HexOfFile(const QString& path, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    // The file is opened without following a link, and only a regular file is read (a FIFO
    // in its place never blocks).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // fstat on the opened descriptor checks the very file that will be read, not whatever the path
    // names later; a FIFO or device opened without blocking is closed here unread.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once the open succeeds, so later returns
    // close it through the QFile; only a failed open needs the explicit close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }

    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return fail(QStringLiteral("SHA-256 is not available"));
    QByteArray block(kHashBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return fail(file.errorString());
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), block.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1)
        return fail(QStringLiteral("SHA-256 failed"));
    return toHex(digest, size);
}

} // namespace kivo::update
