#include "platform/app/file_writer.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivo;

namespace {

using test::fileContents;

mode_t writerModeOf(const QString& path)
{
    return mode_t(test::fileMode(path));
}

// More than the writer holds back, so that both its direct writes and its flush are used.
QByteArray newContents()
{
    QByteArray bytes;
    for (int line = 0; bytes.size() < 200 * 1024; ++line)
        bytes += QByteArray::number(line) + " 6070.0 AM Radio\n";
    return bytes;
}

const QByteArray kOld("the listener's old scan list\n");

// What stands at the name before the write.
enum class Before { Nothing, File0644, File0600, LinkToFile, DanglingLink, Folder };

struct WriterCase {
    const char* name;
    Before before;
    FileAccess access;
    // What makes the write fail: a step of the writer, a file-size limit, a folder nobody may
    // write in (nothing when the write succeeds).
    FileWriteStep injected = FileWriteStep::None;
    std::optional<unsigned long long> sizeLimit;
    bool readOnlyFolder = false;
    // Expected: the failed step (None: success) and the file's mode afterwards.
    FileWriteStep failedStep = FileWriteStep::None;
    mode_t mode = 0600;
    // A disk of its own with this many kilobytes left free once the old file is there; or one
    // whose sync fails for real (its blocks cannot be stored).
    std::optional<unsigned> freeKilobytes;
    bool syncFailsForReal = false;
};

const WriterCase kWriterCases[] = {
    {"new file is the user's alone", Before::Nothing, FileAccess::KeepExisting, {}, {}, false, {}, 0600, {}, false},
    {"existing file keeps its mode", Before::File0644, FileAccess::KeepExisting, {}, {}, false, {}, 0644, {}, false},
    {"user-only file narrowed", Before::File0644, FileAccess::UserOnly, {}, {}, false, {}, 0600, {}, false},
    {"private file stays private", Before::File0600, FileAccess::KeepExisting, {}, {}, false, {}, 0600, {}, false},
    {"link followed, link kept", Before::LinkToFile, FileAccess::KeepExisting, {}, {}, false, {}, 0644, {}, false},
    {"dangling link makes its file", Before::DanglingLink, FileAccess::KeepExisting, {}, {}, false, {}, 0600, {}, false},
    {"create fails", Before::File0644, FileAccess::KeepExisting, FileWriteStep::Create, {}, false,
     FileWriteStep::Create, 0644, {}, false},
    {"write fails", Before::File0644, FileAccess::KeepExisting, FileWriteStep::Write, {}, false,
     FileWriteStep::Write, 0644, {}, false},
    {"flush fails", Before::File0644, FileAccess::KeepExisting, FileWriteStep::Flush, {}, false,
     FileWriteStep::Flush, 0644, {}, false},
    {"sync fails", Before::File0644, FileAccess::KeepExisting, FileWriteStep::Sync, {}, false,
     FileWriteStep::Sync, 0644, {}, false},
    {"rename fails", Before::File0644, FileAccess::KeepExisting, FileWriteStep::Rename, {}, false,
     FileWriteStep::Rename, 0644, {}, false},
    {"disk full at once", Before::File0644, FileAccess::KeepExisting, {}, 0, false, FileWriteStep::Write, 0644, {}, false},
    {"disk full part way", Before::File0644, FileAccess::KeepExisting, {}, 1000, false, FileWriteStep::Write, 0644, {}, false},
    {"disk full at the link's file", Before::LinkToFile, FileAccess::KeepExisting, {}, 100, false,
     FileWriteStep::Write, 0644, {}, false},
    {"folder not writable", Before::File0644, FileAccess::KeepExisting, {}, {}, true, FileWriteStep::Create, 0644, {}, false},
    {"folder at the name", Before::Folder, FileAccess::KeepExisting, {}, {}, false, FileWriteStep::Create, 0755, {}, false},
    // A real disk nearly full: the new file is made, part of it is written, then the disk is full.
    {"no room left on the disk", Before::File0644, FileAccess::KeepExisting, {}, {}, false, FileWriteStep::Write, 0644, 0, false},
    {"4 KB left on the disk", Before::File0644, FileAccess::KeepExisting, {}, {}, false, FileWriteStep::Write, 0644, 4, false},
    {"8 KB left on the disk", Before::File0644, FileAccess::KeepExisting, {}, {}, false, FileWriteStep::Write, 0644, 8, false},
    {"new file with 4 KB left", Before::Nothing, FileAccess::KeepExisting, {}, {}, false, FileWriteStep::Write, 0, 4, false},
    // Every write taken, but the disk cannot store the blocks: only the sync tells.
    {"sync fails on the disk", Before::File0644, FileAccess::KeepExisting, {}, {}, false, FileWriteStep::Sync, 0644,
     {}, true},
};

class FileWriterCases : public testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override
    {
        const WriterCase& c = GetParam();
        folder_ = test::homeFolder() + QStringLiteral("/lists/");
        // A disk of its own: the old file and the new one on it, its filler beside them.
        const QString disk = test::homeFolder() + QStringLiteral("/disk");
        if (c.freeKilobytes) {
            small_.emplace(disk, 64);
            if (!small_->ok())
                GTEST_SKIP() << "no small file system here: " << small_->whyNot().toStdString();
            folder_ = disk + QStringLiteral("/lists/");
        } else if (c.syncFailsForReal) {
            unsyncable_.emplace(disk);
            if (!unsyncable_->ok())
                GTEST_SKIP() << "no file system that fails its sync here: " << unsyncable_->whyNot().toStdString();
            folder_ = disk + QStringLiteral("/lists/");
        }
        ASSERT_TRUE(QDir().mkpath(folder_));
        ASSERT_TRUE(QDir().mkpath(test::homeFolder() + QStringLiteral("/elsewhere")));
    }
    void TearDown() override { FileWriter::failStepForTesting(FileWriteStep::None, 0); }

    // The name written, and the file that holds the bytes (the link's file for a link).
    QString name() const { return folder_ + QStringLiteral("Europe.scn"); }
    QString holder(Before before) const
    {
        return before == Before::LinkToFile || before == Before::DanglingLink
            ? test::homeFolder() + QStringLiteral("/elsewhere/Europe.scn")
            : name();
    }

    void prepare(Before before) const
    {
        const auto writeOld = [&](const QString& path, mode_t mode) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(kOld), kOld.size());
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        };
        switch (before) {
        case Before::Nothing:
            break;
        case Before::File0644:
            writeOld(name(), 0644);
            break;
        case Before::File0600:
            writeOld(name(), 0600);
            break;
        case Before::LinkToFile:
            writeOld(holder(before), 0644);
            ASSERT_TRUE(QFile::link(QStringLiteral("../elsewhere/Europe.scn"), name()));
            break;
        case Before::DanglingLink:
            ASSERT_TRUE(QFile::link(holder(before), name()));
            break;
        case Before::Folder:
            ASSERT_TRUE(QDir().mkpath(name()));
            ASSERT_EQ(::chmod(QFile::encodeName(name()).constData(), 0755), 0);
            break;
        }
    }

    // Every file in the two folders: nothing but the file itself is there afterwards.
    QStringList entries() const
    {
        QStringList names = QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot);
        names += QDir(test::homeFolder() + QStringLiteral("/elsewhere"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return names;
    }

    QString folder_;
    std::optional<test::SmallFileSystem> small_;
    std::optional<test::UnsyncableFileSystem> unsyncable_;
};

TEST_P(FileWriterCases, ReplacesOnlyWhenEveryStepSucceeded)
{
    const WriterCase& c = GetParam();
    prepare(c.before);
    if (HasFatalFailure())
        return;
    const QByteArray bytes = newContents();
    if (c.freeKilobytes) {
        ASSERT_TRUE(small_->leaveFree(*c.freeKilobytes)) << small_->freeKilobytes() << " KB free";
    }

    FileWriter::failStepForTesting(c.injected, EIO);
    std::optional<test::FileSizeLimit> limit;
    if (c.sizeLimit)
        limit.emplace(*c.sizeLimit);
    std::optional<test::ReadOnlyFolder> readOnly;
    if (c.readOnlyFolder) {
        readOnly.emplace(folder_);
        if (!readOnly->ok())
            GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
    }
    FileWriteError error;
    const bool ok = writeFile(name(), bytes, &error, c.access);
    readOnly.reset();
    limit.reset();
    FileWriter::failStepForTesting(FileWriteStep::None, 0);

    EXPECT_EQ(ok, c.failedStep == FileWriteStep::None);
    EXPECT_EQ(error.step, c.failedStep);
    // The name (and the file a link names), and nothing else: no new file left behind.
    const qsizetype names = c.before == Before::Nothing ? (ok ? 1 : 0)
        : c.before == Before::LinkToFile                ? 2
        : c.before == Before::DanglingLink              ? (ok ? 2 : 1)
                                                        : 1;
    EXPECT_EQ(entries(), QStringList(names, QStringLiteral("Europe.scn")))
        << "a new file was left behind, or the old one went";
    if (c.before == Before::Folder) {
        EXPECT_TRUE(QFileInfo(name()).isDir());
    } else if (ok) {
        EXPECT_EQ(fileContents(holder(c.before)), bytes);
    } else if (c.before != Before::Nothing) {
        EXPECT_EQ(fileContents(holder(c.before)), kOld);
    }
    if (c.before == Before::LinkToFile || c.before == Before::DanglingLink) {
        EXPECT_TRUE(QFileInfo(name()).isSymLink());
    }
    EXPECT_EQ(writerModeOf(holder(c.before)), c.mode);
    if (!ok) {
        EXPECT_NE(error.code, 0);
        EXPECT_TRUE(error.text.contains(QDir::toNativeSeparators(name()))) << error.text.toStdString();
        EXPECT_TRUE(error.text.contains(QString::fromLocal8Bit(std::strerror(error.code))))
            << error.text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FileWriterCases, testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return test::caseName(info.index, info.param.name); });

TEST(FileWriter, NewFilesAreTheUsersAloneWhateverTheUmask)
{
    const QString path = test::homeFolder() + QStringLiteral("/export.csv");
    const mode_t old = ::umask(0);
    const bool ok = writeFile(path, QByteArray("a,b\n"));
    ::umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(writerModeOf(path), mode_t(0600));
}

// Settings, logs, keys and caches are the user's alone whatever the umask; a document the user
// makes to keep or share follows the umask as every program's new file does; a file that is
// there keeps its mode either way (unless it is to be the user's alone).
TEST(FileWriter, PrivateFilesAreTheUsersAloneAndDocumentsFollowTheUmask)
{
    struct Case {
        const char* name;
        FileAccess access;
        mode_t umask;
        std::optional<mode_t> before; // the mode of the file that is there
        mode_t expected;
    };
    const Case cases[] = {
        {"private, umask 022", FileAccess::KeepExisting, 022, {}, 0600},
        {"private, umask 000", FileAccess::KeepExisting, 0, {}, 0600},
        {"user only, umask 000", FileAccess::UserOnly, 0, {}, 0600},
        {"user only narrows", FileAccess::UserOnly, 022, 0644, 0600},
        {"document, umask 022", FileAccess::UserDocument, 022, {}, 0644},
        {"document, umask 002", FileAccess::UserDocument, 002, {}, 0664},
        {"document, umask 000", FileAccess::UserDocument, 0, {}, 0666},
        {"document, umask 077", FileAccess::UserDocument, 077, {}, 0600},
        {"document kept private", FileAccess::UserDocument, 022, 0600, 0600},
        {"document keeps its mode", FileAccess::UserDocument, 0, 0640, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::homeFolder() + QStringLiteral("/Europe.scn");
        QFile::remove(path);
        if (c.before) {
            ASSERT_TRUE(writeFile(path, kOld));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), *c.before), 0);
        }
        const mode_t old = ::umask(c.umask);
        FileWriteError error;
        const bool ok = writeFile(path, newContents(), &error, c.access);
        ::umask(old);
        ASSERT_TRUE(ok) << error.text.toStdString();
        EXPECT_EQ(writerModeOf(path), c.expected);
        EXPECT_EQ(fileContents(path), newContents());
        EXPECT_EQ(QDir(test::homeFolder()).entryList({QStringLiteral("*Europe*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Europe.scn")});
    }
}

TEST(FileWriter, StreamedWritesAfterAFailureAreRefusedAndNothingIsReplaced)
{
    const QString path = test::homeFolder() + QStringLiteral("/export.csv");
    ASSERT_TRUE(writeFile(path, kOld));
    FileWriter file(path);
    ASSERT_TRUE(file.open());
    {
        test::FileSizeLimit limit(10);
        ASSERT_TRUE(limit.ok());
        // Small writes are held back; the failure shows by the time the device lets go of them.
        qint64 written = 0;
        for (int row = 0; row < 20000 && written >= 0; ++row)
            written = file.write("6070,AM,Radio Station\n");
        EXPECT_EQ(written, -1);
        EXPECT_EQ(file.error().step, FileWriteStep::Write);
        EXPECT_EQ(file.error().code, EFBIG);
    }
    EXPECT_EQ(file.write("more"), -1);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorString(), file.error().text);
    EXPECT_EQ(fileContents(path), kOld);
}

TEST(FileWriter, AWriterDroppedBeforeItsCommitLeavesTheOldFile)
{
    const QString path = test::homeFolder() + QStringLiteral("/export.csv");
    ASSERT_TRUE(writeFile(path, kOld));
    {
        FileWriter file(path);
        ASSERT_TRUE(file.open());
        file.write(newContents());
    }
    EXPECT_EQ(fileContents(path), kOld);
    EXPECT_EQ(QDir(test::homeFolder()).entryList({QStringLiteral("*export*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("export.csv")});
}

TEST(FileWriter, AnEmptyFileIsAFileToo)
{
    const QString path = test::homeFolder() + QStringLiteral("/empty.txt");
    ASSERT_TRUE(writeFile(path, kOld));
    ASSERT_TRUE(writeFile(path, QByteArray()));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

} // namespace
