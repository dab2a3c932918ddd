// Speed of the remote layer on loopback: the round trip of a receiver call, plain and with
// TLS, against the same call made in the process; and the throughput of audio packets from
// the server to the client's sink.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/remote/remote_client.h"
#include "platform/remote/remote_server.h"
#include "platform/remote/testkit/fake_radio_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace kivo;
using namespace kivo::remote;

namespace {

struct Tls {
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    bool valid = false;

    Tls()
    {
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        // A nonzero result, including openssl being absent, returns early and leaves valid false,
        // so the TLS benchmarks skip themselves instead of failing.
        if (QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert})
            != 0)
            return;
        QFile c(cert), k(key);
        c.open(QIODevice::ReadOnly);
        k.open(QIODevice::ReadOnly);
        certificate = QSslCertificate(c.readAll());
        this->key = QSslKey(k.readAll(), QSsl::Rsa);
        valid = !certificate.isNull() && !this->key.isNull();
    }
};

// The function-local static creates the certificate once, on first use, and the server thread and
// the client then share that same pair.
Tls& tls()
{
    static Tls t;
    return t;
}

// The radio server on a thread of its own, as it would be in its own process.
class ServerThread : public QThread {
public:
    // Starts the thread, then busy-waits until run() has published the listening port, so port()
    // is usable as soon as construction ends.
    explicit ServerThread(bool withTls, int audioBytes)
        : withTls_(withTls)
        , audioBytes_(audioBytes)
    {
        start();
        while (port_.load() == 0)
            QThread::msleep(1);
    }
    // quit() ends the exec() loop in run(), and wait() joins the thread before the server it owns
    // goes out of scope.
    ~ServerThread() override
    {
        quit();
        wait();
    }
    quint16 port() const { return port_.load(); }

protected:
    void run() override
    {
        // The server is built inside run() so that it belongs to this thread and its sockets are
        // served by this thread's event loop.
        RemoteServer server;
        server.setVerifier(PasswordVerifier::make("pw", PasswordVerifier::kMinIterations));
        const int audioBytes = audioBytes_;
        // Called once per session, this makes a fresh fake server whose audio packets have the
        // size chosen for the benchmark.
        server.setServerObjectFactory([audioBytes](RemoteSession&) {
            com::ComPtr<testkit::FakeServer80> object(new testkit::FakeServer80);
            object->audioPacketBytes = audioBytes;
            return com::ComPtr<IK4Server80>(object.get());
        });
        RemoteServerSettings settings;
        // Port 0 lets the system pick a free port, which is read back after listen().
        settings.port = 0;
        settings.limits.maxQueuedAudio = 1 << 20; // measure the carriage, not the dropping
        if (withTls_) {
            settings.tls.enabled = true;
            settings.tls.certificateChain = {tls().certificate};
            settings.tls.privateKey = tls().key;
        }
        server.listen(settings);
        port_ = server.serverPort();
        exec();
    }

private:
    bool withTls_;
    int audioBytes_;
    std::atomic<quint16> port_{0};
};

// Member order matters: the thread is built first, so the server is listening before the client
// connects. The members are destroyed in reverse order, so the client side is released before the
// server thread stops.
struct Session {
    ServerThread thread;
    RemoteClient client;
    com::ComPtr<IK4Server80> server;
    com::ComPtr<drivers::IK4Receiver90> receiver;

    Session(bool withTls, int audioBytes = 2048)
        : thread(withTls, audioBytes)
    {
        RemoteClientOptions options;
        options.port = thread.port();
        options.tls.enabled = withTls;
        options.tls.trustedCertificates = {tls().certificate};
        // If connecting or login fails, server and receiver stay null, and callers check for this
        // before measuring.
        if (client.connectToServer(options) && client.login("pw") == LoginResult::Accepted) {
            server = client.server();
            server->QueryInterface(drivers::IK4Receiver90::IID, receiver.put());
        }
    }
};

// Counts delivered audio packets so the throughput loop knows when a batch has fully arrived.
class CountingSink final : public com::ComImplements<IK4Server80Events> {
public:
    qint64 packets = 0;
    HRESULT OnAudio(const QByteArray&, std::int32_t) override
    {
        ++packets;
        return com::S_OK;
    }
    HRESULT OnAlive(std::int32_t) override { return com::S_OK; }
};

// In-process baseline: the same GetFrequency call on a fake receiver, with no transport involved.
void BM_LocalCall(benchmark::State& state)
{
    com::ComPtr<testkit::FakeReceiver> receiver(new testkit::FakeReceiver);
    std::int32_t f = 0;
    for (auto _ : state) {
        receiver->GetFrequency(&f);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_LocalCall);

void callRoundTrip(benchmark::State& state, bool withTls)
{
    if (withTls && !tls().valid) {
        state.SkipWithError("no certificate (openssl missing)");
        return;
    }
    Session s(withTls);
    if (!s.receiver) {
        state.SkipWithError("no session");
        return;
    }
    std::int32_t f = 0;
    for (auto _ : state) {
        if (com::failed(s.receiver->GetFrequency(&f)))
            state.SkipWithError("call failed");
    }
}

void BM_CallRoundTripPlain(benchmark::State& state) { callRoundTrip(state, false); }
void BM_CallRoundTripTls(benchmark::State& state) { callRoundTrip(state, true); }
// Real time is used because the work happens on the server thread and in the network stack, which
// the main thread's CPU time would miss.
BENCHMARK(BM_CallRoundTripPlain)->UseRealTime();
BENCHMARK(BM_CallRoundTripTls)->UseRealTime();

// Packets of state.range(0) bytes, 256 per batch, from the server's capture to the sink.
void BM_AudioThroughput(benchmark::State& state)
{
    const bool withTls = state.range(1) != 0;
    if (withTls && !tls().valid) {
        state.SkipWithError("no certificate (openssl missing)");
        return;
    }
    const int bytes = static_cast<int>(state.range(0));
    constexpr int kBatch = 256;
    Session s(withTls, bytes);
    com::ComPtr<CountingSink> sink(new CountingSink);
    if (!s.server || com::failed(s.server->ConnectServer(sink.get()))) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        // The target is relative to the running count, so packets carried over from an earlier
        // batch count toward this one.
        const qint64 target = sink->packets + kBatch;
        s.server->CheckAlive(kBatch);
        // Checking isConnected stops the wait if the session drops, so a lost connection cannot
        // hang the loop.
        while (sink->packets < target && s.client.isConnected())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // For 2048-byte packets, each iteration accounts for 256 × 2048 = 524288 bytes.
    state.SetBytesProcessed(state.iterations() * kBatch * bytes);
}
// Each Args pair is {packet bytes, TLS flag}.
BENCHMARK(BM_AudioThroughput)->Args({2048, 0})->Args({2048, 1})->Args({16384, 0})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before any benchmark runs, because the sockets and
    // processEvents depend on Qt's event dispatching.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
