/*
 * Tests TVersionManifest, the per-file version list kept as kivo4versions.ini in a program folder.
 * It reads what an install wrote: a BOM, CRLF line ends, duplicate names, and blanks around
 * values. It saves changes whole in the file's own style. It refuses names or versions that would
 * corrupt the file, and it leaves a file or folder it cannot read or replace as it was.
 */
#include "updater/core/version_manifest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kivo::update;

namespace {

// Gives a marker on a failed open, so a missing file shows up as a mismatch rather than as an
// empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The file is closed when f goes out of scope, before the test reads it.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class VersionManifest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The manifest's file name inside its program folder; FilePath must match it exactly.
    QString path = dir.path() + "/kivo4versions.ini";
};

TEST_F(VersionManifest, AMissingFileIsAnEmptyManifest)
{
    // With no file, Read succeeds with no names, and any lookup gives an empty version.
    TVersionManifest manifest(dir.path());
    EXPECT_EQ(manifest.FilePath(), path);
    EXPECT_TRUE(manifest.Read());
    EXPECT_TRUE(manifest.Names().isEmpty());
    EXPECT_EQ(manifest.Version("kivo4"), "");
}

TEST_F(VersionManifest, ReadsWhatTheInstallWritesAndKeepsTheCaseOfNames)
{
    // A BOM, CRLF, a duplicate of kivo4 and a spaced value, plus a name in another section that
    // must not be read.
    writeAll(path, "\xEF\xBB\xBF[versions]\r\nkivo4=4.0.0.0\r\nKivo4=3.9.0.0\r\nkivo4=1.0\r\nkivo4net = 4.0.0.0 \r\n[Other]\r\nkivo4dsi=1.0\r\n");
    TVersionManifest manifest(dir.path() + "/");
    ASSERT_TRUE(manifest.Read());
    // The [versions] header matches whatever its case; names keep their case, so kivo4 and Kivo4
    // are two names; a repeat is kept once.
    EXPECT_EQ(manifest.Names(), QStringList({"kivo4", "Kivo4", "kivo4net"}));
    EXPECT_EQ(manifest.Version("kivo4"), "4.0.0.0"); // the first of two
    EXPECT_EQ(manifest.Version("Kivo4"), "3.9.0.0");
    // Lookup is case-sensitive, unlike the section header.
    EXPECT_EQ(manifest.Version("KIVO4"), "");
    EXPECT_EQ(manifest.Version("kivo4net"), "4.0.0.0");
    EXPECT_EQ(manifest.Version("kivo4dsi"), "");
}

TEST_F(VersionManifest, SavesWholeAndReadsBack)
{
    writeAll(path, "[Versions]\nkivo4=4.0.0.0\nkivo4net=4.0.0.0\n");
    TVersionManifest manifest(dir.path());
    ASSERT_TRUE(manifest.Read());
    EXPECT_TRUE(manifest.SetVersion("kivo4net", "4.0.1.0"));
    EXPECT_TRUE(manifest.SetVersion("kivo_r8ab.so", "4.0.0.7"));
    QString error;
    ASSERT_TRUE(manifest.Save(&error)) << error.toStdString();
    // The header keeps its written case, line ends stay LF, existing lines keep their order, and
    // the new name is appended.
    EXPECT_EQ(readAll(path), "[Versions]\nkivo4=4.0.0.0\nkivo4net=4.0.1.0\nkivo_r8ab.so=4.0.0.7\n");

    TVersionManifest again(dir.path());
    ASSERT_TRUE(again.Read());
    EXPECT_EQ(again.Version("kivo4net"), "4.0.1.0");
    EXPECT_EQ(again.Version("kivo_r8ab.so"), "4.0.0.7");
}

TEST_F(VersionManifest, RefusesNamesTheFileCannotHold)
{
    TVersionManifest manifest(dir.path());
    // Names that are empty, hold "=", start like a comment or section, carry edge blanks, or hold
    // line breaks are refused, as is a version with line breaks.
    const std::pair<QString, QString> refused[] = {
        {"", "1.0"}, {"a=b", "1.0"}, {";kivo4", "1.0"}, {"[kivo4]", "1.0"},
        {" kivo4", "1.0"}, {"kivo4 ", "1.0"}, {"kivo\n4", "1.0"}, {"kivo4", "1.0\r\n[Versions]"},
    };
    for (const auto& [name, version] : refused)
        EXPECT_FALSE(manifest.SetVersion(name, version)) << name.toStdString();
    // A refused SetVersion stores nothing.
    EXPECT_TRUE(manifest.Names().isEmpty());
}

TEST_F(VersionManifest, LeavesWhatItCannotReadOrWriteAsItWas)
{
    // A folder at the file's name is not read, and cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(path));
    // Read fails with an error, and Save fails without replacing the folder.
    TVersionManifest manifest(dir.path());
    QString error;
    EXPECT_FALSE(manifest.Read(&error));
    EXPECT_FALSE(error.isEmpty());
    manifest.SetVersion("kivo4", "4.0.0.0");
    EXPECT_FALSE(manifest.Save(&error));
    EXPECT_TRUE(QFileInfo(path).isDir());

    // A program folder that is gone.
    TVersionManifest gone(dir.path() + "/gone");
    // A missing folder reads as an empty manifest, but Save does not create the folder.
    EXPECT_TRUE(gone.Read());
    gone.SetVersion("kivo4", "4.0.1.0");
    EXPECT_FALSE(gone.Save(&error));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/gone"));
}

} // namespace
