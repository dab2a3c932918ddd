// The program kivo4net: its switches, one companion per session (a second start raises the
// first and ends), the end by SIGTERM with its saves, and its desktop entry.

#include "netcompanion/core/kivonet_config.h"
#include "netcompanion/main/kivonet_program.h"
#include "platform/bus/bus_names.h"
#include "core/kivo4_settings.h"
#include "shell/main/tests/private_session_bus.h"
#include "tests/support/kivo_test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

using namespace kivo::net;

namespace {

// Stands in for a running companion's window on the bus: counts the raises.
class RaiseCounter : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.frmKivoNet")
public:
    // Counts each Raise that reaches this object over the bus.
    int raised = 0;
public slots:
    // Exported because the object is registered with ExportScriptableSlots, which publishes only
    // Q_SCRIPTABLE slots.
    Q_SCRIPTABLE void Raise() { ++raised; }
};

// True while any connection on `bus` holds the companion's service name.
bool nameOwned(QDBusConnection bus)
{
    return bus.interface()->isServiceRegistered(QString::fromLatin1(kivo::bus::kNetCompanionService));
}

// The folder where the tests look for KIVONet.cfg, kivonet.log and user_timesv.txt, under the
// generic data location.
QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Halvex/Kivo4/");
}

// The offscreen platform means no display is needed. An ASSERT in this helper returns only from
// the helper, so the calling test keeps running.
void startCompanion(QProcess& p, const QStringList& arguments = {})
{
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KIVO_NET_PROGRAM), arguments);
    ASSERT_TRUE(p.waitForStarted(10000));
}

} // namespace

// The automation switch is matched whole, in any case and with any prefix. It is removed from the
// upload arguments, whose order is kept; "automations" is not matched.
TEST(KivoNetSwitches, AutomationAndUploadSwitches)
{
    struct Case {
        QStringList args;
        bool automation;
        bool unregister;
        QStringList rest;
    };
    const Case cases[] = {
        {{}, false, false, {}},
        {{"--automation"}, true, false, {}},
        {{"-Automation"}, true, false, {}},
        {{"/AUTOMATION"}, true, false, {}},
        {{"-Embedding"}, true, false, {}},
        {{"/UnregServer"}, false, true, {}},
        {{"/Upload", "/T=ftp.example.org", "--automation", "/U=me"}, true, false, {"/Upload", "/T=ftp.example.org", "/U=me"}},
        {{"automations"}, false, false, {"automations"}},
    };
    for (const Case& c : cases) {
        const TKivoNetSwitches s = ParseKivoNetSwitches(c.args);
        EXPECT_EQ(s.Automation, c.automation) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.Unregister, c.unregister) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.UploadArguments, c.rest) << c.args.join(' ').toStdString();
    }
}

// The test process plays the running companion: it exports RaiseCounter at the window path and
// takes the service name before either kivo4net starts.
TEST(NetProgramSingleInstance, SecondStartRaisesTheRunningCompanionAndEnds)
{
    PrivateSessionBus privateBus;
    privateBus.start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    RaiseCounter running;
    ASSERT_TRUE(bus.registerObject(QString::fromLatin1(kivo::bus::kNetCompanionWindowPath), &running,
                                   QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(QString::fromLatin1(kivo::bus::kNetCompanionService)));

    QProcess second;
    startCompanion(second);
    // The running companion answers on this thread's event loop.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    // A plain second start exits with 0 after exactly one raise, without writing settings.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(running.raised, 1);
    EXPECT_FALSE(QFile::exists(userFolder() + QStringLiteral("KIVONet.cfg"))) << "no window was made";

    // Started by the bus while a companion holds the name: it ends with an error.
    QProcess automation;
    startCompanion(automation, {QStringLiteral("--automation")});
    ASSERT_TRUE(kivo::test::waitUntil([&] { return automation.state() == QProcess::NotRunning; }, 30000));
    // A bus-started companion does not raise the holder; it exits with 1, and the count stays at
    // one.
    EXPECT_EQ(automation.exitCode(), 1);
    EXPECT_EQ(running.raised, 1);
}

// Both companions here are real processes. SIGTERM must end the first one through its normal
// close, with its saves.
TEST(NetProgramSingleInstance, TwoStartsMakeOneCompanionThatSavesOnSigterm)
{
    PrivateSessionBus privateBus;
    privateBus.start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());

    // Its first tick finds the report due: the update goes nowhere beyond this computer.
    kivo::SetSpaceWeatherAddress(QStringLiteral("https://127.0.0.1:9/"));
    kivo::SetHFConditionsAddress(QStringLiteral("https://127.0.0.1:9/hf"));
    QProcess first;
    startCompanion(first);
    // The second start waits until the first holds the name and has written its defaults.
    ASSERT_TRUE(kivo::test::waitUntil([&] { return nameOwned(bus); }, 60000)) << "the first companion took its name";
    ASSERT_TRUE(kivo::test::waitUntil([&] { return QFile::exists(userFolder() + QStringLiteral("KIVONet.cfg")); }, 60000))
        << "the first start wrote the defaults";

    QProcess second;
    startCompanion(second);
    ASSERT_TRUE(kivo::test::hasEnded(second, 60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(kivo::test::hasEnded(first, 60000));
    // NormalExit with code 0 shows that SIGTERM was handled as a close rather than ending the
    // process outright.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    QFile log(userFolder() + QStringLiteral("kivonet.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The close entry is expected on the first line, so the entry written last is at the top.
    EXPECT_TRUE(text.split('\n').first().endsWith("  Program Closed")) << text.toStdString();
    EXPECT_TRUE(text.contains("  Program Started\n\n")) << "after an empty line" << text.toStdString();
    QFile cfg(userFolder() + QStringLiteral("KIVONet.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    const auto rec = TKivoNetConfigRec::decode(cfg.readAll());
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->Closed) << "written at close";
    EXPECT_TRUE(QFile::exists(userFolder() + QStringLiteral("user_timesv.txt")));
    EXPECT_FALSE(nameOwned(bus));
}

TEST(KivoNetDesktopEntry, StartsTheProgram)
{
    QFile f(QStringLiteral(KIVO_NET_DESKTOP_FILE));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=kivo4net\n"));
    EXPECT_TRUE(text.contains("\nName=KIVO 4 Net\n"));
    QProcess validate;
    // desktop-file-validate must be on PATH. Its output is shown when it rejects the entry.
    validate.start(QStringLiteral("desktop-file-validate"), {QStringLiteral(KIVO_NET_DESKTOP_FILE)});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
}

#include "kivonet_program_test.moc"
