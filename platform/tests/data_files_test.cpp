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

TEST(DataFiles, AReadTakesWhatTheFileHoldsUpToTheLimitAndNoMoreRoomThanThat)
{
    constexpr qint64 kLimit = 64 * 1024 * 1024;
    const struct {
        qsizetype size;
        qint64 limit;
        qsizetype expected;
    } cases[] = {
        {0, kLimit, 0},
        {1, kLimit, 1},
        {84 * 1000, kLimit, 84 * 1000},
        {5000, 4096, 4096}, // cut at the limit
        {4096, 4096, 4096},
        {10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
        const QString path = test::homeFolder() + "/data.bin";
        QByteArray written(c.size, Qt::Uninitialized);
        for (qsizetype i = 0; i < written.size(); ++i)
            written[i] = char(i * 7);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(written);
        f.close();

        QByteArray read = "left over";
        ASSERT_EQ(readDataFile(path, c.limit, read), DataFileRead::Ok);
        EXPECT_EQ(read, written.left(c.expected));
        // The room taken follows the file, not the limit.
        EXPECT_LE(read.capacity(), c.size + 4096);

        QByteArray inBlocks;
        int blocks = 0;
        ASSERT_EQ(readDataFileInBlocks(path, 1000, c.limit,
                                       [&](QByteArrayView block) {
                                           EXPECT_LE(block.size(), 1000);
                                           inBlocks += block.toByteArray();
                                           ++blocks;
                                           return true;
                                       }),
                  DataFileRead::Ok);
        EXPECT_EQ(inBlocks, written.left(c.expected));
        EXPECT_GE(blocks, int((c.expected + 999) / 1000));

        // Mapped, the same bytes where they lie; mapped again, the other file's.
        MappedDataFile mapped;
        ASSERT_EQ(mapped.map(test::homeFolder() + "/none", c.limit), DataFileRead::Missing);
        EXPECT_TRUE(mapped.bytes().isEmpty());
        ASSERT_EQ(mapped.map(path, c.limit), DataFileRead::Ok);
        EXPECT_EQ(mapped.bytes().toByteArray(), written.left(c.expected));
    }
}

TEST(DataFiles, ABlockReaderHandsOnEveryByteWhateverItsBlockSize)
{
    // Blocks from 128 KB up are read into a buffer mapped for them; smaller ones into ordinary
    // memory.
    const QString path = test::homeFolder() + "/data.bin";
    QByteArray written(5 * 1024 * 1024 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < written.size(); ++i)
        written[i] = char(i * 13 + i / 4096);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(written), written.size());
    f.close();
    const struct {
        qint64 block;
        qint64 limit;
    } cases[] = {
        {1000, written.size()},
        {128 * 1024 - 1, written.size()},
        {128 * 1024, written.size()},
        {4096 * 84, written.size()},
        {4096 * 84, 4096 * 84 * 3 + 1}, // cut at the limit, in the fourth block
        {8 * 1024 * 1024, written.size()}, // the whole file in one block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blocks of " << c.block << ", limit " << c.limit);
        QByteArray inBlocks;
        ASSERT_EQ(readDataFileInBlocks(path, c.block, c.limit,
                                       [&](QByteArrayView block) {
                                           EXPECT_LE(block.size(), c.block);
                                           inBlocks += block.toByteArray();
                                           return true;
                                       }),
                  DataFileRead::Ok);
        EXPECT_TRUE(inBlocks == written.left(c.limit)) << inBlocks.size() << " bytes";
    }
}

TEST(DataFiles, ABlockReaderStopsWhenToldAndOpensOnlyRegularFiles)
{
    const QString path = test::homeFolder() + "/data.bin";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(10000, 'x'));
    f.close();
    int blocks = 0;
    EXPECT_EQ(readDataFileInBlocks(path, 1000, 1 << 20, [&](QByteArrayView) { return ++blocks < 3; }), DataFileRead::Ok);
    EXPECT_EQ(blocks, 3);

    const auto never = [](QByteArrayView) {
        ADD_FAILURE() << "read";
        return true;
    };
    EXPECT_EQ(readDataFileInBlocks(test::homeFolder() + "/none", 1000, 1 << 20, never), DataFileRead::Missing);
    EXPECT_EQ(readDataFileInBlocks(test::homeFolder(), 1000, 1 << 20, never), DataFileRead::NotRegular);
    const QString fifo = test::homeFolder() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readDataFileInBlocks(fifo, 1000, 1 << 20, never), DataFileRead::NotRegular);

    // A mapping opens only regular files too, and one that fails holds nothing.
    MappedDataFile mapped;
    ASSERT_EQ(mapped.map(path, 1 << 20), DataFileRead::Ok);
    EXPECT_EQ(mapped.bytes().size(), 10000);
    EXPECT_EQ(mapped.map(test::homeFolder(), 1 << 20), DataFileRead::NotRegular);
    EXPECT_TRUE(mapped.bytes().isEmpty());
    EXPECT_EQ(mapped.map(fifo, 1 << 20), DataFileRead::NotRegular);
    EXPECT_TRUE(mapped.bytes().isEmpty());
}
