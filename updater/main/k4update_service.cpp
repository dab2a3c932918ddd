/*
 * Gives the updater its one-per-session claim on the session bus. ClaimUpdaterName checks the
 * connection, asks for the updater's name without queueing or replacement, and only once it owns
 * the name exports the K4Update object, whose Request slot ignores its arguments.
 */
#include "updater/main/k4update_service.h"

#include "platform/bus/bus_names.h"

#include <QDBusConnectionInterface>

namespace kivo::update {

void TK4Update::Request(int Code, int iValue, const QString& sValue)
{
    Q_UNUSED(Code);
    Q_UNUSED(iValue);
    Q_UNUSED(sValue);
}

TUpdaterClaim ClaimUpdaterName(QDBusConnection& bus, TK4Update& object, QString* error)
{
    if (!bus.isConnected() || !bus.interface()) {
        if (error)
            *error = bus.lastError().message();
        return TUpdaterClaim::NoBus;
    }
    const QString name = QString::fromLatin1(bus::kUpdaterService);
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the bus call itself failed and is reported as NoBus; a valid reply
    // other than ServiceRegistered means another connection owns the name, since the request is
    // never queued.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        if (error)
            *error = reply.isValid() ? QStringLiteral("%1 is taken").arg(name) : reply.error().message();
        return reply.isValid() ? TUpdaterClaim::Taken : TUpdaterClaim::NoBus;
    }
    // A failed export only fills `error`; the name is still held and the claim is still reported
    // as Owned.
    if (!bus.registerObject(QString::fromLatin1(bus::kUpdaterPath), &object, QDBusConnection::ExportScriptableSlots)) {
        if (error)
            *error = QStringLiteral("The object %1 cannot be put on the bus").arg(QLatin1String(bus::kUpdaterPath));
    }
    return TUpdaterClaim::Owned;
}

} // namespace kivo::update

#include "moc_k4update_service.cpp"
