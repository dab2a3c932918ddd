// The update run's registration step over the real steps: the registration program runs in the
// program folder while the window goes on answering, the next step follows its end with what
// it said; steps that go while it runs let it finish unheard, an application that ends kills it.

#include "updater/main/update_program_steps.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <memory>
#include <optional>

using namespace kivo::update;
using kivo::test::waitUntil;

namespace {

struct TRegisterAnswer {
    bool ok = false;
    QString error;
};

class UpdateStepsRegister : public testing::Test {
protected:
    void SetUp() override
    {
        programFolder = kivo::test::homeFolder() + "/opt/Kivo4/";
        QDir().mkpath(programFolder);
        pidFile = kivo::test::homeFolder() + "/pid";
        log = kivo::test::homeFolder() + "/calls.log";
    }

    // Steps whose registration program is a script that notes its process id, its folder and
    // its arguments, runs `extra` and exits with `status`.
    std::unique_ptr<TUpdateSteps> stepsWith(int status, const QByteArray& extra = QByteArray())
    {
        TUpdateStepsSetup setup;
        setup.ProgramFolder = programFolder;
        setup.TempFolder = programFolder + "temp_update/";
        setup.RegistrationTool = kivo::test::writeScript(
            kivo::test::homeFolder() + "/tools/regsvr",
            "echo $$ > \"" + pidFile.toUtf8() + "\"\n(pwd; for a in \"$@\"; do echo \"$a\"; done) > \"" + log.toUtf8() + "\"\n"
                + extra + "exit " + QByteArray::number(status) + "\n");
        return std::make_unique<TUpdateSteps>(setup, QDBusConnection::sessionBus());
    }

    qint64 pid() const { return kivo::test::fileContents(pidFile).trimmed().toLongLong(); }

    QString programFolder, pidFile, log;
};

} // namespace

// What the next step hears: success, or the program's failure with what it said.
TEST_F(UpdateStepsRegister, TheNextStepHearsWhatTheProgramSaid)
{
    const struct {
        const char* name;
        int status;
        QByteArray extra;
        bool ok;
        QString errorEnd;
    } cases[] = {
        {"registered", 0, "", true, ""},
        {"refused", 3, "echo 'kivo4regsvr: cannot load libkivo_r8ab.so' >&2\n", false,
         "failed with exit status 3 for \"libkivo_r8ab.so\": kivo4regsvr: cannot load libkivo_r8ab.so"},
        {"crashed", 0, "kill -SEGV $$\n", false, "crashed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto steps = stepsWith(c.status, c.extra);
        std::optional<TRegisterAnswer> answer;
        steps->Register(QStringLiteral("libkivo_r8ab.so"), [&](bool ok, const QString& error) { answer = TRegisterAnswer{ok, error}; });
        EXPECT_FALSE(answer) << "the step goes on from the event loop";
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->ok, c.ok);
        if (c.ok)
            EXPECT_TRUE(answer->error.isEmpty()) << qPrintable(answer->error);
        else
            EXPECT_TRUE(answer->error.startsWith("The registration program \"") && answer->error.endsWith(c.errorEnd))
                << qPrintable(answer->error);
        EXPECT_EQ(QString::fromUtf8(kivo::test::fileContents(log)),
                  QDir(programFolder).absolutePath() + "\n-q\nlibkivo_r8ab.so\n");
    }
}

TEST_F(UpdateStepsRegister, AProgramThatCannotStartIsAFailure)
{
    TUpdateStepsSetup setup;
    setup.ProgramFolder = programFolder;
    setup.TempFolder = programFolder + "temp_update/";
    setup.RegistrationTool = kivo::test::homeFolder() + "/no such regsvr";
    TUpdateSteps steps(setup, QDBusConnection::sessionBus());
    std::optional<TRegisterAnswer> answer;
    steps.Register(QStringLiteral("libkivo_r8ab.so"), [&](bool ok, const QString& error) { answer = TRegisterAnswer{ok, error}; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->ok);
    EXPECT_TRUE(answer->error.startsWith("The registration program \"" + setup.RegistrationTool + "\" could not be started: "))
        << qPrintable(answer->error);
}

// The updater's window closes (its steps go) while the program runs: the program finishes its
// work (it may be writing the registry) and no next step follows.
TEST_F(UpdateStepsRegister, StepsThatGoWhileTheProgramRunsLetItFinishAndGoNoFurther)
{
    const QString go = kivo::test::homeFolder() + "/go";
    const QString done = kivo::test::homeFolder() + "/done";
    auto steps = stepsWith(0, "i=0\nwhile [ ! -e \"" + go.toUtf8() + "\" ] && [ $i -lt 1200 ]; do i=$((i+1)); sleep 0.05; done\n"
                              "echo finished > \"" + done.toUtf8() + "\"\n");
    int answers = 0;
    steps->Register(QStringLiteral("libkivo_r8ab.so"), [&](bool, const QString&) { ++answers; });
    ASSERT_TRUE(waitUntil([&] { return pid() > 0; }));
    steps.reset();
    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_TRUE(waitUntil([&] { return kivo::test::processGone(pid()); }));
    EXPECT_EQ(kivo::test::fileContents(done), "finished\n") << "the program was not cut short";
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

// The application ends while the program runs: the program is killed and no next step follows.
TEST_F(UpdateStepsRegister, TheApplicationEndingKillsTheProgramAndEndsTheRun)
{
    auto steps = stepsWith(0, "i=0\nwhile [ $i -lt 1200 ]; do i=$((i+1)); sleep 0.05; done\n");
    int answers = 0;
    steps->Register(QStringLiteral("libkivo_r8ab.so"), [&](bool, const QString&) { ++answers; });
    ASSERT_TRUE(kivo::test::endApplicationWhen([&] { return pid() > 0; }));
    ASSERT_GT(pid(), 0);
    EXPECT_TRUE(waitUntil([&] { return kivo::test::processGone(pid()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}
