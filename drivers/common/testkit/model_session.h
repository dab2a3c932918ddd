#pragma once

// A radio window's view of one driver in a protocol test: the fake clock (made current), the
// fake host with the host's call order (HostSession), and a receiver, any function from the
// bytes the driver wrote to the bytes it answers (usually an emulator's receiver model). The
// answers reach the driver when it next handles messages (in its waits, or as the test lets
// time pass), as the host's port hands them over (HostSession::receive).

#include "drivers/common/control_table.h"
#include "drivers/common/driver_object.h"
#include "drivers/common/testkit/fake_clock.h"
#include "drivers/common/testkit/fake_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kivo::drivers::testkit {

class ModelSession {
public:
    // What the receiver sends back for the bytes the driver wrote.
    using Receiver = std::function<QByteArray(const QByteArray& written)>;
    // Makes the driver object on the session's clock (`&TKivoR8AB::make`).
    using Make = std::function<TDriverObject*(DriverClock&)>;

    ModelSession(const Make& make, Receiver receiver);
    virtual ~ModelSession();
    ModelSession(const ModelSession&) = delete;
    ModelSession& operator=(const ModelSession&) = delete;

    // Hands what the receiver answered to the driver.
    void pump();
    // Hands bytes to the driver at once, as the port would; what the driver returned (a
    // refusal is counted in `refused` too).
    HRESULT receive(const QByteArray& bytes);
    // Lets time pass in 10 ms steps, answers delivered on the way.
    void run(int ms);
    // Lets time pass until the clock reads `atMs` (nothing when it is past).
    void runUntil(qint64 atMs);
    // Lets time pass until done() holds, at most `limitMs`; returns done().
    bool runUntil(const std::function<bool()>& done, int limitMs = 60000);
    // The host's whole opening order (HostSession::open, its pauses spent in run()), then
    // `settleMs` more for the connect's replies.
    bool open(const QString& name, const QString& options = {}, int settleMs = 3000);
    // The host's opening up to AttachSerial, without its pauses (a test that times what the
    // driver writes from its own start); false when a step failed.
    bool attachOnly(const QString& name, const QString& options = {});
    // The host's answer to the first contact, when it came: the echo, and signal reports on
    // when asked; then `settleMs` for what they start.
    void answerFirstContact(bool signalReports, int settleMs = 500);

    HRESULT command(int kind, int id, int value) { return driver->Command(kind, id, value); }
    // Every write since `fromMs` as "<ms after fromMs> <bytes>", control bytes as \xNN: when
    // each byte went out, for comparing the driver's pacing.
    QStringList timeline(qint64 fromMs) const;
    // Hands what the receiver answered while `holding` to the driver when the clock reaches
    // `atMs` (a receiver answering late, at a known time).
    void releaseAt(qint64 atMs);
    // The driver's table as GetState gives it (an empty table when GetState fails).
    TControlTable state();

    // A receiver that hears everything and answers nothing (off or unplugged).
    bool silent = false;
    // A receiver whose answers wait for releaseAt().
    bool holding = false;
    // Received data the driver refused (a failed ReceiveText or ReceiveBytes).
    int refused = 0;

    FakeClock clock;
    com::ComPtr<FakeHost> host;
    TDriverObject* object = nullptr;
    com::ComPtr<IK4Receiver90> driver;
    std::unique_ptr<HostSession> session;

private:
    Receiver receiver_;
    QByteArray pending_;
    QByteArray held_;
    QList<std::pair<qint64, QByteArray>> written_;
    std::vector<std::unique_ptr<DriverTimer>> answers_;
};

// The set-up every driver's protocol test shares: a driver of the class `Driver` (made with
// Driver::make on the session's clock) and an emulator's receiver model `Emu` (tools/rxemu),
// made from `emuArgs`, answering what the driver writes; `silentReceiver` sets `silent`. A
// driver's test derives its session from it and adds what is its own (how it reads the writes).
template <class Driver, class Emu>
class EmulatedSession : public ModelSession {
public:
    template <class... EmuArgs>
    explicit EmulatedSession(bool silentReceiver = false, EmuArgs&&... emuArgs)
        : ModelSession(&Driver::make, [this](const QByteArray& bytes) { return emu.receive(bytes); })
        , emu(std::forward<EmuArgs>(emuArgs)...)
    {
        silent = silentReceiver;
    }

    // The driver's protocol object (Attach made it).
    typename Driver::Protocol& protocol() const { return static_cast<typename Driver::Protocol&>(*object->protocol()); }

    Emu emu;
};

// One case of a table over a driver's paced sequences: `before` brings the driver where the
// case starts, `act` is the host's call (given the clock's time then), then `runMs` pass; the
// writes from `act` on, with the time each went out, must be `expected`, once the clock reads
// `runMs` after the start (whatever time the host's call took itself).
template <class Session>
struct PacedCase {
    const char* what;
    std::function<void(Session&)> before;
    std::function<void(Session&, qint64 start)> act;
    qint64 runMs;
    QStringList expected;
};

// Runs each case on a new session from `make`, attached with `options` and its answers held
// (see attachOnly and holding).
template <class Session>
void checkPacedCases(const QList<PacedCase<Session>>& cases, const std::function<std::unique_ptr<Session>()>& make,
                     const QString& options = {})
{
    for (const PacedCase<Session>& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Session> s = make();
        s->holding = true;
        EXPECT_TRUE(s->attachOnly(QStringLiteral("Paced"), options));
        if (c.before)
            c.before(*s);
        const qint64 start = s->clock.tickCount();
        c.act(*s, start);
        s->runUntil(start + c.runMs);
        EXPECT_EQ(s->timeline(start), c.expected) << qPrintable(QStringLiteral("\"") + s->timeline(start).join(QStringLiteral("\", \"")) + QStringLiteral("\""));
    }
}

} // namespace kivo::drivers::testkit
