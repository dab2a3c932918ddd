#include "shell/propagation/k4_net_client.h"

#include "platform/bus/bus_names.h"
#include "platform/bus/companion_start.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QMetaType>

#include <optional>

namespace kivo::shell {

namespace {

QString service()
{
    return QString::fromLatin1(bus::kNetCompanionService);
}

// The reply, or the error it carries raised.
const QDBusMessage& checkedReply(const QDBusMessage& reply, const char* method)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw OperationError(QStringLiteral("The network companion did not answer %1: %2 (%3)")
                                 .arg(QString::fromLatin1(method), reply.errorMessage(), reply.errorName()));
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw OperationError(QStringLiteral("The network companion did not answer %1").arg(QString::fromLatin1(method)));
    return reply;
}

[[noreturn]] void garbled(const QDBusMessage& reply, const char* method)
{
    throw OperationError(QStringLiteral("The network companion answered %1 with \"%2\", not with its values")
                             .arg(QString::fromLatin1(method), reply.signature()));
}

} // namespace

TCompanionValues GetPropReply(const QDBusMessage& reply)
{
    const QList<QVariant> args = checkedReply(reply, "GetProp").arguments();
    if (args.size() != 3)
        garbled(reply, "GetProp");
    for (const QVariant& a : args)
        if (a.metaType() != QMetaType::fromType<int>())
            garbled(reply, "GetProp");
    return TCompanionValues::fromProp(args[0].toInt(), args[1].toInt(), args[2].toInt());
}

bool UpdatePropReply(const QDBusMessage& reply)
{
    const QList<QVariant> args = checkedReply(reply, "UpdateProp").arguments();
    if (args.size() != 1 || args[0].metaType() != QMetaType::fromType<bool>())
        garbled(reply, "UpdateProp");
    return args[0].toBool();
}

TK4Net90::TK4Net90(QObject* parent)
    : QObject(parent)
    , start_(new bus::CompanionStart(service(), QStringLiteral("kivo4net"), {QStringLiteral("--automation")}, this))
{
}

void TK4Net90::call(const QString& method, int timeoutMs, std::function<void(const QDBusMessage&)> answered)
{
    // Where the bus cannot start the companion it is started from this program's folder; the
    // call goes when it owns its name, or fails with why it does not.
    const auto send = [this, method, timeoutMs, answered](const QString& error) {
        if (!error.isEmpty()) {
            answered(QDBusMessage::createError(QStringLiteral("org.kivo4.Error.CompanionNotStarted"), error));
            return;
        }
        sendCall(method, timeoutMs, answered);
    };
    if (start_->Ensure(send) != bus::CompanionStart::Starting)
        sendCall(method, timeoutMs, answered);
}

void TK4Net90::sendCall(const QString& method, int timeoutMs, std::function<void(const QDBusMessage&)> answered)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage message = QDBusMessage::createMethodCall(service(), QString::fromLatin1(bus::kNetCompanionPath),
                                                          QString::fromLatin1(bus::kNetCompanionInterface), method);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                answered(w->reply());
            });
}

namespace {

// Parses the reply and hands the result to `done`, or the error to `failed`: what `done`
// itself raises goes to its caller, not to `failed`.
template <class Parse, class Done>
auto answerWith(Parse parse, Done done, TK4Net90::Failed failed)
{
    return [parse, done = std::move(done), failed = std::move(failed)](const QDBusMessage& reply) {
        std::optional<decltype(parse(reply))> result;
        try {
            result = parse(reply);
        } catch (const std::exception& e) {
            failed(e);
            return;
        }
        done(*result);
    };
}

} // namespace

void TK4Net90::GetProp(std::function<void(const TCompanionValues&)> done, Failed failed)
{
    call(QStringLiteral("GetProp"), kGetPropTimeoutMs, answerWith(&GetPropReply, std::move(done), std::move(failed)));
}

void TK4Net90::UpdateProp(std::function<void(bool)> done, Failed failed)
{
    call(QStringLiteral("UpdateProp"), kUpdateTimeoutMs,
         answerWith(&UpdatePropReply, std::move(done), std::move(failed)));
}

bool TK4Net90::Listen()
{
    if (listening_)
        return true;
    // Qt follows the owner of the well-known name: a signal of the same name from any other
    // connection is not delivered.
    listening_ = QDBusConnection::sessionBus().connect(
        service(), QString::fromLatin1(bus::kNetCompanionPath), QString::fromLatin1(bus::kNetCompanionInterface),
        QString::fromLatin1(bus::kNetCompanionUpdatedSignal), this, SLOT(KIVONETMessage1(int, int)));
    return listening_;
}

void TK4Net90::KIVONETMessage1(int code, int packed)
{
    // The values are read with GetProp; the packed ones are not used.
    Q_UNUSED(packed);
    if (code == bus::kNetCompanionUpdatedCode)
        emit announced();
}

} // namespace kivo::shell

#include "moc_k4_net_client.cpp"
