// The main program with Radio 1 assigned to a receiver on another computer: three processes,
// this one (the main program, without a display), the radio server kivo4server on loopback and
// the R8B's emulator on the server's pseudo-terminal. The radio window logs in with the
// password the server checks, tunes the R8B, shows its frequency and signal and plays its
// audio into ALSA's file device; a wrong password, a server that is killed and a server that
// stops answering each end with a message and the window closed.

#include "audio/codec/tests/codec_test_support.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "drivers/common/testkit/plugin_under_test.h"
#include "platform/gui/kivo_application.h"
#include "platform/online/fake_online_state_provider.h"
#include "platform/serial/serial_line.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "server/object/testkit/peer_process.h"
#include "server/settings/kr_server_audioconfig.h"
#include "server/settings/server_settings.h"
#include "shell/rxsetup/k4_rx_setup.h"
#include "platform/app/user_folder.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_settings.h"
#include "shell/main/k4_main.h"
#include "shell/radio/KivoMeter.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/radio_connection.h"
#include "shell/radio/remote_audio.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include <signal.h>

using namespace kivo;
using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::server::testkit::PeerProcess;
using kivo::test::waitUntil;

namespace {

const QString kPassword = QStringLiteral("Kl4ng-und-Rausch");
constexpr int kRemoteLockControl = 22; // the R8's "Lock": item 2 lets it report its frequency

QString homePath(const QString& name)
{
    return QDir(kivo::test::homeFolder()).filePath(name);
}

// A 1 kHz tone as the raw samples the server's capture reads (11025 Hz, 16-bit, mono).
void makeTone(const QString& path, double seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(audio::codec::testing::bytesOf(audio::codec::testing::tone(11025, 1000, seconds, 0.37)));
}

// A picture of `widget` into $KIVO_SCREENSHOT_DIR when it is set.
void shoot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(QLatin1String(name)));
}

// Answers the password box with the next of `answers` and the "Incorrect Password." box with
// Retry (or Abort once the answers are used up); counts both.
class PasswordAnswerer {
public:
    explicit PasswordAnswerer(QStringList answers)
        : answers_(std::move(answers))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    int asked = 0;
    int retries = 0;
    int aborts = 0;
    QStringList titles;
    bool masked = true;

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QInputDialog*>(modal)) {
            titles << box->windowTitle() + " / " + box->labelText();
            if (box->textEchoMode() != QLineEdit::Password)
                masked = false;
            ++asked;
            shoot(box, "remote-password.png");
            if (answers_.isEmpty()) {
                box->reject();
                return;
            }
            box->setTextValue(answers_.takeFirst());
            box->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            titles << box->text();
            shoot(box, "remote-password-wrong.png");
            const bool retry = !answers_.isEmpty();
            (retry ? retries : aborts)++;
            box->button(retry ? QMessageBox::Retry : QMessageBox::Abort)->click();
        }
    }
    QStringList answers_;
    QTimer timer_;
};

class RemoteRadioProgram : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        kivo::KivoApplication::instance()->setErrorPresenter([this](const QString&, const QString& message) { told << message; });
        ASSERT_TRUE(drivers::testkit::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b", "--signal", "120", "--record", record});
        ASSERT_FALSE(emu->device().isEmpty());
        serial::setDevicePathForPort(1, emu->device());
        WriteReceiverEntry(ServerDCOMRadioKey(), TReceiverEntry{"R8B", drivers::r8ab::CLSID_KivoR8AB, QString(), 1});

        // The server captures a tone; the main program plays into a WAV file.
        ASSERT_NO_FATAL_FAILURE(makeTone(homePath("tone.raw"), 30.0));
        paced = sound.start();
        const QString slave = paced ? "pulse" : "null";
        kivo::test::writeAsoundrc({{"kivo_server_in", homePath("tone.raw"), "/dev/null", false, slave},
                                   {"kivo_client_out", QString(), heard, true, slave}});
        server::TServerSettings settings = server::ReadServerSettings();
        settings.UsePassword = true;
        settings.SetPassword(kPassword, remote::PasswordVerifier::kMinIterations);
        settings.WaveInId = wave::waveDeviceNumber("kivo_server_in");
        server::WriteServerSettings(settings);
        SetWaveOutID(wave::waveDeviceNumber("kivo_client_out"));
        SetUseCallbacks(GetParam());
    }
    void TearDown() override
    {
        if (main)
            main->close();
        main.reset();
        if (server && server->running()) {
            ::kill(pid_t(server->process().processId()), SIGCONT);
            server->stop();
        }
        kivo::KivoApplication::instance()->setErrorPresenter({});
        online::setOnlineStateProvider(nullptr);
    }

    // kivo4server on a free loopback port, with Radio 1 of the main program assigned to it.
    void startServer()
    {
        server = std::make_unique<PeerProcess>(QStringLiteral(KIVO_SERVER_PROGRAM), QStringList{"--listen", "127.0.0.1:0"}, true);
        const QString line = server->waitForLine("kivo4server: Listening on", 60000);
        ASSERT_FALSE(line.isEmpty()) << server->lines().join('\n').toStdString();
        const QString port = line.section(' ', -1).trimmed();
        WriteReceiverEntry(AssignedRadioKey(1), TReceiverEntry{"R8B *Remote Direct DCOM", QUuid(), "127.0.0.1:" + port, 0});
        WriteReceiverEntry(AssignedRadioKey(2), TReceiverEntry{"*None", QUuid(), "", 0});
    }
    void startProgram()
    {
        // The computer is online as far as the program's checks go.
        online::setOnlineStateProvider(
            std::make_shared<online::FakeOnlineStateProvider>(online::OnlineState{true, online::Medium::Lan}));
        main = std::make_unique<TKIVO4MF>(QStringList{"kivo4", "/errlog"});
        InstallRadioCommands(*main);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        // A remote radio's command follows the online state (the clock's next tick).
        main->setOnline(true);
        ASSERT_TRUE(waitUntil([&] { return main->acRadio1()->isEnabled(); }));
    }
    TRadio* radio() const { return OpenRadio(*main, 1); }
    int logged(const QString& text) const
    {
        return kivo::TfrmErrLog::instance() ? kivo::TfrmErrLog::instance()->model().lines().filter(text).size() : 0;
    }
    void openRadio1()
    {
        PasswordAnswerer password({kPassword});
        main->acRadio1()->trigger();
        ASSERT_NE(radio(), nullptr) << qPrintable(told.join('\n'));
        EXPECT_EQ(password.asked, 1);
        EXPECT_TRUE(password.masked);
        ASSERT_TRUE(waitUntil([&] { return radio()->connection().connected(); }))
            << server->lines().join('\n').toStdString();
    }
    // Waits until radio 1 has closed after it was told `text`.
    void expectClosedWith(const QString& text, int ms)
    {
        ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, ms)) << server->lines().join('\n').toStdString();
        EXPECT_TRUE(told.join('\n').contains(text)) << qPrintable(told.join('\n'));
        ASSERT_TRUE(waitUntil([&] { return radio() == nullptr; }));
        EXPECT_FALSE(main->acRadio1()->isChecked());
    }

    QString record = homePath("r8b.bytes");
    QString heard = homePath("heard.wav");
    kivo::test::SoundServer sound;
    bool paced = false;
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<PeerProcess> server;
    // The R8's options on its first connect, taken as they come.
    radio::test::OptionsAnswerer options{radio::test::pressOk};
    std::unique_ptr<TKIVO4MF> main;
    QStringList told;
};

INSTANTIATE_TEST_SUITE_P(CallbacksAndPolling, RemoteRadioProgram, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Callbacks" : "Polling"; });

} // namespace

TEST_P(RemoteRadioProgram, TunesTheServersR8BShowsItsFrequencyAndSignalAndPlaysItsAudio)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openRadio1());
    TRadio* r = radio();
    EXPECT_EQ(r->connection().polling(), !GetParam());
    for (const char* line : {"Created DCOM Connection to 127.0.0.1:", "Completed Build on Radio 1", "First Contact Received from Rx"})
        EXPECT_GT(logged(QLatin1String(line)), 0) << line;
    EXPECT_EQ(r->statusText(), "Connected");
    // The caption is the server's name for its receiver.
    EXPECT_EQ(r->windowTitle(), "*R8B");

    // The emulator starts on 10 MHz; with its panel lock off the R8B reports where it is tuned.
    ASSERT_TRUE(waitUntil([&] { return r->frequencyText() == "10,000.000"; })) << qPrintable(r->frequencyText());
    QSignalSpy reported(&r->connection(), &TRadioConnection::frequencyReported);
    ASSERT_EQ(r->connection().Command(1, kRemoteLockControl, 2), kivo::com::S_OK);
    ASSERT_TRUE(r->Tune(7100000, 0, true));
    ASSERT_TRUE(waitUntil([&] { return reported.contains(QVariantList{7100000}); }));
    EXPECT_EQ(r->frequencyText(), "7,100.000");
    // The signal the emulator reports comes through the server.
    ASSERT_TRUE(waitUntil([&] { return r->LastSignalLevel() > 0; }));
    EXPECT_TRUE(r->findChild<ThvKivoMeter*>("meter")->StatusText().contains("Audio Delayed"));

    // The server's audio plays here.
    ASSERT_TRUE(waitUntil([&] { return r->remoteAudio() && r->remoteAudio()->Running(); }));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(heard).size() > 4 * 11025; })) << QFileInfo(heard).size();
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
    r->resize(420, 260);
    shoot(r, GetParam() ? "remote-radio.png" : "remote-radio-polling.png");

    // Closed from its command: the server's part of closing runs, the server serves no one.
    main->acRadio1()->trigger();
    EXPECT_EQ(radio(), nullptr);
    // It ends after its pauses, once the window has gone.
    EXPECT_TRUE(waitUntil([&] { return logged("Radio Close RxServer Ok") == 1; }));
    main.reset();
    const double level = kivo::test::bandLevelDb(heard, 900, 1100);
    EXPECT_GT(level, -30.0) << "the 1 kHz tone of the server's capture is heard";
    emu->stop();
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("F07100000\r"));
}

namespace {

// A certificate of its own for a server on this computer (it names 127.0.0.1), and its key.
bool makeServerCertificate(const QString& certificate, const QString& key)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=radio server", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// A port nobody listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, 0) ? probe.serverPort() : 0;
}

} // namespace

// The user's road: the server's configuration dialog makes it listen on the network with TLS,
// the set-up wizard assigns Radio 1 to it with TLS, and the radio window opens through it.
TEST_P(RemoteRadioProgram, TheWizardAssignsAServerOnTheNetworkWithTlsAndTheRadioOpensThroughIt)
{
    const QString certificate = homePath("server-cert.pem");
    const QString key = homePath("server-key.pem");
    ASSERT_TRUE(makeServerCertificate(certificate, key));
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    {
        server::TfrmServerAudioConfig dialog;
        dialog.show();
        EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbThisComputer")->isChecked()) << "loopback unless chosen";
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("ckUseTls")->isChecked());
        dialog.findChild<QRadioButton*>("rbNetwork")->setChecked(true);
        dialog.findChild<QSpinBox*>("spinPort")->setValue(port);
        dialog.findChild<QCheckBox*>("ckUseTls")->setChecked(true);
        dialog.findChild<QLineEdit*>("edCertificate")->setText(certificate);
        dialog.findChild<QLineEdit*>("edKey")->setText(homePath("missing-key.pem"));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "a key that cannot be read keeps the dialog open";
        dialog.findChild<QLineEdit*>("edKey")->setText(key);
        shoot(&dialog, "server-config-network-tls.png");
        dialog.accept();
        EXPECT_FALSE(dialog.isVisible());
    }
    // The client trusts the server's own certificate.
    ASSERT_TRUE(makePrivateFolder(userFolder()));
    ASSERT_TRUE(QFile::copy(certificate, TrustedServerCertificatesFile()));

    server = std::make_unique<PeerProcess>(QStringLiteral(KIVO_SERVER_PROGRAM), QStringList{}, true);
    const QString line = server->waitForLine("kivo4server: Listening on", 60000);
    ASSERT_FALSE(line.isEmpty()) << server->lines().join('\n').toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("0.0.0.0 port %1").arg(port))) << qPrintable(line);

    {
        rxsetup::TfrmRxSetup wizard(nullptr, rxsetup::TRxSetupKind::Receivers);
        wizard.show();
        // On to the assignments (through the receivers page while none is installed).
        for (int step = 0; step < 5 && wizard.currentId() != int(rxsetup::TRxSetupPage::tabAssignments); ++step)
            wizard.next();
        ASSERT_EQ(wizard.currentId(), int(rxsetup::TRxSetupPage::tabAssignments));
        auto* radio = wizard.findChild<QComboBox*>("cbRadioOne");
        ASSERT_TRUE(radio);
        const int remote = radio->findText("*Remote Direct DCOM");
        ASSERT_GE(remote, 0) << qPrintable(QStringList([&] {
            QStringList items;
            for (int i = 0; i < radio->count(); ++i)
                items << radio->itemText(i);
            return items;
        }()).join(", "));
        radio->setCurrentIndex(remote);
        wizard.findChild<QLineEdit*>("edRadioOneIP")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        auto* tls = wizard.findChild<QCheckBox*>("ckRadioOneTls");
        ASSERT_TRUE(tls && tls->isVisibleTo(&wizard));
        tls->setChecked(true);
        shoot(&wizard, "wizard-remote-tls.png");
        wizard.button(QWizard::FinishButton)->click();
    }
    const std::optional<TReceiverEntry> assigned = ReadAssignedRadio(1);
    ASSERT_TRUE(assigned);
    EXPECT_EQ(assigned->Name, "*Remote Direct DCOM");
    EXPECT_TRUE(assigned->UseTls);

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openRadio1());
    EXPECT_GT(logged(QStringLiteral("Created DCOM Connection to 127.0.0.1:%1").arg(port)), 0);
    ASSERT_TRUE(waitUntil([&] { return radio()->frequencyText() == "10,000.000"; }, 8000)) << qPrintable(radio()->frequencyText());
    main->acRadio1()->trigger();
    EXPECT_EQ(radio(), nullptr);

    // Without TLS the same server takes no connection.
    TReceiverEntry plain = *assigned;
    plain.UseTls = false;
    WriteReceiverEntry(AssignedRadioKey(1), plain);
    main->LoadAssignedRadios();
    PasswordAnswerer password({kPassword});
    main->acRadio1()->trigger();
    ASSERT_NO_FATAL_FAILURE(expectClosedWith("Create DCOM Connection Failed", 30000));
    EXPECT_EQ(password.asked, 0) << "no greeting without TLS";
}

// A server whose certificate this computer does not trust: the connection is refused, and every
// message the user is shown says why (not only that the receiver could not be opened).
TEST_P(RemoteRadioProgram, AServerWhoseCertificateIsNotTrustedIsRefusedAndTheMessageSaysWhy)
{
    const QString certificate = homePath("server-cert.pem");
    const QString key = homePath("server-key.pem");
    ASSERT_TRUE(makeServerCertificate(certificate, key));
    server::TListenSettings listen = server::ReadListenValues();
    listen.UseTls = true;
    listen.CertificateFile = certificate;
    listen.KeyFile = key;
    server::WriteListenValues(listen);
    ASSERT_NO_FATAL_FAILURE(startServer());
    std::optional<TReceiverEntry> entry = ReadAssignedRadio(1);
    ASSERT_TRUE(entry);
    entry->UseTls = true;
    WriteReceiverEntry(AssignedRadioKey(1), *entry);
    // Nothing in "Radio Servers.pem": the server's own certificate is not trusted here.
    ASSERT_FALSE(QFileInfo::exists(TrustedServerCertificatesFile()));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    PasswordAnswerer password({kPassword});
    main->acRadio1()->trigger();
    ASSERT_NO_FATAL_FAILURE(expectClosedWith("Radio 1 Open Failed", 30000));
    EXPECT_EQ(password.asked, 0) << "no password goes to a server that is not trusted";
    const QString shown = told.join('\n');
    EXPECT_TRUE(shown.contains("Radio 1 Open Failed")) << qPrintable(shown);
    for (const QString& message : std::as_const(told))
        EXPECT_TRUE(message.contains("self-signed", Qt::CaseInsensitive) || message.contains("certificate", Qt::CaseInsensitive))
            << qPrintable(message);
}

TEST_P(RemoteRadioProgram, AWrongPasswordIsAskedForAgainAndThreeEndTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    {
        // Wrong, then right: asked twice, one Retry.
        PasswordAnswerer password({"wrong", kPassword});
        main->acRadio1()->trigger();
        ASSERT_NE(radio(), nullptr) << qPrintable(told.join('\n'));
        EXPECT_EQ(password.asked, 2);
        EXPECT_EQ(password.retries, 1);
        EXPECT_TRUE(password.titles.contains("Incorrect Password.")) << qPrintable(password.titles.join('\n'));
        EXPECT_TRUE(password.titles.contains("Enter Password for Remote Connection / Password:"));
        main->acRadio1()->trigger();
        ASSERT_EQ(radio(), nullptr);
    }
    {
        // Three wrong entries: no fourth question, the window is not opened.
        PasswordAnswerer password({"wrong", "Wrong", "kl4ng-und-rausch"});
        main->acRadio1()->trigger();
        EXPECT_EQ(password.asked, 3);
        EXPECT_EQ(password.retries, 2);
        ASSERT_NO_FATAL_FAILURE(expectClosedWith("Create DCOM Connection Failed: Incorrect Password.", 5000));
    }
    told.clear();
    {
        // Abort after the first wrong entry.
        PasswordAnswerer password({"wrong"});
        main->acRadio1()->trigger();
        EXPECT_EQ(password.asked, 1);
        EXPECT_EQ(password.aborts, 1);
        ASSERT_NO_FATAL_FAILURE(expectClosedWith("Incorrect Password.", 5000));
    }
}

TEST_P(RemoteRadioProgram, AServerThatIsKilledMidSessionIsReportedAndTheWindowCloses)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openRadio1());
    server->kill();
    ASSERT_NO_FATAL_FAILURE(expectClosedWith("the radio server closed the connection", 15000));
    EXPECT_EQ(told.size(), 1) << qPrintable(told.join('\n'));
    EXPECT_EQ(logged("Radio Close Rx Ok"), 1);
}

TEST_P(RemoteRadioProgram, AServerThatStopsAnsweringIsReportedAndTheWindowClosesWithoutWaitingAgain)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openRadio1());
    ASSERT_EQ(::kill(pid_t(server->process().processId()), SIGSTOP), 0);
    // A tuning now waits for its answer until the call's timeout; the link is given up then.
    QElapsedTimer clock;
    clock.start();
    radio()->Tune(5955000, 0, false);
    ASSERT_NO_FATAL_FAILURE(expectClosedWith("the radio server does not answer", 15000));
    EXPECT_LT(clock.elapsed(), 15000) << "the close did not wait for each of its calls";
}

TEST_P(RemoteRadioProgram, AServerThatNeverAnswersTheLoginEndsTheConnectWithAMessage)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Once it has written its first-run settings (the store's lock must not stay taken).
    QTest::qWait(3000);
    ASSERT_EQ(::kill(pid_t(server->process().processId()), SIGSTOP), 0);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    PasswordAnswerer password({kPassword});
    main->acRadio1()->trigger();
    ASSERT_NO_FATAL_FAILURE(expectClosedWith("Create DCOM Connection Failed", 20000));
    EXPECT_EQ(password.asked, 0) << "no greeting came, so no password was asked for";
}
