/*
 * Tests update-list signature checking with real Ed25519 keys and signatures made by the openssl
 * command line tool, so the verifier is checked against an independent implementation. A fixture
 * makes a publisher key in a temporary folder. Table cases cover tampered lists, foreign keys,
 * malformed signatures and keys, and the order in which missing inputs are reported. Further tests
 * cover the reason texts, finding the public key from the setting or a shipped file, and SHA-256
 * of bytes and of regular files only.
 */
#include "updater/core/update_signature.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kivo::update;

namespace {

// Signing keys and signatures made by the openssl tool, as a publisher makes them.
class OpenSslSigner {
public:
    // folder_ holds the key files and the list file that Sign writes; it must outlive the signer.
    explicit OpenSslSigner(const QString& folder)
        : folder_(folder)
    {
    }

    // Makes a key pair named `name`; gives the public key as the setting holds it.
    QString MakeKey(const QString& name)
    {
        // Writes a PEM private key named after the key, reused later by Sign.
        run({"genpkey", "-algorithm", "ed25519", "-out", keyPath(name)});
        const QByteArray der = run({"pkey", "-in", keyPath(name), "-pubout", "-outform", "DER"});
        EXPECT_EQ(der.size(), 44); // the 12-byte SubjectPublicKeyInfo head, then the raw key
        // The setting holds only the raw 32-byte public key in base64, so the DER head is dropped.
        return QString::fromLatin1(der.right(32).toBase64());
    }

    // The ".sig" text for `bytes` signed with the key `name`.
    QString Sign(const QByteArray& bytes, const QString& name)
    {
        // The list is written to a file for pkeyutl to read; each call overwrites it.
        const QString list = folder_ + "/list.ini";
        QFile f(list);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // -rawin makes openssl sign the bytes themselves, as Ed25519 needs, and the raw signature
        // is 64 bytes.
        const QByteArray sig = run({"pkeyutl", "-sign", "-rawin", "-inkey", keyPath(name), "-in", list});
        EXPECT_EQ(sig.size(), 64);
        // A trailing newline, as a .sig file written by hand would have; the verifier must trim
        // it.
        return QString::fromLatin1(sig.toBase64()) + "\n";
    }

private:
    QString keyPath(const QString& name) const { return folder_ + "/" + name + ".pem"; }

    // A timeout or a non-zero exit is recorded as a test failure rather than aborting; stdout is
    // returned either way.
    QByteArray run(const QStringList& arguments)
    {
        QProcess openssl;
        openssl.start("openssl", arguments);
        // 30000 ms bounds a hung openssl.
        EXPECT_TRUE(openssl.waitForFinished(30000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        return openssl.readAllStandardOutput();
    }

    QString folder_;
};

// CRLF line ends are part of the signed bytes, so converting them breaks the signature (see "line
// ends changed").
const QByteArray kSignedList = "[Ident]\r\nTime Of Update=7\r\n[Files]\r\nkivo4=4.0.1.0\r\n";

// The members are initialised in declaration order: dir must exist before signer uses its path,
// and signer before key is made.
class UpdateSignature : public ::testing::Test {
protected:
    QTemporaryDir dir;
    OpenSslSigner signer{dir.path()};
    QString key = signer.MakeKey("publisher");
};

TEST_F(UpdateSignature, VerifiesOnlyTheListItsKeySigned)
{
    const QString good = signer.Sign(kSignedList, "publisher");
    QByteArray changed = kSignedList;
    // Changes the "Time Of Update" value from 7 to 8, a one-byte change.
    changed[changed.indexOf('7')] = '8';
    const QString otherKey = signer.MakeKey("stranger");
    const QString sigByStranger = signer.Sign(kSignedList, "stranger");
    const QString sigOfOtherList = signer.Sign(QByteArray(kSignedList).replace("4.0.1.0", "9.0.0.0"), "publisher");
    // Raw signature bytes, used below to build truncated and bit-flipped variants.
    const QByteArray rawGood = QByteArray::fromBase64(good.toLatin1());

    struct Case {
        const char* what;
        QByteArray list;
        QString sig;
        QString key;
        TSignatureCheck expected;
    };
    // The key is judged before the signature: a missing key gives NoKey even when the .sig is
    // empty, and a bad key gives KeyNotValid even with a good signature. Blanks around the
    // signature and key are ignored. Only a 32-byte raw key is accepted, so 31 bytes or the full
    // 44-byte DER both fail as a key.
    const Case cases[] = {
        {"good", kSignedList, good, key, TSignatureCheck::Valid},
        {"good without its line end, blanks around the key", kSignedList, good.trimmed(), "  " + key + "\n", TSignatureCheck::Valid},
        {"one byte of the list changed", changed, good, key, TSignatureCheck::NotValid},
        {"line ends changed", QByteArray(kSignedList).replace("\r\n", "\n"), good, key, TSignatureCheck::NotValid},
        {"a byte added", kSignedList + "\n", good, key, TSignatureCheck::NotValid},
        {"signature of another list", kSignedList, sigOfOtherList, key, TSignatureCheck::NotValid},
        {"signed with another key", kSignedList, sigByStranger, key, TSignatureCheck::NotValid},
        {"checked with another key", kSignedList, good, otherKey, TSignatureCheck::NotValid},
        {"signature truncated", kSignedList, QString::fromLatin1(rawGood.left(63).toBase64()), key, TSignatureCheck::NotValid},
        {"signature base64 cut short", kSignedList, good.left(40), key, TSignatureCheck::NotValid},
        {"signature garbage", kSignedList, "not base64 at all!", key, TSignatureCheck::NotValid},
        {"signature with a byte flipped", kSignedList, QString::fromLatin1((QByteArray(rawGood).replace(0, 1, QByteArray(1, char(rawGood[0] ^ 1)))).toBase64()), key, TSignatureCheck::NotValid},
        {"empty .sig", kSignedList, "", key, TSignatureCheck::NotSigned},
        {"blank .sig", kSignedList, " \r\n", key, TSignatureCheck::NotSigned},
        {"no key", kSignedList, good, "", TSignatureCheck::NoKey},
        {"no key and no signature", kSignedList, "", "", TSignatureCheck::NoKey},
        {"key garbage", kSignedList, good, "%%%%", TSignatureCheck::KeyNotValid},
        {"key of 31 bytes", kSignedList, good, QString::fromLatin1(QByteArray::fromBase64(key.toLatin1()).left(31).toBase64()), TSignatureCheck::KeyNotValid},
        {"key as the whole DER", kSignedList, good, QString::fromLatin1(QByteArray(12, 'x').append(QByteArray::fromBase64(key.toLatin1())).toBase64()), TSignatureCheck::KeyNotValid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyListSignature(c.list, c.sig, c.key).check, c.expected) << c.what;
}

TEST(UpdateSignatureReason, NamesEachFailure)
{
    // A valid check has an empty reason; every other check has its own text.
    const std::pair<TSignatureCheck, const char*> cases[] = {
        {TSignatureCheck::Valid, ""},
        {TSignatureCheck::NotSigned, "Update List Not Signed"},
        {TSignatureCheck::NotValid, "Update List Signature Not Valid"},
        {TSignatureCheck::NoKey, "No Update Signing Key"},
        {TSignatureCheck::KeyNotValid, "Update Signing Key Not Valid"},
    };
    for (const auto& [check, reason] : cases) {
        // TSignatureResult is built from the check alone; ok() is true only for Valid.
        EXPECT_EQ(TSignatureResult{check}.reason(), reason);
        EXPECT_EQ(TSignatureResult{check}.ok(), check == TSignatureCheck::Valid);
    }
}

// A non-blank setting is used as it is, trimmed. A blank setting falls back to kivo4update.pub in
// the given folder, trimmed, with or without a trailing slash. No file gives an empty key.
TEST_F(UpdateSignature, TakesTheSettingElseTheShippedKey)
{
    const QString shipped = dir.path() + "/share";
    ASSERT_TRUE(QDir().mkpath(shipped));
    QFile pub(shipped + "/kivo4update.pub");
    ASSERT_TRUE(pub.open(QIODevice::WriteOnly));
    pub.write(key.toLatin1() + "\n");
    pub.close();

    EXPECT_EQ(UpdatePublicKeyText("", shipped), key);
    EXPECT_EQ(UpdatePublicKeyText("  \n", shipped + "/"), key);
    EXPECT_EQ(UpdatePublicKeyText(" setting ", shipped), "setting");
    EXPECT_EQ(UpdatePublicKeyText("", dir.path()), ""); // nothing shipped there
    EXPECT_EQ(UpdatePublicKeyText("", ""), "");

    // With the setting empty a list signed by the shipped key's owner verifies.
    EXPECT_TRUE(VerifyListSignature(kSignedList, signer.Sign(kSignedList, "publisher"), UpdatePublicKeyText("", shipped)).ok());

    // A FIFO in the key file's place is not read (it would block).
    ASSERT_TRUE(QFile::remove(shipped + "/kivo4update.pub"));
    ASSERT_EQ(mkfifo(QFile::encodeName(shipped + "/kivo4update.pub").constData(), 0600), 0);
    EXPECT_EQ(UpdatePublicKeyText("", shipped), "");
}

TEST(UpdateSignatureShipped, TheSuiteShipsAUsableKey)
{
    // The build tree's shipped data folder holds the suite's public key: it reads as a key,
    // and a signature that is not its owner's fails as a signature, not as a key.
    const QString key = UpdatePublicKeyText("");
    // With no folder given, UpdatePublicKeyText reads the build tree's shipped data folder.
    ASSERT_FALSE(key.isEmpty());
    // 64 'x' bytes have the right length for a signature but are not the owner's, so the result
    // must be NotValid, not KeyNotValid.
    EXPECT_EQ(VerifyListSignature(kSignedList, QString::fromLatin1(QByteArray(64, 'x').toBase64()), key).check,
              TSignatureCheck::NotValid);
}

TEST(Sha256, GivesTheDigestOfBytesAndOfFiles)
{
    // Standard digests of "abc" and of no bytes.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    QTemporaryDir dir;
    // Larger than one read, and not a multiple of it; checked against sha256sum.
    QByteArray big;
    // 200001 bytes spill past a single read and end in a partial one; i*7%251 varies the bytes.
    for (int i = 0; i < 200001; ++i)
        big.append(char(i * 7 % 251));
    const QString path = dir.path() + "/big.cab";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    QProcess sum;
    sum.start("sha256sum", {path});
    ASSERT_TRUE(sum.waitForFinished(30000));
    // sha256sum prints the 64 hex digits first, then the name.
    const QString expected = QString::fromLatin1(sum.readAllStandardOutput().left(64));
    EXPECT_EQ(Sha256HexOfFile(path), expected);
    // The file digest and the in-memory digest must agree with each other and with sha256sum.
    EXPECT_EQ(Sha256Hex(big), expected);
}

TEST(Sha256, ReadsOnlyARegularFileItself)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/kivo4";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    // A symlink to a good file is still refused: only the path itself, as a regular file, is
    // hashed.
    ASSERT_TRUE(QFile::link(file, dir.path() + "/link"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.path() + "/fifo").constData(), 0600), 0);

    // An empty name hashes dir.path() itself, a folder, which is refused too. Every refusal gives
    // an empty digest and a non-empty error.
    const char* refused[] = {"/link", "/fifo", "/missing", ""};
    for (const char* name : refused) {
        QString error;
        EXPECT_EQ(Sha256HexOfFile(dir.path() + name, &error), "") << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    EXPECT_EQ(Sha256HexOfFile(file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
