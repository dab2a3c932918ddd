/*
 * Asks a program on the session bus to close and waits until it has left, and can later start a
 * program again from the program folder. Close first asks the bus whether the name has an owner,
 * then calls the program's Close method with auto-start turned off. A closing only ends when the
 * name is released or the time bound runs out; only a refusal ends it early. Each run gets a
 * request number, so answers and signals that arrive from an earlier run are ignored. Exactly one
 * finished() signal ends each accepted Close.
 */
#include "updater/install/program_closer.h"

#include "platform/bus/bus_names.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace kivo::update {

namespace {

// Errors of the Close() call that mean the program is leaving (or has left) rather than that
// it refused: the wait for its name goes on.
bool meansLeaving(const QDBusError& error)
{
    // These errors mean the program has gone or is going away, or has not answered yet, so the
    // wait for its name to disappear goes on until the timer fires.
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::ServiceUnknown:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return true;
    default:
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

} // namespace

TProgramOnBus MainProgramOnBus()
{
    return {QString::fromLatin1(bus::kMainProgramService), QString::fromLatin1(bus::kMainWindowPath),
            QString::fromLatin1(bus::kMainWindowInterface)};
}

TProgramOnBus CompanionOnBus()
{
    return {QString::fromLatin1(bus::kNetCompanionService), QString::fromLatin1(bus::kNetCompanionWindowPath),
            QString::fromLatin1(bus::kNetCompanionWindowInterface)};
}

TProgramCloser::TProgramCloser(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    // The timer starts only when Close is asked, in askToClose. A bound of 15000 ms gives the
    // message "... 15 s after it was asked to close".
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        finish(DidNotClose, QStringLiteral("%1 was still running %2 s after it was asked to close")
                                .arg(program_.service)
                                .arg(double(bound_.count()) / 1000.0));
    });
}

TProgramCloser::~TProgramCloser() = default;

bool TProgramCloser::Close(const TProgramOnBus& program)
{
    // Only one closing at a time: a second call while one is under way is turned down, and no
    // signal comes for it.
    if (busy_)
        return false;
    busy_ = true;
    asked_ = false;
    program_ = program;
    // Stale callbacks compare their saved number with this one and do nothing when the two differ.
    const quint64 request = ++request_;
    if (!bus_.isConnected()) {
        // Queued, so the finished() signal arrives after Close has returned true, never during the
        // call.
        finishLater(DidNotClose, QStringLiteral("The session bus cannot be reached: %1").arg(bus_.lastError().message()));
        return true;
    }
    // Watched before anything is asked, so that no leaving is missed.
    watcher_ = new QDBusServiceWatcher(program.service, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this, request] {
        // Losing the name counts only after the Close request has been sent; before that, the
        // NameHasOwner answer decides what happens.
        if (request == request_ && busy_ && asked_)
            finish(Closed);
    });
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << program.service;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(hasOwner), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (request != request_ || !busy_)
            return;
        const QDBusPendingReply<bool> reply = *w;
        // A failed NameHasOwner query ends with DidNotClose and a reason. A false answer means the
        // program was not running. A true answer goes on to ask the program to close.
        if (reply.isError())
            finish(DidNotClose, QStringLiteral("The session bus did not say whether %1 runs: %2")
                                    .arg(program_.service, reply.error().message()));
        else if (!reply.value())
            finish(WasNotRunning);
        else
            askToClose();
    });
    return true;
}

void TProgramCloser::askToClose()
{
    asked_ = true;
    timer_->start(bound_);
    QDBusMessage close = QDBusMessage::createMethodCall(program_.service, program_.path, program_.interface, QStringLiteral("Close"));
    // Asking must never start the program.
    close.setAutoStartService(false);
    const quint64 request = request_;
    // The call timeout is capped at 25 s. With a bound of 40000 ms the call gives up after 25000
    // ms, while the timer still allows the full 40 s.
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(close, int(std::min<qint64>(bound_.count(), 25000))), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // A successful reply does not end the closing; only the name being released or the timer
        // does.
        if (request != request_ || !busy_ || !w->isError() || meansLeaving(w->error()))
            return;
        finish(DidNotClose, QStringLiteral("%1 did not take the request to close: %2").arg(program_.service, w->error().message()));
    });
}

void TProgramCloser::finish(TResult result, const QString& reason)
{
    timer_->stop();
    // It may be the one telling: gone once its signal has returned.
    if (watcher_)
        watcher_->deleteLater();
    watcher_ = nullptr;
    // The state is cleared before the signal is emitted, so a slot connected to finished() can
    // start a new Close right away.
    busy_ = false;
    asked_ = false;
    emit finished(result, reason);
}

void TProgramCloser::finishLater(TResult result, const QString& reason)
{
    const quint64 request = request_;
    // Checked again when the queued call runs, so that it does nothing if the run it belongs to
    // has already finished.
    QMetaObject::invokeMethod(this, [this, request, result, reason] {
        if (request == request_ && busy_)
            finish(result, reason);
    }, Qt::QueuedConnection);
}

bool RestartProgram(const QString& programFolder, const QString& name, QString* error)
{
    // The folder may be given with or without a trailing "/".
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString path = folder + name;
    QProcess process;
    process.setProgram(path);
    // The program is started detached, so it keeps running after the updater exits.
    if (process.startDetached())
        return true;
    // When the file exists, the reason is QProcess's own error text; otherwise it says that the
    // file is not in the program folder.
    if (error)
        *error = QFileInfo::exists(path) ? process.errorString()
                                         : QStringLiteral("%1 is not in the program folder %2").arg(name, programFolder);
    return false;
}

} // namespace kivo::update

#include "moc_program_closer.cpp"
