/*
 * Tests the update publisher by reading its output back with the outside tools: openssl checks the
 * signature, gcab lists CAB members, cabextract gives member bytes, and the updater's own list
 * reader parses the INI. Each test builds a fresh Channel in the test home folder and publishes
 * it. The parameterised suite then applies one hook after publishing. It checks that the hook
 * changes only the one check it names (signature, CAB hash, member name or member content) and
 * leaves the listed file hash and the other CAB as they were.
 */
#include "updater/testkit/update_publisher.h"

#include "tests/support/kivo_test_support.h"
#include "updater/core/update_list.h"
#include "updater/core/update_signature.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo::update;

namespace {

// A file that cannot be opened reads as empty bytes, so a missing file compares unequal to any
// published content instead of stopping the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open fails the test here. A short write is not checked.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

// Gives exit code -1 and no output when the tool does not finish within 60 seconds or does not
// exit normally. Callers that test for exit code 0 therefore read a hung or crashed tool as a
// failed check.
ToolRun run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

QString home(const QString& name)
{
    return kivo::test::homeFolder() + u'/' + name;
}

// Whether openssl verifies the channel's signature with the public key given as the setting
// holds it (base64 of the raw key, turned into the DER form openssl reads).
bool opensslVerifies(const TUpdatePublisher& publisher, const QString& publicKeyText)
{
    // Both scratch files sit in the test home folder and are overwritten on each call.
    const QString der = home("pub.der");
    const QString signature = home("list.sig.bin");
    // The setting holds only the 32 raw key bytes. openssl reads a DER SubjectPublicKeyInfo, so
    // the fixed 12-byte prefix that TUpdatePublisher::PublicKeyText strips is put back in front.
    writeFile(der, QByteArray::fromHex("302a300506032b6570032100") + QByteArray::fromBase64(publicKeyText.toLatin1()));
    // The .sig file holds base64 text, while openssl's -sigfile wants the raw signature bytes.
    writeFile(signature, QByteArray::fromBase64(readFile(publisher.listPath() + ".sig")));
    // -rawin gives openssl the whole list file as the message. Exit code 0 is the only success; a
    // mismatch, unreadable input or a tool that did not run all give false.
    return run("openssl", {"pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey", der, "-rawin", "-in",
                           publisher.listPath(), "-sigfile", signature})
               .exitCode == 0;
}

// The member names of a CAB as gcab reads them, and one member's bytes as cabextract gives them.
QStringList gcabMembers(const QString& cab)
{
    // gcab -t prints one member name per line.
    const ToolRun listing = run("gcab", {"-t", cab});
    // A listing that fails gives a single entry that no expected member list holds, so the
    // comparison fails and shows why.
    if (listing.exitCode != 0)
        return {"<unreadable>"};
    return QString::fromUtf8(listing.out).split(u'\n', Qt::SkipEmptyParts);
}

QByteArray cabextractMember(const QString& cab, const QString& member)
{
    // -p writes the member to standard output and -F picks it by name. A missing member or an
    // unreadable CAB gives empty output, which the tampering cases expect.
    return run("cabextract", {"-q", "-p", "-F", member, cab}).out;
}

// An ELF header, CR LF and a ^Z: bytes a text-mode step would change.
const QByteArray kOriginal = QByteArrayLiteral("\x7f" "ELF the main program\r\n\x1a");

// One Production channel with three files, where the companion and the driver share net.cab.
// Members are initialised in declaration order, so `key` is set before `publisher` takes it.
struct Channel {
    QString key = home("update.pem");
    TUpdatePublisher publisher{home("ftp"), TUpdatePublisher::Channel::Production, key};
    QString publicKey;

    const TPublishedFile kivo4{"kivo4", kOriginal, "4.1.0.7", "kivo4.cab", false};
    const TPublishedFile net{"kivo4net", "the companion", "4.1.0.2", "net.cab", false};
    // The only file marked for registration, so it is the only name with a [Registration] line.
    const TPublishedFile driver{"libkivo_r8ab.so", "a driver", "1234567", "net.cab", true};

    // Makes a new Ed25519 key on each construction, so every test signs with a key of its own.
    Channel()
    {
        QString error;
        EXPECT_TRUE(TUpdatePublisher::MakeSigningKey(key, &error)) << error.toStdString();
        publicKey = TUpdatePublisher::PublicKeyText(key);
        publisher.setTimeOfUpdate(42);
        publisher.add(kivo4);
        publisher.add(net);
        publisher.add(driver);
    }
    bool publish()
    {
        QString error;
        const bool ok = publisher.Publish(&error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    // Parses the list as it is on disk now, so after a hook it shows what the hook left.
    TUpdateList list() const { return TUpdateList::fromBytes(publisher.listBytes()); }
    // Compares the [CAB SHA256] value in the list with the hash of the CAB's current bytes. A hook
    // that rewrites a CAB without rewriting the list makes this false.
    bool cabHashMatches(const QString& cab) const
    {
        return list().CabHash(cab) == TUpdatePublisher::Sha256Hex(readFile(publisher.cabPath(cab)));
    }
};

TEST(UpdatePublisher, PublishesASignedChannelThatTheToolsReadBack)
{
    Channel c;
    ASSERT_TRUE(c.publish());
    TUpdatePublisher& p = c.publisher;

    // The Production channel uses the folder and list name without "beta"; the Beta test checks
    // the other pair.
    EXPECT_EQ(p.remoteFolder(), "pub/kivo4update");
    EXPECT_EQ(p.listName(), "k4up.ini");
    EXPECT_EQ(p.channelFolder(), home("ftp/pub/kivo4update/"));
    // Three files but only two CABs, because the companion and the driver share net.cab. The
    // listing is sorted by name.
    EXPECT_EQ(QDir(p.channelFolder()).entryList(QDir::Files, QDir::Name),
              (QStringList{"k4up.ini", "k4up.ini.sig", "kivo4.cab", "net.cab"}));

    // The key: 32 raw bytes, and the one openssl verifies the signature with.
    EXPECT_EQ(QByteArray::fromBase64(c.publicKey.toLatin1()).size(), 32);
    // Checks against the outside tool.
    EXPECT_TRUE(opensslVerifies(p, c.publicKey));
    // Checks against the updater's own verification code, with the same base64 key text.
    EXPECT_TRUE(VerifyListSignature(p.listBytes(), readFile(p.listPath() + ".sig"), c.publicKey).ok());
    // One line of base64, as `base64 -w0` writes it.
    EXPECT_FALSE(readFile(p.listPath() + ".sig").contains('\n'));

    // Every CAB holds its files byte for byte under their names.
    EXPECT_EQ(gcabMembers(p.cabPath("kivo4.cab")), QStringList{"kivo4"});
    // Members appear in the order of the files added to that CAB.
    EXPECT_EQ(gcabMembers(p.cabPath("net.cab")), (QStringList{"kivo4net", "libkivo_r8ab.so"}));
    // Byte-for-byte equality with kOriginal shows that neither staging nor gcab changed its CR LF
    // or trailing ^Z.
    EXPECT_EQ(cabextractMember(p.cabPath("kivo4.cab"), "kivo4"), c.kivo4.Content);
    EXPECT_EQ(cabextractMember(p.cabPath("net.cab"), "kivo4net"), c.net.Content);
    EXPECT_EQ(cabextractMember(p.cabPath("net.cab"), "libkivo_r8ab.so"), c.driver.Content);

    // The list as the updater reads it.
    const TUpdateList list = c.list();
    EXPECT_EQ(list.TimeOfUpdate(), 42);
    EXPECT_EQ(list.FileNames(), (QStringList{"kivo4", "kivo4net", "libkivo_r8ab.so"}));
    for (const TPublishedFile& file : {c.kivo4, c.net, c.driver}) {
        SCOPED_TRACE(file.Name.toStdString());
        EXPECT_EQ(list.FileValue(file.Name), file.Value);
        EXPECT_EQ(list.CabOf(file.Name), file.Cab);
        EXPECT_EQ(list.IsRegistered(file.Name), file.Registration);
        EXPECT_EQ(list.FileHash(file.Name), Sha256Hex(file.Content));
    }
    // Only registered files get a [Registration] line, so an unregistered name reads "ERROR".
    EXPECT_EQ(list.Registration("kivo4"), "ERROR");
    EXPECT_TRUE(c.cabHashMatches("kivo4.cab"));
    EXPECT_TRUE(c.cabHashMatches("net.cab"));
    // The list is written with CR LF line ends, and the time of update is the integer set in the
    // Channel constructor.
    EXPECT_TRUE(p.listBytes().contains("[Ident]\r\nTime Of Update=42\r\n"));
}

TEST(UpdatePublisher, BetaChannelHasItsOwnFolderAndList)
{
    Channel c;
    // Uses the same root and key as the Production channel, but a folder of its own. Publishing it
    // leaves the Production folder alone.
    TUpdatePublisher beta(home("ftp"), TUpdatePublisher::Channel::Beta, c.key);
    beta.add(c.net);
    QString error;
    ASSERT_TRUE(beta.Publish(&error)) << error.toStdString();
    EXPECT_EQ(beta.remoteFolder(), "pub/kivo4updatebeta");
    EXPECT_EQ(beta.listName(), "k4upbeta.ini");
    EXPECT_EQ(QDir(home("ftp/pub/kivo4updatebeta")).entryList(QDir::Files, QDir::Name),
              (QStringList{"k4upbeta.ini", "k4upbeta.ini.sig", "net.cab"}));
    EXPECT_TRUE(opensslVerifies(beta, c.publicKey));
}

TEST(UpdatePublisher, DosStampTextIsThePackedLocalDateTime)
{
    // 2026-12-14 18:30:46 local: (46 - 1980) << 25 | 12 << 21 | 14 << 16 | 18 << 11 | 30 << 5 | 23.
    const QDateTime local(QDate(2026, 12, 14), QTime(18, 30, 46), Qt::LocalTime);
    // The seconds field stores the seconds divided by two, so 46 seconds pack as 23.
    const quint32 expected = (46u << 25) | (12u << 21) | (14u << 16) | (18u << 11) | (30u << 5) | 23u;
    EXPECT_EQ(TUpdatePublisher::DosStampText(local), QString::number(expected));
}

// What one hook must change, seen from outside.
struct Tamper {
    // Each field after `apply` is what the outside tools are expected to report once the hook has
    // run.
    const char* name;
    std::function<bool(Channel&, QString*)> apply;
    bool signatureVerifies;
    bool kivo4CabHashMatches;
    QStringList kivo4CabMembers;
    // What cabextract gives for the member "kivo4" (empty: not there or unreadable).
    QByteArray kivo4Member;
};

// Every hook targets kivo4 or kivo4.cab. Hooks that rebuild or re-sign the list keep the signature
// valid; "CAB changed after listing" alone leaves the CAB hash stale. Both renames keep the name's
// 5-byte length, which renameMember requires.
const Tamper kTampers[] = {
    {"file changed after hashing",
     [](Channel& c, QString* e) { return c.publisher.ChangeFileAfterHashing("kivo4", "a planted program", e); }, true,
     true, {"kivo4"}, "a planted program"},
    {"CAB changed after listing", [](Channel& c, QString* e) { return c.publisher.ChangeCabAfterListing("kivo4.cab", e); },
     true, false, {"kivo4"}, {}},
    {"list changed after signing", [](Channel& c, QString* e) { return c.publisher.ChangeListAfterSigning(e); }, false,
     true, {"kivo4"}, kOriginal},
    {"signature by another key",
     [](Channel& c, QString* e) {
         return TUpdatePublisher::MakeSigningKey(home("other.pem"), e) && c.publisher.SignWithKey(home("other.pem"), e);
     },
     false, true, {"kivo4"}, kOriginal},
    {"garbage signature", [](Channel& c, QString* e) { return c.publisher.SetSignatureText("not base64 at all!", e); },
     false, true, {"kivo4"}, kOriginal},
    {"member renamed out of the folder",
     [](Channel& c, QString* e) { return c.publisher.RenameCabMember("kivo4.cab", "kivo4", "../k4", e); }, true, true,
     {"../k4"}, {}},
    {"member renamed into a subfolder",
     [](Channel& c, QString* e) { return c.publisher.RenameCabMember("kivo4.cab", "kivo4", "sub\\4", e); }, true, true,
     {"sub\\4"}, {}},
};

class UpdatePublisherTampering : public testing::TestWithParam<Tamper> {};

// net.cab's bytes are taken before the hook runs, so the last checks show that the hook did not
// touch them.
TEST_P(UpdatePublisherTampering, ChangesOnlyWhatItNames)
{
    const Tamper& t = GetParam();
    Channel c;
    ASSERT_TRUE(c.publish());
    const QByteArray netCab = readFile(c.publisher.cabPath("net.cab"));
    QString error;
    // A hook that cannot run fails the case at once, so its expectations are never checked against
    // an unchanged channel.
    ASSERT_TRUE(t.apply(c, &error)) << error.toStdString();

    EXPECT_EQ(opensslVerifies(c.publisher, c.publicKey), t.signatureVerifies);
    EXPECT_EQ(c.cabHashMatches("kivo4.cab"), t.kivo4CabHashMatches);
    EXPECT_EQ(gcabMembers(c.publisher.cabPath("kivo4.cab")), t.kivo4CabMembers);
    EXPECT_EQ(cabextractMember(c.publisher.cabPath("kivo4.cab"), "kivo4"), t.kivo4Member);
    // The listed hash of the file stays the one of the file as published.
    EXPECT_EQ(c.list().FileHash("kivo4"), Sha256Hex(kOriginal));
    // The other CAB and its listing are untouched.
    EXPECT_EQ(readFile(c.publisher.cabPath("net.cab")), netCab);
    EXPECT_TRUE(c.cabHashMatches("net.cab"));
}

INSTANTIATE_TEST_SUITE_P(Hooks, UpdatePublisherTampering, testing::ValuesIn(kTampers),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(UpdatePublisher, RemovalsLeaveTheRestInPlace)
{
    Channel c;
    ASSERT_TRUE(c.publish());
    const QByteArray list = c.publisher.listBytes();
    ASSERT_TRUE(c.publisher.RemoveCab("net.cab"));
    ASSERT_TRUE(c.publisher.RemoveSignature());
    EXPECT_FALSE(QFile::exists(c.publisher.cabPath("net.cab")));
    EXPECT_FALSE(QFile::exists(c.publisher.listPath() + ".sig"));
    EXPECT_TRUE(QFile::exists(c.publisher.cabPath("kivo4.cab")));
    EXPECT_EQ(c.publisher.listBytes(), list);
    EXPECT_EQ(c.list().CabOf("kivo4net"), "net.cab");
    // A second removal finds nothing and reports failure.
    EXPECT_FALSE(c.publisher.RemoveCab("net.cab"));
}

TEST(UpdatePublisher, HostileNamesAndHashTextsAreWrittenAsGiven)
{
    Channel c;
    // "../evil" and "sub/x" hold folder parts. makeCab stages them under names of equal length,
    // "______0" and "____1", and patches the real names into the finished CAB.
    c.publisher.add({"../evil", "outside", "9.9.9.9", "evil.cab", true});
    c.publisher.add({"sub/x", "nested", "9.9.9.9", "evil.cab", false});
    c.publisher.setFileHashText("kivo4", "not-a-hash");
    // An empty hash text makes buildList leave out the kivo4net line, so the list reader reads
    // "ERROR".
    c.publisher.setFileHashText("kivo4net", "");
    c.publisher.setCabHashText("net.cab", QString(64, u'0'));
    c.publisher.setTimeOfUpdate("soon");
    // Appended after the last section exactly as given, and still covered by the signature.
    c.publisher.setExtraListText("[Odd]\r\nno equals sign\r\n");
    ASSERT_TRUE(c.publish());

    EXPECT_EQ(gcabMembers(c.publisher.cabPath("evil.cab")), (QStringList{"../evil", "sub/x"}));
    const TUpdateList list = c.list();
    EXPECT_EQ(list.CabOf("../evil"), "evil.cab");
    EXPECT_TRUE(list.IsRegistered("../evil"));
    EXPECT_EQ(list.FileHash("../evil"), Sha256Hex("outside"));
    EXPECT_EQ(list.Value("SHA256", "kivo4"), "not-a-hash");
    EXPECT_EQ(list.Value("SHA256", "kivo4net"), "ERROR");
    EXPECT_EQ(list.CabHash("net.cab"), QString(64, u'0'));
    // "soon" is written as given; the reader gives -1 for a time of update that is not an integer.
    EXPECT_EQ(list.TimeOfUpdate(), -1);
    EXPECT_TRUE(c.publisher.listBytes().endsWith("[Odd]\r\nno equals sign\r\n"));
    EXPECT_TRUE(opensslVerifies(c.publisher, c.publicKey));
}

TEST(UpdatePublisher, AHookOnAnUnknownNameFailsWithAReason)
{
    Channel c;
    ASSERT_TRUE(c.publish());
    QString error;
    EXPECT_FALSE(c.publisher.ChangeFileAfterHashing("kivo4dsi", "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // "longer name" differs in length from "kivo4", and renameMember refuses that before it reads
    // the CAB.
    EXPECT_FALSE(c.publisher.RenameCabMember("kivo4.cab", "kivo4", "longer name", &error));
    EXPECT_FALSE(c.publisher.RenameCabMember("kivo4.cab", "kivo5", "kivo6", &error));
    // A CAB that is not there reads as empty bytes and is refused.
    EXPECT_FALSE(c.publisher.ChangeCabAfterListing("none.cab", &error));
}

} // namespace
