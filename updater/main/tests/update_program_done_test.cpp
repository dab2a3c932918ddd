// The updater end to end: a channel published to a real FTP server (pyftpdlib, anonymous,
// TLS) with CABs made by gcab and the list signed by openssl; a program folder holding old
// copies. In the test's own process the window is driven as the user would (the question is
// answered through its box) over the real steps; the unattended passes run kivo4update itself
// as a program with the test's HOME. A good update installs byte for byte, writes the manifest
// and the stamps and restarts the companion it closed; every tampered variant leaves the
// program folder byte for byte as it was, and the log says why.

#include "platform/app/user_folder.h"
#include "platform/bus/bus_names.h"
#include "shell/main/tests/private_session_bus.h"
#include "core/kivo4_settings.h"
#include "tests/support/ftp_server.h"
#include "tests/support/kivo_test_support.h"
#include "updater/core/update_settings_store.h"
#include "updater/main/update_program.h"
#include "updater/main/update_program_steps.h"
#include "updater/testkit/update_publisher.h"
#include "updater/window/frm_kivo_update.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>

#include <functional>

using namespace kivo::update;
using kivo::test::waitUntil;

namespace {

// A main program that will not close: it owns the main program's name on a connection of
// its own and answers Close() without closing (as a main window whose close query refuses).
class RefusingMainProgram : public QObject {
    Q_OBJECT
    // bus::kMainWindowInterface
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.KIVO4MF")
public:
    // A connection of its own lets this object own the main program's name apart from the test's
    // default session connection, which the updater's steps use.
    RefusingMainProgram()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("refusing main program")))
    {
        // The object is exported before the name is taken, so a caller that already sees the name
        // finds Close at the path.
        bus_.registerObject(kivo::bus::kMainWindowPath, this, QDBusConnection::ExportScriptableSlots);
        registered_ = bus_.registerService(kivo::bus::kMainProgramService);
    }
    // Disconnecting the named connection lets the main program's name go when the case ends.
    ~RefusingMainProgram() override { QDBusConnection::disconnectFromBus(QStringLiteral("refusing main program")); }
    bool registered() const { return registered_; }
    int closeCalls = 0;

public slots:
    // Close only counts and never quits, so the updater waits out its close bound and then gives
    // up.
    Q_SCRIPTABLE void Close() { ++closeCalls; }

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

bool NameOwned(const char* name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(name)).value();
}

// A file of the program folder as it lies: its bytes and its permission bits.
using TFolderState = QMap<QString, QPair<QByteArray, int>>;

// Keys each entry by its path relative to `folder`, so two snapshots compare equal only with the
// same entries, bytes and permission bits. Folders, and files that cannot be opened, record
// "<dir>" in place of their bytes.
TFolderState StateOf(const QString& folder)
{
    TFolderState state;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QFile f(path);
        const QByteArray bytes = info.isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>");
        // Cutting `folder.size()` characters works because `folder` ends in "/": programFolder +
        // "kivo4" gives "kivo4".
        state[path.mid(folder.size())] = {bytes, int(info.permissions())};
    }
    return state;
}

QByteArray Script(const QString& text)
{
    return QStringLiteral("#!/bin/sh\n%1\n").arg(text).toUtf8();
}

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool WriteFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode)
{
    QFile f(path);
    // All three steps must succeed; the permissions are set after the write, on the finished file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.setPermissions(mode);
}

// Octal 0755: owner read, write and execute, group and others read and execute.
const auto kProgramMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther;

class UpdateProgramDone : public testing::Test {
protected:
    void SetUp() override
    {
        // The names of the suite's programs are this case's alone.
        bus.start();
        home = kivo::test::homeFolder() + QStringLiteral("/");
        programFolder = home + QStringLiteral("opt/Kivo4/");
        // The user folder kivo4update makes its own at its start (and the window here uses).
        userFolder = kivo::suiteDataFolder();
        // Only the new kivo4net script writes this file, so its presence proves the updated
        // companion was started.
        marker = home + QStringLiteral("kivo4net-restarted");
        ASSERT_TRUE(QDir().mkpath(programFolder));
        ASSERT_TRUE(kivo::makePrivateFolder(userFolder));

        // The installed suite: old copies.
        ASSERT_TRUE(WriteFile(programFolder + "kivo4", Script("# kivo4 4.0.0.0"), kProgramMode));
        ASSERT_TRUE(WriteFile(programFolder + "kivo4net", Script("# kivo4net 4.0.0.0"), kProgramMode));
        ASSERT_TRUE(WriteFile(programFolder + "kivo4update", Script("# kivo4update 4.0.0.0"), kProgramMode));
        ASSERT_TRUE(WriteFile(programFolder + "kivo4versions.ini",
                              "[Versions]\nkivo4=4.0.0.0\nkivo4net=4.0.0.0\nkivo4update=4.0.0.0\n",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ReadOther));

        kivo::test::FtpServer::Options options;
        options.anonymous = true;
        // pyftpdlib's read-only letters: change folder, list and retrieve; nothing can be written
        // to the server.
        options.permissions = QStringLiteral("elr");
        options.tls = true;
        server = std::make_unique<kivo::test::FtpServer>(options);
        ASSERT_TRUE(server->start());

        keyFile = home + QStringLiteral("update-signing.pem");
        QString error;
        // A fresh key pair per case; its public half goes into the settings below, so the updater
        // verifies lists against this key only.
        ASSERT_TRUE(TUpdatePublisher::MakeSigningKey(keyFile, &error)) << error.toStdString();
        publicKey = TUpdatePublisher::PublicKeyText(keyFile);
        ASSERT_FALSE(publicKey.isEmpty());
        publisher = std::make_unique<TUpdatePublisher>(server->folder(), TUpdatePublisher::Channel::Production, keyFile);
        // 41 is the value that GetLastWebUpdate must return once a pass stores its stamps.
        publisher->setTimeOfUpdate(41);
        kivo::SetUpdateServer(server->host());
        kivo::SetUpdatePublicKey(publicKey);
    }

    // The update set of the good case: a new main program, a new companion (which says so
    // when it is started) and a new updater.
    void publishGood()
    {
        // kivo4 and kivo4update share main.cab while kivo4net comes alone in net.cab, so the CAB
        // refusals can name a single file.
        publisher->add({"kivo4", Script("# kivo4 4.1.0.7"), "4.1.0.7", "main.cab", false});
        publisher->add({"kivo4net", Script("echo restarted > '" + marker + "'"), "4.1.0.7", "net.cab", false});
        publisher->add({"kivo4update", Script("# kivo4update 4.1.0.7"), "4.1.0.7", "main.cab", false});
        QString error;
        ASSERT_TRUE(publisher->Publish(&error)) << error.toStdString();
    }

    // `ended` is whether runEnded came within the bound, `success` its first argument, `asked`
    // whether the question box was answered.
    struct TPass {
        bool ended = false;
        bool success = false;
        bool asked = false;
        QStringList log;
    };

    // One pass in this process through the window, answering Yes when asked.
    TPass runInProcess(std::chrono::milliseconds closeBound = std::chrono::seconds(3))
    {
        TRegistryUpdateSettings settings;
        const TUpdateStart start = PrepareUpdateRun(
            settings, {programFolder, true, QStringLiteral("4.1.0.0"), QDateTime::currentDateTime(), {}});
        TUpdateStepsSetup setup;
        setup.ProgramFolder = start.ProgramFolder;
        setup.TempFolder = start.Config.TempFolder;
        setup.Server = start.Server;
        setup.PublicKeyText = publicKey;
        // The test server's certificate is trusted here as SSL_CERT_FILE makes the program trust
        // it in runProgram.
        setup.CaFile = server->certificate();
        setup.CloseBound = closeBound;
        TUpdateSteps steps(setup, QDBusConnection::sessionBus());
        TfrmKivoUpdate window(steps, settings, start.Config, start.Header, userFolder);
        QObject::connect(&steps, &TUpdateSteps::ftpStatus, &window.Run(), &TUpdateRun::ftpStatus);
        QSignalSpy ended(&window, &TfrmKivoUpdate::runEnded);
        window.show();

        TPass pass;
        QMessageBox* box = nullptr;
        // Waits up to 60 s for either the end of the pass or a visible box named "questionBox"; a
        // pass that ends without asking leaves `asked` false.
        waitUntil([&] {
            box = window.findChild<QMessageBox*>(QStringLiteral("questionBox"));
            return !ended.isEmpty() || (box && box->isVisible());
        }, 60000);
        if (ended.isEmpty() && box) {
            pass.asked = true;
            box->button(QMessageBox::Yes)->click();
        }
        pass.ended = waitUntil([&] { return !ended.isEmpty(); }, 120000);
        // `ended[0][0]` is the first argument of the first runEnded emission.
        pass.success = pass.ended && ended[0][0].toBool();
        pass.log = window.Run().Log();
        return pass;
    }

    // kivo4update as a program, with this test's HOME and settings: its exit status.
    int runProgram(const QStringList& arguments = {QStringLiteral("/RUN")})
    {
        QProcess program;
        // The child inherits the test's environment, so it sees the same home and settings;
        // SSL_CERT_FILE makes it trust the test server's certificate.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSL_CERT_FILE"), server->certificate());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KIVO_UPDATE_PROGRAM), arguments);
        // -2 means the program never started; -1 means it outran the 120 s bound and was ended, or
        // did not exit normally.
        if (!program.waitForStarted(10000))
            return -2;
        if (!waitUntil([&] { return program.state() == QProcess::NotRunning; }, 120000)) {
            kivo::test::endProgram(program);
            return -1;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    // Declared first, so it is built before the other members and destroyed after the server and
    // publisher.
    PrivateSessionBus bus;
    QString home, programFolder, userFolder, marker, keyFile, publicKey;
    std::unique_ptr<kivo::test::FtpServer> server;
    std::unique_ptr<TUpdatePublisher> publisher;
};

TEST_F(UpdateProgramDone, AGoodUpdateInstallsByteForByteAndRestartsTheCompanionItClosed)
{
    publishGood();
    // The real companion runs, started as the user would.
    QProcess companion;
    companion.setProcessChannelMode(QProcess::ForwardedChannels);
    companion.start(QStringLiteral(KIVO_NET_PROGRAM), QStringList{});
    // The updater is started only once the companion owns its bus name, so it finds the companion
    // running and has to close it.
    ASSERT_TRUE(waitUntil([] { return NameOwned(kivo::bus::kNetCompanionService); }, 60000));

    // A 60 s close bound leaves the real companion time to close when asked.
    const TPass pass = runInProcess(std::chrono::seconds(60));
    const QString log = pass.log.join('\n');
    ASSERT_TRUE(pass.ended);
    EXPECT_TRUE(pass.asked);
    EXPECT_TRUE(pass.success) << log.toStdString();
    EXPECT_TRUE(waitUntil([&] { return companion.state() == QProcess::NotRunning; }))
        << "the companion closed when it was asked";

    EXPECT_EQ(ReadText(programFolder + "kivo4"), QString::fromUtf8(Script("# kivo4 4.1.0.7")));
    EXPECT_EQ(ReadText(programFolder + "kivo4net"), QString::fromUtf8(Script("echo restarted > '" + marker + "'")));
    // The running updater's own file stays old; its new copy waits beside it as new_kivo4update.
    EXPECT_EQ(ReadText(programFolder + "kivo4update"), QString::fromUtf8(Script("# kivo4update 4.0.0.0")))
        << "the running updater is never overwritten";
    EXPECT_EQ(ReadText(programFolder + "new_kivo4update"), QString::fromUtf8(Script("# kivo4update 4.1.0.7")));
    EXPECT_TRUE(QFileInfo(programFolder + "kivo4").isExecutable());
    EXPECT_TRUE(QFileInfo(programFolder + "new_kivo4update").isExecutable());
    // The temporary folder is gone once a good pass ends.
    EXPECT_FALSE(QFileInfo::exists(programFolder + "temp_update"));
    const QString manifest = ReadText(programFolder + "kivo4versions.ini");
    EXPECT_TRUE(manifest.contains("kivo4=4.1.0.7\n")) << manifest.toStdString();
    EXPECT_TRUE(manifest.contains("kivo4net=4.1.0.7\n")) << manifest.toStdString();

    EXPECT_EQ(kivo::GetLastWebUpdate(), 41);
    EXPECT_GT(kivo::GetLastWebUpdateTime(), 0);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); })) << "the new companion was started";

    for (const char* line : {"FTP Connected", "Closing KIVO Net...", "Replaced kivo4", "Replaced kivo4net",
                             "kivo4update will be replaced when KIVO starts.", "Storing Update Time in Registry",
                             "Restarting KIVO Net ..."})
        EXPECT_TRUE(pass.log.contains(line)) << line << "\n" << log.toStdString();
    // No main program ran, so there was nothing to close and no such line.
    EXPECT_FALSE(pass.log.contains("Closing KIVO 4...")) << "the main program did not run";
    EXPECT_TRUE(ReadText(userFolder + "kivo4updatelog.txt").contains("Replaced kivo4net\n"));
}

// A tampered channel or a program that will not close: nothing of the program folder changes.
struct TRefusal {
    const char* name;
    std::function<void(TUpdatePublisher&, const QString& programFolder)> tamper;
    QString line;
    bool mainRefusesToClose = false;
    // False for a case that publishes its own set in `tamper` rather than the good one.
    bool goodSetFirst = true; // the good set is published before the tampering
};

class UpdateProgramDoneRefusals : public UpdateProgramDone, public testing::WithParamInterface<TRefusal> {
};

TEST_P(UpdateProgramDoneRefusals, TheProgramFolderStaysByteForByteAsItWas)
{
    const TRefusal& c = GetParam();
    if (c.goodSetFirst)
        publishGood();
    // The tampering comes after the good set is published, so each case changes one thing in an
    // otherwise valid channel.
    c.tamper(*publisher, programFolder);
    std::unique_ptr<RefusingMainProgram> main;
    if (c.mainRefusesToClose) {
        main = std::make_unique<RefusingMainProgram>();
        ASSERT_TRUE(main->registered());
    }
    // Taken after the tampering, so changes the tamper itself makes, such as the appended manifest
    // line, are part of the expected state.
    const TFolderState before = StateOf(programFolder);

    // A 2 s close bound keeps the refusing-main-program case short.
    const TPass pass = runInProcess(std::chrono::seconds(2));
    ASSERT_TRUE(pass.ended);
    EXPECT_FALSE(pass.success);
    EXPECT_TRUE(pass.log.contains(c.line)) << pass.log.join('\n').toStdString();
    EXPECT_EQ(StateOf(programFolder), before);
    EXPECT_EQ(kivo::GetLastWebUpdate(), -1) << "the stamps are kept";
    // "../k4" from the program folder resolves to home + "opt/Kivo4/../k4", that is home +
    // "opt/k4".
    EXPECT_FALSE(QFileInfo::exists(home + "opt/k4")) << "nothing written beside the program folder";
    EXPECT_FALSE(QFileInfo::exists(marker)) << "nothing was restarted";
}

const TRefusal kRefusals[] = {
    {"FileChangedAfterHashing",
     [](TUpdatePublisher& p, const QString&) { ASSERT_TRUE(p.ChangeFileAfterHashing("kivo4net", Script("# evil"))); },
     "File Failed Verification: kivo4net"},
    {"CabChangedAfterListing", [](TUpdatePublisher& p, const QString&) { ASSERT_TRUE(p.ChangeCabAfterListing("net.cab")); },
     "CAB File Failed Verification: net.cab (kivo4net)"},
    {"ListChangedAfterSigning", [](TUpdatePublisher& p, const QString&) { ASSERT_TRUE(p.ChangeListAfterSigning()); },
     "Update List Signature Not Valid"},
    {"UnsignedList", [](TUpdatePublisher& p, const QString&) { ASSERT_TRUE(p.RemoveSignature()); },
     "Update List Not Signed"},
    {"SignedWithAnotherKey",
     [](TUpdatePublisher& p, const QString& folder) {
         // The other key lands in home + "opt/", outside the program folder, so it does not show
         // in StateOf.
         const QString other = folder + "../other.pem";
         ASSERT_TRUE(TUpdatePublisher::MakeSigningKey(other));
         ASSERT_TRUE(p.SignWithKey(other));
     },
     "Update List Signature Not Valid"},
    {"NameWithDots",
     [](TUpdatePublisher& p, const QString&) {
         // A file name climbing out of the program folder, published in a re-signed list on top of
         // the good set.
         p.add({"../k4", Script("# outside"), "4.1.0.7", "main.cab", false});
         ASSERT_TRUE(p.Publish());
     },
     "Unsafe File Name In Update List: ../k4"},
    {"CabMemberOutsideTheFolder",
     [](TUpdatePublisher& p, const QString&) { ASSERT_TRUE(p.RenameCabMember("main.cab", "kivo4", "../k4")); },
     " - kivo4 extraction failed."},
    {"MainProgramWillNotClose", [](TUpdatePublisher&, const QString&) {}, "KIVO 4 Did Not Close", true},
    {"ReplaceFails",
     [](TUpdatePublisher& p, const QString& folder) {
         // The one new file cannot be put in place: a folder stands at its name.
         p.add({"kivo4dsi", Script("# kivo4dsi 4.1.0.7"), "4.1.0.7", "dsi.cab", false});
         // Published alone, since goodSetFirst is false for this case; the manifest line added
         // below makes kivo4dsi count as installed and older, and the folder made at its name
         // keeps the new file from being put in place.
         ASSERT_TRUE(p.Publish());
         ASSERT_TRUE(QDir().mkpath(folder + "kivo4dsi"));
         QFile manifest(folder + "kivo4versions.ini");
         ASSERT_TRUE(manifest.open(QIODevice::Append));
         manifest.write("kivo4dsi=4.0.0.0\n");
     },
     "Replace kivo4dsi Failed: 21", false, false},
};

// caseName builds each test's name from its index and the case's name.
INSTANTIATE_TEST_SUITE_P(Table, UpdateProgramDoneRefusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return kivo::test::caseName(info.index, info.param.name); });

// --- kivo4update as a program -------------------------------------------------------------

TEST_F(UpdateProgramDone, TheProgramRefusesAnUnsignedListAndSavesTheLogThatSaysSo)
{
    publishGood();
    ASSERT_TRUE(publisher->RemoveSignature());
    // Set before the program runs so the child, reading the test's settings, updates this folder.
    kivo::SetProgramFolder(programFolder);
    const TFolderState before = StateOf(programFolder);
    // A refused list still ends with exit status 0.
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(StateOf(programFolder), before);
    const QString log = ReadText(userFolder + "kivo4updatelog.txt");
    EXPECT_TRUE(log.startsWith("Update ")) << log.toStdString();
    // " Launched from Kivo" comes from /RUN; the run without it below says " Standalone".
    EXPECT_TRUE(log.contains(" Launched from Kivo\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\nUpdate List Not Signed\nUpdate Stopped: Nothing Was Changed\n")) << log.toStdString();
    EXPECT_EQ(kivo::GetLastWebUpdate(), -1);
}

TEST_F(UpdateProgramDone, TheProgramWithNothingNewerStoresTheStampsWithoutAsking)
{
    publisher->add({"kivo4", Script("# kivo4 4.0.0.0"), "4.0.0.0", "main.cab", false});
    ASSERT_TRUE(publisher->Publish());
    kivo::SetProgramFolder(programFolder);
    const TFolderState before = StateOf(programFolder);
    // No arguments, so the pass counts as standalone.
    EXPECT_EQ(runProgram({}), 0);
    EXPECT_EQ(StateOf(programFolder), before);
    const QString log = ReadText(userFolder + "kivo4updatelog.txt");
    EXPECT_TRUE(log.contains(" Standalone\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("-kivo4 Old:4.0.0.0 New:4.0.0.0 Ok.\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("There Are No Updates based on Version Comparison for each file.\n")) << log.toStdString();
    // The stamps are stored even though no file was replaced.
    EXPECT_EQ(kivo::GetLastWebUpdate(), 41);
}

TEST_F(UpdateProgramDone, ASecondUpdaterEndsAtOnceAndTheMissingListGivesTheErrorLog)
{
    {
        // An updater runs: the second one ends and writes nothing.
        QDBusConnection running = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "running updater");
        // The second updater's claim finds this name taken and it ends with status 0 before
        // writing any log.
        ASSERT_TRUE(running.registerService(kivo::bus::kUpdaterService));
        EXPECT_EQ(runProgram(), 0);
        EXPECT_FALSE(QFileInfo::exists(userFolder + "kivo4updatelog_error.txt"));
        EXPECT_FALSE(QFileInfo::exists(userFolder + "kivo4updatelog.txt"));
        // The name is released so the next run can own it.
        running.unregisterService(kivo::bus::kUpdaterService);
        QDBusConnection::disconnectFromBus("running updater");
    }
    // The channel's folder holds no list.
    ASSERT_TRUE(QDir().mkpath(server->folder() + publisher->remoteFolder()));
    kivo::SetProgramFolder(programFolder);
    EXPECT_EQ(runProgram(), 0);
    const QString log = ReadText(userFolder + "kivo4updatelog_error.txt");
    EXPECT_TRUE(log.contains("k4up.ini is missing from FTP site.  Quitting.\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("! Possible Folder Structure Error\n")) << "the program is not in the folder it updates";
}

} // namespace

#include "update_program_done_test.moc"
