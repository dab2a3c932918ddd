/*
 * Publishes the companion's object on a D-Bus connection and answers calls to it. GetProp reads
 * the values callback, and UpdateProp starts a companion run. A bus caller's UpdateProp gets its
 * reply late, from the run's completion callback. A single-shot idle timer emits idle() only while
 * no such reply is pending and the run is not busy. Each bus call restarts the timer, a run's
 * start stops it, and its end restarts it. publish() must succeed before callers can reach the
 * object, and watchIdle() must be called before the timer ever starts.
 */
#include "netcompanion/service/k4net_service.h"

#include "platform/bus/bus_names.h"

#include <QDBusConnectionInterface>
#include <QPointer>

namespace kivo::net {

int PackedValues(const TNetValues& values)
{
    // With {150, 145, 3} this gives 150 + 145000 + 3000000 = 3145150, the number the tests expect.
    return values.Flux + 1000 * values.AverageFlux + 1000000 * values.KIndex;
}

// bus_ starts as a connection under a name that was never connected, so it stays unconnected until
// publish() assigns the real one.
TK4Net90::TK4Net90(TCompanionRun& run, std::function<TNetValues()> values, std::function<bool()> syncClockOn,
                   QObject* parent)
    : QObject(parent)
    , run_(run)
    , values_(std::move(values))
    , syncClockOn_(std::move(syncClockOn))
    , bus_(QStringLiteral("kivo4net-unconnected"))
{
    idle_.setSingleShot(true);
    // The conditions are checked again when the timer fires, so a reply or run that began after
    // the timer started still keeps the process alive.
    connect(&idle_, &QTimer::timeout, this, [this] {
        if (waiting_ == 0 && !run_.Busy())
            emit idle();
    });
    // A run started by the clock or the window also keeps the process alive until it ends.
    connect(&run_, &TCompanionRun::started, this, [this] { idle_.stop(); });
    // restartIdle() does nothing unless watchIdle() was called, so a companion the user started
    // never arms the timer.
    connect(&run_, &TCompanionRun::finished, this, [this] { restartIdle(); });
}

TK4Net90::~TK4Net90()
{
    // Only a publish() that fully succeeded is undone here, because a failed publish() already
    // removed its own object registration.
    if (published_) {
        bus_.unregisterService(QString::fromLatin1(bus::kNetCompanionService));
        bus_.unregisterObject(QString::fromLatin1(bus::kNetCompanionPath));
    }
}

bool TK4Net90::publish(const QDBusConnection& bus, QString* error)
{
    bus_ = bus;
    if (!bus_.isConnected()) {
        if (error)
            *error = QStringLiteral("The session bus cannot be reached: %1").arg(bus_.lastError().message());
        return false;
    }
    // Only the Q_SCRIPTABLE slots and signals are exported, so idle() stays off the bus.
    if (!bus_.registerObject(QString::fromLatin1(bus::kNetCompanionPath), this,
                             QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        if (error)
            *error = QStringLiteral("The companion's object cannot be put on the session bus: %1")
                         .arg(bus_.lastError().message());
        return false;
    }
    if (!bus_.registerService(QString::fromLatin1(bus::kNetCompanionService))) {
        if (error)
            *error = QStringLiteral("Another network companion serves the session bus already.");
        // The object was registered before the name was tried, so it is removed again and a failed
        // publish leaves nothing on the bus.
        bus_.unregisterObject(QString::fromLatin1(bus::kNetCompanionPath));
        return false;
    }
    published_ = true;
    return true;
}

void TK4Net90::watchIdle(int idleMs)
{
    watchingIdle_ = true;
    idle_.setInterval(idleMs);
    restartIdle();
}

void TK4Net90::restartIdle()
{
    if (watchingIdle_ && waiting_ == 0 && !run_.Busy())
        idle_.start();
}

void TK4Net90::heard()
{
    // Stopping first matters when restartIdle() declines to start: a countdown left running from
    // before could otherwise still fire.
    idle_.stop();
    restartIdle();
}

void TK4Net90::Announce()
{
    emit KIVONETMessage1(bus::kNetCompanionUpdatedCode, PackedValues(values_()));
}

void TK4Net90::Request(int /*Value*/, int /*iParam*/, const QString& /*sParam*/)
{
    heard();
}

void TK4Net90::GetProp(int& Flux, int& AverageFlux, int& KIndex)
{
    heard();
    const TNetValues v = values_();
    Flux = v.Flux;
    AverageFlux = v.AverageFlux;
    KIndex = v.KIndex;
}

bool TK4Net90::UpdateProp()
{
    const int flags = syncClockOn_() ? (ctSyncClock | ctPropagation) : ctPropagation;
    // A call made inside the process has no one to answer later, so it only starts the run and
    // returns at once.
    if (!calledFromDBus()) {
        run_.RunCompanionUpdate(flags);
        return false;
    }
    // Qt then ignores the slot's return value, and the completion callback below sends the actual
    // reply.
    setDelayedReply(true);
    // While waiting_ is above zero, restartIdle() will not start the timer, so a bus-started
    // companion stays alive until every pending caller has its answer.
    ++waiting_;
    idle_.stop();
    QPointer<TK4Net90> self(this);
    // message() is copied into the lambda because the D-Bus context is only valid during this slot
    // call; the QPointer drops the reply if the object is gone by then.
    run_.RunCompanionUpdate(flags, [self, call = message()](bool fetched) {
        if (!self)
            return;
        --self->waiting_;
        // An empty LastError() means the run ended normally, and the caller receives `fetched`;
        // otherwise the caller gets a Failed error carrying the run's message.
        const QString error = self->run_.LastError();
        if (error.isEmpty())
            self->bus_.send(call.createReply(fetched));
        else
            self->bus_.send(call.createErrorReply(QDBusError::Failed, error));
        self->restartIdle();
    });
    return false;
}

} // namespace kivo::net

#include "moc_k4net_service.cpp"
