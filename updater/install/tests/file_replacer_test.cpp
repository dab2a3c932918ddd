// Files put in place by rename: the new and the existing file, the mode rules, a symlink at the
// name, a folder that cannot be written, a program that runs while its file is replaced, and
// the update log's lines with the updater's own new copy.

#include "updater/install/file_replacer.h"
#include "updater/install/tests/test_files.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivo::update;
using namespace kivo::update::test;

namespace {

// The program folder is laid out as the updater's, with temp_update inside it holding the
// extracted copies.
class Replace : public testing::Test {
protected:
    void SetUp() override
    {
        program = kivo::test::homeFolder() + "/opt/kivo4/bin/";
        temp = program + "temp_update/";
        ASSERT_TRUE(QDir().mkpath(temp));
    }
    // Entries of the program folder other than the ones a test made: no temporary copy left.
    QStringList leftovers(const QStringList& expected) const
    {
        // Hidden entries are included, so a temporary copy left behind by the rename would show up
        // here.
        QStringList found = QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& e : expected)
            found.removeAll(e);
        // temp_update is the fixture's own folder and is never counted.
        found.removeAll("temp_update");
        return found;
    }

    QString program, temp;
};

} // namespace

TEST_F(Replace, NewAndExistingFilesTakeTheModeTheyShould)
{
    // A new file gets 0755 when its content starts like a program (ELF magic or "#!"), and 0644
    // otherwise. "#x" is two bytes but no "#!", and an empty file is data. An existing file keeps
    // its mode whatever its content, as data.bin with ELF bytes keeps 0600.
    struct Case {
        const char* what;
        const char* name;
        QByteArray content;
        int existingMode; // -1: no file there before
        unsigned mode;
    };
    const Case cases[] = {
        {"new data file", "BEACONS1.CSV", "Call,Country\n", -1, 0644},
        {"new program", "kivo4net", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(100, '\0'), -1, 0755},
        {"new script", "kivo4-help", "#!/bin/sh\necho help\n", -1, 0755},
        {"new file of two bytes", "v", "#x", -1, 0644},
        {"new empty file", "empty", "", -1, 0644},
        {"existing program keeps its mode", "kivo4", "new program", 0750, 0750},
        {"existing data keeps its mode", "data.bin", QByteArray("\x7f" "ELF", 4), 0600, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dest = program + c.name;
        if (c.existingMode >= 0) {
            writeFile(dest, "old");
            // chmod after writing sets exactly the case's mode, regardless of the umask writeFile
            // ran under.
            ASSERT_EQ(chmod(QFile::encodeName(dest).constData(), mode_t(c.existingMode)), 0);
        }
        writeFile(temp + c.name, c.content);
        int error = -1;
        bool timesKept = false;
        // error is preset to -1 so the test can see that success sets it to 0.
        ASSERT_TRUE(CopyFileWithRetries(temp + c.name, dest, &error, &timesKept));
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(timesKept);
        EXPECT_EQ(readFile(dest), c.content);
        const struct stat st = statOf(dest);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // & 07777 keeps the permission and set-id bits and drops the file-type bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(readFile(temp + c.name), c.content) << "the source stays for its owner to remove";
    }
    EXPECT_EQ(leftovers({"BEACONS1.CSV", "kivo4net", "kivo4-help", "v", "empty", "kivo4", "data.bin"}), QStringList{});
}

TEST_F(Replace, TheTimesComeFromTheExtractedFile)
{
    writeFile(temp + "kivo4", "new");
    // utimensat takes the access time first and the modification time second, set here to distinct
    // values down to the nanosecond.
    const timespec times[2] = {{1700000000, 123456789}, {1600000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(temp + "kivo4").constData(), times, 0), 0);
    int error = 0;
    bool timesKept = false;
    ASSERT_TRUE(CopyFileWithRetries(temp + "kivo4", program + "kivo4", &error, &timesKept));
    EXPECT_TRUE(timesKept);
    const struct stat st = statOf(program + "kivo4");
    // The copy carries the source's modification time exactly, nanoseconds included.
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
    // Reading for the copy may have touched the source's access time: the copy has it as it is.
    EXPECT_EQ(st.st_atim.tv_sec, statOf(temp + "kivo4").st_atim.tv_sec);
    // CopyFileTimes reports false when the source does not exist.
    EXPECT_FALSE(CopyFileTimes(temp + "nothing", program + "kivo4"));
}

TEST_F(Replace, ASymlinkAtTheNameIsReplacedAndItsTargetLeftAlone)
{
    const QString elsewhere = kivo::test::homeFolder() + "/elsewhere";
    writeFile(elsewhere, "not ours to touch");
    // The destination name is a symlink to a file outside the program folder.
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(program + "kivo4").constData()), 0);
    writeFile(temp + "kivo4", "new program");
    int error = 0;
    bool timesKept = false;
    ASSERT_TRUE(CopyFileWithRetries(temp + "kivo4", program + "kivo4", &error, &timesKept));
    // The link itself is replaced by a regular file, and its target's content is untouched.
    EXPECT_TRUE(S_ISREG(statOf(program + "kivo4").st_mode));
    EXPECT_EQ(readFile(program + "kivo4"), "new program");
    EXPECT_EQ(readFile(elsewhere), "not ours to touch");
    // "new program" starts with neither ELF magic nor "#!", so the new file gets the data mode
    // 0644, as a new file would.
    EXPECT_EQ(modeOf(program + "kivo4"), 0644u) << "the link's mode says nothing";
}

TEST_F(Replace, FailuresKeepTheOldFileAndTellTheSystemError)
{
    writeFile(temp + "kivo4", "new program");
    struct Case {
        const char* what;
        std::function<void()> make;
        QString source;
        QString dest;
        int error;
    };
    const QString locked = program + "locked/";
    ASSERT_TRUE(QDir().mkpath(locked));
    writeFile(locked + "kivo4", "old program");
    // A folder at the name gives EISDIR. A destination folder that does not exist gives ENOENT,
    // and so does a missing source.
    const Case cases[] = {
        {"a folder at the name", [&] { QDir().mkpath(program + "kivo4"); }, temp + "kivo4", program + "kivo4", EISDIR},
        {"no such folder", [] {}, temp + "kivo4", program + "gone/kivo4", ENOENT},
        {"no source", [] {}, temp + "missing", program + "x", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        int error = 0;
        // A null timesKept is accepted on failure.
        EXPECT_FALSE(CopyFileWithRetries(c.source, c.dest, &error, nullptr));
        EXPECT_EQ(error, c.error);
    }
    // The folder made by the first case is removed so it is not left in the program folder.
    QDir(program + "kivo4").removeRecursively();

    // A folder that cannot be written: three attempts, then its error; the old file stays.
    {
        // readOnly lives only in this block. When the file system cannot make the folder read-only
        // for this user, the rest of the case is skipped.
        kivo::test::ReadOnlyFolder readOnly(locked);
        if (!readOnly.ok())
            GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
        int error = 0;
        EXPECT_FALSE(CopyFileWithRetries(temp + "kivo4", locked + "kivo4", &error, nullptr));
        // Either permission error may come back, depending on the system.
        EXPECT_TRUE(error == EACCES || error == EPERM) << error;
        // The replacer gives the failing code in its log line as "Replace <name> Failed: <code>".
        const TFileReplacer replacer(temp, locked, "kivo4update");
        const TFileReplacer::TResult r = replacer.Replace("kivo4");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.logLine, QStringLiteral("Replace kivo4 Failed: %1").arg(r.errorCode));
        EXPECT_EQ(readFile(temp + "kivo4"), "new program") << "left for the folder's removal";
    }
    EXPECT_EQ(readFile(locked + "kivo4"), "old program");
    // Hidden entries are listed too, so this shows no temporary copy was left in the read-only
    // folder.
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"kivo4"});
}

TEST_F(Replace, ARunningProgramKeepsRunningWhileItsFileIsReplaced)
{
    // A copy of sleep stands for a running program of the suite.
    ASSERT_TRUE(QFile::copy("/bin/sleep", program + "kivo4"));
    // Owner read, write and execute make the existing file's mode 0700, which the replacement must
    // keep.
    QFile::setPermissions(program + "kivo4", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess running;
    running.start(program + "kivo4", {"60"});
    ASSERT_TRUE(running.waitForStarted(10000));

    ASSERT_TRUE(QFile::copy("/bin/true", temp + "kivo4"));
    int error = 0;
    bool timesKept = false;
    // The file is replaced while kivo4 runs from it. The running process keeps its old file, and
    // the name now refers to the new one.
    ASSERT_TRUE(CopyFileWithRetries(temp + "kivo4", program + "kivo4", &error, &timesKept)) << error;
    EXPECT_EQ(readFile(program + "kivo4"), readFile("/bin/true"));
    EXPECT_EQ(modeOf(program + "kivo4"), 0700u);
    // The process has not ended within 300 ms, so it still runs from its original file.
    EXPECT_FALSE(running.waitForFinished(300)) << "still running from the file it started with";
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished(10000);

    // The new file is the program from now on.
    QProcess next;
    // The name now runs /bin/true, which exits with code 0.
    next.start(program + "kivo4", {});
    ASSERT_TRUE(kivo::test::hasEnded(next, 10000));
    EXPECT_EQ(next.exitCode(), 0);
}

TEST_F(Replace, TheReplacerGivesTheLogsLinesAndKeepsTheRunningUpdater)
{
    const TFileReplacer replacer(temp, program, "kivo4update");
    writeFile(temp + "kivo4", "new main program");
    writeFile(program + "kivo4", "old main program");
    // A successful Replace also removes the extracted copy from temp.
    TFileReplacer::TResult r = replacer.Replace("kivo4");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.logLine, "Replaced kivo4");
    EXPECT_EQ(readFile(program + "kivo4"), "new main program");
    EXPECT_FALSE(QFile::exists(temp + "kivo4")) << "the extracted copy is gone";

    // With no extracted copy the result carries ENOENT as errorCode, and the log line quotes the
    // same code.
    r = replacer.Replace("missing");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorCode, ENOENT);
    EXPECT_EQ(r.logLine, QStringLiteral("Replace missing Failed: %1").arg(ENOENT));

    // The updater's own file, whatever its case in the list.
    EXPECT_TRUE(replacer.IsOwnFile("KIVO4UPDATE"));
    EXPECT_FALSE(replacer.IsOwnFile("kivo4update.ini"));
    EXPECT_EQ(replacer.NewOwnFileName(), "new_kivo4update");
    writeFile(program + "kivo4update", "running updater");
    writeFile(temp + "Kivo4Update", QByteArray("\x7f" "ELF new updater", 16));
    // The running updater's file is not touched. The new copy goes to new_kivo4update, with 0755
    // because it starts with ELF magic, and the extracted "Kivo4Update" is removed whatever its
    // case in the list.
    r = replacer.ReplaceOwnFile("Kivo4Update");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.logLine, "kivo4update will be replaced when KIVO starts.");
    EXPECT_EQ(readFile(program + "kivo4update"), "running updater");
    EXPECT_EQ(readFile(program + "new_kivo4update"), QByteArray("\x7f" "ELF new updater", 16));
    EXPECT_EQ(modeOf(program + "new_kivo4update"), 0755u);
    EXPECT_FALSE(QFile::exists(temp + "Kivo4Update"));

    // The extracted copy is already gone, so a second attempt fails with ENOENT.
    r = replacer.ReplaceOwnFile("kivo4update");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.logLine, QStringLiteral("ReplaceEx kivo4updateFailed: %1").arg(ENOENT));
    // Only the three files the test made remain in the program folder.
    EXPECT_EQ(leftovers({"kivo4", "kivo4update", "new_kivo4update"}), QStringList{});
}
