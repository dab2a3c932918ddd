#include "platform/gui/program_end.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kFolderVariable = "KIVO_PROGRAM_END_FOLDER";

void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

} // namespace

// What a program has pending when it ends: run in a process of its own (this test program,
// started again by the test below with only this case), which EndProgram ends.
TEST(ProgramEnd, EndsAProgramStartedForIt)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ProgramEnd.FinishesWhatIsPendingAndSkipsTheTeardown";
    // An object deleted later: its destructor runs.
    auto* later = new QObject;
    QObject::connect(later, &QObject::destroyed, [folder] { touch(folder + "/deleted"); });
    later->deleteLater();
    // A task of the pool still running when the program ends: it completes.
    QThreadPool::globalInstance()->start([folder] {
        QThread::msleep(300);
        touch(folder + "/task");
    });
    // Buffered output of a C stream: it reaches its file.
    FILE* out = std::fopen(qPrintable(folder + "/stream"), "w");
    ASSERT_NE(out, nullptr);
    static char buffer[4096];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    std::fputs("kept", out);
    // An exit handler: the teardown it stands for is skipped.
    static QString exitMark;
    exitMark = folder + "/exit-handler";
    std::atexit([] { touch(exitMark); });
    kivo::EndProgram(7);
}

TEST(ProgramEnd, FinishesWhatIsPendingAndSkipsTheTeardown)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFolderVariable), folder.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProgramEnd.EndsAProgramStartedForIt")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 7);
    EXPECT_TRUE(QFile::exists(folder.filePath("deleted"))) << "the deferred deletion ran";
    EXPECT_TRUE(QFile::exists(folder.filePath("task"))) << "the pool's task completed";
    QFile stream(folder.filePath("stream"));
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_EQ(stream.readAll(), QByteArray("kept")) << "the stream's buffer was written";
    EXPECT_FALSE(QFile::exists(folder.filePath("exit-handler"))) << "the exit handlers did not run";
}
