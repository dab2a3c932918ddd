#include "shell/main/k4_data_wizard.h"

#include "shell/bases/k4_radio_messages.h"
#include "core/kivo4_settings.h"
#include "platform/bus/bus_names.h"
#include "platform/bus/companion_start.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace kivo::shell {

namespace {

QString wizardService()
{
    return QString::fromLatin1(bus::kDataWizardService);
}

} // namespace

TDataWizardClient::TDataWizardClient(TRadioMessages* messages, QObject* parent)
    : QObject(parent)
    , messages_(messages)
    , start_(new bus::CompanionStart(wizardService(), QStringLiteral("kivo4dsi"), {QStringLiteral("-automation")}, this))
{
}

TDataWizardClient::~TDataWizardClient()
{
    if (named_)
        QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(bus::kMainProgramService));
    if (exported_)
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(bus::kMainWindowPath));
}

bool TDataWizardClient::Publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !exportWindow())
        return false;
    if (!named_) {
        // Another main program of this session keeps the name; this one runs without.
        const auto reply = bus.interface()->registerService(QString::fromLatin1(bus::kMainProgramService),
                                                            QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        named_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    return named_;
}

bool TDataWizardClient::exportWindow()
{
    if (exported_)
        return true;
    exported_ = QDBusConnection::sessionBus().registerObject(QString::fromLatin1(bus::kMainWindowPath), this,
                                                             QDBusConnection::ExportScriptableSlots);
    return exported_;
}

TDataWizardClient::TRequest TDataWizardClient::Request()
{
    lastError_.clear();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        lastError_ = bus.lastError().message();
        return NoBus;
    }
    if (!exportWindow()) {
        lastError_ = QStringLiteral("This window cannot be reached on the session bus at %1: %2")
                         .arg(QString::fromLatin1(bus::kMainWindowPath), bus.lastError().message());
        return NoBus;
    }
    // Installed means the bus can start it, one runs, or its program lies beside this one.
    waiting_ = true;
    switch (start_->Ensure([this](const QString& error) {
        if (!error.isEmpty()) {
            waiting_ = false;
            emit failed(QStringLiteral("The data support wizard could not be started: %1").arg(error));
            return;
        }
        sendRequest();
    })) {
    case bus::CompanionStart::Ready:
        sendRequest();
        return Requested;
    case bus::CompanionStart::Starting:
        return Requested;
    case bus::CompanionStart::Missing:
        waiting_ = false;
        return NotInstalled;
    case bus::CompanionStart::NoBus:
        waiting_ = false;
        lastError_ = start_->lastError();
        return NoBus;
    }
    return Requested;
}

void TDataWizardClient::sendRequest()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = wizardService();
    // A database named by an earlier run is not this run's.
    SetNewlyCreatedDatabase(QString());

    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(bus::kDataWizardPath),
                                                       QString::fromLatin1(bus::kDataWizardInterface),
                                                       QStringLiteral("Request"));
    // The caller is the sender of the call; the number only says that one waits.
    call << bus::kDataWizardRequestCaller << 1 << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            waiting_ = false;
            emit failed(QStringLiteral("The data support wizard could not be started: %1").arg(reply.error().message()));
            return;
        }
        wizard_ = reply.reply().service();
    });
}

void TDataWizardClient::Release()
{
    waiting_ = false;
    const QString wizard = std::exchange(wizard_, QString());
    if (wizard.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(wizard, QString::fromLatin1(bus::kDataWizardPath),
                                                       QString::fromLatin1(bus::kDataWizardInterface),
                                                       QStringLiteral("Release"));
    // A wizard that has gone is not started again.
    call.setAutoStartService(false);
    QDBusConnection::sessionBus().send(call);
}

void TDataWizardClient::DatabaseCreated()
{
    if (!calledFromDBus())
        return;
    // Only the wizard this window asked, while it waits.
    const QString sender = message().service();
    QDBusConnectionInterface* names = connection().interface();
    const QString owner = names ? names->serviceOwner(wizardService()).value() : QString();
    if (!waiting_ || sender.isEmpty() || (sender != wizard_ && sender != owner)) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("No request of this window waits for %1").arg(sender));
        return;
    }
    wizard_ = sender;
    if (messages_)
        messages_->PostDatabaseCreated();
}

void TDataWizardClient::Close()
{
    if (canClose_ && !canClose_()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QStringLiteral("KIVO 4 cannot close now: it is starting, or waits for an answer"));
        return;
    }
    // The reply goes out before the close query can show anything.
    QMetaObject::invokeMethod(this, &TDataWizardClient::closeRequested, Qt::QueuedConnection);
}

} // namespace kivo::shell

#include "moc_k4_data_wizard.cpp"
