/*
 * Tests the settings-driven steps of an update run: picking the channel and whether to roll back,
 * parsing the server setting, checking the program folder, writing the run's opening log lines,
 * and storing the end-of-run stamps. Most tests feed an in-memory settings store
 * (TMemoryUpdateSettings) and check both the returned value and what was written back to the
 * store. The last test repeats some of this against the registry-backed store, which reads and
 * writes the kivo:: settings functions. Each table case carries a label that is streamed into its
 * failures.
 */
#include "updater/core/update_run_settings.h"
#include "updater/core/update_settings_store.h"

#include "platform/records/date_time.h"
#include "core/kivo4_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kivo::update;

namespace {

// The channel depends on the beta setting alone; rollback and the repeat flag depend on the
// previous run's stamps.
TEST(UpdateChannel, ChoosesTheChannelAndWhetherToRollBack)
{
    struct Case {
        const char* what;
        bool beta, lastWasBeta, repeat;
        const char* folder;
        const char* list;
        bool rollback;
        bool repeatAfter;
    };
    // Beta mode wins over everything else and also clears a pending repeat. On production, either
    // stamp (last run was beta, or a repeat is pending) asks for a rollback.
    const Case cases[] = {
        {"production", false, false, false, "pub/kivo4update", "k4up.ini", false, false},
        {"back from beta", false, true, false, "pub/kivo4update", "k4up.ini", true, false},
        {"a rollback to repeat", false, false, true, "pub/kivo4update", "k4up.ini", true, true},
        {"both", false, true, true, "pub/kivo4update", "k4up.ini", true, true},
        {"beta", true, false, false, "pub/kivo4updatebeta", "k4upbeta.ini", false, false},
        {"beta clears the repeat", true, true, true, "pub/kivo4updatebeta", "k4upbeta.ini", false, false},
    };
    for (const Case& c : cases) {
        TMemoryUpdateSettings settings;
        settings.betaModeEnabled = c.beta;
        settings.lastUpdateWasBeta = c.lastWasBeta;
        settings.repeatRollback = c.repeat;
        const TChannelChoice choice = ChooseChannel(settings);
        EXPECT_EQ(choice.channel.remoteFolder, c.folder) << c.what;
        EXPECT_EQ(choice.channel.listName, c.list) << c.what;
        EXPECT_EQ(choice.channel.SignatureName(), QString(c.list) + ".sig") << c.what;
        EXPECT_EQ(choice.channel.IsBeta(), c.beta) << c.what;
        EXPECT_EQ(choice.rollback, c.rollback) << c.what;
        EXPECT_EQ(settings.repeatRollback, c.repeatAfter) << c.what;
        EXPECT_EQ(settings.lastUpdateWasBeta, c.lastWasBeta) << c.what; // only a complete run writes it
    }
}

// A bare host takes the default port, which the table expects to be 921. A failure leaves host
// empty and puts the whole trimmed text into the problem.
TEST(UpdateServer, TakesHostAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* problem;
    };
    // IPv6 needs brackets, because an unbracketed "::1" splits at its first colon into an empty
    // host. Ports must be plain decimal in 1..65535, and blanks are allowed only around the whole
    // text.
    const Case cases[] = {
        {"updates.example.org", "updates.example.org", 921, ""},
        {" updates.example.org:2121 ", "updates.example.org", 2121, ""},
        {"127.0.0.1:65535", "127.0.0.1", 65535, ""},
        {"[::1]:2121", "::1", 2121, ""},
        {"[::1]", "::1", 921, ""},
        {"", "", 921, "No Update Server Set"},
        {"   ", "", 921, "No Update Server Set"},
        {"host:0", "", 921, "Update Server Not Valid: host:0"},
        {"host:65536", "", 921, "Update Server Not Valid: host:65536"},
        {"host:", "", 921, "Update Server Not Valid: host:"},
        {"host:+21", "", 921, "Update Server Not Valid: host:+21"},
        {"host:21x", "", 921, "Update Server Not Valid: host:21x"},
        {":2121", "", 921, "Update Server Not Valid: :2121"},
        {"ftp://host", "", 921, "Update Server Not Valid: ftp://host"},
        {"user@host", "", 921, "Update Server Not Valid: user@host"},
        {"host/pub", "", 921, "Update Server Not Valid: host/pub"},
        {"two words", "", 921, "Update Server Not Valid: two words"},
        {"::1", "", 921, "Update Server Not Valid: ::1"},
        {"[::1", "", 921, "Update Server Not Valid: [::1"},
        {"[host]:21", "", 921, "Update Server Not Valid: [host]:21"},
        {"[::1]x", "", 921, "Update Server Not Valid: [::1]x"},
    };
    for (const Case& c : cases) {
        const TUpdateServer server = ParseUpdateServer(c.text);
        EXPECT_EQ(server.problem, c.problem) << c.text;
        // ok() is checked against an empty problem, so every failing case must also name its
        // problem text.
        EXPECT_EQ(server.ok(), QString(c.problem).isEmpty()) << c.text;
        if (server.ok()) {
            EXPECT_EQ(server.host, c.host) << c.text;
            EXPECT_EQ(server.port, c.port) << c.text;
        }
    }
}

// A non-empty setting is only compared with the updater's folder. An empty setting is filled in
// only when the main program file is found beside the updater.
TEST(ProgramFolder, ChecksTheSettingAgainstTheUpdatersFolderWithItsCase)
{
    QTemporaryDir dir;
    const QString withMain = dir.path() + "/Kivo4/bin";
    const QString withoutMain = dir.path() + "/Other";
    ASSERT_TRUE(QDir().mkpath(withMain));
    ASSERT_TRUE(QDir().mkpath(withoutMain));
    // An empty file named kivo4 in withMain is the main program file CheckProgramFolder probes
    // for; withoutMain has none.
    QFile main(withMain + "/kivo4");
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.close();

    struct Case {
        const char* what;
        QString setting;
        QString updaterFolder;
        QString programFolder;
        bool ok;
        bool written;
    };
    // "another case" fails because the paths are compared exactly, case included. Every result
    // folder ends in a single slash.
    const Case cases[] = {
        {"the setting is the updater's folder", withMain + "/", withMain, withMain + "/", true, false},
        {"the same as cleaned paths", withMain, dir.path() + "/Kivo4/./bin/", withMain + "/", true, false},
        {"another folder", withoutMain, withMain, withoutMain + "/", false, false},
        {"another case", dir.path() + "/KIVO4/bin", withMain, dir.path() + "/KIVO4/bin/", false, false},
        {"empty, the main program beside the updater", "", withMain, withMain + "/", true, true},
        {"empty, no main program there", "", withoutMain, withoutMain + "/", false, false},
        {"empty, the updater's folder with a slash", "", withMain + "/", withMain + "/", true, true},
    };
    for (const Case& c : cases) {
        TMemoryUpdateSettings settings;
        settings.programFolder = c.setting;
        const TFolderCheck check = CheckProgramFolder(settings, c.updaterFolder);
        EXPECT_EQ(check.programFolder, c.programFolder) << c.what;
        EXPECT_EQ(check.ok, c.ok) << c.what;
        EXPECT_EQ(check.settingWritten, c.written) << c.what;
        // The setting keeps its old value unless the check wrote it, and then it holds the
        // reported folder.
        EXPECT_EQ(settings.programFolder, c.written ? c.programFolder : c.setting) << c.what;
    }
    EXPECT_EQ(TempUpdateFolderOf(withMain), withMain + "/temp_update/");
    EXPECT_EQ(TempUpdateFolderOf(withMain + "/"), withMain + "/temp_update/");
}

TEST(UpdateLog, OpensWithTheRunsHeader)
{
    // Default date settings give the day/month/year order seen in the expected lines.
    const kivo::rtl::DateFormatSettings dates;
    const QDateTime now(QDate(2026, 12, 14), QTime(18, 5, 9));
    // Fields in order: program folder, ok, setting written.
    TFolderCheck good{"/opt/Kivo4/bin/", true, false};
    TFolderCheck bad{"/opt/KIVO4/", false, false};
    struct Case {
        const char* what;
        TStartLogInput input;
        QStringList lines;
    };
    // With the time at midnight, "c" formatting drops the time part ("02/01/2026"). The
    // folder-error pair appears only when the check failed, and it repeats the checked folder.
    const Case cases[] = {
        {"from the main program, production",
         {"4.0.0.0", true, now, {ProductionChannel(), false}, "/opt/Kivo4/bin/temp_update/", good},
         {"Update 4.0.0.0 Launched from Kivo", "Update Time: 14/12/2026 18:05:09", "Production Update",
          "Temp Update Folder: /opt/Kivo4/bin/temp_update/"}},
        {"standalone, rolling back, no temporary folder",
         {"4.0.1.0", false, now, {ProductionChannel(), true}, "", good},
         {"Update 4.0.1.0 Standalone", "Update Time: 14/12/2026 18:05:09", "Production Update",
          "Rolling Back To Production Version", "Temp Update Folder Not Found"}},
        {"beta, the folder check failed",
         {"4.0.0.0", true, QDateTime(QDate(2026, 1, 2), QTime(0, 0)), {BetaChannel(), false}, "/opt/KIVO4/temp_update/", bad},
         {"Update 4.0.0.0 Launched from Kivo", "Update Time: 02/01/2026", "Beta Update",
          "Temp Update Folder: /opt/KIVO4/temp_update/", "! Possible Folder Structure Error", "ProgramPath: /opt/KIVO4/"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartLogLines(c.input, dates), c.lines) << c.what;
}

// Only a rollback run touches the repeat flag: failures set it and a clean download clears it.
TEST(UpdateStamps, RollbackDownloadsSetOrClearTheRepeat)
{
    struct Case {
        bool rollback;
        int failed;
        bool repeatBefore;
        bool repeatAfter;
        QStringList lines;
    };
    const Case cases[] = {
        {true, 2, false, true, {"Repeat Rollback Required due to Download Failures"}},
        {true, 0, true, false, {}},
        {false, 3, false, false, {}}, // not a rollback: left alone
        {false, 0, true, true, {}},
    };
    for (const Case& c : cases) {
        TMemoryUpdateSettings settings;
        settings.repeatRollback = c.repeatBefore;
        // The repeat note is the only line this can return.
        EXPECT_EQ(NoteRollbackDownloads(settings, c.rollback, c.failed), c.lines);
        EXPECT_EQ(settings.repeatRollback, c.repeatAfter);
    }
}

TEST(UpdateStamps, OnlyACompleteRunStoresThem)
{
    // The day count is taken from local time, so now is built in local time to match the value
    // computed next.
    const QDateTime now(QDate(2026, 12, 14), QTime(18, 0), Qt::LocalTime);
    struct Case {
        const char* what;
        TRunResult result;
        TUpdateChannel channel;
        QStringList lines;
        std::int32_t lastWebUpdate;
        bool lastWasBeta;
        double lastTime;
    };
    // today is worked out with the same conversion StoreRunStamps uses, so the two compare
    // exactly.
    const double today = kivo::records::toDayCount(now);
    const Case cases[] = {
        {"complete, production", TRunResult::Complete, ProductionChannel(), {"Storing Update Time in Registry"}, 20261214, false, today},
        {"complete, beta", TRunResult::Complete, BetaChannel(), {"Storing Update Time in Registry"}, 20261214, true, today},
        {"partial keeps every stamp", TRunResult::Partial, BetaChannel(),
         {"Update Incomplete: Stored Update Time Left Unchanged"}, 7, true, 1.5},
        {"failed", TRunResult::Failed, ProductionChannel(), {}, 7, true, 1.5},
    };
    for (const Case& c : cases) {
        TMemoryUpdateSettings settings;
        // Seeded stamps that only a complete run may overwrite; Partial and Failed must leave 7,
        // true and 1.5.
        settings.lastWebUpdate = 7;
        settings.lastUpdateWasBeta = true;
        settings.lastWebUpdateTime = 1.5;
        // A complete run writes the given time of update, the channel's beta flag and today's day
        // count. Partial and Failed write nothing and differ only in their log line.
        EXPECT_EQ(StoreRunStamps(settings, c.result, 20261214, c.channel, now), c.lines) << c.what;
        EXPECT_EQ(settings.lastWebUpdate, c.lastWebUpdate) << c.what;
        EXPECT_EQ(settings.lastUpdateWasBeta, c.lastWasBeta) << c.what;
        EXPECT_DOUBLE_EQ(settings.lastWebUpdateTime, c.lastTime) << c.what;
    }
}

// The caller passes -1 when the list's time of update did not parse, and that value is stored as
// it is.
TEST(UpdateStamps, ATimeOfUpdateThatWasNotAnIntegerIsStoredAsMinusOne)
{
    TMemoryUpdateSettings settings;
    settings.lastWebUpdate = 5;
    // Any current time works here, since only lastWebUpdate is checked.
    StoreRunStamps(settings, TRunResult::Complete, -1, ProductionChannel(), QDateTime::currentDateTime());
    EXPECT_EQ(settings.lastWebUpdate, -1);
}

// The registry-backed store must see values set through the kivo:: functions, and its setters must
// show through them, because both share one underlying store.
TEST(RegistryUpdateSettings, KeepsTheValuesInTheSettingsStore)
{
    // A fresh store reads false, -1 or empty for each value.
    TRegistryUpdateSettings settings;
    // What a fresh user has.
    EXPECT_FALSE(settings.BetaModeEnabled());
    EXPECT_FALSE(settings.LastUpdateWasBeta());
    EXPECT_FALSE(settings.RepeatRollback());
    EXPECT_EQ(settings.LastWebUpdate(), -1);
    EXPECT_EQ(settings.ProgramFolder(), "");
    EXPECT_EQ(settings.UpdateServer(), "");
    EXPECT_EQ(settings.UpdatePublicKey(), "");

    // These three are set only through kivo:: functions in this test, so the store's getters are
    // what is checked below.
    kivo::SetBetaModeEnabled(true);
    kivo::SetUpdateServer("127.0.0.1:2121");
    kivo::SetUpdatePublicKey("qKBKIMeM0kLjru4Em41DkaC8zhY/3FbW8mxzsTb4o1I=");
    settings.SetLastUpdateWasBeta(true);
    settings.SetRepeatRollback(true);
    settings.SetLastWebUpdate(20261214);
    settings.SetLastWebUpdateTime(46005.75);
    settings.SetProgramFolder("/opt/Kivo4/bin/");

    // Values written by kivo:: setters are read back through the store's getters; the block after
    // this checks the reverse direction.
    EXPECT_TRUE(settings.BetaModeEnabled());
    EXPECT_EQ(settings.UpdateServer(), "127.0.0.1:2121");
    EXPECT_EQ(settings.UpdatePublicKey(), "qKBKIMeM0kLjru4Em41DkaC8zhY/3FbW8mxzsTb4o1I=");
    EXPECT_TRUE(kivo::GetLastUpdateWasBeta());
    EXPECT_TRUE(kivo::GetRepeatRollback());
    EXPECT_EQ(kivo::GetLastWebUpdate(), 20261214);
    EXPECT_DOUBLE_EQ(kivo::GetLastWebUpdateTime(), 46005.75);
    EXPECT_EQ(kivo::GetProgramFolder(), "/opt/Kivo4/bin/");

    // The beta channel clears the repeat in the store too.
    EXPECT_TRUE(ChooseChannel(settings).channel.IsBeta());
    // Repeat was set true just above, so false here shows ChooseChannel wrote through the registry
    // store.
    EXPECT_FALSE(kivo::GetRepeatRollback());
}

} // namespace
