// The update run over fake steps: a whole pass with every line it logs, the passes that end
// early (each refusal and failure, with nothing closed or replaced), the downloads with their
// attempts and the rollback, partial passes, and the updater's own new copy.

#include "updater/run/tests/update_run_fakes.h"
#include "updater/run/update_run.h"

#include "platform/records/date_time.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <optional>

using namespace kivo::update;
using namespace kivo::update::test;

namespace {

// Every path in the expected journals is built from this folder.
const QString kTemp = QStringLiteral("/opt/kivo4/temp_update/");
// A fixed clock handed to the run, so the stored day count can be checked exactly.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0));

// By default the list has three files in two CABs (main.cab also holds the registered
// libkivo_r8ab.so), a list time of 20 against a stored 10, and no file current, so every file is
// replaced.
class UpdateRun : public testing::Test {
protected:
    void SetUp() override
    {
        config.TempFolder = kTemp;
        config.TempFolderReady = true;
        settings.lastWebUpdate = 10;
        settings.lastUpdateWasBeta = true; // a complete pass clears it
        run.setNow([] { return kNow; });
        steps.listing = {"k4up.ini", "k4up.ini.sig", "main.cab", "net.cab", "regsvr.cab"};
        steps.load.Ok = true;
        steps.load.List.TimeOfUpdate = 20;
        steps.load.List.Entries = {Entry("kivo4", "4.1.0.7", "main.cab"), Entry("kivo4net", "4.1.0.7", "net.cab"),
                                   Entry("libkivo_r8ab.so", "4.1.0.7", "main.cab", true)};
        // Records the result of finished; pass() waits until it is set.
        QObject::connect(&run, &TUpdateRun::finished, [this](bool ok) { result = ok; });
    }

    // One pass to its end: its result.
    std::optional<bool> pass()
    {
        run.RunUpdate(config);
        EXPECT_TRUE(kivo::test::waitUntil([&] { return result.has_value(); }));
        return result;
    }

    // "Last Web Update", "Last Web Update Time" and "Last Update Was Beta" of a complete pass.
    bool stampsStored() const { return settings.lastWebUpdate == 20 && settings.lastWebUpdateTime != 0; }

    // Matches by prefix, so "close" also finds "close kivo4" and "close kivo4net".
    bool journalHas(const QString& prefix) const
    {
        return std::any_of(journal.begin(), journal.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }

    TUpdateRunConfig config;
    TMemoryUpdateSettings settings;
    QStringList journal;
    FakeSteps steps{journal};
    FakeHost host{journal};
    TUpdateRun run{steps, host, settings};
    std::optional<bool> result;
};

TEST_F(UpdateRun, AWholePassVerifiesEverythingBeforeItClosesReplacesAndRestarts)
{
    // Both programs close, and the updater's own file comes in a CAB of its own. The pass closes
    // both programs, replaces three files, leaves its own copy for later, and restarts both.
    steps.mainClose = steps.companionClose = TCloseResult::Closed;
    steps.load.List.Entries.push_back(Entry("kivo4update", "4.1.0.8", "regsvr.cab", true));
    // progressRange is expected twice; the first carries the 4 CAB downloads as its range.
    QSignalSpy ranges(&run, &TUpdateRun::progressRange);

    EXPECT_EQ(pass(), true);
    EXPECT_EQ(run.Log(), (QStringList{
                             "Connecting to Server",
                             "Looking for Update",
                             "-kivo4 New:4.1.0.7 Replace.",
                             "-kivo4net New:4.1.0.7 Replace.",
                             "-libkivo_r8ab.so New:4.1.0.7 Replace.",
                             "-kivo4update New:4.1.0.8 Replace.",
                             "Downloading 4 CAB Files...",
                             "1/4  Download main.cab (kivo4) OK",
                             "2/4  Download net.cab (kivo4net) OK",
                             "3/4  Download main.cab (libkivo_r8ab.so) OK",
                             "4/4  Download regsvr.cab (kivo4update) OK",
                             "Download Complete.  4 files to extract.",
                             "Extracting kivo4",
                             "Extracting kivo4net",
                             "Extracting libkivo_r8ab.so",
                             "ExtractingEx kivo4update",
                             "Closing KIVO 4...",
                             "Closing KIVO Net...",
                             "Replaced kivo4",
                             "Replaced kivo4net",
                             "Replaced libkivo_r8ab.so",
                             "kivo4update will be replaced when KIVO starts.",
                             "Extraction Complete.  3",
                             "Registering libkivo_r8ab.so",
                             "Storing Update Time in Registry",
                             "Restarting KIVO Net ...",
                             "Restarting KIVO ...",
                         }));
    // main.cab is fetched and hashed once for each of its two files, because downloads and checks
    // go file by file.
    const QString cab = kTemp + "main.cab";
    // Every download comes after "ask" and before "disconnect", and every hash and extraction
    // comes before the first close: nothing installed is touched until everything has been
    // verified.
    EXPECT_EQ(journal, (QStringList{
                           "list pub/kivo4update",
                           "get pub/kivo4update/k4up.ini -> " + kTemp,
                           "get pub/kivo4update/k4up.ini.sig -> " + kTemp,
                           "load " + kTemp + "k4up.ini " + kTemp + "k4up.ini.sig",
                           "ask",
                           "get pub/kivo4update/main.cab -> " + kTemp,
                           "get pub/kivo4update/net.cab -> " + kTemp,
                           "get pub/kivo4update/main.cab -> " + kTemp,
                           "get pub/kivo4update/regsvr.cab -> " + kTemp,
                           "disconnect",
                           "hash " + cab,
                           "extract kivo4 from " + cab + " -> " + kTemp,
                           "hash " + kTemp + "kivo4",
                           "hash " + kTemp + "net.cab",
                           "extract kivo4net from " + kTemp + "net.cab -> " + kTemp,
                           "hash " + kTemp + "kivo4net",
                           "hash " + cab,
                           "extract libkivo_r8ab.so from " + cab + " -> " + kTemp,
                           "hash " + kTemp + "libkivo_r8ab.so",
                           "hash " + kTemp + "regsvr.cab",
                           "extract kivo4update from " + kTemp + "regsvr.cab -> " + kTemp,
                           "hash " + kTemp + "kivo4update",
                           "close kivo4",
                           "close kivo4net",
                           "replace kivo4 <- " + kTemp + "kivo4",
                           "replace kivo4net <- " + kTemp + "kivo4net",
                           "replace libkivo_r8ab.so <- " + kTemp + "libkivo_r8ab.so",
                           "replace own <- " + kTemp + "kivo4update",
                           "versions kivo4=4.1.0.7 kivo4net=4.1.0.7 libkivo_r8ab.so=4.1.0.7 kivo4update=4.1.0.8",
                           "register libkivo_r8ab.so",
                           "remove temp",
                           "restart kivo4net",
                           "restart kivo4",
                       }));
    EXPECT_TRUE(run.ListFound());
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(stampsStored());
    // The stored time is the day count of the fixed clock.
    EXPECT_EQ(settings.lastWebUpdateTime, kivo::records::toDayCount(kNow));
    EXPECT_FALSE(settings.lastUpdateWasBeta);
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0][0].toInt(), 4);
}

// hold lets the test step through the pass. A second RunUpdate while busy journals nothing more
// than the first listing.
TEST_F(UpdateRun, ASecondStartWhileAPassRunsIsIgnoredAndLateAnswersAreNotHeard)
{
    steps.hold = true;
    run.RunUpdate(config);
    EXPECT_TRUE(run.Busy());
    run.RunUpdate(config);
    EXPECT_EQ(journal, QStringList{"list pub/kivo4update"});
    steps.release(); // the listing
    steps.release(); // the list
    steps.release(); // its signature
    EXPECT_TRUE(journal.contains("ask"));
    // Each release may queue the next step's answer, so the loop runs until the pass has nothing
    // left held.
    while (!steps.held.empty())
        steps.release();
    ASSERT_EQ(result, true);
    EXPECT_FALSE(run.Busy());
}

// A pass that ends before anything is closed or replaced.
struct TEarlyEnd {
    const char* name;
    std::function<void(FakeSteps&, FakeHost&, TUpdateRunConfig&, TMemoryUpdateSettings&)> setUp;
    QStringList lines;    // shown one after the other
    bool success = false; // the stamps are stored
    bool listFound = true;
    bool asked = true;
};

class UpdateRunEnds : public UpdateRun, public testing::WithParamInterface<TEarlyEnd> {
};

TEST_P(UpdateRunEnds, NothingIsClosedOrReplacedAndTheLogSaysWhy)
{
    const TEarlyEnd& c = GetParam();
    c.setUp(steps, host, config, settings);
    EXPECT_EQ(pass(), c.success);
    const QStringList log = run.Log();
    // Only the stretch from the first expected line onward is compared, so lines before it may
    // differ.
    const qsizetype at = log.indexOf(c.lines.front());
    ASSERT_GE(at, 0) << c.lines.front().toStdString() << " not in the log:\n" << log.join('\n').toStdString();
    EXPECT_EQ(log.mid(at, c.lines.size()), c.lines);
    EXPECT_FALSE(journalHas("close")) << "closed a program";
    EXPECT_FALSE(journalHas("replace")) << "replaced a file";
    EXPECT_FALSE(journalHas("register"));
    EXPECT_FALSE(journalHas("restart"));
    EXPECT_EQ(stampsStored(), c.success);
    EXPECT_EQ(run.ListFound(), c.listFound);
    EXPECT_EQ(journal.contains("ask"), c.asked);
    EXPECT_FALSE(run.Busy());
    // An early end never logs the partial-pass message, which belongs to passes that changed
    // files.
    EXPECT_FALSE(log.contains("Update Incomplete: Stored Update Time Left Unchanged"));
}

using S = FakeSteps;
using H = FakeHost;
using C = TUpdateRunConfig;
using M = TMemoryUpdateSettings;

// Rows roughly in pass order, from problems before the server is asked to verification failures
// after the downloads. The three booleans after lines are success, listFound and asked.
const TEarlyEnd kEarlyEnds[] = {
    {"NoUpdateServer", [](S&, H&, C& c, M&) { c.ServerProblem = "No Update Server Set"; }, {"No Update Server Set"},
     false, false, false},
    {"NoTemporaryFolder", [](S&, H&, C& c, M&) { c.TempFolderReady = false; },
     {"FTP Connection Failure E1 in RunUpdate"}, false, false, false},
    {"ServerUnreachable", [](S& s, H&, C&, M&) { s.listResult = {false, "Couldn't connect to server", 111}; },
     {"Looking for Update", "FTP Connection Failure E1 in RunUpdate", "EIdSocketError: 111"}, false, false, false},
    {"ListingRefused", [](S& s, H&, C&, M&) { s.listResult = {false, "Access denied: 550", 0}; },
     {"FTP Connection Failure E1 in RunUpdate", "Access denied: 550"}, false, false, false},
    {"NoListOnTheServer", [](S& s, H&, C&, M&) { s.listing = {"main.cab"}; },
     {"k4up.ini is missing from FTP site.  Quitting."}, false, false, false},
    {"BetaListMissing",
     [](S&, H&, C& c, M&) {
         // The beta channel looks for its own list name, so the default listing lacks it.
         c.Channel = BetaChannel();
     },
     {"k4upbeta.ini is missing from FTP site.  Quitting."}, false, false, false},
    {"ListDownloadFails", [](S& s, H&, C&, M&) { s.getFailures["k4up.ini"] = 1; },
     {"FTP Connection Failure E1 in RunUpdate", "transfer failed"}, false, true, false},
    {"ListNotSigned",
     [](S& s, H&, C&, M&) {
         // The missing signature shows only through load's reason; LoadList is still called, so
         // the list counts as found.
         s.listing.removeAll("k4up.ini.sig");
         s.load = {false, "Update List Not Signed", {}};
     },
     {"Update List Not Signed", "Update Stopped: Nothing Was Changed"}, false, true, false},
    {"SignatureDoesNotHold", [](S& s, H&, C&, M&) { s.load = {false, "Update List Signature Not Valid", {}}; },
     {"Update List Signature Not Valid", "Update Stopped: Nothing Was Changed"}, false, true, false},
    {"FileNameWithDots",
     [](S& s, H&, C&, M&) { s.load.List.Entries.push_back(Entry("..", "4.1.0.7", "main.cab")); },
     {"Unsafe File Name In Update List: ..", "Update Stopped: Nothing Was Changed"}, false, true, false},
    {"CabNameWithAFolder",
     [](S& s, H&, C&, M&) { s.load.List.Entries.push_back(Entry("kivo4dsi", "4.1.0.7", "../main.cab")); },
     {"Unsafe CAB Name In Update List: ../main.cab", "Update Stopped: Nothing Was Changed"}, false, true, false},
    {"FileWithoutHash", [](S& s, H&, C&, M&) { s.load.List.Entries[1].FileHash = "abc"; },
     {"No SHA-256 In Update List For kivo4net", "Update Stopped: Nothing Was Changed"}, false, true, false},
    {"CabWithoutHash", [](S& s, H&, C&, M&) { s.load.List.Entries[0].CabHash.clear(); },
     {"No SHA-256 In Update List For CAB main.cab", "Update Stopped: Nothing Was Changed"}, false, true, false},
    {"VersionNotANumber", [](S& s, H&, C&, M&) { s.decisionError["kivo4net"] = "'4.x' is not a version"; },
     {"-kivo4 New:4.1.0.7 Replace.", "FTP Connection Failure E1 in RunUpdate", "'4.x' is not a version"}, false,
     true, false},
    {"NoFilesListed", [](S& s, H&, C&, M&) { s.load.List.Entries.clear(); },
     {"There are no updated files listed on the server.",
      "There Are No Updates based on Version Comparison for each file.", "Ending Update",
      "Storing Update Time in Registry"},
     true, true, false},
    {"NothingNewer", [](S& s, H&, C&, M&) { s.current = {"kivo4", "kivo4net", "libkivo_r8ab.so"}; },
     {"-libkivo_r8ab.so New:4.1.0.7 Ok.", "There Are No Updates based on Version Comparison for each file.",
      "Ending Update", "Storing Update Time in Registry"},
     true, true, false},
    {"ListNotNewerByItsTime",
     [](S& s, H&, C& c, M& m) {
         // The stored time equals the list's 20, so the time check finds nothing new, yet files
         // are still compared; with all of them current, the pass succeeds.
         m.lastWebUpdate = 20;
         s.current = {"kivo4", "kivo4net", "libkivo_r8ab.so"};
     },
     {"There appear to be no updates based on Update Time.", "-kivo4 New:4.1.0.7 Ok."}, true, true, false},
    // An older signed list served again: "Last Web Update" never goes back on its own ...
    {"OlderListServedAgain", [](S&, H&, C&, M& m) { m.lastWebUpdate = 30; },
     {"Update List Older Than The Last Update Installed (20 < 30): Refused", "Update Stopped: Nothing Was Changed"},
     false, true, false},
    // ... nor through the rollback that "Last Update Was Beta" starts without the user asking.
    {"OlderListInARollbackNobodyAskedFor",
     [](S&, H&, C& c, M& m) {
         // Rollback without RollbackAsked: the older-list refusal still applies, unlike the
         // rollback the user asked for below.
         m.lastWebUpdate = 30;
         c.Rollback = true;
     },
     {"Update List Older Than The Last Update Installed (20 < 30): Refused", "Update Stopped: Nothing Was Changed"},
     false, true, false},
    {"UserSaysNo", [](S&, H& h, C&, M&) { h.answer = false; },
     {"Update Cancelled by User", "FTP Connection Failure E1 in RunUpdate"}, false, true, true},
    {"EveryDownloadFails",
     [](S& s, H&, C&, M&) { s.getFailures = {{"main.cab", 10}, {"net.cab", 5}}; },
     {"3/3  Download main.cab Failure # (5)", "FTP Connection Failure E1 in RunUpdate"}, false, true, true},
    {"CabChangedOnTheServer", [](S& s, H&, C&, M&) { s.badHash = {"net.cab"}; },
     {"Extracting kivo4net", "CAB File Failed Verification: net.cab (kivo4net)",
      "Update Stopped: Nothing Was Changed"},
     false, true, true},
    {"MemberMissingFromItsCab", [](S& s, H&, C&, M&) { s.missingMember = {"libkivo_r8ab.so"}; },
     {" - libkivo_r8ab.so extraction failed.", "The CAB holds no member libkivo_r8ab.so",
      "Update Stopped: Nothing Was Changed"},
     false, true, true},
    {"FileChangedAfterHashing", [](S& s, H&, C&, M&) { s.badHash = {"kivo4"}; },
     {"Extracting kivo4", "File Failed Verification: kivo4", "Update Stopped: Nothing Was Changed"}, false, true,
     true},
};

// Each row becomes a case named from its index and its name.
INSTANTIATE_TEST_SUITE_P(Table, UpdateRunEnds, testing::ValuesIn(kEarlyEnds),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

// The run stops at the first program that does not close, replaces nothing, keeps the stamps, and
// restarts only what it had closed. The main program is closed first, so when it fails nothing is
// restarted.
TEST_F(UpdateRun, AProgramThatDoesNotCloseStopsThePassAndWhatWasClosedIsRestarted)
{
    struct TCase {
        TCloseResult main, companion;
        QString line;
        QStringList restarted;
    };
    for (const TCase& c : {TCase{TCloseResult::DidNotClose, TCloseResult::Closed, "KIVO 4 Did Not Close", {}},
                           TCase{TCloseResult::Closed, TCloseResult::DidNotClose, "KIVO Net Did Not Close",
                                 {"restart kivo4"}},
                           TCase{TCloseResult::NotRunning, TCloseResult::DidNotClose, "KIVO Net Did Not Close", {}}}) {
        // The fixture is shared across cases, so journal and result are cleared; settings carry
        // over, but no case stores stamps.
        journal.clear();
        result.reset();
        steps.mainClose = c.main;
        steps.companionClose = c.companion;
        EXPECT_EQ(pass(), false);
        EXPECT_FALSE(journalHas("replace")) << c.line.toStdString();
        EXPECT_FALSE(stampsStored());
        QStringList restarted;
        for (const QString& l : journal)
            if (l.startsWith("restart"))
                restarted << l;
        EXPECT_EQ(restarted, c.restarted) << c.line.toStdString();
        const QStringList log = run.Log();
        EXPECT_EQ(log.mid(log.indexOf(c.line), 2), (QStringList{c.line, "Update Stopped: Nothing Was Changed"}));
    }
}

TEST_F(UpdateRun, DownloadsAreTriedFiveTimesAndAMissingCabSkipsItsFile)
{
    // kivo4net's CAB is not on the server; kivo4's arrives at the fourth attempt; the driver's
    // fails five times and is skipped.
    steps.listing.removeAll("net.cab");
    steps.listing << "drv.cab";
    steps.load.List.Entries[2] = Entry("libkivo_r8ab.so", "4.1.0.7", "drv.cab", true);
    // main.cab fails three times and arrives on the fourth attempt. drv.cab fails five times,
    // which uses up all five attempts.
    steps.getFailures = {{"main.cab", 3}, {"drv.cab", 5}};
    EXPECT_EQ(pass(), true);
    const QStringList log = run.Log();
    const qsizetype at = log.indexOf("Downloading 3 CAB Files...");
    // Twelve lines: the header, four for main.cab, the skip, five drv.cab failures, and the
    // summary counting only kivo4.
    EXPECT_EQ(log.mid(at, 12), (QStringList{
                                   "Downloading 3 CAB Files...",
                                   "1/3  Download main.cab Failure # (1)",
                                   "1/3  Download main.cab Failure # (2)",
                                   "1/3  Download main.cab Failure # (3)",
                                   "1/3  Download main.cab (kivo4) OK",
                                   "2/3  Missing CAB File: kivo4net skipped",
                                   "3/3  Download drv.cab Failure # (1)",
                                   "3/3  Download drv.cab Failure # (2)",
                                   "3/3  Download drv.cab Failure # (3)",
                                   "3/3  Download drv.cab Failure # (4)",
                                   "3/3  Download drv.cab Failure # (5)",
                                   "Download Complete.  1 files to extract.",
                               }));
    EXPECT_TRUE(journal.contains("replace kivo4 <- " + kTemp + "kivo4"));
    EXPECT_FALSE(journalHas("replace kivo4net"));
    EXPECT_FALSE(journalHas("register")) << "the driver was skipped";
    EXPECT_FALSE(journalHas("repeat rollback")) << "not a rollback";
}

TEST_F(UpdateRun, ARollbackReplacesEveryListedFileAndAsksForARepeatAfterAFailedDownload)
{
    struct TCase {
        const char* name;
        bool missingCab;
    };
    for (const TCase& c : {TCase{"all downloaded", false}, TCase{"a CAB missing", true}}) {
        journal.clear();
        result.reset();
        config.Rollback = true;
        // repeatRollback starts opposite to what each case expects, so the check shows that the
        // pass set or cleared it.
        settings.repeatRollback = !c.missingCab;
        steps.current = {"kivo4", "kivo4net", "libkivo_r8ab.so"}; // every file is as new
        // This changes the shared steps for good, which works only because this case runs last.
        if (c.missingCab)
            steps.listing.removeAll("net.cab");
        EXPECT_EQ(pass(), true) << c.name;
        EXPECT_EQ(settings.repeatRollback, c.missingCab) << c.name;
        EXPECT_EQ(run.Log().contains("Repeat Rollback Required due to Download Failures"), c.missingCab) << c.name;
        EXPECT_TRUE(journal.contains("replace kivo4 <- " + kTemp + "kivo4")) << c.name;
        EXPECT_EQ(journal.contains("replace kivo4net <- " + kTemp + "kivo4net"), !c.missingCab) << c.name;
        EXPECT_FALSE(run.Log().contains("-kivo4 New:4.1.0.7 Ok.")) << "a rollback compares nothing";
    }
}

// A stored time of 30 above the list's 20 would refuse the list, but an asked rollback takes it,
// and the stored time goes back to the list's 20.
TEST_F(UpdateRun, ARollbackTheUserAskedForTakesAnOlderList)
{
    settings.lastWebUpdate = 30;
    config.Rollback = true;
    config.RollbackAsked = true;
    steps.current = {"kivo4", "kivo4net", "libkivo_r8ab.so"};
    EXPECT_TRUE(pass()) << run.Log().join('\n').toStdString();
    EXPECT_TRUE(journal.contains("replace kivo4 <- " + kTemp + "kivo4"));
    EXPECT_EQ(settings.lastWebUpdate, 20);
}

// A pass in which a replace or a registration failed keeps the stamps.
TEST_F(UpdateRun, APartialPassKeepsTheStampsAndSaysSo)
{
    struct TCase {
        const char* name;
        std::function<void(FakeSteps&)> setUp;
        QString line;
    };
    const TCase cases[] = {
        {"replace", [](FakeSteps& s) { s.replaceError["kivo4net"] = 13; }, "Replace kivo4net Failed: 13"},
        {"registration", [](FakeSteps& s) { s.registerError["libkivo_r8ab.so"] = "exit status 3"; },
         "Register libkivo_r8ab.so failed: exit status 3"},
        {"own copy",
         [](FakeSteps& s) {
             s.load.List.Entries.push_back(Entry("kivo4update", "4.1.0.8", "regsvr.cab"));
             s.ownError = 28;
         },
         "ReplaceEx kivo4updateFailed: 28"},
        {"manifest", [](FakeSteps& s) { s.versionsOk = false; }, "Unable to Write kivo4versions.ini"},
    };
    for (const TCase& c : cases) {
        // Each case gets fresh steps, settings and run so one case's errors do not carry into the
        // next; only the journal and host are shared.
        FakeSteps fresh{journal};
        journal.clear();
        result.reset();
        TMemoryUpdateSettings kept;
        TUpdateRun partial{fresh, host, kept};
        fresh.listing = steps.listing;
        fresh.load = steps.load;
        // Only the main program is closed, so the journal must show its restart even though the
        // pass failed.
        fresh.mainClose = TCloseResult::Closed;
        c.setUp(fresh);
        bool ended = false, ok = true;
        QObject::connect(&partial, &TUpdateRun::finished, [&](bool success) { ended = true, ok = success; });
        partial.RunUpdate(config);
        ASSERT_TRUE(kivo::test::waitUntil([&] { return ended; })) << c.name;
        EXPECT_FALSE(ok) << c.name;
        const QStringList log = partial.Log();
        EXPECT_TRUE(log.contains(c.line)) << c.name << "\n" << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains("Update Incomplete: Stored Update Time Left Unchanged")) << c.name;
        // kept starts fresh, so these values show that the partial pass wrote no stamp.
        EXPECT_EQ(kept.lastWebUpdate, -1) << c.name;
        EXPECT_EQ(kept.lastWebUpdateTime, 0) << c.name;
        EXPECT_TRUE(journal.contains("restart kivo4")) << c.name;
        EXPECT_TRUE(journal.contains("register libkivo_r8ab.so")) << "the other files go on: " << c.name;
    }
}

TEST_F(UpdateRun, TheFinalStepRunsWholeWhenAPieceOfItFails)
{
    // Removing the temporary folder fails and the companion was closed: the failure is logged
    // between storing the time and the restart, and the restart still happens.
    steps.tempRemoved = false;
    steps.companionClose = TCloseResult::Closed;
    EXPECT_EQ(pass(), true);
    const QStringList log = run.Log();
    EXPECT_EQ(log.mid(log.size() - 3), (QStringList{"Storing Update Time in Registry",
                                                    "Unable to Delete Temporary Update Folder",
                                                    "Restarting KIVO Net ..."}));
}

TEST_F(UpdateRun, TimesThatWereNotKeptAreMarked)
{
    // A replace that did not keep its file times gets " *" after its line; the others stay
    // unmarked.
    steps.timesLost = {"kivo4net"};
    EXPECT_EQ(pass(), true);
    EXPECT_TRUE(run.Log().contains("Replaced kivo4net *"));
    EXPECT_TRUE(run.Log().contains("Replaced kivo4"));
}

} // namespace
