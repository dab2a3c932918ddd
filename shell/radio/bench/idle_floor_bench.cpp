// The floor under the idle program: what the same wake-ups cost a Qt program that does nothing
// else, on the same event dispatcher. A 200 ms timer writes the R8B's signal request "RSS\r" to an
// emulated R8B on a pseudo-terminal, a socket notifier on the terminal wakes for its answer, and
// the main window's clock ticks each new second (on the poll's wake-ups, as it does there): the
// wake-ups the main program has while it sits idle with a receiver open, without its work.
//
// Measured as program_idle_bench measures the program (idle_sample.h), one window per iteration
// after a short settling time. Switches, each taking the floor one step towards the program:
//   KIVO_FLOOR_PORT=qserialport  the terminal read through QSerialPort instead of a bare notifier
//   KIVO_FLOOR_WINDOW=1          a label shown, its text set with every answer and every second
//   KIVO_FLOOR_SINGLE=1          no notifier: each answer is read at the next 200 ms tick
//   KIVO_FLOOR_CLOCK=timer       the clock on a one-second timer of its own, as it once was
//   KIVO_FLOOR_TOUCH_KB=n        each poll reads one byte of every page of an n KB block: the
//                                pages a larger program's cycle touches, without its code
//   KIVO_FLOOR_CHASE=n           each poll follows a chain through n cache lines, each on a page
//                                of its own, in a shuffled order: every step waits for the one
//                                before, as a longer path of code through cold caches does
//
//   flock /tmp/bench.lock taskset -c 6,7 dbus-run-session -- build/rel/bench/idle_floor_bench

#include "platform/rtl/second_clock.h"
#include "shell/radio/bench/idle_sample.h"
#include "tests/support/bench_process.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <numeric>
#include <random>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace kivo::bench::idle;

namespace {

bool envOn(const char* name)
{
    return qEnvironmentVariable(name) == QLatin1String("1");
}

// The emulator's terminal, polled and read by one of the three ways the switches choose.
class Poller {
public:
    bool open(const QString& device)
    {
        if (qEnvironmentVariable("KIVO_FLOOR_PORT") == QLatin1String("qserialport")) {
            port_ = std::make_unique<QSerialPort>(device);
            if (!port_->open(QIODevice::ReadWrite))
                return false;
            port_->setBaudRate(9600);
            QObject::connect(port_.get(), &QSerialPort::readyRead, [this] { take(port_->readAll()); });
        } else {
            fd_ = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0)
                return false;
            termios t {};
            ::tcgetattr(fd_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
            if (!envOn("KIVO_FLOOR_SINGLE")) {
                notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
                QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readBare(); });
            }
        }
        if (envOn("KIVO_FLOOR_WINDOW")) {
            label_ = std::make_unique<QLabel>();
            label_->resize(320, 80);
            label_->show();
        }
        poll_.setTimerType(Qt::PreciseTimer);
        touched_.assign(size_t(std::max(0, qEnvironmentVariableIntValue("KIVO_FLOOR_TOUCH_KB"))) * 1024, 1);
        makeChain(std::max(0, qEnvironmentVariableIntValue("KIVO_FLOOR_CHASE")));
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            touch();
            if (!notifier_ && fd_ >= 0)
                readBare();
            write("RSS\r");
        });
        poll_.start(200);
        const auto tick = [this] {
            if (label_)
                label_->setText(QTime::currentTime().toString() + QLatin1Char(' ') + QString::fromLatin1(last_));
        };
        if (qEnvironmentVariable("KIVO_FLOOR_CLOCK") == QLatin1String("timer")) {
            QObject::connect(&timerClock_, &QTimer::timeout, tick);
            timerClock_.start(1000);
        } else {
            QObject::connect(&clock_, &kivo::SecondClock::ticked, tick);
            clock_.start();
        }
        return true;
    }

    ~Poller()
    {
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }

    qint64 answers = 0;

private:
    void touch()
    {
        // Volatile reads: each one reaches its page.
        for (size_t i = 0; i < touched_.size(); i += 4096)
            lastTouched_ = static_cast<const volatile unsigned char&>(touched_[i]);
        // Each step's address comes from the step before.
        std::size_t at = 0;
        for (std::size_t step = 0; step < chainLength_; ++step)
            at = chain_[at];
        lastTouched_ = static_cast<unsigned char>(at);
    }
    // Links `n` cache lines, one a page apart plus one line (a line of its own in every page,
    // where the prefetchers do not follow), into one cycle in a shuffled order.
    void makeChain(int n)
    {
        constexpr std::size_t kSpan = (4096 + 64) / sizeof(std::size_t);
        chainLength_ = std::size_t(n);
        if (n == 0)
            return;
        chain_.assign(chainLength_ * kSpan, 0);
        std::vector<std::size_t> order(chainLength_);
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::shuffle(order.begin() + 1, order.end(), std::mt19937(7));
        for (std::size_t i = 0; i < chainLength_; ++i)
            chain_[order[i] * kSpan] = order[(i + 1) % chainLength_] * kSpan;
    }
    void write(const QByteArray& bytes)
    {
        if (port_)
            port_->write(bytes);
        else if (::write(fd_, bytes.constData(), size_t(bytes.size())) < 0 && errno != EAGAIN)
            std::perror("idle_floor_bench: write");
    }
    void readBare()
    {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            take(QByteArray(buffer, int(n)));
    }
    void take(const QByteArray& bytes)
    {
        line_ += bytes;
        qsizetype end;
        while ((end = line_.indexOf("\r\n")) >= 0) {
            last_ = line_.left(end);
            line_.remove(0, end + 2);
            ++answers;
            if (label_)
                label_->setText(QString::fromLatin1(last_));
        }
    }

    int fd_ = -1;
    std::unique_ptr<QSerialPort> port_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QLabel> label_;
    QTimer poll_;
    kivo::SecondClock clock_;
    QTimer timerClock_;
    QByteArray line_;
    QByteArray last_;
    std::vector<unsigned char> touched_;
    unsigned char lastTouched_ = 0;
    std::vector<std::size_t> chain_;
    std::size_t chainLength_ = 0;
};

Poller* g_poller = nullptr;

void BM_FloorIdle(benchmark::State& state)
{
    static bool settled = false;
    if (!settled) {
        idleFor(5'000);
        settled = true;
    }
    const int seconds = windowSeconds();
    Totals totals;
    double answers = 0;
    for (auto _ : state) {
        const qint64 before = g_poller->answers;
        const Sample first = sample();
        idleFor(seconds * 1000);
        const Sample last = sample();
        totals.add(state, first, last, seconds);
        answers += double(g_poller->answers - before);
    }
    totals.report(state, {{"answers_per_s", answers}});
}
BENCHMARK(BM_FloorIdle)->Apply(idleWindows);

} // namespace

int main(int argc, char** argv)
{
    kivo::test::useBuildTreeEnvironment();
    QApplication app(argc, argv);
    kivo::rxemu::testing::EmulatorProcess emulator(QStringLiteral("rxemu_r8"), {QStringLiteral("--model"), QStringLiteral("r8b")});
    const QString device = emulator.device();
    Poller poller;
    if (device.isEmpty() || !poller.open(device)) {
        std::fprintf(stderr, "idle_floor_bench: the emulator's terminal could not be opened\n");
        return 1;
    }
    g_poller = &poller;
    const int ran = kivo::bench::RunBenchmarks(argc, argv);
    g_poller = nullptr;
    return ran;
}
