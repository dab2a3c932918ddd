/*
 * Connects one receiver entry to its driver and reports what the driver does through Qt signals.
 * Connect picks the kind from the entry name and, for a local receiver, creates, names and
 * configures the driver. Build then runs a chain of timer-driven steps: Attach, a pause, GetState,
 * opening the serial port, AttachSerial, re-reading the table until it has controls, loading the
 * model and Run(1). The chain ends in finishBuild, which emits built. depth_ (driver calls and
 * callbacks on the stack) and steps_ (build steps on the stack) make up busy(), and work queued
 * with whenIdle runs only once both are zero. Close and the destructor share closed_, so the
 * driver's closing sequence runs once.
 */
#include "shell/radio/radio_connection.h"

#include "drivers/common/recontr_common.h"
#include "platform/com/com_loader.h"
#include "platform/rtl/kivo_exceptions.h"
#include "drivers/host/radio_serial.h"
#include "platform/app/activity_log.h"
#include "shell/radio/radio_closing.h"
#include "shell/radio/radio_sinks.h"

#include <QMetaObject>
#include <QTimer>

#include <array>
#include <cstdlib>

namespace kivo::radio {

using drivers::ckControl;
using drivers::ckSettings;
using drivers::ckSystem;
using drivers::TControlTable;

namespace {

// Pairs a substring of an entry name with the connection kind it selects.
struct KindMarker {
    const char* marker;
    TConnectionKind kind;
};

// In the order they are tested.
const std::array<KindMarker, 5> kKindMarkers{{
    {"*Remote Direct DCOM", TConnectionKind::Dcom},
    {"*Remote Lobby DCOM", TConnectionKind::Dcom},
    {"*Remote Direct DPlay", TConnectionKind::DirectPlay},
    {"*Remote Lobby DPlay", TConnectionKind::DirectPlay},
    {"*Remote Direct TCP/IP", TConnectionKind::TcpIp},
}};

// Bases of the Notify lock value used by lock(): a magnitude below kUnlockBase locks, and
// subtracting the base gives the one control left alone.
constexpr int kLockBase = 300;
constexpr int kUnlockBase = 400;

} // namespace

// Each marker is a plain substring searched anywhere in the name, and the first match in array
// order wins. For example "Shack *Remote Lobby DPlay" gives DirectPlay. A name with no marker,
// including an empty one, is Local.
TConnectionKind ConnectionKindOf(const QString& entryName)
{
    for (const KindMarker& m : kKindMarkers)
        if (entryName.contains(QLatin1String(m.marker)))
            return m.kind;
    return TConnectionKind::Local;
}

// ---- Calls -------------------------------------------------------------------------------------

TRadioConnection::Call::Call(TRadioConnection& c)
    : connection_(&c)
    , keep_(c.driver_)
{
    // Raising depth_ makes busy() true for as long as this object lives. keep_ holds a separate
    // pointer to the driver, so releaseDriver clearing driver_ during the call does not drop the
    // connection's last hold on it.
    ++c.depth_;
}

// connection_ is a QPointer, so if the connection was destroyed inside the call, nothing is
// decremented on freed memory.
TRadioConnection::Call::~Call()
{
    if (connection_)
        connection_->leave();
}

// Once the last call or step has returned, the queued idle actions are scheduled. Passing an empty
// action only schedules the drain and adds nothing.
void TRadioConnection::leave()
{
    --depth_;
    if (!busy() && !idleActions_.empty())
        whenIdle({});
}

// An empty action adds nothing and only schedules the drain. Every call queues a drain, so several
// drains may be pending; the empty check in the drain makes the extra ones do nothing.
void TRadioConnection::whenIdle(std::function<void()> action)
{
    if (action)
        idleActions_.push_back(std::move(action));
    if (building_) {
        // Setting abandoned_ makes the next step's throwIfAbandoned throw, so even a step already
        // scheduled ends the build with an error.
        abandoned_ = true;
        // The build gives up once no call is under way (its pending step is dropped).
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again when the queued lambda runs. If a step or call is on the stack by
                // then, giveUpBuild is not needed, because that step's own runStep sees
                // abandoned_.
                if (building_ && !busy())
                    giveUpBuild();
            },
            Qt::QueuedConnection);
    }
    // Queued, so that whatever is on the stack now (a driver's callback, its caller) has
    // returned before the action runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again at run time because a call may have started after queueing. The
            // actions left here are rescheduled by the next leave, runStep, serialOpened or
            // finishBuild.
            if (busy() || idleActions_.empty())
                return;
            std::vector<std::function<void()>> actions;
            // Swapping the actions out first means an action that calls whenIdle appends to a
            // fresh list instead of the one being iterated.
            actions.swap(idleActions_);
            for (auto& a : actions)
                a();
        },
        Qt::QueuedConnection);
}

// ---- Creation ------------------------------------------------------------------------------

TRadioConnection::TRadioConnection(int slot, const TReceiverEntry& entry, TRadioServices services, QObject* parent)
    : QObject(parent)
    , slot_(slot)
    , entry_(entry)
    , kind_(ConnectionKindOf(entry.Name))
    , services_(std::move(services))
    , table_(std::make_unique<TControlTable>())
{
}

// Without an earlier Close, the driver is detached without sending any command, and
// CloseRemote(false) tells nobody.
TRadioConnection::~TRadioConnection()
{
    // Setting closed_ also makes SerialRxChar drop any data that arrives during the release.
    if (!closed_) {
        closed_ = true;
        releaseDriver(true);
        CloseRemote(false);
    }
    // serial_ is null here when releaseDriver handed the port to TSerialDetachWait, so only a port
    // still owned is closed.
    if (serial_)
        serial_->close();
}

void TRadioConnection::log(const QString& line) const
{
    if (services_.log)
        services_.log(line);
}

// False without a log function. When there is a log function but no logKept, every line counts as
// kept.
bool TRadioConnection::tracing() const
{
    return services_.log && (!services_.logKept || services_.logKept());
}

void TRadioConnection::logError(const std::exception& e, const QString& where) const
{
    if (services_.logError)
        services_.logError(e, where);
}

void TRadioConnection::throwIfAbandoned()
{
    if (abandoned_)
        throw OperationError(QStringLiteral("Radio %1 was closed while connecting").arg(slot_));
}

// The thrown message is `what`, followed by the driver's own text when the driver offers
// IErrorText and returns something. For example this gives "SetOptions: <driver text>", and just
// "SetOptions" when there is no text.
void TRadioConnection::check(com::HRESULT hr, const QString& what)
{
    if (com::succeeded(hr))
        return;
    QString text;
    com::ComPtr<com::IErrorText> errors;
    if (driver_ && com::succeeded(driver_.queryInterface(errors)) && errors)
        errors->GetErrorText(&text);
    throw com::ComError(hr, text.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, text));
}

// The receive sink is made for every kind; the serial or server sink is made only for its own
// kind. TcpIp and DirectPlay fail without trying anything. Every failure text is logged before
// returning false.
bool TRadioConnection::Connect()
{
    rxSink_ = TEventHandlerRx::create(this);
    switch (kind_) {
    case TConnectionKind::Local:
        serialSink_ = TEventHandlerSerial::create(this);
        if (ConnectLocal())
            return true;
        failure_ = QStringLiteral("Create Normal Connection Failed");
        break;
    case TConnectionKind::Dcom:
        serverSink_ = TEventHandlerServer::create(this);
        if (ConnectRemote())
            return true;
        // ConnectRemote may leave its own reason in failure_, and that reason is kept after the
        // prefix.
        failure_ = failure_.isEmpty() ? QStringLiteral("Create DCOM Connection Failed")
                                      : QStringLiteral("Create DCOM Connection Failed: ") + failure_;
        break;
    case TConnectionKind::TcpIp:
        failure_ = QStringLiteral("Create TCP Connection Failed: connections over TCP/IP are not supported.");
        break;
    case TConnectionKind::DirectPlay:
        failure_ = QStringLiteral("Failed: DirectPlay connections are not supported.");
        break;
    }
    log(failure_);
    return false;
}

bool TRadioConnection::ConnectLocal()
{
    try {
        com::ComPtr<drivers::IK4Receiver90> made;
        const com::HRESULT created = services_.createDriver ? services_.createDriver(entry_.ClassID, made)
                                                            : com::createInstance(entry_.ClassID, made);
        if (com::failed(created) || !made) {
            // The loader's last error describes only createInstance, so it is not appended after a
            // service-made driver.
            const QString why = services_.createDriver ? QString() : com::lastLoaderError();
            // A call that succeeds but yields no object is reported as E_FAIL.
            throw com::ComError(com::failed(created) ? created : com::E_FAIL,
                                QStringLiteral("The driver of class %1 cannot be created%2")
                                    .arg(com::guidToString(entry_.ClassID), why.isEmpty() ? QString() : ": " + why));
        }
        driver_ = made;
        // One Call covers all the setup calls below, so a close asked for during them waits until
        // they return.
        Call call(*this);
        check(driver_->SetInstanceName(entry_.Name), QStringLiteral("SetInstanceName"));
        // A local driver must offer the serial interface. Without it Connect fails, because the
        // build needs serialDriver_.
        check(driver_.queryInterface(serialDriver_), QStringLiteral("The driver offers no serial interface"));
        QString spec;
        check(driver_->GetOptionsSpec(&spec), QStringLiteral("GetOptionsSpec"));
        // An empty option spec means the driver has no options, so no dialog is shown and
        // SetOptions is not called.
        if (!spec.isEmpty()) {
            QString shortName;
            check(driver_->GetModelShortName(&shortName), QStringLiteral("GetModelShortName"));
            const QString options = services_.editOptions ? services_.editOptions(spec, shortName) : spec;
            check(driver_->SetOptions(options), QStringLiteral("SetOptions"));
        }
        log(QStringLiteral("Create Normal Connection Completed"));
        return true;
    } catch (const std::exception& e) {
        logError(e, QStringLiteral("Create Normal Connection Error"));
        return false;
    }
}

// ---- Building --------------------------------------------------------------------------------

bool TRadioConnection::Build()
{
    // Returning false here emits no built(). Callers only get a built() signal after a true
    // return.
    if (!driver_ || closed_ || building_)
        return false;
    building_ = true;
    buildError_.clear();
    tableTries_ = 0;
    // buildRun_ is the context of every pending step timer. Deleting it in finishBuild discards a
    // step that has not fired yet.
    buildRun_ = new QObject(this);
    // The first step runs synchronously inside Build, so a failing Attach already emits
    // built(false) before Build returns true.
    runStep(kind_ == TConnectionKind::Dcom ? &TRadioConnection::BuildRemote : &TRadioConnection::BuildLocal);
    return true;
}

// A step is only scheduled while the build is alive. Timers die with buildRun_, so a step queued
// before finishBuild never runs after it.
void TRadioConnection::buildStep(int ms, void (TRadioConnection::*step)())
{
    QObject* run = buildRun_.data();
    if (!building_ || !run)
        return;
    const auto next = [this, step] { runStep(step); };
    if (services_.pause)
        services_.pause(ms, run, next);
    else
        QTimer::singleShot(ms, run, next);
}

// steps_ keeps busy() true while the step runs. throwIfAbandoned comes first, so a close asked for
// during the pause ends the build through finishBuild. Any exception from the step ends the build
// with that error.
void TRadioConnection::runStep(void (TRadioConnection::*step)())
{
    if (!building_)
        return;
    ++steps_;
    try {
        throwIfAbandoned();
        (this->*step)();
    } catch (const std::exception& e) {
        finishBuild(&e);
    }
    --steps_;
    if (!busy() && !idleActions_.empty())
        whenIdle({});
}

// Both callers set abandoned_ first, so the throwIfAbandoned step throws and finishBuild emits
// built(false) synchronously. A port still opening is closed first, so its completion does not
// continue a build that has ended.
void TRadioConnection::giveUpBuild()
{
    if (!building_)
        return;
    if (serial_ && serial_->opening())
        serial_->close();
    runStep(&TRadioConnection::throwIfAbandoned);
}

// Only the first call acts, because building_ is cleared at once; later calls from nested paths
// return here. Idle actions are rescheduled before built() so that a receiver of the signal sees
// them still queued.
void TRadioConnection::finishBuild(const std::exception* error)
{
    if (!building_)
        return;
    building_ = false;
    // Deleting the context drops any pending step timer and nulls the QPointer, so buildStep
    // schedules nothing more.
    delete buildRun_.data();
    if (error) {
        buildError_ = describeError(*error).message;
        logError(*error, QStringLiteral("BuildtheForm"));
    }
    if (!idleActions_.empty())
        whenIdle({});
    emit built(error == nullptr);
}

// Attach hands the receive sink to the driver. The state is read only after kAttachPauseMs (200
// ms), in buildLocalAfterAttach.
void TRadioConnection::BuildLocal()
{
    check(callDriver([&](drivers::IK4Receiver90& d) { return d.Attach(rxSink_.get()); }), QStringLiteral("Attach"));
    buildStep(kAttachPauseMs, &TRadioConnection::buildLocalAfterAttach);
}

// The state read here fills the table, including its serial settings, which CreateSerial needs.
// The chain then waits for the port and continues in serialOpened.
void TRadioConnection::buildLocalAfterAttach()
{
    log(QStringLiteral("Radio %1 Connecting to Receiver").arg(slot_));
    readState("GetState");
    CreateSerial();
}

void TRadioConnection::readTable()
{
    // A driver may have no controls yet (the EK890 on its first use, until the receiver has
    // sent its bandwidths): it is asked again a few times before the table is given up. What
    // the receiver sends meanwhile reaches the driver between the tries.
    if (table_->ControlCount <= 0) {
        // tableTries_ counts re-reads. The first read comes from buildLocalAfterAttach and then up
        // to 7 more follow, each after 2000 ms, so the build gives up after 8 empty reads, roughly
        // 14 s.
        if (tableTries_ == kStateRetries)
            throw OperationError(QStringLiteral("Cannot Load CTFile in BuildForm"));
        ++tableTries_;
        log(QStringLiteral("Radio %1 Building Rx Form ... Waiting...").arg(slot_));
        buildStep(kStateRetryMs, &TRadioConnection::readTableAgain);
        return;
    }
    // The model bounds every number it uses; what needed bounding is noted.
    if (const QString problem = table_->problem(); !problem.isEmpty())
        log(QStringLiteral("Radio %1: the receiver's control table is bounded where it is out of range (%2)").arg(slot_).arg(problem));
    // The model is loaded only from a table with controls, and Start follows in the same step.
    loadModel();
    Start();
}

void TRadioConnection::readTableAgain()
{
    readState("GetState");
    readTable();
}

// Run and Command can call back into this object, and a callback may ask for a close, so
// abandonment is checked after each call. Success ends in finishBuild(nullptr), which emits
// built(true).
void TRadioConnection::Start()
{
    throwIfAbandoned();
    log(QStringLiteral("Radio %1 Starting receiver ...").arg(slot_));
    check(callDriver([](drivers::IK4Receiver90& d) { return d.Run(1); }), QStringLiteral("Run"));
    throwIfAbandoned();
    log(QStringLiteral("Radio: ") + GetAboutText());
    check(Command(ckSystem, drivers::scListeningPreset, 0), QStringLiteral("Command(0, 12, 0)"));
    throwIfAbandoned();
    if (kind_ == TConnectionKind::Dcom) {
        // The audio comes over the network, later than the receiver's own sound.
        emit meterLatency(1);
        // pollTimer_ may be null, in which case no polling starts.
        if (pollTimer_)
            pollTimer_->start();
    }
    finishBuild(nullptr);
}

// The whole table is replaced by what the state decodes to. `what` names the call in a thrown
// error.
void TRadioConnection::readState(const char* what)
{
    QByteArray state;
    check(callDriver([&](drivers::IK4Receiver90& d) { return d.GetState(&state); }), QLatin1String(what));
    *table_ = drivers::VariantToControlTable(state);
}

// The port object is created once and reused by a later build, so its signals are connected only
// once. Opening is asynchronous; the build continues when the callback given to open reaches
// serialOpened.
void TRadioConnection::CreateSerial()
{
    check(callDriver([this](drivers::IK4Receiver90& d) { return d.GetModelShortName(&modelShortName_); }),
          QStringLiteral("GetModelShortName"));
    // callDriver here only runs serialNeedsOf inside a counted call with a live driver. Its S_OK
    // result carries no information, and without a driver serialNeeds_ is left as it was.
    callDriver([this](drivers::IK4Receiver90& d) {
        serialNeeds_ = drivers::serialNeedsOf(d, modelShortName_);
        return com::S_OK;
    });
    const TRadioSerial::Choice choice = TRadioSerial::choose(serialNeeds_, useAlternatePort_);
    log(choice.alternate ? QStringLiteral("Starting Serial 2") : QStringLiteral("Starting Serial 1"));
    if (!serial_) {
        serial_ = new TRadioSerial(services_.pause, services_.log, this);
        connect(serial_, &TRadioSerial::received, this, &TRadioConnection::SerialRxChar);
        connect(serial_, &TRadioSerial::failed, this, &TRadioConnection::onPortFailed);
    }
    serialError_.clear();
    serial_->open(table_->SerialSettings, choice, entry_.Port, [this](const QString& error) {
        serialOpened(error);
    });
}

// Port completion arrives outside runStep. It is ignored once the build has ended (for example
// after giveUpBuild) and counted in steps_ like a step otherwise.
void TRadioConnection::serialOpened(const QString& error)
{
    if (!building_)
        return;
    ++steps_;
    openedPort(error);
    --steps_;
    if (!busy() && !idleActions_.empty())
        whenIdle({});
}

void TRadioConnection::openedPort(const QString& error)
{
    // Computed before the try so the error label says which port was in use.
    const bool alternate = TRadioSerial::choose(serialNeeds_, useAlternatePort_).alternate;
    try {
        if (!error.isEmpty())
            throw OperationError(error);
        throwIfAbandoned();
        std::int32_t mode = 0;
        {
            Call call(*this);
            check(serialDriver_->AttachSerial(serialSink_.get(), &mode), QStringLiteral("AttachSerial"));
        }
        // AttachSerial reports mode 1 for a driver that wants raw bytes; any other mode means
        // text. SerialRxChar follows this choice.
        binaryMode_ = mode == 1;
        serialAttached_ = true;
        log(QStringLiteral("Radio %1 serial port %2").arg(slot_).arg(serial_->devicePath()));
    } catch (const std::exception& e) {
        // On any failure the port is closed and the build ends with the serial error text, which
        // is also kept in serialError_.
        serial_->close();
        serialError_ = describeError(e).message;
        logError(e, (alternate ? QStringLiteral("Create Serial2 ") : QStringLiteral("CreateSerial ")) + serialError_);
        const OperationError failure(serialError_);
        finishBuild(&failure);
        return;
    }
    // What the port read before the driver took its serial sink.
    if (!heldBack_.isEmpty())
        SerialRxChar(std::exchange(heldBack_, {}));
    // readTable runs as a step so that its throw after the last retry ends the build.
    runStep(&TRadioConnection::readTable);
}

// Reached from Notify snControlsChanged. The serial settings are compared before and after the
// read so that an open port is reconfigured only when they differ; a reconfigure failure is only
// logged.
void TRadioConnection::reloadTable()
{
    const drivers::TSerialSettings before = table_->SerialSettings;
    readState("GetState");
    log(QStringLiteral("Radio %1: the receiver's table changed and was read again").arg(slot_));
    // The receiver may need other line settings than the table had (the R8 against the R8B).
    if (portOpen() && !(table_->SerialSettings == before)) {
        const TRadioSerial::Choice choice = TRadioSerial::choose(serialNeeds_, useAlternatePort_);
        if (const QString why = serial_->reconfigure(table_->SerialSettings, choice); !why.isEmpty())
            log(QStringLiteral("Radio %1: the new line settings cannot be set: %2").arg(slot_).arg(why));
    }
    // Before the model is built the build takes the table as it is then; a table without
    // controls leaves the controls shown as they are.
    if (!modelLoaded_ || table_->ControlCount <= 0)
        return;
    loadModel();
}

// ApplyAllDependencies runs after the whole table is in the model, so each control's dependencies
// see every other control.
void TRadioConnection::loadModel()
{
    model_.LoadTable(*table_);
    model_.ApplyAllDependencies();
    modelLoaded_ = true;
    emit tableLoaded();
}

// ---- Closing -----------------------------------------------------------------------------------

void TRadioConnection::Close()
{
    // The first call sets closed_ below, so later calls return here.
    if (closed_)
        return;
    abandoned_ = true;
    if (building_) {
        // The build waits for its next step: it ends here, before anything is closed.
        const QPointer<TRadioConnection> alive(this);
        // giveUpBuild emits built(false) synchronously. A slot may delete this object or call
        // Close itself, which the QPointer and closed_ check catch.
        giveUpBuild();
        if (!alive || closed_)
            return;
    }
    closed_ = true;
    if (driver_) {
        // The closing commands go only to a driver that made contact or reported a failed connect.
        // Otherwise the driver is detached without any command.
        if (connected_ || connectFailed_) {
            const auto step = [this](com::HRESULT hr, const char* what) {
                // Each closing step logs its own error instead of throwing, so a failing Command
                // still lets Run(0) and the detach run.
                try {
                    check(hr, QLatin1String(what));
                } catch (const std::exception& e) {
                    logError(e, QStringLiteral("Radio Close Error"));
                }
            };
            step(Command(ckSystem, drivers::scSignalReports, 0), "Command(0, 1, 0)");
            // After a failed connect Run(0) is skipped and only the signal reports are turned off.
            if (!connectFailed_)
                step(callDriver([](drivers::IK4Receiver90& d) { return d.Run(0); }), "Run(0)");
            releaseDriver(true);
            connectFailed_ = false;
            log(QStringLiteral("Radio Close Rx Ok"));
        } else {
            releaseDriver(true);
        }
    }
    if (serial_)
        serial_->close();
    CloseRemote();
}

// The QPointer does not keep the connection alive. Once it is gone, lines go to the program's
// activity log functions instead.
TClosingLog TRadioConnection::closingLog() const
{
    // The closing may outlast the connection: then the activity log hears it.
    const QPointer<const TRadioConnection> self(this);
    return {[self](const QString& line) {
                if (self)
                    self->log(line);
                else
                    LogText(line);
            },
            [self](const std::exception& e, const QString& where) {
                if (self)
                    self->logError(e, where);
                else
                    LogError(e, where);
            }};
}

// With detach false, or after the link was lost, no driver call is made and only the local
// pointers and sinks are released.
void TRadioConnection::releaseDriver(bool detach)
{
    if (!driver_)
        return;
    if (detach && !linkLost_) {
        try {
            Call call(*this);
            com::HRESULT detached = com::S_OK;
            if (serialDriver_) {
                detached = serialDriver_->DetachSerial();
                check(detached, QStringLiteral("DetachSerial"));
            }
            // S_FALSE from DetachSerial means the driver still has output to write. That only
            // matters while this object's port is open.
            if (detached == com::S_FALSE && serial_ && serial_->isOpen()) {
                // The driver still writes its closing commands: the port, both sinks and the
                // driver stay until it has, then it is detached and the port closes.
                TRadioSerial* port = std::exchange(serial_, nullptr);
                // Disconnecting first stops the handed-over port's received and failed signals
                // from reaching this connection.
                disconnect(port, nullptr, this, nullptr);
                TSerialDetachWait::start(port, driver_, rxSink_, serialSink_, closingLog());
                if (rxSink_)
                    rxSink_->disconnect();
                serialAttached_ = false;
                serialDriver_ = nullptr;
                driver_ = nullptr;
                return;
            }
            // Reached on every successful path except the hand-over, which returns before it, so
            // Detach is not called here in that case.
            check(driver_->Detach(), QStringLiteral("Detach"));
        } catch (const std::exception& e) {
            logError(e, QStringLiteral("Radio Close Error"));
        }
    }
    // Every path except the hand-over ends here, including one where DetachSerial or Detach threw,
    // so the pointers are always cleared.
    serialAttached_ = false;
    if (rxSink_)
        rxSink_->disconnect();
    if (serialSink_)
        serialSink_->disconnect();
    serialDriver_ = nullptr;
    driver_ = nullptr;
}

// ---- Calls into the driver ---------------------------------------------------------------------

std::int32_t TRadioConnection::GetFrequency()
{
    std::int32_t hz = 0;
    // Returns 0 both on failure and without a driver, because callDriver then returns S_OK and hz
    // stays 0.
    return com::succeeded(callDriver([&](drivers::IK4Receiver90& d) { return d.GetFrequency(&hz); })) ? hz : 0;
}

std::int32_t TRadioConnection::GetModeIndex()
{
    std::int32_t mode = 0;
    return com::succeeded(callDriver([&](drivers::IK4Receiver90& d) { return d.GetModeIndex(&mode); })) ? mode : 0;
}

QString TRadioConnection::GetAboutText()
{
    QString about;
    check(callDriver([&](drivers::IK4Receiver90& d) { return d.GetAboutText(&about); }), QStringLiteral("GetAboutText"));
    return about;
}

QByteArray TRadioConnection::GetAllMemories()
{
    QByteArray channels;
    check(callDriver([&](drivers::IK4Receiver90& d) { return d.GetAllMemories(&channels); }), QStringLiteral("GetAllMemories"));
    return channels;
}

void TRadioConnection::SetAllMemories(const QByteArray& channels)
{
    check(callDriver([&](drivers::IK4Receiver90& d) { return d.SetAllMemories(channels); }), QStringLiteral("SetAllMemories"));
}

void TRadioConnection::SetMemory(std::int32_t channel, const QByteArray& record)
{
    check(callDriver([&](drivers::IK4Receiver90& d) { return d.SetMemory(channel, record); }), QStringLiteral("SetMemory"));
}

QString TRadioConnection::GetInstanceName()
{
    QString name;
    // The result is ignored. An empty or failed answer falls back to the entry's name.
    callDriver([&](drivers::IK4Receiver90& d) { return d.GetInstanceName(&name); });
    return name.isEmpty() ? entry_.Name : name;
}

com::HRESULT TRadioConnection::SetFrequency(std::int32_t hz)
{
    // This returns the raw result without check, so the caller decides whether a failure matters.
    return callDriver([&](drivers::IK4Receiver90& d) { return d.SetFrequency(hz); });
}

com::HRESULT TRadioConnection::SetModeIndex(std::int32_t mode)
{
    return callDriver([&](drivers::IK4Receiver90& d) { return d.SetModeIndex(mode); });
}

com::HRESULT TRadioConnection::Command(std::int32_t kind, std::int32_t id, std::int32_t value)
{
    return callDriver([&](drivers::IK4Receiver90& d) { return d.Command(kind, id, value); });
}

void TRadioConnection::SetAutoMode(bool on)
{
    // The flag is set before the command, so it holds the new value even when check throws and
    // autoModeChanged is not emitted.
    autoMode_ = on;
    check(Command(ckSystem, drivers::scAutoStep, on ? 1 : 0), QStringLiteral("Command(0, 8, %1)").arg(on ? 1 : 0));
    emit autoModeChanged(on);
}

void TRadioConnection::SelectStep(int index)
{
    // Out-of-range indexes, including one reported by the driver, are ignored without a command or
    // a signal.
    if (index < 0 || index >= TControlTable::kStepCount)
        return;
    model_.SetStepIndex(index);
    check(Command(ckSystem, drivers::scTuningStep, index), QStringLiteral("Command(0, 6, %1)").arg(index));
    emit stepChanged(index);
}

// ---- Driver events -----------------------------------------------------------------------------

void TRadioConnection::DriverMessage(std::int32_t kind, const QString& text)
{
    // A driver traces what it writes and every reply it reads: kept only while the log keeps it.
    if (kind == 0 && tracing())
        log(text);
}

// The level is stored even while the display is off, so lastSignalLevel() stays current.
void TRadioConnection::DriverSignal(std::int32_t level)
{
    lastSignal_ = level;
    if (signalDisplay_)
        emit signalLevel(level);
}

// Control and settings reports update the model, and system reports are dispatched by id. A check
// that throws is logged here rather than returned into the driver's callback.
void TRadioConnection::RxOnUpdateStatus(std::int32_t kind, std::int32_t id, std::int32_t value)
{
    // Every report of the receiver comes here, five times a second for a polled receiver: its
    // trace line is made only while someone keeps it.
    if (tracing())
        log(QString::asprintf("RxUpdate: %d %d %d", kind, id, value));
    try {
        if (kind == ckControl || kind == ckSettings) {
            if (!model_.HasControl(id)) {
                log(QString::asprintf("CT Not Assigned for: %d %d %d", kind, id, value));
                return;
            }
            model_.SetControlValue(id, value);
            emit controlReported(id);
            return;
        }
        if (kind != ckSystem)
            return;
        switch (id) {
        case drivers::snFirstContact:
            // Only value 1 is treated as first contact. The echo and signal reports are switched
            // on before the window is told.
            if (value != 1)
                return;
            connected_ = true;
            check(Command(ckSystem, drivers::scEcho, 1), QStringLiteral("Command(0, 0, 1)"));
            check(Command(ckSystem, drivers::scSignalReports, 1), QStringLiteral("Command(0, 1, 1)"));
            log(QStringLiteral("First Contact Received from Rx"));
            emit firstContact();
            // A receiver on another computer: its audio is played here from now on.
            if (kind_ == TConnectionKind::Dcom && server_ && !closed_ && !linkLost_) {
                emit remoteAudioWanted(true);
                const com::HRESULT hr = server_->ActivateAudio(1);
                // The link result is noted before check, so a lost link is recorded even when
                // check throws.
                noteLinkResult(hr);
                check(hr, QStringLiteral("ActivateAudio(1)"));
            }
            return;
        case drivers::snFrequency:
            // Non-positive frequencies are ignored, so the model never holds 0.
            if (value <= 0)
                return;
            model_.SetFrequency(value);
            emit frequencyReported(value);
            return;
        case drivers::snMemoriesRead:
            // Only value 3 of this report means the memories have been read.
            if (value == 3)
                emit memoriesRead();
            return;
        case drivers::snMemoryProgress:
            // The window shows it at once (it paints without waiting here).
            emit memoryProgress(value);
            return;
        case drivers::snTuningStep:
            // Goes through SelectStep, so a driver-reported step is range-checked and sent back to
            // the driver as Command(0, 6, n).
            SelectStep(value);
            return;
        case drivers::snBusy:
            if (value == drivers::BusyStarts)
                emit busyChanged(true);
            else if (value == drivers::BusyEnds)
                emit busyChanged(false);
            return;
        case drivers::snAutoStep:
            // Values other than 0 and 1 leave the flag unchanged.
            if (value != 0 && value != 1)
                return;
            autoMode_ = value == 1;
            emit autoModeChanged(autoMode_);
            return;
        case drivers::snConnectFailed:
            // Marks the connection so that Close sends Command(0, 1, 0) but skips Run(0).
            connectFailed_ = true;
            emit connectFailure(GetInstanceName());
            return;
        case drivers::snMuteMeter:
            if (value == 0 || value == 1)
                emit meterMuted(value == 1);
            return;
        case drivers::snMeterLatency:
            emit meterLatency(value);
            return;
        case drivers::snLockControls:
            lock(value);
            return;
        case drivers::snNoSignal:
            // Clearing the flag stops signalLevel emissions, while DriverSignal still stores each
            // level.
            signalDisplay_ = false;
            emit signalDisplayOff();
            return;
        case drivers::snControlsChanged:
            reloadTable();
            return;
        default:
            return; // 12 (the answer to Command(0, 12, 0)) and codes this host does not know
        }
    } catch (const std::exception& e) {
        logError(e, QStringLiteral("RxOnUpdateStatus"));
    }
}

// For example 305 locks every control except 5. A value of -412 unlocks every control except 12
// and hides the meter. 300 gives except 0, which matches no control, so all of them are locked.
// Only the sign of the value sets hideMeter.
void TRadioConnection::lock(std::int32_t value)
{
    const std::int32_t magnitude = std::abs(value);
    const bool locked = magnitude < kUnlockBase;
    const int except = locked ? magnitude - kLockBase : magnitude - kUnlockBase;
    // Controls are numbered from 1 to ControlCount inclusive.
    for (int c = 1; c <= model_.ControlCount(); ++c)
        if (c != except)
            model_.SetLocked(c, locked);
    model_.RefreshAll();
    emit lockChanged(locked, except, value < 0);
}

// ---- Serial port -------------------------------------------------------------------------------

bool TRadioConnection::portOpen() const
{
    return serial_ && serial_->isOpen();
}

QString TRadioConnection::devicePath() const
{
    return serial_ ? serial_->devicePath() : QString();
}

com::HRESULT TRadioConnection::SerialSendText(const QString& text, std::int32_t count)
{
    // Without a port object the driver's write fails with E_WRITEFAULT instead of being dropped
    // silently.
    return serial_ ? serial_->SendText(text, count) : com::E_WRITEFAULT;
}

com::HRESULT TRadioConnection::SerialSendBytes(std::int32_t value, const QByteArray& bytes, std::int32_t count)
{
    return serial_ ? serial_->SendBytes(value, bytes, count) : com::E_WRITEFAULT;
}

// Data is held back until AttachSerial has succeeded. Text mode passes the bytes as Latin-1 text.
// In binary mode a single byte goes in the value argument with an empty array, and a longer block
// goes as the array.
void TRadioConnection::SerialRxChar(const QByteArray& block)
{
    // After closing, arriving data is dropped and not even held back.
    if (block.isEmpty() || closed_)
        return;
    if (!serialAttached_ || !serialDriver_) {
        heldBack_ += block;
        return;
    }
    const auto count = static_cast<std::int32_t>(block.size());
    com::HRESULT hr = com::S_OK;
    {
        // The Call covers only the driver call. check runs afterwards, and its error is logged
        // rather than thrown back to the port's signal.
        Call call(*this);
        if (!binaryMode_) {
            hr = serialDriver_->ReceiveText(QString::fromLatin1(block));
        } else if (count == 1) {
            hr = serialDriver_->ReceiveBytes(static_cast<std::uint8_t>(block[0]), QByteArray(), 1);
        } else {
            if (tracing())
                log(QStringLiteral("Receiving %1 bytes from receiver").arg(count));
            hr = serialDriver_->ReceiveBytes(0, block, count);
        }
    }
    try {
        check(hr, binaryMode_ ? QStringLiteral("ReceiveBytes") : QStringLiteral("ReceiveText"));
    } catch (const std::exception& e) {
        logError(e, QStringLiteral("SerialRxChar"));
    }
}

// Every failure updates serialError_, but only the first one is logged and signalled, because
// portReported_ is never cleared in this file.
void TRadioConnection::onPortFailed(const QString& error)
{
    serialError_ = error;
    if (std::exchange(portReported_, true))
        return;
    log(QStringLiteral("Radio %1 serial port failed: %2").arg(slot_).arg(error));
    emit portFailed(error);
}

} // namespace kivo::radio

#include "moc_radio_connection.cpp"
