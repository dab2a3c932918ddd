// The private temporary folder and ClearFolder: files go, subfolders stay, links are removed
// and never followed; a link or a file at the folder's name is never used.

#include "updater/install/update_folders.h"
#include "updater/install/tests/test_files.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace kivo::update;
using namespace kivo::update::test;

namespace {

// Makes a symbolic link at `at` to `target`; the target need not exist, which the dangling-link
// cases rely on. ASSERT_EQ here returns only from this helper, so the calling test goes on after a
// failed link.
void link(const QString& target, const QString& at)
{
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// Each case gets a program folder under the test home and an outside folder holding one user file
// that must survive every case; only the temporary folder's path is worked out here, the folder
// itself is not made.
class UpdateFolders : public testing::Test {
protected:
    void SetUp() override
    {
        program = kivo::test::homeFolder() + "/opt/kivo4/bin/";
        outside = kivo::test::homeFolder() + "/outside/";
        ASSERT_TRUE(QDir().mkpath(program));
        ASSERT_TRUE(QDir().mkpath(outside));
        writeFile(outside + "keep.txt", "the user's");
        temp = TempUpdateFolder(program);
    }
    QStringList entries(const QString& folder) const
    {
        // Hidden and System are needed so dot files and links, dangling ones included, are listed;
        // without them a leftover entry could go unseen and the equality checks would pass
        // wrongly.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    QString program, outside, temp;
};

} // namespace

TEST_F(UpdateFolders, TheFolderLiesInTheProgramFolder)
{
    EXPECT_EQ(temp, program + "temp_update/");
    EXPECT_EQ(TempUpdateFolder("/Opt/Kivo4"), "/Opt/Kivo4/temp_update/") << "case kept";
}

TEST_F(UpdateFolders, ClearFolderRemovesFilesAndLinksButNoSubfolder)
{
    ASSERT_TRUE(QDir().mkpath(temp + "sub"));
    writeFile(temp + "a.cab", "cab");
    writeFile(temp + ".hidden", "h");
    writeFile(temp + "sub/inner", "stays");
    link(outside + "keep.txt", temp + "file_link");
    link(outside, temp + "folder_link");
    // The target inside temp is never made, so this link dangles.
    link(temp + "gone", temp + "dangling");

    EXPECT_TRUE(ClearFolder(temp));
    EXPECT_EQ(entries(temp), QStringList{"sub"});
    EXPECT_EQ(entries(temp + "sub"), QStringList{"inner"});
    // The outside folder still holding only keep.txt shows that neither the file link nor the
    // folder link was followed.
    EXPECT_EQ(entries(outside), QStringList{"keep.txt"}) << "nothing was followed";

    EXPECT_FALSE(ClearFolder(program + "missing/"));
    // A link to a folder is not cleared through.
    link(outside, program + "linked");
    // The trailing slash is dropped before the O_NOFOLLOW open, so the open fails on the link
    // itself and nothing behind it is touched.
    EXPECT_FALSE(ClearFolder(program + "linked/"));
    EXPECT_EQ(entries(outside), QStringList{"keep.txt"});
}

TEST_F(UpdateFolders, TheFolderIsMadeOrEmptiedAndPrivate)
{
    QString error;
    ASSERT_TRUE(PrepareTempUpdateFolder(temp, &error)) << qPrintable(error);
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_EQ(modeOf(temp), 0700u);

    // Left from a run that was cut off, and opened up meanwhile.
    writeFile(temp + "old.cab", "old");
    // 0755 plays a folder someone opened up; the next prepare must both empty it and set it back
    // to 0700.
    ASSERT_EQ(chmod(QFile::encodeName(temp).constData(), 0755), 0);
    ASSERT_TRUE(PrepareTempUpdateFolder(temp, &error)) << qPrintable(error);
    EXPECT_EQ(entries(temp), QStringList{});
    EXPECT_EQ(modeOf(temp), 0700u);

    // Made private whatever the umask.
    ASSERT_TRUE(RemoveTempUpdateFolder(temp));
    // With umask 0277, mkdir's 0700 becomes 0500, so the 0700 check below passes only because the
    // mode is set explicitly afterwards.
    const mode_t old = umask(0277);
    EXPECT_TRUE(PrepareTempUpdateFolder(temp, &error)) << qPrintable(error);
    umask(old);
    EXPECT_EQ(modeOf(temp), 0700u);
}

TEST_F(UpdateFolders, ALinkOrAFileAtTheNameIsNeverUsed)
{
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // Each case plants a different non-folder at the temporary folder's name; they run in turn in
    // one fixture, so each must remove its own entry.
    const Case cases[] = {
        {"link to a folder", [&] { link(outside, program + "temp_update"); }},
        {"dangling link", [&] { link(outside + "none", program + "temp_update"); }},
        {"file", [&] { writeFile(program + "temp_update", "a file"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        QString error;
        // mkdir reports EEXIST in all three cases, so the refusal comes from the no-follow open or
        // the checks after it.
        EXPECT_FALSE(PrepareTempUpdateFolder(temp, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(entries(outside), QStringList{"keep.txt"});
        // Had the link been followed, the outside folder would have been made 0700.
        EXPECT_NE(modeOf(outside), 0700u) << "the folder a link points to is not made ours";
        // ClearFolder cannot open the planted entry, so the removal fails before rmdir is tried.
        EXPECT_FALSE(RemoveTempUpdateFolder(temp));
        EXPECT_TRUE(QFileInfo(program + "temp_update").isSymLink() || QFileInfo(program + "temp_update").isFile());
        // Removes the planted link or file so the next case starts from an empty name.
        QFile::remove(program + "temp_update");
    }
}

TEST_F(UpdateFolders, RemovalFailsWhileASubfolderIsLeft)
{
    ASSERT_TRUE(PrepareTempUpdateFolder(temp));
    writeFile(temp + "kivo4", "x");
    ASSERT_TRUE(QDir().mkpath(temp + "sub"));
    // The file is deleted but rmdir fails because "sub" is still there.
    EXPECT_FALSE(RemoveTempUpdateFolder(temp));
    EXPECT_EQ(entries(temp), QStringList{"sub"}) << "the files went all the same";
    QDir(temp + "sub").removeRecursively();
    EXPECT_TRUE(RemoveTempUpdateFolder(temp));
    EXPECT_FALSE(QFileInfo::exists(temp));
    // On a missing folder the ClearFolder step fails, so removal reports false.
    EXPECT_FALSE(RemoveTempUpdateFolder(temp)) << "nothing to remove";
}
