#include "platform/app/data_files.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace kivo;

namespace {

using test::fileContents;

mode_t modeOf(const QString& path)
{
    return mode_t(test::fileMode(path));
}

} // namespace

TEST(DataFiles, WrittenFilesAreTheUsersAloneWhateverTheUmask)
{
    const QString path = test::homeFolder() + QStringLiteral("/kivo4.cfg");
    const mode_t old = ::umask(0);
    const bool ok = writeDataFile(path, QByteArray("first"));
    ::umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(fileContents(path), QByteArray("first"));

    // A file left with wider rights by an earlier program is narrowed when it is replaced.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
    ASSERT_TRUE(writeDataFile(path, QByteArray("second")));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(fileContents(path), QByteArray("second"));
}

TEST(DataFiles, AFileThatCannotBeWrittenLeavesWhatStandsThereAndSaysWhy)
{
    // A folder where the file belongs: the new file cannot be renamed over it.
    const QString path = test::homeFolder() + QStringLiteral("/kivo4.cfg");
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    QString why;
    EXPECT_FALSE(writeDataFile(path, QByteArray("lost"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(QDir(test::homeFolder()).entryList({QStringLiteral("kivo4.cfg*")}, QDir::Files), QStringList());
}

TEST(DataFiles, EveryDamagedCopyIsKeptUnderANameOfItsOwn)
{
    const QString path = test::homeFolder() + QStringLiteral("/radio.ctr");
    QStringList names;
    for (const char* text : {"one", "two", "three"}) {
        ASSERT_TRUE(writeDataFile(path, QByteArray(text)));
        names << setAsideDamagedFile(path);
    }
    EXPECT_EQ(names, (QStringList{path + ".bad", path + ".bad.1", path + ".bad.2"}));
    EXPECT_EQ(fileContents(path + ".bad"), QByteArray("one"));
    EXPECT_EQ(fileContents(path + ".bad.2"), QByteArray("three"));
    EXPECT_FALSE(QFile::exists(path));
}
