/*
 * Implements TClockSetter with one asynchronous SetTime call to timedated over a D-Bus connection,
 * which is the system bus unless another is given. Failures found before the call are reported
 * through fail(), which queues done() so that it never arrives before SetTime() returns. Otherwise
 * a pending-call watcher emits done() from the reply: true on success, false with the error's
 * message or name.
 */
#include "netcompanion/sntp/clock_setter.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kivo::net {

TTimedatedClockSetter::TTimedatedClockSetter(QObject* parent)
    : TTimedatedClockSetter(QDBusConnection::systemBus(), parent)
{
}

TTimedatedClockSetter::TTimedatedClockSetter(const QDBusConnection& bus, QObject* parent)
    : TClockSetter(parent)
    , bus_(bus)
{
}

void TTimedatedClockSetter::SetTime(const QDateTime& utc)
{
    if (!utc.isValid()) {
        fail(QStringLiteral("no time to set"));
        return;
    }
    if (!bus_.isConnected()) {
        fail(QStringLiteral("the system bus cannot be reached"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTime"));
    // Milliseconds become microseconds, so 1500 ms after the epoch is sent as 1500000. Any
    // precision below a millisecond is lost.
    const qlonglong usecUtc = utc.toMSecsSinceEpoch() * 1000;
    // The qlonglong and the two bools become the x, b, b arguments that the method expects, in
    // that order.
    call << usecUtc << false << true;
    // polkit may ask the user first: the call must be allowed to wait for that.
    call.setInteractiveAuthorizationAllowed(true);
    // The watcher is parented to the setter, so it goes away with the setter, and it deletes
    // itself after its reply.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            const QDBusError error = reply.error();
            // An error without a message still gives a reason through its name.
            emit done(false, error.message().isEmpty() ? error.name() : error.message());
            return;
        }
        emit done(true, {});
    });
}

void TTimedatedClockSetter::fail(const QString& reason)
{
    // Queued so that a caller connecting to done() right after SetTime() still hears this failure.
    QMetaObject::invokeMethod(this, [this, reason] { emit done(false, reason); }, Qt::QueuedConnection);
}

} // namespace kivo::net

#include "moc_clock_setter.cpp"
