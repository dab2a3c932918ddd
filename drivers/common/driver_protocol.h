#pragma once

// The protocol object that every driver derives from: it owns the control table, the connect
// timer, the command timer and the command queue, holds the host's sinks, and writes commands
// and raises events for the driver's own protocol code.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "platform/com/com_ptr.h"
#include "drivers/common/control_table.h"
#include "drivers/common/driver_clock.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <utility>

namespace kivo::drivers {

// What a queued command does, as far as the queue cares.
enum class CommandRole : std::uint8_t {
    Plain, // every one goes out in turn
    Tune,  // sets the frequency: a newer one takes the place of one that still waits
};

// The ring of 200 commands: head starts at 1, tail at 200, count at 0.
class TCommandQueue {
public:
    static constexpr int kCapacity = 200;

    // Called before every put (the command cycle wakes for the command).
    void setBeforePut(std::function<void()> hook) { beforePut_ = std::move(hook); }

    // Stores the command at the tail and returns true. A tuning command takes the place of a
    // tuning command that still waits (the latest frequency wins, where the first one stood).
    // A full queue drops the command, clears `accepted` and returns false.
    bool put(const QByteArray& command, CommandRole role = CommandRole::Plain);
    // Removes the head; nothing when the queue is empty.
    void take();
    // The command at the head (empty when the queue is empty).
    QByteArray peek() const;
    void clear();
    // Whether a tuning command waits.
    bool holdsTuning() const;

    int count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    int head() const { return head_; }
    int tail() const { return tail_; }
    // False after a command was dropped, true again after the next one is stored.
    bool accepted() const { return accepted_; }

private:
    struct Entry {
        QByteArray text;
        CommandRole role = CommandRole::Plain;
    };
    std::array<Entry, kCapacity + 1> items_; // slots 1..200
    int head_ = 1;
    int tail_ = kCapacity;
    int count_ = 0;
    bool accepted_ = true;
    std::function<void()> beforePut_;
};

class TDriverProtocol;

// The driver's "signal reports on" flag: reads and assigns as a bool, and tells the command
// cycle when it is set, so that the cycle wakes for the poll or rests.
class PollingFlag {
public:
    explicit PollingFlag(TDriverProtocol& owner)
        : owner_(owner)
    {
    }
    PollingFlag(const PollingFlag&) = delete;
    PollingFlag& operator=(const PollingFlag& other) { return *this = bool(other); }
    PollingFlag& operator=(bool on);
    operator bool() const { return on_; }

private:
    TDriverProtocol& owner_;
    bool on_ = false;
};

// How a driver takes the data that the host's port receives (AttachSerial's Mode).
enum SerialMode : std::int32_t { smText = 0, smBytes = 1 };

class TDriverProtocol : public std::enable_shared_from_this<TDriverProtocol> {
public:
    static constexpr int kCommandIntervalMs = 100;
    static constexpr int kMaxWaitMs = 5000;
    // How long a disconnect waits at most for the queue to go out (the queue holds up to 20 s
    // of commands).
    static constexpr int kDrainLimitMs = 2000;

    TDriverProtocol(const QString& instanceName, DriverClock& clock);
    virtual ~TDriverProtocol();
    TDriverProtocol(const TDriverProtocol&) = delete;
    TDriverProtocol& operator=(const TDriverProtocol&) = delete;

    const QString& instanceName() const { return instanceName_; }
    DriverClock& clock() const { return clock_; }

    TControlTable& table() { return *table_; }
    const TControlTable& table() const { return *table_; }

    // ---- What every driver provides -------------------------------------------------------
    // The receiver's own defaults: the common frame of a table (zeros, Frequency 10 MHz,
    // ButtonControl 1) is already in `table`; ControlCount is counted afterwards.
    virtual void buildDefaults(TControlTable& table) = 0;
    virtual SerialMode serialMode() const = 0;
    // The connect sequence (Run(1)).
    virtual void connect() = 0;
    // The disconnect sequence (Run(0)), put on the paced sequence; the default is the common
    // frame: polling off, the commands still queued written out, the closing commands written
    // out, the command timer stopped, not connected (each drain bounded, see drainQueue()).
    virtual void disconnect();
    virtual void tune(std::int32_t hz) = 0;
    virtual void setMode(std::int32_t item) = 0;
    // The setter of control n; `value` is the item's value for item-value-by-label controls.
    virtual void setControl(int n, std::int32_t value, std::int32_t kind) = 0;
    // The model and firmware lines of the about text.
    virtual QString modelText() const = 0;
    // Data the port received: text drivers get text, byte drivers bytes. By default bytes
    // become text, one character per byte.
    virtual void receiveText(const QString& text) = 0;
    virtual void receiveBytes(const QByteArray& bytes);
    // A system command (Command kind 0). The default handles 1 (signal reports on or off), 6
    // (tuning step) and 13 (control n back to its preset: set, and the host told); other ids
    // do nothing.
    virtual void systemCommand(std::int32_t id, std::int32_t value);
    // The controls that the reset (Command(0, 13, n)) returns to a preset; none by default.
    virtual std::span<const TControlPreset> controlPresets() const { return {}; }
    // The poll request that an idle command timer puts on the queue; empty = none.
    virtual QByteArray pollRequest() const { return {}; }
    // What a tick of the command timer does when it finds the queue empty: nothing (the timer
    // rests until a command is queued or polling starts), put one poll request on the queue (the
    // timer sleeps through that tick and wakes only to write the poll one tick later), or
    // something only the driver knows (the timer ticks on). By default: the poll while polling.
    enum class IdleTick : std::uint8_t { Nothing, Poll, DriverOwn };
    virtual IdleTick idleTick() const { return polling ? IdleTick::Poll : IdleTick::Nothing; }
    // Whether the receiver's answers to the poll may wait for the next tick that writes: while
    // nothing but the poll is in flight (the queue empty, no sequence, no connect), a host port
    // that can hold what it receives (IK4SerialHold) is asked to hold it, and each tick first
    // takes what waits. The thread then wakes once a poll cycle instead of twice; the signal
    // shown comes one cycle later. The answer to the first poll after any other command is
    // read as it comes (a scan reads the signal of the channel it just tuned as soon as ever).
    // Off by default: a driver turns it on when nothing it reads while polling needs an answer
    // sooner.
    virtual bool pollAnswersMayWait() const { return false; }
    // The closing commands of the disconnect (a step of its sequence: pauses between them go
    // through pace()).
    virtual void closingCommands() {}
    // What a command gets appended before it is written (a CR, a ";", nothing).
    virtual QByteArray commandTerminator() const { return {}; }
    // The ".usr" record: its size (0 = the driver has none), reading and writing it.
    virtual int userSettingsSize() const { return 0; }
    virtual void readUserSettings(const QByteArray& record) {}
    virtual QByteArray userSettingsRecord() const { return {}; }
    // Called once the table is in place (loaded from the ".ctr" or built).
    virtual void tableReady() {}
    // Called with every block just before it is written to the port (for trace messages).
    virtual void writing(const QByteArray& bytes) {}

    // ---- Sinks and events ---------------------------------------------------------------
    void setEventsSink(IK4Receiver90Events* sink);
    void setSerialSink(IK4Serial90Events* sink);
    bool hasEventsSink() const { return static_cast<bool>(events_); }
    bool hasSerialSink() const { return static_cast<bool>(serial_); }
    // Whether the host's port holds what it receives until the next tick (pollAnswersMayWait).
    bool holdingAnswers() const { return holding_; }

    // Events reach the host only while its events sink is attached; otherwise they are dropped.
    void signal(std::int32_t level);
    void notify(std::int32_t kind, std::int32_t id, std::int32_t value);
    void message(const QString& text);
    // The frequency a reply of the receiver gives: it becomes the driver's frequency and the
    // host hears it (snFrequency). Not while a tuning command still waits (behind the running
    // sequence or in the queue): the receiver answered before it got that tuning, so its
    // frequency is about to change, and the frequency the host asked for stays.
    void receiverFrequency(std::int32_t hz);
    // Whether a tuning command waits behind the running sequence or in the queue.
    bool tuningWaits() const { return tunesBehind_ > 0 || queue_.holdsTuning(); }

    // ---- Writing ------------------------------------------------------------------------
    // Writes at once through the serial sink (dropped while none is attached): text drivers
    // as text, byte drivers as bytes.
    void write(const QByteArray& bytes);
    // Appends the command terminator; goes through the queue while the command timer runs,
    // else is written at once. A command that the full queue cannot take raises
    // OperationError, so the host's call fails instead of the command being lost unnoticed;
    // a tuning command replaces one that still waits.
    void sendCommand(const QByteArray& command, CommandRole role = CommandRole::Plain);
    // Appends the command terminator and writes at once, past the queue.
    void sendNow(const QByteArray& command);
    TCommandQueue& queue()
    {
        catchUpCommandTick();
        return queue_;
    }

    // ---- Timers -------------------------------------------------------------------------
    DriverTimer& connectTimer() { return *connectTimer_; }
    // The command timer as drivers see it: active from startCommandTimer() to
    // stopCommandTimer(), ticking every kCommandIntervalMs. It wakes the thread only for the
    // ticks that write: a tick that would find nothing to do is not run, and a tick that would
    // only queue the poll request is run when the poll is written, or earlier when the queue or
    // polling changes meanwhile. The writes keep their ticks.
    DriverTimer& commandTimer() { return *commandTimer_; }
    // Starts the one-shot connect timer; when it fires first, connectTimedOut() runs.
    void startConnectTimer(int ms);
    // The first good answer: connect timer stopped, connected, command timer started,
    // Notify(0, 0, 1).
    virtual void firstContact();
    // The connect timer fired before any answer: Notify(0, 9, 0).
    virtual void connectTimedOut();
    void startCommandTimer(int ms = kCommandIntervalMs);
    void stopCommandTimer();
    // One tick of the command timer: write the head of the queue, or queue the poll request.
    virtual void commandTick();

    // ---- Paced writing ------------------------------------------------------------------
    // The driver's paced sequence: steps and pauses that run in the order given, on the
    // driver's own timer, so no host call waits for them. A step given while nothing runs
    // runs at once, inside the call that gives it; steps and pauses that a running step gives
    // run right after it, before those given earlier. A pause is at most kMaxWaitMs.
    void then(std::function<void()> step);
    void pace(int ms);
    // A step that runs again every `ms` until it returns true.
    void repeatUntil(int ms, std::function<bool()> step);
    // Runs `step` once after `ms`, beside the sequence: a continuation that decides then
    // what to do (a second connect attempt when no answer came meanwhile).
    void after(int ms, std::function<void()> step);
    // Whether steps or pauses of the sequence are still to run.
    bool sequenceRunning() const;
    // Whether a step of the sequence runs now.
    bool inStep() const { return stepping_; }
    // Called each time the sequence has run out.
    std::function<void()> onSequenceEnd;
    // Puts on the sequence: the commands still queued written out, but no longer than
    // kDrainLimitMs and not past a write that the host's port refused (the receiver is gone);
    // commands still queued then are dropped, and a message says so.
    void drainQueue();

    // While one lives, the protocol serves a host call: what the call writes or queues while
    // the sequence runs (one it started itself, or one that ran already) follows the
    // sequence's steps, in the call's order, never between them.
    class HostCall {
    public:
        explicit HostCall(TDriverProtocol& p)
            : p_(p)
            , before_(std::exchange(p.hostCall_, true))
        {
        }
        ~HostCall() { p_.hostCall_ = before_; }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

    private:
        TDriverProtocol& p_;
        bool before_;
    };
    // While one lives, the protocol handles received data (or its own timer): what it writes
    // goes out as it always did.
    class OwnWork {
    public:
        explicit OwnWork(TDriverProtocol& p)
            : p_(p)
            , before_(std::exchange(p.hostCall_, false))
        {
        }
        ~OwnWork() { p_.hostCall_ = before_; }
        OwnWork(const OwnWork&) = delete;
        OwnWork& operator=(const OwnWork&) = delete;

    private:
        TDriverProtocol& p_;
        bool before_;
    };

    // ---- State --------------------------------------------------------------------------
    PollingFlag polling{*this};
    bool connected = false;
    std::int32_t frequency = 0;
    std::int32_t modeItem = 0;
    std::int32_t step = 0;

    // Stops the timers and drops the sinks: nothing reaches the host any more. Called when the
    // driver frees the protocol object or is released itself.
    void shutdown();
    bool isShutDown() const { return shutDown_; }

protected:
    // A timer whose callback runs only while the protocol object lives.
    std::unique_ptr<DriverTimer> makeTimer(std::function<void(TDriverProtocol&)> onTimeout);

private:
    friend class PollingFlag;
    friend class CommandCycleTimer;

    // The poll request with the command terminator, as a tick queues it; empty while the
    // driver has no poll request. Made again only when the request changes.
    const QByteArray& queuedPoll() const;
    bool isQueuedPoll(const QByteArray& bytes) const;

    // An error that a timer's work raised, as a message to the host.
    void reportTimerError(const std::exception& e) noexcept;

    // ---- The command timer's ticks: tick n is due cycleOrigin_ + n * cycleInterval_.
    qint64 tickDue(qint64 n) const { return cycleOrigin_ + n * cycleInterval_; }
    // The first tick due after now.
    qint64 nextTick() const;
    // Runs tick n (commandTick) and plans the next one that writes.
    void runTick(qint64 n);
    // `pollFailed`: tick n was to queue the poll and queued nothing.
    void planAfter(qint64 n, bool pollFailed = false);
    // Wakes the thread for tick n (moved on when the thread is already past it).
    void wakeFor(qint64 n);
    void tickTimerFired();
    // Runs the tick that only queues the poll when it is due and was not run yet.
    void catchUpCommandTick();
    void queueWillTake();
    void pollingWillChange();
    void pollingChanged();
    // Asks the host's port to hold what it receives while nothing but the poll is in flight,
    // and to deliver everything at once again as soon as anything else is.
    void updateHolding();
    // Has the host's port deliver every byte at once again (before anything but the poll is
    // written or queued).
    void stopHolding();

    QString instanceName_;
    DriverClock& clock_;
    std::unique_ptr<TControlTable> table_;
    TCommandQueue queue_;
    com::ComPtr<IK4Receiver90Events> events_;
    com::ComPtr<IK4Serial90Events> serial_;
    com::ComPtr<IK4SerialHold> hold_; // the serial sink's holding, where the host has it
    bool holding_ = false;             // the host's port was asked to hold
    int pollsInARow_ = 0;              // polls written since any other write
    mutable std::pair<QByteArray, QByteArray> pollMadeFrom_; // request and terminator
    mutable QByteArray queuedPoll_;
    std::unique_ptr<DriverTimer> connectTimer_;
    std::unique_ptr<DriverTimer> commandTimer_; // drivers' view: active while the cycle runs
    std::unique_ptr<DriverTimer> tickTimer_;    // single shot, for the next tick that writes
    bool cycleRunning_ = false;
    std::uint64_t cycleStarts_ = 0;
    bool ticking_ = false;
    int cycleInterval_ = kCommandIntervalMs;
    qint64 cycleOrigin_ = 0;
    qint64 wakeTick_ = 0;        // the tick the tick timer is set for
    qint64 pollOnlyTick_ = -1;   // a tick not run yet that only queues the poll; -1: none
    // One entry of the paced sequence: a step (run again after `ms` while it returns false)
    // or, without a step, a pause of `ms`.
    struct PacedEntry {
        std::function<bool()> step;
        int ms = 0;
    };
    static constexpr int kYield = -1; // a pause entry: the timers due now run first
    void put(PacedEntry entry);
    void runSequence();

    bool shutDown_ = false;
    bool writeRefused_ = false; // the host's port refused a write since the drain began
    qint64 drainStart_ = 0;
    std::deque<PacedEntry> paced_;
    std::deque<PacedEntry> given_; // given by the step that runs
    bool stepping_ = false;
    bool hostCall_ = false;
    int tunesBehind_ = 0; // tuning commands of host calls that wait behind the sequence
    std::unique_ptr<DriverTimer> paceTimer_;
    std::list<std::unique_ptr<DriverTimer>> afterTimers_;
};

// The common frame of a new table: all zeros, Frequency 10,000,000, ButtonControl 1.
void initDefaultTable(TControlTable& table);

} // namespace kivo::drivers
