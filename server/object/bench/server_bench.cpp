// What the radio server adds to a remote radio window:
//   - a tuning request's round trip (SetFrequency until the receiver's report of the new
//     frequency reaches the client), through the server on loopback against the same request
//     to the driver in the client's own process, both on the R8B's emulator;
//   - the latency of the audio from the server's capture to the client's playback device,
//     through the remote layer on loopback, with the server and client pipelines (u-law at
//     8000 Hz on the wire) on the fake sound devices.

#include "audio/k4audio_format.h"
#include "audio/k4audioclasses_2.h"
#include "drivers/common/testkit/plugin_under_test.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/com/com_base.h"
#include "platform/remote/remote_client.h"
#include "platform/remote/remote_server.h"
#include "platform/serial/serial_line.h"
#include "platform/mixer/fake_mixer.h"
#include "platform/wave/fake_wave.h"
#include "platform/wave/wave_devices.h"
#include "server/object/server_object.h"
#include "server/object/server_capture.h"
#include "server/object/testkit/peer_process.h"
#include "server/object/testkit/server_client.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <cmath>
#include <cstdio>

using namespace kivo;
using namespace kivo::server;

namespace {

constexpr int kLockControl = 22; // the R8's panel lock: "Off" makes it report its frequency
const QString kPassword = QStringLiteral("bench");

// A client of the R8B on its emulator, through the server program on loopback or in this
// process.
class TuneRig {
public:
    explicit TuneRig(bool remote)
        : remote_(remote)
    {
    }

    bool open()
    {
        const QString device = emu_.device();
        if (device.isEmpty())
            return fail("the emulator gave no terminal");
        serial::setDevicePathForPort(remote_ ? 2 : 1, device);
        const radio::TReceiverEntry entry{"R8B", drivers::r8ab::CLSID_KivoR8AB, "", remote_ ? 2 : 1};
        com::ComPtr<remote::IK4Server80> object;
        if (remote_) {
            server_ = std::make_unique<testkit::PeerProcess>(
                "radio_server_peer", QStringList{"serve", "--class", com::guidToString(entry.ClassID), "--name", "R8B",
                                                 "--serial-port", "2", "--password", kPassword});
            const QString line = server_->waitForLine("LISTENING");
            if (line.isEmpty())
                return fail("the server program did not start");
            remote::RemoteClientOptions options;
            options.port = quint16(line.section(' ', 1, 1).toUInt());
            if (!link_.connectToServer(options) || link_.login(kPassword) != remote::LoginResult::Accepted)
                return fail("no login");
            object = link_.server();
        } else {
            state_.ServedEntry = entry;
            local_ = TK4Server80::create(state_);
            object = com::ComPtr<remote::IK4Server80>(local_.get());
        }
        client_ = std::make_unique<testkit::ServerClient>(object, true);
        if (!client_->open("bench"))
            return fail(qPrintable(client_->failure()));
        if (!test::waitUntil([this] { return client_->notified(0, 0, 1); }, 10000))
            return fail("no first contact");
        client_->receiver()->Command(1, kLockControl, 2);
        clock_.start();
        return true;
    }

    // One request, in milliseconds; negative when the frequency did not come back.
    double tune(std::int32_t hz)
    {
        client_->notifications.clear();
        const qint64 start = clock_.nsecsElapsed();
        if (com::failed(client_->receiver()->SetFrequency(hz)))
            return -1;
        if (!test::waitUntil([&] { return client_->notified(0, 2, hz); }, 3000))
            return -1;
        return (clock_.nsecsElapsed() - start) / 1e6;
    }

    void close()
    {
        if (client_)
            client_->close();
        client_.reset();
        if (local_)
            local_->ClientGone();
        local_ = {};
        link_.disconnectFromServer();
        server_.reset();
    }

private:
    bool fail(const char* why)
    {
        std::fprintf(stderr, "server_bench: %s\n", why);
        return false;
    }

    bool remote_;
    rxemu::testing::EmulatorProcess emu_{QStringLiteral("rxemu_r8"), {QStringLiteral("--model"), QStringLiteral("r8b")}};
    TServerState state_;
    com::ComPtr<TK4Server80> local_;
    std::unique_ptr<testkit::PeerProcess> server_;
    remote::RemoteClient link_;
    std::unique_ptr<testkit::ServerClient> client_;
    QElapsedTimer clock_;
};

void tuneRoundTrip(benchmark::State& state, bool remote)
{
    TuneRig rig(remote);
    if (!rig.open()) {
        state.SkipWithError("the rig did not open");
        return;
    }
    std::int32_t hz = 7'100'000;
    for (auto _ : state) {
        hz = hz == 7'100'000 ? 7'105'000 : 7'100'000;
        const double ms = rig.tune(hz);
        if (ms < 0) {
            state.SkipWithError("the tuned frequency did not come back");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    rig.close();
}

void BM_TuneRoundTripLocal(benchmark::State& state)
{
    tuneRoundTrip(state, false);
}
BENCHMARK(BM_TuneRoundTripLocal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_TuneRoundTripThroughServer(benchmark::State& state)
{
    tuneRoundTrip(state, true);
}
BENCHMARK(BM_TuneRoundTripThroughServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// ---- Audio -----------------------------------------------------------------------------------

// A capture buffer of a 1 kHz tone.
QByteArray toneBuffer()
{
    QByteArray b(TServerCapture::kBufferBytes, '\0');
    for (int k = 0; k < b.size() / 2; ++k) {
        const auto v = qint16(std::lround(9000 * std::sin(2 * M_PI * 1000 * k / 11025.0)));
        b[2 * k] = char(v & 0xFF);
        b[2 * k + 1] = char((v >> 8) & 0xFF);
    }
    return b;
}

// The client's end in a thread of its own (a remote client's calls wait on their socket): it
// logs in, asks for u-law with callbacks, and plays every packet through its pipeline; the
// time each packet has passed the playback stage is kept.
class ClientThread : public QThread {
public:
    ClientThread(quint16 port, int out, const QElapsedTimer& clock)
        : port_(port)
        , out_(out)
        , clock_(clock)
    {
    }
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::atomic<int> played{0};
    std::atomic<qint64> lastPlayedNs{0};

protected:
    void run() override
    {
        remote::RemoteClient link;
        remote::RemoteClientOptions options;
        options.port = port_;
        if (!link.connectToServer(options) || link.login({}) != remote::LoginResult::Accepted) {
            failed = true;
            return;
        }
        const TWaveFormatRec muLaw = audio::WaveFormatRecOf(audio::codec::makeFormat(audio::codec::kTagMuLaw, 8000, 1, 8));
        audio::TK4AudioContainer playback(audio::TAudioMode::ReceiverPlayback, -1, out_, audio::TAudioSource::Automatic);
        audio::TAudioSettingsRec s;
        s.StreamFormat = muLaw;
        s.PcmFormat = TWaveFormatRec::defaultFormat();
        s.BufferSize = 2048;
        s.BufferCount = 1;
        playback.SetAudioConfig(s);
        playback.Start();
        testkit::ServerClient client(link.server(), true);
        client.onAudio = [&](const QByteArray& p) {
            playback.HandleBuffer(nullptr, p.constData(), int(p.size()));
            lastPlayedNs = clock_.nsecsElapsed();
            ++played;
        };
        client.wantedFormat = muLaw.toBytes();
        QString name;
        std::int32_t platform = 0;
        bool needed = false;
        QByteArray chosen;
        if (com::failed(link.server()->Inquire(&name, &platform, &needed, muLaw.toBytes(), true, &chosen))
            || com::failed(link.server()->ConnectServer(client.sinkForAudio()))
            || com::failed(link.server()->ActivateAudio(1))) {
            failed = true;
            return;
        }
        ready = true;
        exec();
        link.server()->ActivateAudio(0);
        playback.Stop();
        link.disconnectFromServer();
    }

private:
    quint16 port_;
    int out_;
    const QElapsedTimer& clock_;
};

void BM_AudioCaptureToClientPlayback(benchmark::State& state)
{
    auto devices = wave::FakeWaveSystem::install();
    auto mixers = mixer::FakeMixerSystem::install();
    devices->list = {{"card-in", "Card in", "card", true, false}, {"card-out", "Card out", "card", false, true}};
    const int in = wave::waveDeviceNumber("card-in");
    const int out = wave::waveDeviceNumber("card-out");

    // The server: its state, capture and remote layer in this thread, on loopback.
    TServerState serverState;
    serverState.ServedEntry = radio::TReceiverEntry{"R8B", drivers::r8ab::CLSID_KivoR8AB, "", 1};
    TServerCapture capture(serverState, in, -1, audio::TAudioSource::Automatic);
    serverState.Audio = &capture;
    remote::RemoteServer server;
    server.setServerObjectFactory([&](remote::RemoteSession&) {
        return com::ComPtr<remote::IK4Server80>(TK4Server80::create(serverState).get());
    });
    remote::RemoteServerSettings settings;
    settings.port = 0;
    server.listen(settings);

    QElapsedTimer clock;
    clock.start();
    ClientThread client(server.serverPort(), out, clock);
    client.start();
    if (!test::waitUntil([&] { return client.ready || client.failed; }, 20000) || client.failed) {
        state.SkipWithError("the client did not start its audio");
        client.quit();
        client.wait();
        return;
    }
    wave::FakeWaveIn* device = devices->lastIn();
    const QByteArray buffer = toneBuffer();
    for (auto _ : state) {
        const int before = client.played;
        test::waitUntil([&] { return device->deliver(buffer); }, 2000);
        const qint64 start = clock.nsecsElapsed();
        if (!test::waitUntil([&] { return client.played > before; }, 2000)) {
            state.SkipWithError("the packet did not reach the client's playback");
            break;
        }
        state.SetIterationTime((client.lastPlayedNs - start) / 1e9);
    }
    client.quit();
    client.wait();
    wave::setWaveSystem(nullptr);
    mixer::setMixerSystem(nullptr);
}
BENCHMARK(BM_AudioCaptureToClientPlayback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    test::useBuildTreeEnvironment();
    // Never the user's settings: a home of its own for the run.
    QTemporaryDir home(QDir::tempPath() + "/kivo-bench-XXXXXX");
    test::setFolderEnvironment(home.path());
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Halvex");
    QCoreApplication::setApplicationName("Kivo4");
    benchmark::Initialize(&argc, argv);
    if (!drivers::testkit::registerPlugin(test::programFolder() + "/kivo_r8ab.so")) {
        std::fprintf(stderr, "server_bench: the R8 driver could not be registered\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
