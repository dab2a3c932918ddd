#include "platform/rtl/file_checks.h"

#include "platform/rtl/kivo_exceptions.h"

#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

TEST(SetAsideFile, KeepsEveryRefusedCopyUnderTheNextFreeNumber)
{
    const QString dir = kivo::test::homeFolder() + "/aside";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/Radio 1.ctr";
    // Names already taken in three ways: a file, a directory and a link that leads nowhere.
    writeFile(path + ".bad", "first");
    ASSERT_TRUE(QDir().mkpath(path + ".2.bad/inside"));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", path + ".3.bad"));

    writeFile(path, "second");
    EXPECT_EQ(kivo::setAsideFile(path), path + ".4.bad");
    writeFile(path, "third");
    EXPECT_EQ(kivo::setAsideFile(path), path + ".5.bad");

    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readFile(path + ".bad"), "first");
    EXPECT_TRUE(QFileInfo(path + ".2.bad/inside").isDir());
    EXPECT_TRUE(QFileInfo(path + ".3.bad").isSymLink());
    EXPECT_EQ(readFile(path + ".4.bad"), "second");
    EXPECT_EQ(readFile(path + ".5.bad"), "third");
}

TEST(SetAsideFile, FirstCopyIsNamedBad)
{
    const QString path = kivo::test::homeFolder() + "/kivo4.cfg";
    writeFile(path, "x");
    EXPECT_EQ(kivo::setAsideFile(path), path + ".bad");
    EXPECT_EQ(readFile(path + ".bad"), "x");
}

TEST(SetAsideFile, MissingFileIsAnError)
{
    EXPECT_THROW(kivo::setAsideFile(kivo::test::homeFolder() + "/no such file"), kivo::InOutError);
}

TEST(RegularFile, OnlyPlainFilesAndLinksToThemCount)
{
    const QString dir = kivo::test::homeFolder();
    writeFile(dir + "/plain", "x");
    ASSERT_TRUE(QFile::link(dir + "/plain", dir + "/link"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir + "/folder"));
    EXPECT_TRUE(kivo::isRegularFile(dir + "/plain"));
    EXPECT_TRUE(kivo::isRegularFile(dir + "/link"));
    EXPECT_FALSE(kivo::isRegularFile(dir + "/fifo"));
    EXPECT_FALSE(kivo::isRegularFile(dir + "/folder"));
    EXPECT_FALSE(kivo::isRegularFile(dir + "/missing"));
    EXPECT_FALSE(kivo::isRegularFile("/dev/null"));
}
