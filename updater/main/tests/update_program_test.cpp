// The start of kivo4update before its window (channel, rollback, program folder, temporary
// folder, server, the log's first lines), and its name and object on the session bus.

#include "platform/bus/bus_names.h"
#include "shell/main/tests/private_session_bus.h"
#include "updater/main/k4update_service.h"
#include "updater/main/update_program.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>

#include <functional>

using namespace kivo::update;

namespace {

// One row of the table: setUp changes the settings before the start is prepared, expectedLines
// must appear as one unbroken run in the header, absentLines must not appear anywhere in it, and
// check then inspects the result, the settings after the run and the program folder.
struct TStartCase {
    const char* name;
    std::function<void(TMemoryUpdateSettings&, const QString& folder)> setUp;
    QStringList expectedLines; // found in the header in this order, one after the other
    QStringList absentLines;
    std::function<void(const TUpdateStart&, const TMemoryUpdateSettings&, const QString& folder)> check;
};

class UpdateStart : public testing::TestWithParam<TStartCase> {
};

TEST_P(UpdateStart, SettingsFoldersAndTheFirstLinesOfTheLog)
{
    const TStartCase& c = GetParam();
    // An empty file named kivo4 in the folder that is also passed as UpdaterFolder puts the main
    // program beside the updater, so the folder check passes unless a case points programFolder
    // somewhere else.
    const QString folder = kivo::test::homeFolder() + QStringLiteral("/opt/Kivo4/");
    QDir().mkpath(folder);
    QFile main(folder + "kivo4");
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.close();
    TMemoryUpdateSettings settings;
    settings.updateServer = QStringLiteral("updates.example.org");
    // setUp runs after the server is set so that a case such as NoServer can clear it again.
    c.setUp(settings, folder);

    // ComponentReports is called only when the folder check fails, so this flag records whether
    // that happened.
    bool reportsAsked = false;
    const TUpdateStart start = PrepareUpdateRun(
        settings, {folder, true, QStringLiteral("4.1.0.0"), QDateTime(QDate(2026, 3, 1), QTime(12, 0)), [&] {
                       reportsAsked = true;
                       return QStringList{"Registered Program Components"};
                   }});
    // The header must open with the launch line built from the version and the Kivo flag passed in
    // the input.
    ASSERT_GE(start.Header.size(), 4);
    EXPECT_EQ(start.Header.front(), "Update 4.1.0.0 Launched from Kivo");
    // "<home>" in a case's lines stands for the test's HOME.
    QStringList expected = c.expectedLines;
    expected.replaceInStrings(QStringLiteral("<home>"), kivo::test::homeFolder());
    // The first expected line is located, and then a slice of the same length is compared; for
    // example, two expected lines found at index 3 are compared against Header.mid(3, 2).
    const qsizetype at = start.Header.indexOf(expected.front());
    ASSERT_GE(at, 0) << start.Header.join('\n').toStdString();
    EXPECT_EQ(start.Header.mid(at, expected.size()), expected) << start.Header.join('\n').toStdString();
    for (const QString& line : c.absentLines)
        EXPECT_FALSE(start.Header.contains(line)) << line.toStdString();
    // This holds in both directions: the reports are asked for exactly when the folder error line
    // appears.
    EXPECT_EQ(reportsAsked, start.Header.contains("! Possible Folder Structure Error"));
    c.check(start, settings, folder);
}

const TStartCase kStarts[] = {
    {"ProductionBesideTheMainProgram", [](TMemoryUpdateSettings&, const QString&) {},
     {"Production Update", "Temp Update Folder: <home>/opt/Kivo4/temp_update/"},
     {"Rolling Back To Production Version", "! Possible Folder Structure Error"},
     [](const TUpdateStart& s, const TMemoryUpdateSettings& m, const QString& folder) {
         // PrepareUpdateRun writes the folder back into the settings when the main program lies
         // beside the updater.
         EXPECT_EQ(m.programFolder, folder) << "written, its case kept";
         EXPECT_EQ(s.ProgramFolder, folder);
         EXPECT_TRUE(s.Config.TempFolderReady);
         // 0x0077 covers every group and other permission bit in QFile::Permissions, so any of
         // them being set fails the check.
         EXPECT_EQ(QFile(s.Config.TempFolder).permissions() & 0x0077, 0) << "the user's alone";
         EXPECT_EQ(s.Config.Channel.listName, "k4up.ini");
         EXPECT_FALSE(s.Config.Rollback);
         EXPECT_TRUE(s.Config.ServerProblem.isEmpty());
         EXPECT_EQ(s.Server.port, 921);
     }},
    {"BetaClearsRepeatRollback",
     [](TMemoryUpdateSettings& m, const QString&) {
         // With beta mode on, a stored repeat rollback is cleared and no rollback takes place.
         m.betaModeEnabled = true;
         m.repeatRollback = true;
     },
     {"Beta Update"}, {"Rolling Back To Production Version"},
     [](const TUpdateStart& s, const TMemoryUpdateSettings& m, const QString&) {
         EXPECT_FALSE(m.repeatRollback);
         EXPECT_FALSE(s.Config.Rollback);
         EXPECT_EQ(s.Config.Channel.remoteFolder, "pub/kivo4updatebeta");
     }},
    {"ProductionAfterBetaRollsBack", [](TMemoryUpdateSettings& m, const QString&) { m.lastUpdateWasBeta = true; },
     {"Production Update", "Rolling Back To Production Version"}, {},
     [](const TUpdateStart& s, const TMemoryUpdateSettings&, const QString&) { EXPECT_TRUE(s.Config.Rollback); }},
    {"RepeatRollback", [](TMemoryUpdateSettings& m, const QString&) { m.repeatRollback = true; },
     {"Rolling Back To Production Version"}, {},
     [](const TUpdateStart& s, const TMemoryUpdateSettings&, const QString&) { EXPECT_TRUE(s.Config.Rollback); }},
    {"ProgramFolderElsewhere",
     [](TMemoryUpdateSettings& m, const QString&) { m.programFolder = kivo::test::homeFolder() + "/opt/other/"; },
     {"! Possible Folder Structure Error", "ProgramPath: <home>/opt/other/",
      "Registered Program Components"},
     {},
     [](const TUpdateStart& s, const TMemoryUpdateSettings&, const QString&) {
         EXPECT_EQ(s.ProgramFolder, kivo::test::homeFolder() + "/opt/other/");
     }},
    {"TemporaryFolderIsALink",
     [](TMemoryUpdateSettings&, const QString& folder) {
         QDir().mkpath(kivo::test::homeFolder() + "/elsewhere");
         // The temporary folder path is a symbolic link, so preparing it fails; the header then
         // reports the folder as not found instead of giving its path.
         QFile::link(kivo::test::homeFolder() + "/elsewhere", folder + "temp_update");
     },
     {"Temp Update Folder Not Found"}, {},
     [](const TUpdateStart& s, const TMemoryUpdateSettings&, const QString&) {
         EXPECT_FALSE(s.Config.TempFolderReady);
     }},
    {"NoServer", [](TMemoryUpdateSettings& m, const QString&) { m.updateServer.clear(); }, {"Production Update"}, {},
     [](const TUpdateStart& s, const TMemoryUpdateSettings&, const QString&) {
         EXPECT_EQ(s.Config.ServerProblem, "No Update Server Set");
     }},
};

// caseName builds each instance's name from its index and the row's name.
INSTANTIATE_TEST_SUITE_P(Table, UpdateStart, testing::ValuesIn(kStarts),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(UpdaterOnTheBus, OneUpdaterPerSessionAndItsObjectAnswersRequest)
{
    // The private bus must be started before QDBusConnection::sessionBus() is used, so the
    // connection reaches it.
    PrivateSessionBus session;
    session.start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    TK4Update first;
    ASSERT_EQ(ClaimUpdaterName(bus, first), TUpdaterClaim::Owned);

    // A second named connection is a separate bus client, so its claim competes with the first
    // connection for the updater name.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second updater");
    TK4Update second;
    QString error;
    EXPECT_EQ(ClaimUpdaterName(other, second, &error), TUpdaterClaim::Taken);
    EXPECT_FALSE(error.isEmpty());

    // Asked without blocking: this process answers it too.
    QDBusMessage request = QDBusMessage::createMethodCall(kivo::bus::kUpdaterService, kivo::bus::kUpdaterPath,
                                                          kivo::bus::kUpdaterInterface, QStringLiteral("Request"));
    request << 1 << 2 << QStringLiteral("x");
    // The call must be asynchronous because the object that answers it lives in this same process;
    // a blocking call would keep the event loop from serving it.
    QDBusPendingCall call = other.asyncCall(request);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return call.isFinished(); }));
    EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    // The named connection is removed so that it does not outlive the private bus.
    QDBusConnection::disconnectFromBus("second updater");
}

} // namespace
