// The radio server and its clients as two processes on loopback: the server program of the
// tests (radio_server_peer: the server object on the R8 driver plug-in, the remote layer and the
// capture pipeline, without the window) lends the R8B's emulator; this test, or a client
// process it can kill, logs in and drives it.

#include "audio/k4audio_format.h"
#include "audio/k4audio_wave.h"
#include "audio/k4audioclasses_2.h"
#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/com/com_base.h"
#include "platform/remote/remote_client.h"
#include "platform/serial/serial_line.h"
#include "platform/wave/testkit/sound_testkit.h"
#include "platform/wave/wave_devices.h"
#include "server/object/testkit/peer_process.h"
#include "server/object/testkit/server_client.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::com::ComPtr;
using kivo::remote::IK4Server80;
using kivo::remote::LoginResult;
using kivo::remote::RemoteClient;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::server::testkit::PeerProcess;
using kivo::server::testkit::ServerClient;
using kivo::test::waitUntil;

namespace {

// The password the server program is started with; tests log in with it to be accepted, or with
// anything else to be refused.
const QString kPassword = QStringLiteral("Kl4ng-und-Rausch");

// The record file, the tone and the played WAV all live in the test home folder.
QString homePath(const QString& name)
{
    return QDir(kivo::test::homeFolder()).filePath(name);
}

class ServerProcess : public testing::Test {
protected:
    // Registers the plug-in, starts the R8B emulator on a pseudo-terminal recording what it is
    // sent, and maps serial port 1 to its device; startServer then asks for port 1.
    void SetUp() override
    {
        ASSERT_TRUE(kivo::drivers::testkit::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b", "--signal", "100", "--record", record});
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        kivo::serial::setDevicePathForPort(1, device);
    }
    void TearDown() override
    {
        // The server process goes first, then the emulator.
        server.reset();
        emu.reset();
    }

    // Starts the server program; its port.
    quint16 startServer(const QStringList& more = {})
    {
        // The driver class goes as its GUID string; `more` adds options such as the audio input
        // device.
        QStringList args{"serve", "--class", kivo::com::guidToString(kivo::drivers::r8ab::CLSID_KivoR8AB), "--name", "R8B",
                         "--serial-port", "1", "--password", kPassword};
        server = std::make_unique<PeerProcess>("radio_server_peer", args + more);
        // The server prints "LISTENING <port>", so the second space-separated field is the port:
        // "LISTENING 40123" gives 40123. On timeout the line is empty and the result is 0, which
        // the callers reject.
        const QString line = server->waitForLine("LISTENING", 30000);
        EXPECT_FALSE(line.isEmpty()) << server->lines().join('\n').toStdString();
        return quint16(line.section(' ', 1, 1).toUInt());
    }
    // A client of this process, logged in with `password`.
    std::unique_ptr<RemoteClient> login(quint16 port, const QString& password, LoginResult expected = LoginResult::Accepted)
    {
        // Only the port is set in the options. The link is returned even when refused, so the
        // caller can check that it has no server object.
        auto link = std::make_unique<RemoteClient>();
        remote::RemoteClientOptions options;
        options.port = port;
        EXPECT_TRUE(link->connectToServer(options)) << link->errorString().toStdString();
        EXPECT_TRUE(link->loginNeeded());
        EXPECT_EQ(link->login(password), expected);
        return link;
    }
    QByteArray written()
    {
        // The whole record file so far, or nothing if it cannot be opened.
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The R8 driver's first words to a receiver: its ID query.
    bool receiverSpokenTo() { return written().contains("ID\r"); }

    QString record = homePath("r8b.rec");
    std::unique_ptr<EmulatorProcess> emu;
    std::unique_ptr<PeerProcess> server;
};

// The bool chooses a callback-driven or a polled ServerClient, named Callbacks or Polled by the
// instantiation below.
class ServerProcessOnR8Emulator : public ServerProcess, public testing::WithParamInterface<bool> {};

} // namespace

TEST_F(ServerProcess, AWrongPasswordIsRefusedAndNothingIsServedBeforeTheLogin)
{
    const quint16 port = startServer();
    ASSERT_NE(port, 0);
    {
        // The refused login leaves a REFUSED line in the server's output.
        auto link = login(port, "wrong", LoginResult::Refused);
        EXPECT_FALSE(link->server()) << "no server object without a login";
        EXPECT_FALSE(server->waitForLine("REFUSED").isEmpty());
    }
    // Bytes that are no login (a call frame, a huge length) end the connection, nothing else.
    for (const QByteArray& hostile : {QByteArray::fromHex("0000001001020304050607080910111213141516"),
                                      QByteArray::fromHex("7fffffff00"), QByteArray(600, '\xff')}) {
        // A bare socket, so the hostile bytes reach the server exactly as written, with no client
        // framing.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket.waitForConnected(kivo::test::kGenerousWaitMs));
        socket.write(hostile);
        socket.flush();
        // Waits for the server to drop the connection.
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }))
            << "the server closes a connection that sends no login";
    }
    EXPECT_TRUE(server->running());
    // No SESSION line means neither the refused login nor the raw connections started a session.
    EXPECT_TRUE(server->lines().filter("SESSION").isEmpty()) << server->lines().join('\n').toStdString();
    EXPECT_FALSE(receiverSpokenTo()) << "the receiver's port was never opened";

    // The right password is served.
    auto link = login(port, kPassword);
    ASSERT_TRUE(link->server());
    // The first accepted session gets full access, unlike the InquireOnly one in the test further
    // down.
    EXPECT_TRUE(server->waitForLine("SESSION").endsWith("STARTED Full"));
}

TEST_P(ServerProcessOnR8Emulator, AClientDrivesTheReceiverThroughTheServer)
{
    const quint16 port = startServer();
    auto link = login(port, kPassword);
    ASSERT_TRUE(link->server());
    ServerClient client(link->server(), GetParam());
    // An instance name with parent-directory steps; the last check makes sure no table file was
    // written from it outside the server's folder.
    client.instanceName = "../../../tmp/evil";
    ASSERT_TRUE(client.open("ann")) << client.failure().toStdString();
    EXPECT_EQ(client.radioName, "R8B");
    EXPECT_TRUE(client.loginNeeded);
    // The server reports which client it serves by the name passed to open.
    EXPECT_FALSE(server->waitForLine("STATUS SERVING ann").isEmpty());
    ASSERT_TRUE(waitUntil([&] { return client.notified(0, 0, 1); })) << "no first contact";
    // The status read at connect reports 10000000 Hz before any tune.
    EXPECT_TRUE(waitUntil([&] { return client.notified(0, 2, 10000000); }));
    ASSERT_EQ(client.receiver()->SetFrequency(9500000), kivo::com::S_OK);
    ASSERT_EQ(client.receiver()->SetModeIndex(kivo::drivers::gmLSB), kivo::com::S_OK);
    EXPECT_TRUE(waitUntil([&] { return client.notified(0, 2, 9500000) && client.notified(1, 1, 6); }));
    // The driver sends the frequency as F, eight digits and a carriage return: 9500000 becomes
    // "F09500000\r".
    EXPECT_TRUE(written().contains("F09500000\r"));
    EXPECT_TRUE(waitUntil([&] { return client.levels.contains(100); })) << "signal reports";
    QString name;
    ASSERT_EQ(client.receiver()->GetInstanceName(&name), kivo::com::S_OK);
    // The served entry's name, not the one the client asked for.
    EXPECT_EQ(name, "R8B");
    ASSERT_TRUE(client.close()) << client.failure().toStdString();
    // Closing the receiver returns the server to IDLE, but session 1 lasts until the link itself
    // disconnects.
    EXPECT_FALSE(server->waitForLine("STATUS IDLE").isEmpty());
    link->disconnectFromServer();
    EXPECT_FALSE(server->waitForLine("SESSION 1 ENDED ClosedByClient").isEmpty());
    EXPECT_FALSE(QFile::exists("/tmp/evil.ctr"));
}

INSTANTIATE_TEST_SUITE_P(PolledAndCallbacks, ServerProcessOnR8Emulator, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Callbacks" : "Polled"; });

TEST_F(ServerProcess, AClientKilledMidStreamIsStoppedAndTheServerServesTheNext)
{
    const quint16 port = startServer();
    {
        // A second server program run as a client with callbacks; it prints FIRSTCONTACT once the
        // receiver answered.
        PeerProcess killed("radio_server_peer", {"client", "--port", QString::number(port), "--password", kPassword, "--callbacks"});
        ASSERT_FALSE(killed.waitForLine("FIRSTCONTACT", 30000).isEmpty()) << killed.lines().join('\n').toStdString();
        ASSERT_FALSE(server->waitForLine("STATUS SERVING peer").isEmpty());
        // Killed without closing, so the server has to notice the dropped connection on its own,
        // which is why the next wait is longer.
        killed.kill();
    }
    EXPECT_FALSE(server->waitForLine("SESSION 1 ENDED", 15000).isEmpty()) << server->lines().join('\n').toStdString();
    EXPECT_FALSE(server->waitForLine("STATUS IDLE").isEmpty()) << "serving stopped";
    EXPECT_TRUE(server->running());

    auto link = login(port, kPassword);
    ASSERT_TRUE(link->server());
    // The next client polls, so recovery does not depend on the killed client's callback mode.
    ServerClient client(link->server(), false);
    ASSERT_TRUE(client.open("next")) << client.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return client.notified(0, 0, 1); })) << "the receiver is served again";
    EXPECT_TRUE(client.close());
}

TEST_F(ServerProcess, ASecondClientGetsInquireOnlyWhileOneIsServed)
{
    const quint16 port = startServer();
    auto first = login(port, kPassword);
    // The first client asks for callbacks; it is the one served throughout.
    ServerClient client(first->server(), true);
    ASSERT_TRUE(client.open("ann")) << client.failure().toStdString();

    auto second = login(port, kPassword);
    ASSERT_TRUE(second->server());
    // While the first client is served, a second login gets only an InquireOnly session.
    EXPECT_FALSE(server->waitForLine("SESSION 2 STARTED InquireOnly").isEmpty());
    QString name;
    std::int32_t platform = 0;
    bool needed = false;
    QByteArray format;
    // Inquiry still works for the second client: served name R8B and platform 1.
    ASSERT_EQ(second->server()->Inquire(&name, &platform, &needed, {}, false, &format), kivo::com::S_OK);
    EXPECT_EQ(name, "R8B");
    EXPECT_EQ(platform, 1);
    ComPtr<kivo::drivers::IK4Receiver90> rx;
    // The second client gets no receiver interface, and both activation calls are denied.
    EXPECT_TRUE(kivo::com::failed(second->server().queryInterface(rx)));
    EXPECT_EQ(second->server()->Activate(0, "eve"), kivo::com::E_ACCESSDENIED);
    EXPECT_EQ(second->server()->ActivateAudio(1), kivo::com::E_ACCESSDENIED);

    // The first client is still served, with callbacks as it asked.
    ASSERT_TRUE(waitUntil([&] { return client.notified(0, 0, 1); }));
    ASSERT_EQ(client.receiver()->SetFrequency(6055000), kivo::com::S_OK);
    EXPECT_TRUE(waitUntil([&] { return written().contains("F06055000\r"); }));

    // The second goes; the first still reaches the receiver.
    second.reset();
    EXPECT_FALSE(server->waitForLine("SESSION 2 ENDED").isEmpty()) << server->lines().join('\n').toStdString();
    ASSERT_EQ(client.receiver()->SetFrequency(7205000), kivo::com::S_OK);
    EXPECT_TRUE(waitUntil([&] { return written().contains("F07205000\r"); })) << written().toStdString();
    EXPECT_TRUE(client.close());
}

// ---- Audio ------------------------------------------------------------------------------------

namespace {

// A 1 kHz tone of `seconds` as the raw samples (11025 Hz, 16-bit, mono) the capture reads.
void makeTone(const QString& path, double seconds)
{
    // Four seconds give 44100 samples and 88200 bytes.
    const int count = int(11025 * seconds);
    QByteArray raw(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // Amplitude 12000 leaves headroom below the 16-bit limit; at 11025 Hz one 1 kHz period is
        // about 11 samples.
        const auto v = qint16(std::lround(12000 * std::sin(2 * std::numbers::pi * 1000 * i / 11025.0)));
        // Little-endian: the low byte comes first.
        raw[2 * i] = char(v & 0xFF);
        raw[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(raw);
}

} // namespace

TEST_F(ServerProcess, AudioCapturedOnTheServerIsPlayedByTheClientInTheChosenFormat)
{
    makeTone(homePath("tone.raw"), 4.0);
    // The server captures from a file device paced by a sound server when one can run here,
    // else from the unpaced file device; the client plays into a WAV file.
    kivo::test::SoundServer sound;
    // paced is true only if a sound server could be started here; it picks the device backend
    // below.
    const bool paced = sound.start();
    // The server's input device reads tone.raw and the client's output device writes played.wav.
    kivo::test::writeAsoundrc({{"kivo_server_in", homePath("tone.raw"), "/dev/null", false, paced ? "pulse" : "null"},
                               {"kivo_client_out", {}, homePath("played.wav")}});
    // The capture device name must match the entry just written.
    const quint16 port = startServer({"--audio-in", "kivo_server_in"});
    auto link = login(port, kPassword);
    ServerClient client(link->server(), true);
    // The client wants u-law at 8000 Hz; the server can make it from its capture.
    const TWaveFormatRec muLaw = audio::WaveFormatRecOf(audio::codec::makeFormat(audio::codec::kTagMuLaw, 8000, 1, 8));
    client.wantedFormat = muLaw.toBytes();

    audio::TK4AudioContainer playback(audio::TAudioMode::ReceiverPlayback, -1, wave::waveDeviceNumber("kivo_client_out"),
                                      audio::TAudioSource::Automatic);
    audio::TAudioSettingsRec settings;
    // Each arriving packet goes straight to the playback container.
    client.onAudio = [&](const QByteArray& packet) { playback.HandleBuffer(nullptr, packet.constData(), int(packet.size())); };
    ASSERT_TRUE(client.open("ann")) << client.failure().toStdString();
    // The stream format reported at open must equal the one the client asked for.
    EXPECT_EQ(client.streamFormat, muLaw) << "the format the server chose is the client's";
    // The container decodes the u-law stream into the default PCM format, with two 2048-byte
    // buffers.
    settings.StreamFormat = client.streamFormat;
    settings.PcmFormat = TWaveFormatRec::defaultFormat();
    settings.BufferSize = 2048;
    settings.BufferCount = 2;
    playback.SetAudioConfig(settings);
    playback.Start();
    ASSERT_TRUE(playback.Stages().Playback->IsOpen());

    // ActivateAudio(1) follows the first contact.
    ASSERT_TRUE(waitUntil([&] { return client.notified(0, 0, 1); }));
    // At about 743 bytes each, 25 packets carry 25 capture buffers of 1024 samples, 25600 samples
    // or about 2.3 s of the 4 s tone.
    ASSERT_TRUE(waitUntil([&] { return client.packets.size() >= 25; }))
        << client.packets.size() << " packets; " << (paced ? "paced" : "unpaced");
    std::printf("capture %s by a sound server\n", paced ? "paced" : "not paced");
    client.close();
    playback.Stop();

    // Every packet is a capture buffer (1024 samples) in u-law at 8000 Hz: about 743 bytes.
    for (const QByteArray& p : client.packets.mid(1, client.packets.size() - 2))
        EXPECT_NEAR(double(p.size()), 1024 * 8000.0 / 11025, 16);
    QString info;
    // sox reports the WAV header: the played file has the 11025 Hz rate and one channel of the PCM
    // output, not the 8000 Hz stream rate.
    ASSERT_TRUE(kivo::test::runSox({"--i", homePath("played.wav")}, &info));
    EXPECT_TRUE(info.contains(QRegularExpression("Sample Rate\\s*:\\s*11025"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Channels\\s*:\\s*1"))) << info.toStdString();
    // The level around the 1 kHz tone is compared with a band at 2500 to 4500 Hz, where a clean
    // tone leaves little energy.
    const double tone = kivo::test::bandLevelDb(homePath("played.wav"), 900, 1100);
    const double elsewhere = kivo::test::bandLevelDb(homePath("played.wav"), 2500, 4500);
    EXPECT_GT(tone, -25.0) << "the tone arrives";
    EXPECT_GT(tone, elsewhere + 20.0) << "as a tone, not as noise";
}
