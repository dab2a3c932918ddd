// The wizard on the session bus: the caller it serves, the strangers it refuses, and the main
// program's New command from the first call to the new database open in its window.

#include "datawizard/wizard/dsi_session.h"
#include "datawizard/wizard/tests/dsi_wizard_harness.h"
#include "database/window/db_child.h"
#include "database/window/db_commands.h"
#include "shell/main/k4_data_wizard.h"
#include "shell/main/k4_main.h"
#include "shell/main/tests/private_session_bus.h"
#include "core/kivo4_settings.h"
#include "platform/bus/bus_names.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>

using namespace kivo::dsi;
using kivo::test::homeFolder;
using kivo::test::waitUntil;

// A main window as the wizard sees it on the bus: it hears DatabaseCreated().
class FakeMainWindow : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.KIVO4MF")
public:
    // Registers under the main-window path the wizard calls, exporting only scriptable slots, so
    // DatabaseCreated() is reachable over the bus and each call raises `told`.
    explicit FakeMainWindow(QDBusConnection bus)
        : bus_(bus)
    {
        bus_.registerObject(QString::fromLatin1(kivo::bus::kMainWindowPath), this, QDBusConnection::ExportScriptableSlots);
    }
    // Counts DatabaseCreated() calls: the tests expect 1 on the caller's window and 0 on the
    // stranger's to show that only the caller is told.
    int told = 0;

public slots:
    Q_SCRIPTABLE void DatabaseCreated() { ++told; }

private:
    QDBusConnection bus_;
};

namespace {

// Calls the wizard from `from`; the error's name, or empty.
QString callWizard(const QDBusConnection& from, const QString& method, const QVariantList& arguments = {})
{
    // Addressed by the wizard's service, path and interface names. Sent asynchronously so that the
    // test's event loop keeps turning while it waits, which a wizard published in this same
    // process needs in order to answer.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kivo::bus::kDataWizardService),
                                                       QString::fromLatin1(kivo::bus::kDataWizardPath),
                                                       QString::fromLatin1(kivo::bus::kDataWizardInterface), method);
    call.setArguments(arguments);
    QDBusPendingCall pending = from.asyncCall(call);
    // Allows 30 seconds. A call that never finishes fails the test and names the method.
    EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, 30000)) << qPrintable(method);
    // An empty string means success, so the tests compare a refusal's error name and an accepted
    // call's "".
    return pending.isError() ? pending.error().name() : QString();
}

// Code 800 is the request that attaches the caller. The two arguments after it play no part in
// what these tests check.
const QVariantList kAttach{800, 1, QString()};
// The standard D-Bus error name the wizard answers with when it refuses a peer that is not its
// caller.
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// Asks the bus daemon, through the default session connection, whether anyone owns the wizard's
// name. The New-command tests use this to watch the wizard start and end.
bool wizardOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(kivo::bus::kDataWizardService));
}

class DsiBus : public testing::Test {
protected:
    void SetUp() override
    {
        // The private bus must be running before any connection to it is made below.
        ASSERT_NO_FATAL_FAILURE(bus.start());
        // A named connection of its own gives the wizard a unique name different from
        // sessionBus(), so one process can act as wizard, caller and stranger.
        wizardBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "wizard");
        session = std::make_unique<TDsiSession>(TDsiStart{false, true});
        QString error;
        ASSERT_TRUE(session->publish(wizardBus, &error)) << qPrintable(error);
    }
    void TearDown() override
    {
        // The session goes first, while its connection is still open. Then every named connection
        // a test may have opened is dropped.
        session.reset();
        QDBusConnection::disconnectFromBus("wizard");
        QDBusConnection::disconnectFromBus("stranger");
        QDBusConnection::disconnectFromBus("caller");
    }

    PrivateSessionBus bus;
    // Unconnected until SetUp replaces it with the wizard's own connection.
    QDBusConnection wizardBus{QString()};
    std::unique_ptr<TDsiSession> session;
};

TEST_F(DsiBus, OnlyTheCallerIsToldAndMayLetTheWizardGo)
{
    QDBusConnection caller = QDBusConnection::sessionBus();
    FakeMainWindow main(caller);
    QDBusConnection strangerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
    FakeMainWindow stranger(strangerBus);
    QSignalSpy ended(session.get(), &TDsiSession::ended);

    // A name left from an earlier run. Attaching must clear it, as the check two lines down
    // asserts.
    kivo::SetNewlyCreatedDatabase("/an/earlier/run.db");
    EXPECT_EQ(callWizard(caller, "Request", kAttach), "");
    EXPECT_EQ(session->handBack().caller(), caller.baseService());
    EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), "") << "an earlier run's database is not this caller's";

    // Another program can neither take the wizard over nor let it go; other codes are ignored.
    EXPECT_EQ(callWizard(strangerBus, "Request", kAttach), kAccessDenied);
    // Any code other than 800 is accepted without error and changes nothing, even from a stranger.
    EXPECT_EQ(callWizard(strangerBus, "Request", {801, 7, QString("x")}), "");
    EXPECT_EQ(callWizard(strangerBus, "Release"), kAccessDenied);
    EXPECT_EQ(session->handBack().caller(), caller.baseService());
    EXPECT_EQ(ended.size(), 0);

    // Closed without Finish: the caller is told, and finds no database named.
    session->form().show();
    // Closing without Finish tells the caller at once, but the window stays up until the caller
    // calls Release.
    session->form().reject();
    ASSERT_TRUE(waitUntil([&] { return main.told == 1; }));
    // Gives a stray DatabaseCreated() to the stranger time to arrive before its count is checked.
    QTest::qWait(50);
    EXPECT_EQ(stranger.told, 0);
    EXPECT_TRUE(session->form().isVisible()) << "the window waits to be let go";
    EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), "");
    EXPECT_EQ(callWizard(caller, "Release"), "");
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
    EXPECT_EQ(main.told, 1);
}

TEST_F(DsiBus, ACallerThatLeavesTheBusEndsTheWizard)
{
    QSignalSpy ended(session.get(), &TDsiSession::ended);
    {
        // The handle dies with this scope, but the named connection stays open until
        // disconnectFromBus below. Only then does the bus report the caller gone and the session
        // end.
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "caller");
        EXPECT_EQ(callWizard(caller, "Request", kAttach), "");
    }
    // The connection closes with its last handle.
    QDBusConnection::disconnectFromBus("caller");
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
}

TEST_F(DsiBus, ASecondWizardDoesNotTakeTheNameOfTheFirst)
{
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
    // Its publish must fail because the first wizard holds the name, and the name's owner must
    // stay the first wizard's connection.
    TDsiSession second(TDsiStart{false, true});
    QString error;
    EXPECT_FALSE(second.publish(other, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->serviceOwner(kivo::bus::kDataWizardService).value(),
              wizardBus.baseService());
}

// ---------------------------------------------------------------------------------------------
// The main program's New command. The bus starts the wizard from an activation file in the
// test's own data folder: the built kivo4dsi, or this test program as DsiWizardPeer.Run, a
// kivo4dsi whose window the peer drives as a user would.

const char* kPeerHomeVar = "KIVO_DSI_PEER_HOME";
// Set in the environment before the bus starts, so the wizard the bus launches inherits the home
// folder, the scenario and the target.
const char* kPeerScenarioVar = "KIVO_DSI_PEER_SCENARIO";
const char* kPeerTargetVar = "KIVO_DSI_PEER_TARGET";

class NewDatabaseFromTheMainProgram : public testing::Test {
protected:
    // Installs the activation file that starts `exec`, then the bus and the main window.
    void start(const QString& exec)
    {
        // The session bus reads activation files from this folder when it starts, so the file is
        // written before bus.start().
        const QString services = qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services";
        ASSERT_TRUE(QDir().mkpath(services));
        QFile file(services + "/org.kivo4.DSI.service");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Name must match the wizard's service name. Exec is the command the bus runs when the New
        // command first calls that name.
        file.write("[D-BUS Service]\nName=org.kivo4.DSI\nExec=" + exec.toUtf8() + "\n");
        file.close();
        ASSERT_NO_FATAL_FAILURE(bus.start());
        main = std::make_unique<TKIVO4MF>(QStringList{});
        kivo::database::InstallDatabaseCommands(*main);
        // Waits for the main window's startup before listening for the data-wizard client's
        // failures, which are collected in `failures`.
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        connect();
    }
    void startPeer(const char* scenario)
    {
        qputenv(kPeerHomeVar, homeFolder().toUtf8());
        qputenv(kPeerScenarioVar, scenario);
        qputenv(kPeerTargetVar, target.toUtf8());
        // Reruns this test program with only DsiWizardPeer.Run selected. The -automation argument
        // is the one TDsiStart::parse reads.
        ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("\"%1\" --gtest_filter=DsiWizardPeer.Run -automation")
                                          .arg(QCoreApplication::applicationFilePath())));
    }
    void connect()
    {
        QObject::connect(main->dataWizard(), &kivo::shell::TDataWizardClient::failed,
                         [this](const QString& m) { failures << m; });
    }
    void TearDown() override
    {
        if (main) {
            main->close();
            main.reset();
        }
    }
    QList<TDBChild*> databaseWindows() const
    {
        QList<TDBChild*> windows;
        // Only subwindows whose widget is a TDBChild count as database windows.
        for (QMdiSubWindow* w : main->mdiArea()->subWindowList())
            if (auto* child = qobject_cast<TDBChild*>(w->widget()))
                windows << child;
        return windows;
    }

    PrivateSessionBus bus;
    std::unique_ptr<TKIVO4MF> main;
    QStringList failures;
    const QString target = homeFolder() + "/New Broadcasts.db";
};

TEST_F(NewDatabaseFromTheMainProgram, AStandardDatabaseMadeInTheWizardOpensInItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(startPeer("finish"));
    // The stale name must not be opened: the one window expected is the wizard's new database at
    // `target`.
    kivo::SetNewlyCreatedDatabase("/an/earlier/run.db");
    main->acNewData()->trigger();
    // Stops early on a failure so its message is shown, rather than waiting out the 90 seconds.
    ASSERT_TRUE(waitUntil([&] { return !databaseWindows().isEmpty() || !failures.isEmpty(); }, 90000))
        << "no database window";
    ASSERT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
    ASSERT_EQ(databaseWindows().size(), 1);
    TDBChild* window = databaseWindows().first();
    EXPECT_EQ(QFileInfo(window->tablePath()).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    EXPECT_EQ(window->definition().SelectedCount, 11);
    EXPECT_EQ(window->definition().Fields[0].Name, "FREQ");
    // The wizard was let go and has ended.
    EXPECT_FALSE(main->dataWizard()->waiting());
    EXPECT_TRUE(waitUntil([] { return !wizardOnBus(); }, 30000));
}

TEST_F(NewDatabaseFromTheMainProgram, AWizardClosedWithoutFinishOpensNothing)
{
    ASSERT_NO_FATAL_FAILURE(startPeer("cancel"));
    // After a close without Finish the name must be cleared, so the main program opens nothing.
    kivo::SetNewlyCreatedDatabase(homeFolder() + "/Stale.db");
    main->acNewData()->trigger();
    ASSERT_TRUE(waitUntil([&] { return wizardOnBus(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !main->dataWizard()->waiting(); }, 90000)) << "the wizard never closed";
    EXPECT_TRUE(waitUntil([] { return !wizardOnBus(); }, 30000));
    // Leaves time for a late failure or window to appear before checking that there is none.
    QTest::qWait(100);
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
    EXPECT_TRUE(databaseWindows().isEmpty());
    EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), "");
}

TEST_F(NewDatabaseFromTheMainProgram, TheBuiltWizardServesOnlyTheProgramThatAsked)
{
    QFile built(QStringLiteral(KIVO_DSI_SERVICE_DIR) + "/org.kivo4.DSI.service");
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    // Takes the text between "Exec=" and the end of that line. For example, "Exec=/bin/w\n" gives
    // "/bin/w".
    const QString exec = QString::fromUtf8(built.readAll()).section("Exec=", 1).section('\n', 0, 0);
    ASSERT_NO_FATAL_FAILURE(start(exec));
    main->acNewData()->trigger();
    ASSERT_TRUE(waitUntil([&] { return wizardOnBus() || !failures.isEmpty(); }, 60000));
    ASSERT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
    // Waiting means the main program has attached as the caller and expects DatabaseCreated().
    EXPECT_TRUE(main->dataWizard()->waiting());

    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
    EXPECT_EQ(callWizard(stranger, "Request", kAttach), kAccessDenied);
    EXPECT_EQ(callWizard(stranger, "Release"), kAccessDenied);
    // The wizard is still on the bus after the pause, so the stranger's refused calls did not end
    // it.
    QTest::qWait(200);
    EXPECT_TRUE(wizardOnBus());
    QDBusConnection::disconnectFromBus("stranger");

    // The main program lets it go: the wizard ends.
    main->dataWizard()->Release();
    EXPECT_TRUE(waitUntil([] { return !wizardOnBus(); }, 30000));
    EXPECT_TRUE(databaseWindows().isEmpty());
}

// The wizard the bus started for the cases above, driven as the scenario says.
TEST(DsiWizardPeer, Run)
{
    const QString home = qEnvironmentVariable(kPeerHomeVar);
    // Runs only when the New-command cases set the environment, and is skipped in a plain test
    // run.
    if (home.isEmpty())
        GTEST_SKIP() << "started only by the New command's cases";
    kivo::test::setFolderEnvironment(home);
    TDsiSession session(TDsiStart::parse(QCoreApplication::arguments()));
    ASSERT_FALSE(session.handBack().startedStandalone());
    QString error;
    ASSERT_TRUE(session.publish(StartingBus(), &error)) << qPrintable(error);
    QSignalSpy ended(&session, &TDsiSession::ended);
    kivo::dsi::test::TWizardDriver drive(session.form());
    session.form().show();
    // Waits for the main program's Request 800 before driving the window, so the caller is known
    // when the wizard closes.
    ASSERT_TRUE(waitUntil([&] { return !session.handBack().caller().isEmpty(); }, 30000));
    const QByteArray scenario = qgetenv(kPeerScenarioVar);
    // "finish" runs the standard-database route to its end and clicks Finish. Any other scenario
    // starts that route, sets the target and closes without Finish.
    if (scenario == "finish") {
        ASSERT_TRUE(drive.runTo(TDsiRoute::CreateStandard, qEnvironmentVariable(kPeerTargetVar)));
        drive.button(QWizard::FinishButton)->click();
    } else {
        drive.startRoute(TDsiRoute::CreateStandard);
        drive.setTarget(qEnvironmentVariable(kPeerTargetVar));
        session.form().reject();
    }
    // The session ends only after the caller's Release, which comes once it has been told.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }, 60000));
}

} // namespace

#include "dsi_bus_test.moc"
