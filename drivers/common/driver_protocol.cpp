#include "drivers/common/driver_protocol.h"

#include "platform/rtl/kivo_exceptions.h"

#include <algorithm>
#include <stdexcept>

namespace kivo::drivers {

// ---- TCommandQueue -------------------------------------------------------------------------

bool TCommandQueue::put(const QByteArray& command, CommandRole role)
{
    if (beforePut_)
        beforePut_();
    if (role == CommandRole::Tune) {
        for (int i = 0, slot = head_; i < count_; ++i, slot = slot % kCapacity + 1) {
            if (items_[slot].role == CommandRole::Tune) {
                items_[slot].text = command;
                accepted_ = true;
                return true;
            }
        }
    }
    if (count_ == kCapacity) {
        accepted_ = false;
        return false;
    }
    tail_ = tail_ % kCapacity + 1;
    items_[tail_] = {command, role};
    ++count_;
    accepted_ = true;
    return true;
}

bool TCommandQueue::holdsTuning() const
{
    for (int i = 0, slot = head_; i < count_; ++i, slot = slot % kCapacity + 1)
        if (items_[slot].role == CommandRole::Tune)
            return true;
    return false;
}

void TCommandQueue::take()
{
    if (count_ == 0)
        return;
    items_[head_] = {};
    head_ = head_ % kCapacity + 1;
    --count_;
}

QByteArray TCommandQueue::peek() const
{
    return count_ == 0 ? QByteArray() : items_[head_].text;
}

void TCommandQueue::clear()
{
    while (count_ > 0)
        take();
}

// ---- The command timer ---------------------------------------------------------------------

PollingFlag& PollingFlag::operator=(bool on)
{
    owner_.pollingWillChange();
    on_ = on;
    owner_.pollingChanged();
    return *this;
}

// What drivers see of the command timer: started, stopped and active as a repeating timer of
// the protocol's command interval; the protocol decides which ticks wake the thread.
class CommandCycleTimer final : public DriverTimer {
public:
    explicit CommandCycleTimer(TDriverProtocol& protocol)
        : protocol_(protocol)
    {
    }
    void setSingleShot(bool) override {}
    void setInterval(int ms) override { protocol_.cycleInterval_ = std::max(ms, 1); }
    int interval() const override { return protocol_.cycleInterval_; }
    void start() override
    {
        TDriverProtocol& p = protocol_;
        p.cycleRunning_ = true;
        ++p.cycleStarts_;
        p.cycleOrigin_ = p.clock().tickCount();
        p.pollOnlyTick_ = -1;
        p.tickTimer_->stop();
        p.pollsInARow_ = 0;
        p.stopHolding();
        p.planAfter(0);
    }
    void stop() override
    {
        TDriverProtocol& p = protocol_;
        // A tick that was due and only queued the poll still counts (the poll stays queued).
        p.catchUpCommandTick();
        p.cycleRunning_ = false;
        p.pollOnlyTick_ = -1;
        p.tickTimer_->stop();
        p.stopHolding();
    }
    bool isActive() const override { return protocol_.cycleRunning_; }

private:
    TDriverProtocol& protocol_;
};

qint64 TDriverProtocol::nextTick() const
{
    const qint64 passed = clock_.tickCount() - cycleOrigin_;
    return passed < 0 ? 1 : passed / cycleInterval_ + 1;
}

void TDriverProtocol::wakeFor(qint64 n)
{
    const qint64 now = clock_.tickCount();
    if (tickDue(n) < now) {
        // The thread was held past the tick (a busy event loop): as a repeating timer does,
        // the tick comes now and the later ones keep their spacing from it.
        cycleOrigin_ = now - n * cycleInterval_;
    }
    wakeTick_ = n;
    // Stopped first: a new interval restarts a running timer, and the start restarts it again.
    tickTimer_->stop();
    tickTimer_->start(static_cast<int>(tickDue(n) - now));
}

void TDriverProtocol::planAfter(qint64 n, bool pollFailed)
{
    if (!cycleRunning_ || shutDown_)
        return;
    if (!queue_.isEmpty()) {
        wakeFor(n + 1);
        return;
    }
    switch (idleTick()) {
    case IdleTick::Nothing:
        tickTimer_->stop(); // rests until a command is queued or polling starts
        break;
    case IdleTick::Poll:
        // A tick that was to queue the poll and did not (no request, or an error) is no
        // guide to the next one: that one runs on its own time.
        if (pollFailed) {
            wakeFor(n + 1);
            break;
        }
        pollOnlyTick_ = n + 1;
        wakeFor(n + 2);
        break;
    case IdleTick::DriverOwn:
        wakeFor(n + 1);
        break;
    }
}

void TDriverProtocol::runTick(qint64 n)
{
    pollOnlyTick_ = -1;
    const bool idle = queue_.isEmpty();
    const bool polled = idle && idleTick() == IdleTick::Poll;
    const std::uint64_t starts = cycleStarts_;
    // A timer started again by the tick's work has planned its own first tick.
    const auto planNext = [&] {
        ticking_ = false;
        if (cycleStarts_ == starts)
            planAfter(n, polled && queue_.isEmpty());
    };
    ticking_ = true;
    try {
        commandTick();
    } catch (...) {
        planNext();
        updateHolding();
        throw;
    }
    planNext();
    updateHolding();
}

void TDriverProtocol::tickTimerFired()
{
    // What the receiver answered to the last poll waited in the host's port for this tick: it
    // is read before the tick writes, as if it had come just before.
    if (holding_) {
        if (auto hold = hold_)
            hold->DeliverHeld();
        if (!cycleRunning_ || shutDown_)
            return;
        // What it said had a command queued, which planned its own tick: that one runs.
        if (tickTimer_->isActive())
            return;
    }
    const qint64 n = wakeTick_;
    // The tick before, which only queued the poll, runs first (an error of its own is told as
    // the error of a tick of its own is).
    try {
        catchUpCommandTick();
    } catch (const std::exception& e) {
        reportTimerError(e);
    } catch (...) {
        reportTimerError(std::runtime_error("unknown error"));
    }
    if (!cycleRunning_ || shutDown_)
        return;
    if (wakeTick_ == n)
        runTick(n);
    else
        catchUpCommandTick(); // it queued nothing: this tick is the one that queues the poll
}

void TDriverProtocol::catchUpCommandTick()
{
    if (ticking_ || !cycleRunning_ || shutDown_ || pollOnlyTick_ < 0 || clock_.tickCount() < tickDue(pollOnlyTick_))
        return;
    runTick(pollOnlyTick_);
}

void TDriverProtocol::queueWillTake()
{
    // A command other than the tick's own poll: its answer is read as it comes.
    if (!ticking_)
        stopHolding();
    if (ticking_ || !cycleRunning_ || shutDown_)
        return;
    catchUpCommandTick();
    // The command goes out on the next tick: the one that was to queue the poll, the one the
    // timer is set for, or the next one of a resting timer.
    if (pollOnlyTick_ >= 0) {
        const qint64 n = pollOnlyTick_;
        pollOnlyTick_ = -1;
        wakeFor(n);
    } else if (!tickTimer_->isActive()) {
        wakeFor(nextTick());
    }
}

void TDriverProtocol::pollingWillChange()
{
    catchUpCommandTick();
}

void TDriverProtocol::updateHolding()
{
    // The queue is empty, or holds the poll that the next tick writes.
    const auto onlyThePoll = [this] {
        return queue_.isEmpty() || (queue_.count() == 1 && isQueuedPoll(queue_.peek()));
    };
    const bool hold = hold_ && pollAnswersMayWait() && cycleRunning_ && !shutDown_ && pollsInARow_ >= 2 && connected
        && onlyThePoll() && idleTick() == IdleTick::Poll && tickTimer_->isActive() && !sequenceRunning()
        && !connectTimer_->isActive();
    if (!hold) {
        stopHolding();
        return;
    }
    if (holding_)
        return;
    holding_ = true;
    if (auto h = hold_)
        h->HoldReceived(1);
}

void TDriverProtocol::stopHolding()
{
    if (!holding_)
        return;
    holding_ = false;
    if (auto h = hold_)
        h->HoldReceived(0);
}

void TDriverProtocol::pollingChanged()
{
    if (!polling)
        stopHolding();
    // A resting timer wakes for the poll; a timer set for a tick keeps it (that tick plans
    // again with the new value).
    if (ticking_ || !cycleRunning_ || shutDown_ || tickTimer_->isActive())
        return;
    const qint64 n = nextTick();
    planAfter(n - 1);
}

// ---- TDriverProtocol -----------------------------------------------------------------------

void initDefaultTable(TControlTable& table)
{
    table = TControlTable();
    table.Frequency = TControlTable::kDefaultFrequency;
    table.ButtonControl = 1;
}

TDriverProtocol::TDriverProtocol(const QString& instanceName, DriverClock& clock)
    : instanceName_(instanceName)
    , clock_(clock)
    , table_(std::make_unique<TControlTable>())
{
    initDefaultTable(*table_);
    connectTimer_ = makeTimer([](TDriverProtocol& p) {
        p.connectTimer().stop();
        p.connectTimedOut();
    });
    connectTimer_->setSingleShot(true);
    tickTimer_ = makeTimer([](TDriverProtocol& p) { p.tickTimerFired(); });
    tickTimer_->setSingleShot(true);
    commandTimer_ = std::make_unique<CommandCycleTimer>(*this);
    queue_.setBeforePut([this] { queueWillTake(); });
    paceTimer_ = makeTimer([](TDriverProtocol& p) { p.runSequence(); });
    paceTimer_->setSingleShot(true);
}

TDriverProtocol::~TDriverProtocol() = default;

std::unique_ptr<DriverTimer> TDriverProtocol::makeTimer(std::function<void(TDriverProtocol&)> onTimeout)
{
    auto timer = clock_.createTimer();
    timer->setCallback([this, onTimeout = std::move(onTimeout)] {
        // The timer belongs to this object, so it cannot fire after the object is gone; while
        // the callback runs (and waits) the object is kept alive.
        const auto self = weak_from_this().lock();
        if (shutDown_)
            return;
        const OwnWork own(*this);
        // No error leaves the timer into the host's message loop: it goes to the host's log.
        try {
            onTimeout(*this);
        } catch (const std::exception& e) {
            reportTimerError(e);
        } catch (...) {
            reportTimerError(std::runtime_error("unknown error"));
        }
    });
    return timer;
}

void TDriverProtocol::reportTimerError(const std::exception& e) noexcept
{
    try {
        const ErrorDescription d = describeError(e);
        message(QStringLiteral("%1: %2: %3").arg(instanceName_, d.className, d.message));
    } catch (...) {
    }
}

void TDriverProtocol::setEventsSink(IK4Receiver90Events* sink)
{
    events_ = com::ComPtr<IK4Receiver90Events>(sink);
}

void TDriverProtocol::setSerialSink(IK4Serial90Events* sink)
{
    stopHolding();
    serial_ = com::ComPtr<IK4Serial90Events>(sink);
    hold_ = nullptr;
    if (serial_)
        serial_.queryInterface(hold_);
}

void TDriverProtocol::signal(std::int32_t level)
{
    if (auto sink = events_)
        sink->Signal(level);
}

void TDriverProtocol::notify(std::int32_t kind, std::int32_t id, std::int32_t value)
{
    if (auto sink = events_)
        sink->Notify(kind, id, value);
}

void TDriverProtocol::receiverFrequency(std::int32_t hz)
{
    if (tuningWaits())
        return;
    frequency = hz;
    notify(ckSystem, snFrequency, hz);
}

void TDriverProtocol::message(const QString& text)
{
    if (auto sink = events_)
        sink->Message(0, com::ownedCopy(text));
}

void TDriverProtocol::write(const QByteArray& bytes)
{
    auto sink = serial_;
    if (!sink || bytes.isEmpty())
        return;
    if (hostCall_ && !stepping_ && sequenceRunning()) {
        // A host call that started a sequence (or came while one runs): its bytes follow the
        // sequence's.
        then([this, bytes] { write(bytes); });
        return;
    }
    // Anything but the tick's poll is answered at once, and so is the first poll after it; the
    // answers to the polls after that may wait for the next tick (updateHolding, after the tick).
    if (ticking_ && isQueuedPoll(bytes)) {
        ++pollsInARow_;
    } else {
        pollsInARow_ = 0;
        stopHolding();
    }
    writing(bytes);
    const auto count = static_cast<std::int32_t>(bytes.size());
    HRESULT hr;
    if (serialMode() == smText)
        hr = sink->SendText(QString::fromLatin1(bytes), count);
    else if (count == 1)
        hr = sink->SendBytes(static_cast<std::uint8_t>(bytes[0]), QByteArray(), 1);
    else
        hr = sink->SendBytes(0, com::ownedCopy(bytes), count);
    if (com::failed(hr))
        writeRefused_ = true;
}

void TDriverProtocol::sendCommand(const QByteArray& command, CommandRole role)
{
    if (hostCall_ && !stepping_ && sequenceRunning()) {
        // A host call that started a sequence (or came while one runs): its commands follow
        // the sequence's, as the call's steps followed each other.
        const bool tuning = role == CommandRole::Tune;
        if (tuning)
            ++tunesBehind_;
        then([this, command, role, tuning] {
            if (tuning)
                --tunesBehind_;
            sendCommand(command, role);
        });
        return;
    }
    const QByteArray full = command + commandTerminator();
    if (!commandTimer_->isActive()) {
        write(full);
        return;
    }
    if (!queue_.put(full, role)) {
        throw OperationError(QStringLiteral("The command queue is full (%1 commands wait for the receiver): \"%2\" is not sent")
                                 .arg(TCommandQueue::kCapacity)
                                 .arg(QString::fromLatin1(command)));
    }
}

void TDriverProtocol::sendNow(const QByteArray& command)
{
    write(command + commandTerminator());
}

void TDriverProtocol::startConnectTimer(int ms)
{
    stopHolding();
    connectTimer_->start(ms);
}

void TDriverProtocol::firstContact()
{
    connectTimer_->stop();
    connected = true;
    startCommandTimer();
    notify(ckSystem, snFirstContact, 1);
}

void TDriverProtocol::connectTimedOut()
{
    notify(ckSystem, snConnectFailed, 0);
}

void TDriverProtocol::startCommandTimer(int ms)
{
    commandTimer_->start(ms);
}

void TDriverProtocol::stopCommandTimer()
{
    commandTimer_->stop();
}

void TDriverProtocol::commandTick()
{
    if (!queue_.isEmpty()) {
        const QByteArray command = queue_.peek();
        queue_.take();
        write(command);
    } else if (polling) {
        if (const QByteArray poll = queuedPoll(); !poll.isEmpty())
            queue_.put(poll);
    }
}

const QByteArray& TDriverProtocol::queuedPoll() const
{
    const QByteArray request = pollRequest();
    const QByteArray terminator = commandTerminator();
    if (request != pollMadeFrom_.first || terminator != pollMadeFrom_.second) {
        pollMadeFrom_ = {request, terminator};
        queuedPoll_ = request.isEmpty() ? QByteArray() : request + terminator;
    }
    return queuedPoll_;
}

bool TDriverProtocol::isQueuedPoll(const QByteArray& bytes) const
{
    const QByteArray& poll = queuedPoll();
    return !poll.isEmpty() && bytes == poll;
}

// ---- Paced writing ---------------------------------------------------------------------------

void TDriverProtocol::then(std::function<void()> step)
{
    put({[step = std::move(step)] {
             step();
             return true;
         },
         0});
}

void TDriverProtocol::pace(int ms)
{
    put({nullptr, std::clamp(ms, 0, kMaxWaitMs)});
}

void TDriverProtocol::repeatUntil(int ms, std::function<bool()> step)
{
    put({std::move(step), std::clamp(ms, 0, kMaxWaitMs)});
}

void TDriverProtocol::put(PacedEntry entry)
{
    if (shutDown_)
        return;
    stopHolding();
    if (stepping_)
        given_.push_back(std::move(entry));
    else {
        paced_.push_back(std::move(entry));
        runSequence();
    }
}

bool TDriverProtocol::sequenceRunning() const
{
    return stepping_ || paceTimer_->isActive() || !paced_.empty();
}

void TDriverProtocol::runSequence()
{
    if (stepping_ || paceTimer_->isActive())
        return;
    const auto self = weak_from_this().lock();
    while (!paced_.empty() && !shutDown_) {
        PacedEntry entry = std::move(paced_.front());
        paced_.pop_front();
        if (!entry.step) {
            if (entry.ms == 0)
                continue;
            if (entry.ms == kYield) {
                paceTimer_->start(0);
                return;
            }
            // When the pause is over, the next step waits once more for the timers due by
            // then (the command timer's tick at the same moment goes first).
            paced_.push_front({nullptr, kYield});
            paceTimer_->start(entry.ms);
            clock_.pausing(entry.ms);
            return;
        }
        bool done = true;
        stepping_ = true;
        try {
            done = entry.step();
        } catch (...) {
            // What the failed step gave is dropped; the steps after it still run, from the
            // timer, and the error goes to whoever called.
            stepping_ = false;
            given_.clear();
            if (!paced_.empty() && !shutDown_)
                paceTimer_->start(0);
            throw;
        }
        stepping_ = false;
        if (!done) {
            const int ms = entry.ms;
            paced_.push_front(std::move(entry));
            paced_.push_front({nullptr, ms});
        }
        while (!given_.empty()) {
            paced_.push_front(std::move(given_.back()));
            given_.pop_back();
        }
    }
    if (!shutDown_ && paced_.empty() && onSequenceEnd) {
        const auto notice = onSequenceEnd;
        notice();
    }
}

void TDriverProtocol::after(int ms, std::function<void()> step)
{
    if (shutDown_)
        return;
    // Timers that fired are dropped here (one may be the timer whose step calls this: its
    // callback runs from a copy, so the timer may go).
    afterTimers_.remove_if([](const std::unique_ptr<DriverTimer>& t) { return !t->isActive(); });
    ms = std::clamp(ms, 0, kMaxWaitMs);
    auto timer = makeTimer([step = std::move(step)](TDriverProtocol&) { step(); });
    timer->setSingleShot(true);
    timer->start(ms);
    afterTimers_.push_back(std::move(timer));
    clock_.pausing(ms);
}

void TDriverProtocol::drainQueue()
{
    then([this] {
        drainStart_ = clock_.tickCount();
        writeRefused_ = false;
    });
    repeatUntil(kCommandIntervalMs, [this] {
        if (!queue_.isEmpty() && commandTimer_->isActive() && !writeRefused_ && clock_.tickCount() - drainStart_ < kDrainLimitMs)
            return false;
        if (queue_.isEmpty())
            return true;
        const int left = queue_.count();
        queue_.clear();
        message(QStringLiteral("%1: %2 commands were not sent to the receiver (%3)")
                    .arg(instanceName_)
                    .arg(left)
                    .arg(writeRefused_ ? QStringLiteral("the port refused them")
                                       : QStringLiteral("the disconnect waits %1 ms at most").arg(kDrainLimitMs)));
        return true;
    });
}

void TDriverProtocol::disconnect()
{
    polling = false;
    // What the host asked for goes out first, then the closing commands; neither may hold
    // the port for long, nor after the receiver hung up.
    drainQueue();
    then([this] { closingCommands(); });
    drainQueue();
    then([this] {
        stopCommandTimer();
        connected = false;
    });
}

void TDriverProtocol::receiveBytes(const QByteArray& bytes)
{
    receiveText(QString::fromLatin1(bytes));
}

void TDriverProtocol::systemCommand(std::int32_t id, std::int32_t value)
{
    switch (id) {
    case scSignalReports:
        polling = value == 1;
        break;
    case scTuningStep:
        if (value < 0 || value >= TControlTable::kStepCount)
            throw RangeError(QStringLiteral("Step index %1 is not 0..6").arg(value));
        table_->StepIndex = value;
        step = value;
        break;
    case scControlPreset:
        if (const std::optional<std::int32_t> preset = presetOf(controlPresets(), value)) {
            setControl(value, *preset, ckControl);
            notify(ckControl, value, *preset);
        }
        break;
    default:
        break;
    }
}

void TDriverProtocol::shutdown()
{
    shutDown_ = true;
    connectTimer_->stop();
    commandTimer_->stop();
    tickTimer_->stop();
    paceTimer_->stop();
    for (const auto& t : afterTimers_)
        t->stop();
    paced_.clear();
    given_.clear();
    tunesBehind_ = 0;
    onSequenceEnd = nullptr;
    // The host's port delivers at once again; then nothing reaches the host any more.
    stopHolding();
    events_ = nullptr;
    serial_ = nullptr;
    hold_ = nullptr;
}

} // namespace kivo::drivers
