// The New command and the data support wizard's hand-back, against a stand-in wizard on the
// test's own session bus.

#include "shell/main/k4_data_wizard.h"
#include "shell/main/k4_main.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/bases/MDIChildForm.h"
#include "shell/main/tests/private_session_bus.h"
#include "core/kivo4_settings.h"
#include "platform/bus/bus_names.h"
#include "platform/bus/companion_start.h"
#include "platform/gui/kivo_application.h"
#include "shell/main/tests/message_box_answer.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QMessageBox>
#include <QMdiArea>
#include <QTest>
#include <QTimer>

#include <signal.h>

using namespace kivo::shell;
using kivo::test::waitUntil;

// A data support wizard as the bus shows it: it owns the wizard's name on a connection of its
// own, hears Request and Release, and, when the test closes it, writes its answer and calls the
// window that asked.
class StandInWizard : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kivo4.IK4DSI90")
public:
    explicit StandInWizard(const QString& connectionName)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~StandInWizard() override
    {
        bus_.unregisterObject(QString::fromLatin1(kivo::bus::kDataWizardPath));
        bus_.unregisterService(QString::fromLatin1(kivo::bus::kDataWizardService));
        QDBusConnection::disconnectFromBus(bus_.name());
    }
    bool install()
    {
        return bus_.registerObject(QString::fromLatin1(kivo::bus::kDataWizardPath), this,
                                   QDBusConnection::ExportScriptableSlots) &&
               bus_.registerService(QString::fromLatin1(kivo::bus::kDataWizardService));
    }
    QDBusConnection& bus() { return bus_; }

    // The user finishes or cancels: the answer is written and the caller told. The reply (or
    // error) of the caller comes back in `replyError`.
    void close(const QString& newlyCreatedDatabase, QDBusConnection* from = nullptr)
    {
        kivo::SetNewlyCreatedDatabase(newlyCreatedDatabase);
        QDBusMessage call = QDBusMessage::createMethodCall(caller, QString::fromLatin1(kivo::bus::kMainWindowPath),
                                                           QString::fromLatin1(kivo::bus::kMainWindowInterface),
                                                           QStringLiteral("DatabaseCreated"));
        auto* w = new QDBusPendingCallWatcher((from ? *from : bus_).asyncCall(call), this);
        replied = false;
        connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            replyError = w->isError() ? w->error().name() : QString();
            replied = true;
        });
    }

    QList<QVariantList> requests;
    int releases = 0;
    QString caller;
    bool refuse = false;
    bool replied = false;
    QString replyError;

public slots:
    Q_SCRIPTABLE void Request(int code, int iValue, const QString& sValue)
    {
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("The wizard is busy"));
            return;
        }
        requests << QVariantList{code, iValue, sValue};
        if (code == kivo::bus::kDataWizardRequestCaller)
            caller = message().service();
    }
    Q_SCRIPTABLE void Release() { ++releases; }

private:
    QDBusConnection bus_;
};

namespace {

class NewCommand : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(bus.start());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        main = std::make_unique<TKIVO4MF>(QStringList{});
        ASSERT_TRUE(waitUntil([this] { return main->startupCompleted(); }));
        main->setOpenDatabaseWindow([this](const TDatabaseEntryRec& entry) -> TMDIChild* {
            opened << entry.Path;
            auto* child = new TMDIChild;
            child->showIn(main->mdiArea());
            return child;
        });
        errors.clear();
        static_cast<kivo::KivoApplication*>(QCoreApplication::instance())
            ->setErrorPresenter([this](const QString&, const QString& message) { errors << message; });
    }
    void TearDown() override
    {
        static_cast<kivo::KivoApplication*>(QCoreApplication::instance())->setErrorPresenter({});
        if (main)
            main->close();
        main.reset();
    }

    // The New command; the wizard hears its request.
    void newCommand(StandInWizard& wizard)
    {
        const int before = wizard.requests.size();
        main->acNewData()->trigger();
        ASSERT_TRUE(waitUntil([&] { return wizard.requests.size() == before + 1; }));
        EXPECT_EQ(wizard.requests.last().at(0).toInt(), 800);
        EXPECT_TRUE(main->dataWizard()->waiting());
    }

    PrivateSessionBus bus; // before the window: it goes after it
    std::unique_ptr<TKIVO4MF> main;
    QStringList opened;
    QStringList errors;
};

TEST_F(NewCommand, SaysClearlyWhenNoWizardIsInstalled)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kivo::bus::kDataWizardService).value());
    EXPECT_EQ(main->acNewData()->text(), "&New");
    const QString text = answerMessageBox([&] { main->acNewData()->trigger(); });
    EXPECT_TRUE(text.contains("not installed")) << qPrintable(text);
    EXPECT_FALSE(main->dataWizard()->waiting());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(NewCommand, WhereTheBusCannotStartTheWizardItIsStartedFromTheProgramsFolder)
{
    // The build folder's programs, as the README's run command leaves them: no activation file.
    const QString service = QString::fromLatin1(kivo::bus::kDataWizardService);
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    ASSERT_FALSE(names->activatableServiceNames().value().contains(service));
    main->dataWizard()->companionStart().setProgramFolder(QStringLiteral(KIVO_BUILD_DIR "/bin"));
    main->acNewData()->trigger();
    EXPECT_TRUE(main->dataWizard()->waiting());
    ASSERT_TRUE(waitUntil([&] { return names->isServiceRegistered(service).value(); }, 60000))
        << qPrintable(errors.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return !main->dataWizard()->wizard().isEmpty() || !errors.isEmpty(); }, 60000));
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join('\n'));
    EXPECT_EQ(main->dataWizard()->wizard(), names->serviceOwner(service).value()) << "the wizard took the request";
    EXPECT_TRUE(main->dataWizard()->waiting());
    // The wizard is ended as its window's close would end it.
    const uint pid = names->servicePid(service).value();
    ASSERT_GT(pid, 0u);
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !names->isServiceRegistered(service).value(); }, 60000));
}

TEST_F(NewCommand, TheWizardsCloseOpensTheDatabaseItNamed)
{
    StandInWizard wizard("wizard");
    ASSERT_TRUE(wizard.install());
    // A database named by an earlier run is not opened.
    kivo::SetNewlyCreatedDatabase("/old/run/Stale.db");
    ASSERT_NO_FATAL_FAILURE(newCommand(wizard));
    EXPECT_EQ(kivo::GetNewlyCreatedDatabase(), "");
    EXPECT_EQ(wizard.caller, QDBusConnection::sessionBus().baseService()) << "the caller is this program";

    const QString path = kivo::test::homeFolder() + "/Kivo Data/Broadcasts 2026.db";
    main->AddRecentDatabase(TDatabaseEntryRec{path});
    wizard.close(path);
    ASSERT_TRUE(waitUntil([&] { return wizard.replied; }));
    EXPECT_EQ(wizard.replyError, "");
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(main->recentDatabases().entries()[0].Path, "") << "off the recent list";
    // The wizard is let go, and a second close is nobody's business.
    ASSERT_TRUE(waitUntil([&] { return wizard.releases == 1; }));
    EXPECT_FALSE(main->dataWizard()->waiting());
    wizard.close(path);
    ASSERT_TRUE(waitUntil([&] { return wizard.replied; }));
    EXPECT_EQ(wizard.replyError, "org.freedesktop.DBus.Error.AccessDenied");
    QTest::qWait(50);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(NewCommand, AWizardClosedWithoutADatabaseOpensNothing)
{
    StandInWizard wizard("wizard");
    ASSERT_TRUE(wizard.install());
    ASSERT_NO_FATAL_FAILURE(newCommand(wizard));
    wizard.close(QString());
    ASSERT_TRUE(waitUntil([&] { return wizard.releases == 1; }));
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    // The command can be given again.
    ASSERT_NO_FATAL_FAILURE(newCommand(wizard));
}

TEST_F(NewCommand, OnlyTheWizardCanSayItClosed)
{
    StandInWizard wizard("wizard");
    ASSERT_TRUE(wizard.install());
    ASSERT_NO_FATAL_FAILURE(newCommand(wizard));
    // Another program on the bus.
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
    wizard.close("/home/someone/else.db", &stranger);
    ASSERT_TRUE(waitUntil([&] { return wizard.replied; }));
    EXPECT_EQ(wizard.replyError, "org.freedesktop.DBus.Error.AccessDenied");
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(main->dataWizard()->waiting());
    QDBusConnection::disconnectFromBus("stranger");
}

TEST_F(NewCommand, AWizardThatRefusesIsAnErrorAndTheCommandCanBeRepeated)
{
    StandInWizard wizard("wizard");
    ASSERT_TRUE(wizard.install());
    wizard.refuse = true;
    main->acNewData()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(errors.first().contains("The wizard is busy")) << qPrintable(errors.first());
    EXPECT_FALSE(main->dataWizard()->waiting());
    wizard.refuse = false;
    ASSERT_NO_FATAL_FAILURE(newCommand(wizard));
}

} // namespace

#include "k4_data_wizard_test.moc"
