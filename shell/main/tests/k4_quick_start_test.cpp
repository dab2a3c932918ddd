// What the main window makes of the quick-start wizard of a first run: the settings record and
// the settings it writes from the wizard's answers, with a stand-in wizard that answers as told.

#include "core/kivo4_settings.h"
#include "shell/main/k4_main.h"
#include "shell/bases/k4_quick_start.h"
#include "shell/propagation/k4_space_weather.h"
#include "drivers/host/cat_common.h"
#include "platform/gui/kivo_application.h"
#include "platform/registry/registry.h"

#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace kivo;
using namespace kivo::shell;
using kivo::test::waitUntil;

TEST(QuickStartAnswers, TheRecordTakesThePlaceAndTheUpdateChoices)
{
    TMainConfigRec before;
    SetConfigDefaults(before);
    before.PropagationUpdateAsk = true;

    // Every box left as it came: the propagation values fetched when on-line, without asking;
    // program updates left alone.
    TMainConfigRec config = before;
    ApplyQuickStart({-35, 139, "Adelaide", "", true, false, true, false}, config);
    EXPECT_EQ(config.HomeLat, -35);
    EXPECT_EQ(config.HomeLon, 139);
    EXPECT_EQ(config.HomeName, "Adelaide");
    EXPECT_TRUE(config.UseCompanionValues);
    EXPECT_TRUE(config.UseAverageFlux);
    EXPECT_EQ(config.PropagationUpdateMode, int(TUpdateMode::AutomaticWhenOnline));
    EXPECT_FALSE(config.PropagationUpdateAsk);
    EXPECT_EQ(config.ProgramUpdateMode, before.ProgramUpdateMode);

    // Both boxes turned: program updates looked for when on-line, asking first; the propagation
    // settings as they were.
    config = before;
    ApplyQuickStart({51, -115, QString(40, u'x'), "", false, true, true, false}, config);
    EXPECT_EQ(config.HomeName, QString(32, u'x')) << "the record holds 32 characters";
    EXPECT_EQ(config.UseCompanionValues, before.UseCompanionValues);
    EXPECT_EQ(config.PropagationUpdateMode, before.PropagationUpdateMode);
    EXPECT_TRUE(config.PropagationUpdateAsk);
    EXPECT_EQ(config.ProgramUpdateMode, int(TUpdateMode::AutomaticWhenOnline));
    EXPECT_TRUE(config.ProgramUpdateAsk);
}

namespace {

// Counts the times the settings file is replaced by a new version of itself (each full write of it
// renames the new version into place).
class SettingsFileWrites {
public:
    SettingsFileWrites()
        : file_(QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName())
        , fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        QDir().mkpath(QFileInfo(file_).path());
        // The new version's own name going too keeps two replacements in a row from being told
        // as one.
        ok_ = fd_ >= 0
            && ::inotify_add_watch(fd_, QFile::encodeName(QFileInfo(file_).path()).constData(), IN_MOVED_FROM | IN_MOVED_TO) >= 0;
    }
    ~SettingsFileWrites() { ::close(fd_); }
    SettingsFileWrites(const SettingsFileWrites&) = delete;
    SettingsFileWrites& operator=(const SettingsFileWrites&) = delete;

    bool ok() const { return ok_; }

    // The writes so far.
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        const QByteArray name = QFile::encodeName(QFileInfo(file_).fileName());
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name)
                    ++count_;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return count_;
    }

    // Whether another program could take the file's write lock now.
    bool lockIsFree() const
    {
        const int fd = ::open(QFile::encodeName(file_ + ".flock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    }

private:
    QString file_;
    int fd_;
    bool ok_ = false;
    int count_ = 0;
};

class QuickStartMain : public testing::Test {
protected:
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        TKIVO4MF::setQuickStart({});
    }
    // Starts the main window with a wizard that answers `answers` and, as the wizard's receiver
    // page does, assigns a receiver to radio 1.
    void start(const TQuickStartValues& answers, const QStringList& arguments = {"kivo4"})
    {
        TKIVO4MF::setQuickStart([this, answers](const TQuickStartValues& preset) {
            presets << preset;
            radio::WriteReceiverEntry(radio::AssignedRadioKey(1), {"R8B", QUuid::createUuid(), "Drake R8B", 1});
            return answers;
        });
        main = std::make_unique<TKIVO4MF>(arguments);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    }
    std::unique_ptr<TKIVO4MF> main;
    QList<TQuickStartValues> presets;
};

} // namespace

TEST_F(QuickStartMain, AFirstRunShowsTheWizardOnceAndTakesItsAnswers)
{
    SetEMailAddress("old@example.org");
    ASSERT_NO_FATAL_FAILURE(start({47, 7, "Bern", "new@example.org", true, false, true, false}));
    ASSERT_EQ(presets.size(), 1);
    // The wizard starts from the settings' home place and the stored address.
    EXPECT_EQ(presets[0].LocationName, "Calgary");
    EXPECT_EQ(presets[0].Latitude, 51);
    EXPECT_EQ(presets[0].EMailAddress, "old@example.org");

    QString name;
    int lat = 0;
    int lon = 0;
    ASSERT_TRUE(GetHome(name, lat, lon));
    EXPECT_EQ(name, "Bern");
    EXPECT_EQ(lat, 47);
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(main->config().HomeName, "Bern");
    QString eMail;
    GetEMailAddress(eMail);
    EXPECT_EQ(eMail, "new@example.org");
    TPropagationSettings stored;
    ASSERT_TRUE(GetPropagationSettings(stored));
    EXPECT_EQ(stored, PropagationSettingsOf(main->config()));
    EXPECT_TRUE(GetErrorLogEnabled());
    EXPECT_TRUE(main->acErrorLog()->isVisible());
    EXPECT_TRUE(main->acErrorLogSend()->isVisible());
    // The radio the wizard assigned is offered at once.
    EXPECT_TRUE(main->radio(1).visible);
    EXPECT_EQ(main->acRadio1()->text(), "R8B");

    // Kept at exit; the next start is no first run.
    main->close();
    main.reset();
    ASSERT_NO_FATAL_FAILURE(start({}));
    EXPECT_EQ(presets.size(), 1);
    EXPECT_EQ(main->config().HomeName, "Bern");
    EXPECT_TRUE(main->config().UseCompanionValues);
}

TEST_F(QuickStartMain, AnEmptyAddressAndAnUntickedLogLeaveTheStoredOnesAlone)
{
    SetEMailAddress("old@example.org");
    ASSERT_NO_FATAL_FAILURE(start({51, -115, "Calgary", "", false, false, false, false}));
    ASSERT_EQ(presets.size(), 1);
    QString eMail;
    GetEMailAddress(eMail);
    EXPECT_EQ(eMail, "old@example.org");
    EXPECT_FALSE(GetErrorLogEnabled());
    EXPECT_FALSE(main->acErrorLog()->isVisible());
    EXPECT_FALSE(main->config().UseCompanionValues);
}

TEST_F(QuickStartMain, AResetRunsTheWizardAgain)
{
    ASSERT_NO_FATAL_FAILURE(start({47, 7, "Bern", "", true, false, true, false}));
    main->close();
    main.reset();
    ASSERT_NO_FATAL_FAILURE(start({-35, 139, "Adelaide", "", true, false, true, false}, {"kivo4", "/resetconfig"}));
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[1].LocationName, "Calgary") << "the reset put the defaults back first";
    EXPECT_EQ(main->config().HomeName, "Adelaide");
}

// A first start without a wizard to show stores the settings of its start (those read and
// written first, then the splash window's, the processor's clock, a recording format) in one
// write of the settings file.
TEST(FirstStartWrites, WithoutAWizardTheStartWritesTheSettingsFileOnce)
{
    TKIVO4MF::setQuickStart({});
    SettingsFileWrites writes;
    ASSERT_TRUE(writes.ok());
    auto main = std::make_unique<TKIVO4MF>(QStringList {"kivo4"});
    EXPECT_TRUE(main->firstRun());
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(GetProgramFolder().isEmpty());
    main->close();
}

// What the program's start asks the window to store with its settings (the plug-in folder's
// stamp) goes into that same one write.
TEST(FirstStartWrites, WhatTheProgramAddsIsStoredInTheSameWrite)
{
    TKIVO4MF::setQuickStart({});
    SettingsFileWrites writes;
    ASSERT_TRUE(writes.ok());
    const registry::KeyPath plugins(QStringLiteral("Software\\Halvex\\Kivo4\\Plug-ins"));
    int asked = 0;
    auto main = std::make_unique<TKIVO4MF>(QStringList {"kivo4"}, [&] {
        ++asked;
        if (auto key = registry::Registry::currentUser().openKey(plugins, true))
            key->writeString(QStringLiteral("Registered Folder Stamp"), QStringLiteral("stamp"));
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(writes.count(), 1);
    const auto key = registry::Registry::currentUser().openKeyReadOnly(plugins);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString(QStringLiteral("Registered Folder Stamp")), "stamp");
    EXPECT_FALSE(GetProgramFolder().isEmpty());
    main->close();
}

// With the wizard, the settings read and written first are stored before it opens, and the file
// is free while its window waits for answers; the rest of the start is stored after it.
TEST_F(QuickStartMain, TheWizardOpensWithTheFirstSettingsStoredAndTheFileFree)
{
    SettingsFileWrites writes;
    ASSERT_TRUE(writes.ok());
    int writesBefore = -1;
    bool freeMeanwhile = false;
    QString programFolder;
    TKIVO4MF::setQuickStart([&](const TQuickStartValues& preset) {
        writesBefore = writes.count();
        freeMeanwhile = writes.lockIsFree();
        programFolder = GetProgramFolder();
        return preset;
    });
    main = std::make_unique<TKIVO4MF>(QStringList {"kivo4"});
    EXPECT_EQ(writesBefore, 1);
    EXPECT_TRUE(freeMeanwhile);
    EXPECT_FALSE(programFolder.isEmpty());
    EXPECT_GT(writes.count(), 1) << "the rest of the start written after the wizard";
}
