// One member out of a CAB: archives made by gcab (and patched at equal length for the names
// gcab would not write: a CFFILE name carries no checksum), results read back against
// cabextract's.

#include "updater/install/cab_extractor.h"
#include "updater/install/tests/test_files.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace kivo::update;
using namespace kivo::update::test;

namespace {

struct Member {
    QString name;
    QByteArray content;
};

// Each case works below its own root in the test home. source holds the files gcab packs, and out
// is the extraction folder, named temp_update like the updater's. Archives are written into root
// itself.
class CabExtract : public testing::Test {
protected:
    void SetUp() override
    {
        // root ends with a slash, so the other folders and the archive names are joined to it by
        // plain concatenation.
        root = kivo::test::homeFolder() + "/cab/";
        source = root + "source/";
        out = root + "temp_update/";
        // An ASSERT failing in SetUp ends the case before its body runs, so no test runs without
        // both folders.
        ASSERT_TRUE(QDir().mkpath(source));
        ASSERT_TRUE(QDir().mkpath(out));
    }

    // A CAB made by gcab of `members` (names as gcab may store them), compressed or not.
    QString makeCab(const QString& name, const QList<Member>& members, bool zip = true)
    {
        // The source folder is emptied and made again, so what lies there at packing time is only
        // this call's members.
        QDir(source).removeRecursively();
        QDir().mkpath(source);
        QStringList args{"-c"};
        if (zip)
            args << "-z";
        const QString cab = root + name;
        // An archive left by an earlier call of the same name is removed first, because cases
        // reuse names such as hostile.cab.
        QFile::remove(cab);
        args << cab;
        for (const Member& m : members) {
            writeFile(source + m.name, m.content);
            // Names are passed relative to the working folder, so gcab stores each member under
            // its bare name without a folder part.
            args << m.name;
        }
        QProcess gcab;
        gcab.setWorkingDirectory(source);
        gcab.start("gcab", args);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // can only be used in one returning void, which makeCab does not.
        EXPECT_TRUE(gcab.waitForFinished(30000));
        EXPECT_EQ(gcab.exitCode(), 0) << gcab.readAllStandardError().toStdString();
        return cab;
    }

    // Renames a member inside the archive's bytes; `to` has the length of `from`.
    static void patchName(const QString& cab, const QByteArray& from, const QByteArray& to)
    {
        // Equal length keeps every later offset and size in the archive as gcab wrote them.
        ASSERT_EQ(from.size(), to.size());
        QByteArray bytes = readFile(cab);
        // The search includes the terminating NUL, so "PPPx" matches the stored name "PPPx\0" and
        // not the same bytes inside member data. Only the first match is patched.
        const qsizetype at = bytes.indexOf(from + '\0');
        ASSERT_GE(at, 0) << from.toStdString();
        // Only from.size() bytes are replaced, so the NUL after the name stays.
        bytes.replace(at, from.size(), to);
        writeFile(cab, bytes);
    }

    // Every entry below the test's root that is not the fixture's own.
    QStringList strayEntries() const
    {
        // Entries of out are reported as "temp_update/<name>". Entries of root are reported unless
        // they are the source or temp_update folder, any .cab archive, or the planted file of the
        // symlink case. An empty list means the extractor left nothing behind.
        QStringList found;
        for (const QString& e : QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            found << "temp_update/" + e;
        for (const QString& e : QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            if (e != "source" && e != "temp_update" && !e.endsWith(".cab") && e != "planted")
                found << e;
        return found;
    }

    QString root, source, out;
};

// Four bytes of ELF magic followed by 70000 computed bytes, for 70004 in all. For example, i = 200
// gives 26200 ^ 1 = 26201 (0x6659), which char cuts to 0x59. The size is above the 65536 cap used
// further down and spans more than one 32768-byte CAB data block.
QByteArray sampleProgram()
{
    QByteArray bytes("\x7f" "ELF", 4);
    for (int i = 0; i < 70000; ++i)
        bytes += char((i * 131) ^ (i >> 7));
    return bytes;
}

} // namespace

TEST_F(CabExtract, OnlyTheWantedMemberIsWrittenByteForByteAsCabextractReadsIt)
{
    // The same checks run on a compressed and a stored archive, told apart in failures by the
    // trace.
    for (const bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "MSZIP" : "stored");
        const QByteArray program = sampleProgram();
        // "Kivo4" differs from the wanted name only by case, so matching must be exact. It, like
        // readme.txt, must not be written.
        const QString cab = makeCab("kivo4.cab", {{"kivo4", program}, {"Kivo4", "other case"}, {"readme.txt", "text"}}, zip);

        const TCabExtraction r = ExtractCabMember(cab, "kivo4", out);
        ASSERT_TRUE(r.ok) << qPrintable(r.reason);
        EXPECT_EQ(r.path, out + "kivo4");
        EXPECT_EQ(readFile(out + "kivo4"), program);
        EXPECT_EQ(modeOf(out + "kivo4"), 0600u) << "private until it is installed";
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"kivo4"}) << "nothing else of the archive";

        // cabextract, an independent reader, finds the same bytes.
        const QString check = root + "check/";
        QDir(check).removeRecursively();
        QDir().mkpath(check);
        QProcess cabextract;
        // -F limits cabextract to the member kivo4, -d names its folder and -q keeps it quiet.
        cabextract.start("cabextract", {"-q", "-d", check, "-F", "kivo4", cab});
        ASSERT_TRUE(cabextract.waitForFinished(30000));
        ASSERT_EQ(cabextract.exitCode(), 0);
        EXPECT_EQ(readFile(check + "kivo4"), readFile(out + "kivo4"));
        QDir(check).removeRecursively();
        // The extracted file is removed so the second pass finds nothing at the name, since the
        // extractor refuses a name that already exists.
        QFile::remove(out + "kivo4");
    }
}

TEST_F(CabExtract, RefusedArchivesAndNamesWriteNothing)
{
    const QByteArray body = "payload that must never land anywhere";
    // Hostile names cannot be given to gcab directly. Each case packs a harmless name of the same
    // length and patches it in the archive's bytes, for example "PPPx" to "../x".
    struct Case {
        const char* what;
        QList<Member> members;
        QList<std::pair<QByteArray, QByteArray>> patches; // member names renamed in the bytes
        QString wanted;
        const char* reason; // a part of the reason given
    };
    // With wanted as the plain name, the hostile member is not taken as a match ("holds no file").
    // With wanted as the hostile name itself, the request is refused on the name alone ("no plain
    // file name"). In "the wanted name twice", dupb is patched to dupa, so two members share one
    // name.
    const Case cases[] = {
        {"member going up", {{"PPPx", body}}, {{"PPPx", "../x"}}, "x", "holds no file x"},
        {"member going up, asked for", {{"PPPx", body}}, {{"PPPx", "../x"}}, "../x", "no plain file name"},
        {"absolute member", {{"Pabs", body}}, {{"Pabs", "/abs"}}, "abs", "holds no file abs"},
        {"absolute member, asked for", {{"Pabs", body}}, {{"Pabs", "/abs"}}, "/abs", "no plain file name"},
        {"member with a folder part", {{"subQx", body}}, {{"subQx", "sub\\x"}}, "x", "holds no file x"},
        {"member with a folder part, asked for", {{"subQx", body}}, {{"subQx", "sub\\x"}}, "sub\\x", "no plain file name"},
        {"member with a drive", {{"CQx", body}}, {{"CQx", "C:x"}}, "C:x", "no plain file name"},
        {"the wanted name twice", {{"dupa", "first"}, {"dupb", body}}, {{"dupb", "dupa"}}, "dupa", "more than once"},
        {"no such member", {{"other", body}}, {}, "kivo4", "holds no file kivo4"},
        {"a name only differing in case", {{"KIVO4", body}}, {}, "kivo4", "holds no file kivo4"},
        {"empty name", {{"x", body}}, {}, "", "no plain file name"},
        {"dot dot", {{"x", body}}, {}, "..", "no plain file name"},
        {"control character", {{"x", body}}, {}, "a\nb", "no plain file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is rebuilt for every case, so one case's patches never reach the next.
        const QString cab = makeCab("hostile.cab", c.members);
        // patchName's ASSERTs only return from patchName itself. ASSERT_NO_FATAL_FAILURE stops
        // this case as well when a name is not found.
        for (const auto& [from, to] : c.patches)
            ASSERT_NO_FATAL_FAILURE(patchName(cab, from, to));
        const TCabExtraction r = ExtractCabMember(cab, c.wanted, out);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.reason.contains(c.reason)) << qPrintable(r.reason);
        // Refusal must leave no partial or temporary file, in out or anywhere else under root.
        EXPECT_EQ(strayEntries(), QStringList{});
    }
}

TEST_F(CabExtract, DamagedArchivesGiveTheirReasonAndLeaveNoPart)
{
    const QByteArray program = sampleProgram();
    // The good archive is compressed, since makeCab compresses by default, and holds the
    // 70004-byte sample.
    const QString good = makeCab("good.cab", {{"kivo4", program}});
    const QByteArray bytes = readFile(good);
    struct Case {
        const char* what;
        QByteArray archive;
        const char* reason;
    };
    QByteArray flipped = bytes;
    // One byte 200 from the end is changed by XOR with 0x5a. That lies inside the compressed data,
    // so the header still reads and only decompression or its check can notice.
    flipped[bytes.size() - 200] = char(flipped[bytes.size() - 200] ^ 0x5a);
    // Reasons name the archive file, damaged.cab. A file cut to 20 bytes and an empty file give
    // the same reason.
    const Case cases[] = {
        {"cut in the data", bytes.left(bytes.size() / 2), "cut short"},
        {"cut in the header", bytes.left(20), "CAB damaged.cab"},
        {"garbage", QByteArray(4096, 'G'), "is no CAB archive"},
        {"empty file", QByteArray(), "CAB damaged.cab"},
        {"compressed data changed", flipped, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same damaged.cab, so only one damaged archive lies in root at a
        // time.
        writeFile(root + "damaged.cab", c.archive);
        const TCabExtraction r = ExtractCabMember(root + "damaged.cab", "kivo4", out);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.reason.contains(c.reason)) << qPrintable(r.reason);
        EXPECT_EQ(strayEntries(), QStringList{});
    }
    // No archive at all.
    const TCabExtraction missing = ExtractCabMember(root + "nothing.cab", "kivo4", out);
    // An archive path that does not exist fails at opening, before any reading.
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.reason.contains("cannot be opened")) << qPrintable(missing.reason);
}

TEST_F(CabExtract, NeverWritesThroughWhatLiesAtTheTargetName)
{
    const QString cab = makeCab("kivo4.cab", {{"kivo4", "new program"}});
    const QString planted = root + "planted";
    writeFile(planted, "the user's file");

    // A symlink at the member's name in the folder.
    ASSERT_EQ(symlink(planted.toLocal8Bit().constData(), (out + "kivo4").toLocal8Bit().constData()), 0);
    // The symlink at the target name points to a file outside out. Creation must fail rather than
    // follow the link.
    TCabExtraction r = ExtractCabMember(cab, "kivo4", out);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reason.contains("cannot be created")) << qPrintable(r.reason);
    // Both the link's target and the link itself must remain as they were.
    EXPECT_EQ(readFile(planted), "the user's file");
    EXPECT_TRUE(QFileInfo(out + "kivo4").isSymLink());
    // The link is removed so the next part starts from a free name.
    QFile::remove(out + "kivo4");

    // An old file of that name is not overwritten either.
    writeFile(out + "kivo4", "left from before");
    // A regular file already at the name is refused too, not replaced.
    r = ExtractCabMember(cab, "kivo4", out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(readFile(out + "kivo4"), "left from before");
    QFile::remove(out + "kivo4");

    // The folder itself a symlink.
    const QString linked = root + "linked_folder";
    // out is reached through a symlinked folder here. The extractor refuses such a folder as a
    // whole ("cannot be used").
    ASSERT_EQ(symlink(out.toLocal8Bit().constData(), linked.toLocal8Bit().constData()), 0);
    r = ExtractCabMember(cab, "kivo4", linked + "/");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reason.contains("cannot be used")) << qPrintable(r.reason);
    // Nothing may appear in the real folder behind the link.
    EXPECT_FALSE(QFile::exists(out + "kivo4"));
    // QFile::remove on a symlink removes the link, not the folder it points to.
    QFile::remove(linked);
}

TEST_F(CabExtract, AMemberOfTheCapsSizeIsTakenAndOneByteMoreIsRefused)
{
    // A 4000-byte member tested against the caps 4000 and 3999 shows the cap is inclusive: a
    // member exactly the cap's size is taken.
    const QByteArray member(4000, 'k');
    const QString cab = makeCab("cap.cab", {{"kivo4", member}});
    const struct {
        qint64 cap;
        bool ok;
    } cases[] = {
        {member.size(), true},      // the last size accepted
        {member.size() - 1, false}, // the first refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        // The file is removed before each case, because an existing name would otherwise make the
        // extraction fail for another reason.
        QFile::remove(out + "kivo4");
        const TCabExtraction r = ExtractCabMember(cab, "kivo4", out, c.cap);
        EXPECT_EQ(r.ok, c.ok) << qPrintable(r.reason);
        if (c.ok) {
            EXPECT_EQ(readFile(out + "kivo4"), member);
            // After success, the extracted member is the only entry under root outside the
            // fixture's own.
            EXPECT_EQ(strayEntries(), QStringList{"temp_update/kivo4"});
        } else {
            // The reason quotes the cap in bytes, here "larger than 3999 bytes".
            EXPECT_TRUE(r.reason.contains(QStringLiteral("larger than %1 bytes").arg(c.cap))) << qPrintable(r.reason);
            EXPECT_EQ(strayEntries(), QStringList{});
        }
    }
}

TEST_F(CabExtract, AMemberOverTheSizeCapIsRefused)
{
    const QString cab = makeCab("big.cab", {{"kivo4", sampleProgram()}});
    // The sample is 70004 bytes, 4468 over this 65536-byte cap.
    const TCabExtraction r = ExtractCabMember(cab, "kivo4", out, 65536);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reason.contains("larger than 65536 bytes")) << qPrintable(r.reason);
    EXPECT_EQ(strayEntries(), QStringList{});
}

TEST_F(CabExtract, TheExtractorWorksOnItsOwnThreadAndTellsOnTheCallers)
{
    const QString cab = makeCab("kivo4.cab", {{"kivo4", sampleProgram()}, {"kivo4net", "companion"}});
    // The extractor is created on the test's thread, so extractor.thread() is the caller's thread
    // that finished() must be told on.
    TCabExtractor extractor;
    QList<TCabExtraction> results;
    QList<bool> onCallersThread;
    QObject::connect(&extractor, &TCabExtractor::finished, [&](const TCabExtraction& r) {
        results << r;
        onCallersThread << (QThread::currentThread() == extractor.thread());
    });
    // Three requests are queued at once. Results come back in the order asked, as the index checks
    // below expect, and the third fails because there is no such member.
    extractor.Extract(cab, "kivo4", out);
    extractor.Extract(cab, "kivo4net", out);
    extractor.Extract(cab, "missing", out);
    // Results may arrive only while the test waits below, never inside Extract.
    EXPECT_TRUE(results.isEmpty()) << "nothing is told before the caller's loop runs";
    ASSERT_TRUE(kivo::test::waitUntil([&] { return results.size() == 3; }, 30000));
    EXPECT_TRUE(results.at(0).ok);
    EXPECT_TRUE(results.at(1).ok);
    EXPECT_FALSE(results.at(2).ok);
    EXPECT_EQ(onCallersThread, (QList<bool>{true, true, true}));
    // The second request extracted kivo4net into the same folder beside kivo4.
    EXPECT_EQ(readFile(out + "kivo4net"), "companion");

    // The cap set on the extractor holds for its requests.
    QFile::remove(out + "kivo4");
    // At a 100-byte cap the 70004-byte member is refused, and no file is written.
    extractor.setSizeCap(100);
    extractor.Extract(cab, "kivo4", out);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return results.size() == 4; }, 30000));
    EXPECT_FALSE(results.at(3).ok);
    EXPECT_FALSE(QFile::exists(out + "kivo4"));
}
