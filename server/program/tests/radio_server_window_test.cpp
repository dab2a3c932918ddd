// The server window in this process, on a server that listens on loopback: its status texts,
// its menus, the close box and "Exit", "Load at Startup", the two configure commands, and its
// place on the screen. Screenshots go to $KIVO_SCREENSHOT_DIR when it is set.

#include "server/program/k4rxserver_1.h"

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/registry/registry.h"
#include "server/program/server_autostart.h"
#include "server/program/server_host.h"
#include "server/settings/kr_server_audioconfig.h"
#include "server/settings/server_settings.h"
#include "core/kivo4_settings.h"
#include "drivers/host/cat_common.h"
#include "shell/rxsetup/k4_rx_setup.h"
#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::server;

namespace {

// Writes the entry under the server's receiver key with the R8AB class and port 1. SetUp calls it
// before the host exists. Tests also call it from a replaced configureReceiver to act as the
// wizard assigning a receiver.
void assignServedReceiver(const QString& name)
{
    radio::WriteReceiverEntry(radio::ServerDCOMRadioKey(),
                              radio::TReceiverEntry{name, drivers::r8ab::CLSID_KivoR8AB, QString(), 1});
}

QStringList captions(const QList<QAction*>& actions, bool visibleOnly = false)
{
    // A separator comes out as "-", so a menu's layout compares as a plain list of captions.
    QStringList out;
    for (const QAction* a : actions)
        if (!visibleOnly || a->isVisible())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

using kivo::test::screenshot;

// Each test gets a host serving "R8B" that listens on loopback. Log lines and errors go into
// lists, so tests can check what was logged where no message box may appear.
class RadioServerWindow : public testing::Test {
protected:
    void SetUp() override
    {
        assignServedReceiver("R8B");
        host = std::make_unique<TServerHost>([this](const QString& line) { log << line; },
                                             [this](const std::exception& e, const QString& where) {
                                                 errors << where + ": " + QString::fromUtf8(e.what());
                                             });
        // The served receiver and the settings are read before listening, in the order the program
        // itself uses.
        host->ReadServedReceiver();
        host->ReadServerSettings();
        remote::RemoteServerSettings listen;
        // Port 0 lets the system pick any free port. Port() reports the one chosen, and the tests
        // connect to it.
        listen.port = 0;
        ASSERT_TRUE(host->Listen(listen)) << host->ErrorString().toStdString();
    }
    void TearDown() override
    {
        // The window is made on *host and keeps using it, so it must be destroyed before the host.
        window.reset();
        host.reset();
    }
    TRadioServer& open()
    {
        // A second call replaces the first window. Destroying the old one stores its position,
        // which the next one reads back.
        window = std::make_unique<TRadioServer>(*host);
        return *window;
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }

    QStringList log;
    QStringList errors;
    std::unique_ptr<TServerHost> host;
    std::unique_ptr<TRadioServer> window;
};

} // namespace

TEST_F(RadioServerWindow, AConnectionTurnedAwayBeforeItsLoginIsLogged)
{
    // One computer holding more connections than may wait for a login (four): the oldest is cut
    // to make room, and the log says from where and why.
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    // Five connections from one address while at most four may wait for a login. The fifth must
    // push one out.
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_unique<QTcpSocket>());
        waiting.back()->connectToHost(QHostAddress::LocalHost, host->Port());
        ASSERT_TRUE(waiting.back()->waitForConnected(kivo::test::kGenerousWaitMs));
    }
    // The host logs from its event handling, so the test polls with waitUntil while events run
    // instead of checking at once.
    ASSERT_TRUE(kivo::test::waitUntil([&] {
        return !log.filter(QStringLiteral("Connection from 127.0.0.1 turned away: ")).isEmpty();
    })) << log.join('\n').toStdString();
    // Exactly one line is expected: one connection over the limit gives one turn-away.
    EXPECT_EQ(log.filter(QStringLiteral("turned away")),
              QStringList{QStringLiteral("Connection from 127.0.0.1 turned away: 4 connections from this address wait for a login")});
    // The oldest, not a newer one.
    EXPECT_TRUE(kivo::test::waitUntil([&] { return waiting.front()->state() == QAbstractSocket::UnconnectedState; }));
    // Connections 2 to 5 stay open, which shows it was the oldest that was cut.
    for (std::size_t i = 1; i < waiting.size(); ++i)
        EXPECT_EQ(waiting[i]->state(), QAbstractSocket::ConnectedState) << "connection " << i + 1;
}

TEST_F(RadioServerWindow, StatusTexts)
{
    TRadioServer& w = open();
    EXPECT_EQ(w.StatusText(), "Serving: R8B");
    EXPECT_EQ(w.windowTitle(), "KIVO 4 Radio Server");

    struct Case {
        const char* what;
        std::optional<QString> served;
        QString codec;
        bool callbacks;
        QString user;
        QString text;
    };
    // The "*None" name set straight into the state gives an empty text, while no entry gives
    // "Receiver Not Assigned". Codec and "Callbacks Enabled" are shown only with a user. In the
    // waiting case, callbacks are on but do not show.
    const Case cases[] = {
        {"waiting", QString("R8B"), "PCM", true, "", "Serving R8B"},
        {"a polling client", QString("R8B"), "PCM", false, "ann", "Serving R8B to ann Codec: PCM"},
        {"a client with callbacks", QString("R8B"), "CCITT u-Law", true, "ann", "Serving R8B to ann Codec: CCITT u-Law Callbacks Enabled"},
        {"an empty assignment", QString("*None"), "PCM", false, "", ""},
        {"no receiver", std::nullopt, "PCM", false, "", "Receiver Not Assigned"},
    };
    for (const Case& c : cases) {
        TServerState& s = host->State();
        // The entry is cleared first so a case without a receiver does not inherit the one before
        // it.
        s.ServedEntry.reset();
        if (c.served)
            s.ServedEntry = radio::TReceiverEntry{*c.served, drivers::r8ab::CLSID_KivoR8AB, QString(), 1};
        s.CodecName = c.codec;
        s.UseCallbacks = c.callbacks;
        w.ShowStatus(c.user);
        EXPECT_EQ(w.StatusText(), c.text) << c.what;
    }

    // Here "*None" is stored and read back through the host and the window. The status is
    // "Receiver Not Assigned", not the empty text the "*None" case gave.
    radio::WriteReceiverEntry(radio::ServerDCOMRadioKey(), radio::TReceiverEntry{"*None", {}, QString(), 0});
    host->ReadServedReceiver();
    w.ReadServedReceiver();
    EXPECT_EQ(w.StatusText(), "Receiver Not Assigned");

    // Audio on the air shows in the tray's tip (and in the window while a client is served).
    emit host->streamingChanged(true);
    EXPECT_TRUE(w.TrayToolTip().contains("streaming audio")) << w.TrayToolTip().toStdString();
    emit host->streamingChanged(false);
    EXPECT_EQ(w.TrayToolTip(), "KIVO 4 Radio Server");
}

TEST_F(RadioServerWindow, MenusOfferTheCommandsAndHideConfiguringWhileAClientIsServed)
{
    TRadioServer& w = open();
    w.show();
    const QMenu* file = w.findChild<QMenu*>("mnuFile");
    const QMenu* help = w.findChild<QMenu*>("mnuHelp");
    ASSERT_TRUE(file && help && w.PopupMenu());
    // The full lists hold both Hide and Show. The visible-only list of a shown window drops Show.
    EXPECT_EQ(captions(file->actions()),
              QStringList({"Hide", "Show", "Load at Startup", "Configure Receiver", "Configure Server", "Exit"}));
    EXPECT_EQ(captions(help->actions()), QStringList({"Help Topics", "About"}));
    EXPECT_EQ(captions(w.PopupMenu()->actions()), QStringList({"Hide", "Show", "Load at Startup", "Exit", "-",
                                                               "Configure Receiver", "Configure Server", "Help Topics", "About"}));
    EXPECT_EQ(captions(file->actions(), true),
              QStringList({"Hide", "Load at Startup", "Configure Receiver", "Configure Server", "Exit"}))
        << "a shown window offers Hide";

    // While a client is served, the tray menu hides the two configure commands and keeps the rest.
    w.SetActive(true);
    EXPECT_EQ(captions(w.PopupMenu()->actions(), true),
              QStringList({"Hide", "Load at Startup", "Exit", "-", "Help Topics", "About"}));
    w.SetActive(false);
    w.hide();
    EXPECT_EQ(captions(w.PopupMenu()->actions(), true), QStringList({"Show", "Load at Startup", "Exit", "-",
                                                                     "Configure Receiver", "Configure Server", "Help Topics", "About"}));
    // Actions are found by object name, so the same command is tested whichever menu holds it.
    action("acShow")->trigger();
    EXPECT_TRUE(w.isVisible());
    screenshot(w, "server_window.png");
    // The popup needs processEvents to be laid out before the screenshot. It is hidden afterwards
    // so no menu stays open.
    w.PopupMenu()->popup(w.geometry().center());
    QApplication::processEvents();
    screenshot(*w.PopupMenu(), "server_tray_menu.png");
    w.PopupMenu()->hide();
}

TEST_F(RadioServerWindow, TheCloseBoxHidesAndExitEndsEvenWhileServing)
{
    TRadioServer& w = open();
    // The spy tells the close box, which must not emit exitRequested, from Exit, which must emit
    // it once.
    QSignalSpy exits(&w, &TRadioServer::exitRequested);
    w.show();
    // A known position makes the stored one checkable below.
    w.move(140, 90);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(exits.isEmpty()) << "the close box only hides";
    // Hiding the window leaves the host listening.
    EXPECT_TRUE(host->Port() != 0);

    action("acShow")->trigger();
    ASSERT_TRUE(w.isVisible());
    const QPoint at = w.pos();
    action("acExit")->trigger();
    EXPECT_EQ(exits.size(), 1);
    EXPECT_FALSE(w.isVisible());

    // The place is kept for the next start.
    window.reset();
    const auto key = registry::Registry::currentUser().openKeyReadOnly(settings_keys::kConfig);
    ASSERT_TRUE(key);
    const TFormPositionRec pos = TFormPositionRec::decode(key->readBinary("Last Server Form Position", TFormPositionRec::kSize));
    EXPECT_EQ(QPoint(pos.Left, pos.Top), at);
    EXPECT_GT(pos.Width, 0);
    // A new window reads that record and takes the same position.
    TRadioServer& again = open();
    EXPECT_EQ(again.pos(), at);
}

TEST_F(RadioServerWindow, LoadAtStartupWritesTheAutostartEntryAndTheMarkIsReadBack)
{
    {
        TRadioServer& w = open();
        QAction* load = action("acLoadAtStart");
        EXPECT_FALSE(load->isChecked());
        load->trigger();
        EXPECT_TRUE(load->isChecked());
        EXPECT_TRUE(QFile::exists(TServerAutostart::EntryPath()));
        QFile f(TServerAutostart::EntryPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The entry must start this very program with the start-hidden switch.
        EXPECT_EQ(TServerAutostart::ExecOf(f.readAll()), (QStringList{QCoreApplication::applicationFilePath(), kStartHiddenSwitch}));
        w.close();
    }
    // The next start finds it.
    window.reset();
    // A new window sets the mark from whether the entry exists, not from any state of the last
    // window.
    open();
    QAction* load = action("acLoadAtStart");
    EXPECT_TRUE(load->isChecked());
    load->trigger();
    EXPECT_FALSE(load->isChecked());
    EXPECT_FALSE(QFile::exists(TServerAutostart::EntryPath()));

    // An entry that cannot be written leaves the mark cleared and is logged (no box).
    const QString folder = QFileInfo(TServerAutostart::EntryPath()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    load->trigger();
    EXPECT_FALSE(load->isChecked());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RadioServerWindow, ConfigureReceiverOpensTheSetupWizardForTheServerAndRereadsTheEntry)
{
    TRadioServer& w = open();
    // The wizard the command opens by default: the server's kind.
    std::optional<rxsetup::TRxSetupKind> kind;
    // trigger() blocks while the modal wizard runs, so this timer fires inside its event loop. It
    // records the kind and rejects the wizard. If no wizard is modal, kind stays empty and the
    // assertion after trigger fails.
    QTimer::singleShot(0, [&] {
        if (auto* wizard = qobject_cast<rxsetup::TfrmRxSetup*>(QApplication::activeModalWidget())) {
            kind = wizard->model().kind();
            screenshot(*wizard, "server_rx_setup.png");
            wizard->reject();
        }
    });
    action("acConfigure")->trigger();
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, rxsetup::TRxSetupKind::DCOMServer);

    // What the wizard assigned shows at once.
    w.configureReceiver = [](QWidget*) { assignServedReceiver("Kitchen R8B"); };
    action("acConfigure")->trigger();
    EXPECT_EQ(w.StatusText(), "Serving Kitchen R8B");
    ASSERT_TRUE(host->State().ServedEntry);
    EXPECT_EQ(host->State().ServedEntry->Name, "Kitchen R8B");

    // A failure is logged and shown in no box.
    w.configureReceiver = [](QWidget*) { throw kivo::OperationError("the wizard broke"); };
    action("acConfigure")->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(w.StatusText(), "Serving Kitchen R8B");
}

TEST_F(RadioServerWindow, ConfigureServerRereadsTheSettingsAfterwardsEvenAfterAFailure)
{
    TRadioServer& w = open();
    // The dialog the command opens by default; what it keeps is read at once.
    bool opened = false;
    // Same pattern as above: the default dialog is found while modal, Stream Audio is unchecked
    // and the dialog accepted. The host's state must then show the kept setting.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<TfrmServerAudioConfig*>(QApplication::activeModalWidget())) {
            opened = true;
            screenshot(*dialog, "server_configuration.png");
            auto* stream = dialog->findChild<QCheckBox*>("ckStreamAudio");
            ASSERT_TRUE(stream);
            stream->setChecked(false);
            dialog->accept();
        }
    });
    action("acConfigureAudio")->trigger();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(host->State().StreamAudio);

    EXPECT_FALSE(host->State().UsePassword);
    // Settings are written, then an exception is thrown. The host must still reread them, so all
    // three flags and the password show up in its state.
    w.configureServer = [](QWidget*) {
        TServerSettings s = ReadServerSettings();
        s.StreamAudio = true;
        s.UseAltSerial = true;
        s.UsePassword = true;
        s.SetPassword("Kl4ng-und-Rausch", remote::PasswordVerifier::kMinIterations);
        WriteServerSettings(s);
        throw kivo::OperationError("closed badly");
    };
    action("acConfigureAudio")->trigger();
    EXPECT_TRUE(host->State().StreamAudio);
    EXPECT_TRUE(host->State().UseAltSerial);
    EXPECT_TRUE(host->State().UsePassword);
    EXPECT_TRUE(host->Settings().HasPassword());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
