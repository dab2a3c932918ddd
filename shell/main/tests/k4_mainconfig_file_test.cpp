// The settings file "kivo4.cfg" in the user folder: written whole or not at all, a damaged one
// kept beside the new one, and only a regular file ever opened.

#include "shell/main/k4_mainconfig_file.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivo::shell;

namespace {

// A settings record filled by SetConfigDefaults, the baseline that tests write or compare against.
TMainConfigRec defaults()
{
    TMainConfigRec c;
    SetConfigDefaults(c);
    return c;
}

// Returns the user folder under the test home with a trailing slash, creating it if absent, so
// that file names can be appended directly.
QString testUserFolder()
{
    const QString f = kivo::test::homeFolder() + "/user/";
    QDir().mkpath(f);
    return f;
}

QString cfgPath()
{
    return testUserFolder() + "kivo4.cfg";
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a helper that returns void ends only this helper on failure; the calling test
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the settings file on a thread of its own, so that a read that blocks is a failure of
// the test rather than a test that never ends; a reader still waiting on a FIFO is let go.
ConfigReadResult readWithin(int ms, QString* keptAs, bool* finished)
{
    // rec and kept are captured by reference, so this function must wait for the read to finish
    // before returning, even after timing out.
    TMainConfigRec rec;
    QString kept;
    QFuture<ConfigReadResult> read = QtConcurrent::run([&] { return readMainConfig(testUserFolder(), rec, &kept); });
    *finished = kivo::test::waitUntil([&] { return read.isFinished(); }, ms);
    if (!*finished) {
        // Opening a FIFO write-only and non-blocking succeeds only while a reader has it open, and
        // doing so releases a reader blocked in its own open. A stuck read can then finish, and
        // the test still ends.
        const int fd = ::open(QFile::encodeName(cfgPath()).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    read.waitForFinished();
    *keptAs = kept;
    return read.result();
}

} // namespace

TEST(MainConfigFile, WritesAndReadsBackInTheUserFolder)
{
    TMainConfigRec c = defaults();
    c.HomeName = "Ottawa";
    writeMainConfig(testUserFolder(), c);
    // 5296 bytes, the size encodeMainConfig gives the whole record.
    EXPECT_EQ(QFileInfo(cfgPath()).size(), 5296);
    TMainConfigRec back;
    EXPECT_EQ(readMainConfig(testUserFolder(), back), ConfigReadResult::Ok);
    EXPECT_EQ(back, c);
}

TEST(MainConfigFile, UnchangedSettingsLeaveTheFileAsItIs)
{
    TMainConfigRec c = defaults();
    writeMainConfig(testUserFolder(), c);
    // The inode of the settings file, or 0 when stat fails. A new inode after a write shows the
    // file was replaced by a new one; an unchanged inode shows it was left alone.
    const auto inode = [] {
        struct stat st {};
        return ::stat(QFile::encodeName(cfgPath()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    writeMainConfig(testUserFolder(), c);
    EXPECT_EQ(inode(), first) << "the same settings are not written again";

    // Opened to others, it is written anew (and so made the user's own again).
    ASSERT_EQ(::chmod(QFile::encodeName(cfgPath()).constData(), 0644), 0);
    const ino_t opened = inode();
    // After chmod 0644 gives read access to group and others, writing the same settings must
    // replace the file and leave neither read bit set.
    writeMainConfig(testUserFolder(), c);
    EXPECT_NE(inode(), opened);
    EXPECT_EQ(QFileInfo(cfgPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // A changed setting is written.
    const ino_t before = inode();
    // The defaults name the home Calgary, so Ottawa is a real change.
    c.HomeName = "Ottawa";
    writeMainConfig(testUserFolder(), c);
    EXPECT_NE(inode(), before);
    TMainConfigRec back;
    ASSERT_EQ(readMainConfig(testUserFolder(), back), ConfigReadResult::Ok);
    EXPECT_EQ(back.HomeName, "Ottawa");
}

TEST(MainConfigFile, MissingFileIsReportedAsMissing)
{
    TMainConfigRec c;
    EXPECT_EQ(readMainConfig(testUserFolder(), c), ConfigReadResult::Missing);
}

TEST(MainConfigFile, ShortFileIsKeptAsideNotOverwritten)
{
    // The first 3000 of 5296 bytes make a file of the wrong length, which reads as Unreadable.
    writeBytes(cfgPath(), encodeMainConfig(defaults()).left(3000)); // a shutdown cut short
    TMainConfigRec c;
    QString keptAs;
    EXPECT_EQ(readMainConfig(testUserFolder(), c, &keptAs), ConfigReadResult::Unreadable);
    EXPECT_EQ(keptAs, cfgPath() + ".bad");
    // The damaged file is moved aside whole and its name is freed; writing defaults afterwards
    // creates a new file and leaves the .bad copy at 3000 bytes.
    EXPECT_EQ(QFileInfo(cfgPath() + ".bad").size(), 3000);
    EXPECT_FALSE(QFile::exists(cfgPath()));
    writeMainConfig(testUserFolder(), defaults());
    EXPECT_EQ(QFileInfo(cfgPath() + ".bad").size(), 3000);
}

TEST(MainConfigFile, EverySetAsideCopyIsKeptUnderANumberOfItsOwn)
{
    const QString path = cfgPath();
    QStringList kept;
    // Three damaged files of 100, 101 and 102 bytes, each filled with its own letter, are read one
    // after another. Each is set aside under the next free name, and its contents show which copy
    // went where.
    for (int i = 0; i < 3; ++i) {
        writeBytes(path, QByteArray(100 + i, char('a' + i)));
        TMainConfigRec c;
        QString keptAs;
        EXPECT_EQ(readMainConfig(testUserFolder(), c, &keptAs), ConfigReadResult::Unreadable);
        kept << keptAs;
    }
    EXPECT_EQ(kept, (QStringList{path + ".bad", path + ".bad.1", path + ".bad.2"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readBytes(kept[i]), QByteArray(100 + i, char('a' + i))) << kept[i].toStdString();
}

TEST(MainConfigFile, NamesTakenByAFolderOrALinkAreSkipped)
{
    const QString path = cfgPath();
    // .bad is taken by a folder and .bad.1 by a link to nothing; both count as taken even though
    // the link's target is missing, so the damaged file lands at .bad.2 and neither is altered.
    ASSERT_TRUE(QDir().mkpath(path + ".bad/inside"));
    ASSERT_TRUE(QFile::link(path + ".gone", path + ".bad.1")); // a dangling link
    writeBytes(path, "damaged");
    TMainConfigRec c;
    QString keptAs;
    EXPECT_EQ(readMainConfig(testUserFolder(), c, &keptAs), ConfigReadResult::Unreadable);
    EXPECT_EQ(keptAs, path + ".bad.2");
    EXPECT_EQ(readBytes(path + ".bad.2"), "damaged");
    EXPECT_TRUE(QFileInfo(path + ".bad/inside").isDir());
    EXPECT_TRUE(QFileInfo(path + ".bad.1").isSymLink());
    // the defaults written next leave every copy as it was
    writeMainConfig(testUserFolder(), defaults());
    EXPECT_EQ(readBytes(path + ".bad.2"), "damaged");
}

TEST(MainConfigFile, AFifoInItsPlaceNeverBlocksAndIsSetAside)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(cfgPath()).constData(), 0600), 0);
    QString keptAs;
    bool finished = false;
    // The read gets 3000 ms; if it is still waiting on the FIFO by then, readWithin releases it
    // and finished is false.
    const ConfigReadResult result = readWithin(3000, &keptAs, &finished);
    EXPECT_TRUE(finished) << "the read waited for a writer";
    EXPECT_EQ(result, ConfigReadResult::Unreadable);
    EXPECT_EQ(keptAs, cfgPath() + ".bad");
    // The FIFO is moved aside like any damaged file, which leaves the name free for a full write.
    EXPECT_FALSE(QFileInfo::exists(cfgPath()));
    writeMainConfig(testUserFolder(), defaults());
    EXPECT_EQ(QFileInfo(cfgPath()).size(), 5296);
}

TEST(MainConfigFile, ADeviceInItsPlaceIsNotRead)
{
    // A link to /dev/zero sits where the file should be. The reader must refuse it without filling
    // the record, and move aside the link itself.
    ASSERT_TRUE(QFile::link("/dev/zero", cfgPath()));
    TMainConfigRec c = defaults();
    c.HomeName = "kept";
    QString keptAs;
    EXPECT_EQ(readMainConfig(testUserFolder(), c, &keptAs), ConfigReadResult::Unreadable);
    EXPECT_EQ(c.HomeName, "kept");
    EXPECT_EQ(keptAs, cfgPath() + ".bad");
    EXPECT_TRUE(QFileInfo(keptAs).isSymLink());
}

TEST(MainConfigFile, AFolderInItsPlaceStaysAndIsReportedAsLeft)
{
    // A folder under the settings name is left in place, the result is UnreadableLeft, and keptAs
    // is cleared of its earlier "x".
    ASSERT_TRUE(QDir().mkpath(cfgPath() + "/inside"));
    TMainConfigRec c;
    QString keptAs = "x";
    EXPECT_EQ(readMainConfig(testUserFolder(), c, &keptAs), ConfigReadResult::UnreadableLeft);
    EXPECT_TRUE(keptAs.isEmpty());
    EXPECT_TRUE(QFileInfo(cfgPath() + "/inside").isDir());
}

TEST(MainConfigFile, WriteIntoAMissingFolderRaisesAnInOutError)
{
    // The target folder under the test home does not exist, so the write throws InOutError instead
    // of creating it.
    EXPECT_THROW(writeMainConfig(kivo::test::homeFolder() + "/no/such/folder", defaults()), kivo::InOutError);
}

TEST(MainConfigFile, NeverWrittenIntoTheCurrentDirectory)
{
    const QString before = QDir::currentPath();
    // The current directory is made the user folder, so a name resolved against it would put the
    // file there.
    ASSERT_TRUE(QDir::setCurrent(testUserFolder()));
    // An empty name, "." and the relative "user" are each refused with InOutError, and no
    // kivo4.cfg appears in the current directory.
    for (const char* folder : {"", ".", "user"})
        EXPECT_THROW(writeMainConfig(folder, defaults()), kivo::InOutError) << folder;
    EXPECT_FALSE(QFileInfo::exists(testUserFolder() + "kivo4.cfg"));
    // The current directory is restored for later tests; an EXPECT failure above does not skip
    // this line.
    QDir::setCurrent(before);
}
