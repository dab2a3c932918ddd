// The radio server program itself, started as a user would (without a display or a tray),
// lending a receiver on a pseudo-terminal: the R8B's emulator, or a test receiver whose
// answers this test writes. Clients are this test and a second client process.

#include "drivers/common/tests/test_driver.h"
#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/remote/remote_client.h"
#include "platform/serial/serial_line.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "server/object/testkit/peer_process.h"
#include "server/object/testkit/server_client.h"
#include "server/settings/server_settings.h"
#include "drivers/host/cat_common.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/pty_endpoint.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cmath>
#include <numbers>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::remote::LoginResult;
using kivo::remote::RemoteClient;
using kivo::server::testkit::PeerProcess;
using kivo::server::testkit::ServerClient;
using kivo::test::waitUntil;

namespace {

const QString kPassword = QStringLiteral("Kl4ng-und-Rausch");

QString homePath(const QString& name)
{
    return QDir(kivo::test::homeFolder()).filePath(name);
}

void assign(const QString& name, const QUuid& classId, int port)
{
    radio::WriteReceiverEntry(radio::ServerDCOMRadioKey(), radio::TReceiverEntry{name, classId, QString(), port});
}

// A 1 kHz tone as the raw samples the capture reads (11025 Hz, 16-bit, mono).
void makeTone(const QString& path, double seconds)
{
    QByteArray raw;
    for (int i = 0; i < int(11025 * seconds); ++i) {
        const auto v = qint16(std::lround(12000 * std::sin(2 * std::numbers::pi * 1000 * i / 11025.0)));
        raw.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(raw);
}

class ServerProgram : public testing::Test {
protected:
    void TearDown() override { server.reset(); }

    // Starts kivo4server on a free loopback port; its port.
    quint16 start()
    {
        server = std::make_unique<PeerProcess>(QStringLiteral(KIVO_SERVER_PROGRAM),
                                               QStringList{"--listen", "127.0.0.1:0"}, true);
        const QString line = server->waitForLine("kivo4server: Listening on", 30000);
        EXPECT_FALSE(line.isEmpty()) << server->lines().join('\n').toStdString();
        return quint16(line.section(' ', -1).toUInt());
    }
    std::unique_ptr<RemoteClient> login(quint16 port, const QString& password, LoginResult expected = LoginResult::Accepted)
    {
        auto link = std::make_unique<RemoteClient>();
        remote::RemoteClientOptions options;
        options.port = port;
        EXPECT_TRUE(link->connectToServer(options)) << link->errorString().toStdString();
        EXPECT_EQ(link->login(password), expected);
        return link;
    }
    // Ends the program as a log-out does; its exit code.
    int stop()
    {
        server->process().terminate();
        EXPECT_TRUE(server->process().waitForFinished(15000));
        EXPECT_EQ(server->process().exitStatus(), QProcess::NormalExit);
        return server->process().exitCode();
    }
    QString output() { return server->lines().join('\n'); }

    std::unique_ptr<PeerProcess> server;
};

} // namespace

TEST_F(ServerProgram, AClientProcessDrivesTheR8BAndHearsItWithThePasswordFromTheSettings)
{
    ASSERT_TRUE(drivers::testkit::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
    const QString record = homePath("r8b.rec");
    rxemu::testing::EmulatorProcess emu("rxemu_r8", {"--model", "r8b", "--signal", "100", "--record", record});
    ASSERT_FALSE(emu.device().isEmpty());
    serial::setDevicePathForPort(1, emu.device());
    assign("R8B", drivers::r8ab::CLSID_KivoR8AB, 1);

    // The capture reads a tone, paced by a sound server when one can run here.
    makeTone(homePath("tone.raw"), 6.0);
    kivo::test::SoundServer sound;
    const bool paced = sound.start();
    kivo::test::writeAsoundrc({{"kivo_server_in", homePath("tone.raw"), "/dev/null", false, paced ? "pulse" : "null"}});

    // What the configuration dialog would keep: a password, the capture device.
    server::TServerSettings settings = server::ReadServerSettings();
    settings.UsePassword = true;
    settings.SetPassword(kPassword, remote::PasswordVerifier::kMinIterations);
    settings.WaveInId = wave::waveDeviceNumber("kivo_server_in");
    server::WriteServerSettings(settings);

    const quint16 port = start();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(server->waitForLine("kivo4server: SVR First Run", 1000).isEmpty()) << "the first start filled in the rest:\n"
                                                                                    << output().toStdString();
    login(port, "wrong", LoginResult::Refused);

    {
        PeerProcess client("radio_server_peer", {"client", "--port", QString::number(port), "--password", kPassword, "--callbacks"});
        EXPECT_FALSE(client.waitForLine("FIRSTCONTACT", 30000).isEmpty()) << client.lines().join('\n').toStdString()
                                                                           << "\n" << output().toStdString();
        EXPECT_FALSE(client.waitForLine("STREAMING", 20000).isEmpty()) << "the client hears the receiver\n"
                                                                       << output().toStdString();
        client.kill();
    }
    EXPECT_FALSE(server->waitForLine("kivo4server: Client 1 gone", 20000).isEmpty()) << output().toStdString();

    // The next client is served: it tunes the receiver. (The server holds the receiver until
    // the vanished client's driver has written its closing commands: a client that comes
    // before is refused the receiver; it goes, and comes again.)
    std::unique_ptr<RemoteClient> link;
    std::unique_ptr<ServerClient> client;
    QString failure;
    int id = 1;
    ASSERT_TRUE(waitUntil([&] {
        ++id;
        link = login(port, kPassword);
        if (link->server()) {
            client = std::make_unique<ServerClient>(link->server(), false);
            if (client->open("ann"))
                return true;
            failure = client->failure();
        }
        client.reset();
        link.reset();
        server->waitForLine(QStringLiteral("kivo4server: Client %1 gone").arg(id));
        return false;
    })) << failure.toStdString() << "\n" << output().toStdString();
    ServerClient& radio = *client;
    ASSERT_TRUE(waitUntil([&] { return radio.notified(0, 0, 1); })) << "no first contact\n" << output().toStdString();
    // The receiver's first report (a poll holds at most 20 events of a kind: wait for the
    // burst after the first contact to pass).
    EXPECT_TRUE(waitUntil([&] { return radio.notified(0, 2, 10000000); }));
    ASSERT_EQ(radio.receiver()->SetFrequency(9500000), com::S_OK);
    ASSERT_EQ(radio.receiver()->SetModeIndex(drivers::gmLSB), com::S_OK);
    EXPECT_TRUE(waitUntil([&] { return radio.notified(0, 2, 9500000) && radio.notified(1, 1, 6); }));

    QFile rec(record);
    EXPECT_TRUE(waitUntil([&] { return rec.open(QIODevice::ReadOnly) && rec.readAll().contains("F09500000\r"); }));

    // A log-out ends the program while the client is served; the client is let go.
    EXPECT_EQ(stop(), 0) << output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !link->isConnected(); }));
}

// "Inquire Only Sessions" of the settings bounds the running server: with 1, the second
// listener gets Inquire only, a third is told that the server is busy and the server logs
// why; once the second has gone, the next one takes its place.
TEST_F(ServerProgram, TheSettingBoundsTheInquireOnlySessions)
{
    server::TListenSettings listen = server::ReadListenValues();
    listen.InquireOnlySessions = 1;
    server::WriteListenValues(listen);
    const quint16 port = start();
    ASSERT_NE(port, 0);

    auto served = login(port, QString());
    auto inquiring = login(port, QString());
    EXPECT_FALSE(server->waitForLine("kivo4server: Client 2 connected from 127.0.0.1 (Inquire only)", 30000).isEmpty())
        << output().toStdString();
    auto refused = login(port, QString(), LoginResult::Busy);
    EXPECT_FALSE(server->waitForLine("kivo4server: Connection from 127.0.0.1 turned away: 1 sessions with Inquire only",
                                     30000)
                     .isEmpty())
        << output().toStdString();

    inquiring.reset();
    ASSERT_FALSE(server->waitForLine("kivo4server: Client 2 gone", 30000).isEmpty()) << output().toStdString();
    auto next = login(port, QString());
    const QRegularExpression inquireOnly("connected from 127.0.0.1 \\(Inquire only\\)$");
    EXPECT_TRUE(waitUntil([&] { return server->lines().filter(inquireOnly).size() == 2; }, 30000))
        << output().toStdString();
}

TEST_F(ServerProgram, BurstsFromTheReceiverReachTheDriverWholeAndInOrder)
{
    ASSERT_TRUE(drivers::testkit::registerPlugin(QStringLiteral(KIVO_TEST_PLUGIN_FILE)));
    rxemu::PtyEndpoint pty;
    ASSERT_TRUE(pty.open()) << pty.error().toStdString();
    serial::setDevicePathForPort(2, pty.slavePath());
    assign("Test", drivers::test::CLSID_KivoTestReceiver, 2);

    // The receiver: answers the driver's ID query and keeps what it was sent.
    QByteArray sent;
    ::fcntl(pty.masterFd(), F_SETFL, ::fcntl(pty.masterFd(), F_GETFL) | O_NONBLOCK);
    QSocketNotifier reader(pty.masterFd(), QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        char buffer[512];
        for (ssize_t n; (n = ::read(pty.masterFd(), buffer, sizeof buffer)) > 0;)
            sent.append(buffer, n);
        if (sent.contains("ID\r")) {
            sent.replace("ID\r", "");
            [[maybe_unused]] auto w = ::write(pty.masterFd(), "ID TEST\n", 8);
        }
    });

    const quint16 port = start();
    auto link = login(port, QString());
    ASSERT_TRUE(link->server());
    ServerClient radio(link->server(), true);
    ASSERT_TRUE(radio.open("ann")) << radio.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return radio.notified(0, 0, 1); })) << "no first contact\n" << output().toStdString();

    // Lines in bursts of odd sizes, back to back, and bytes above 0x7F.
    QByteArray burst;
    const int lines = 600;
    for (int i = 0; i < lines; ++i)
        burst += QStringLiteral("L%1\n").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
    burst += "X\xE9\xFF\n";
    const QDeadlineTimer deadline(20000);
    for (qsizetype at = 0, size = 1; at < burst.size(); size = size * 7 % 701 + 1) {
        const ssize_t n = ::write(pty.masterFd(), burst.constData() + at, size_t(std::min(size, burst.size() - at)));
        if (n > 0) {
            at += n;
            continue;
        }
        // The terminal's buffer is full until the server reads it.
        ASSERT_FALSE(deadline.hasExpired()) << "the server stopped reading at byte " << at;
        waitUntil([] { return false; }, 5);
    }

    const QString last = QStringLiteral("TEST PR: X\u00E9\u00FF");
    ASSERT_TRUE(waitUntil([&] { return radio.messages.contains(last); }, 30000))
        << radio.messages.size() << " messages\n" << output().toStdString();
    const QStringList got = radio.messages.filter(QRegularExpression("^TEST PR: [LX]"));
    ASSERT_EQ(got.size(), lines + 1);
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(got[i], QStringLiteral("TEST PR: L%1").arg(i, 4, 10, QLatin1Char('0'))) << "line " << i;

    // What the driver writes reaches the receiver.
    ASSERT_EQ(radio.receiver()->SetFrequency(7100000), com::S_OK);
    EXPECT_TRUE(waitUntil([&] { return sent.contains("F7100000\r"); })) << sent.toStdString();
    EXPECT_TRUE(radio.close()) << radio.failure().toStdString();
    EXPECT_EQ(stop(), 0);
}
