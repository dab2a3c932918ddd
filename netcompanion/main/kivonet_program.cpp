/*
 * Reads the companion's switches, claims its single bus name per session, and builds
 * TKivoNetProgram, which owns the window, the update steps bound to the window's workers, a
 * dial-up helper and the bus service. The constructor wires the steps to the window and the run to
 * the service. Publish then registers the service and, only if that succeeds, this object, and
 * Start hands control to the window. When the window closes, its closing signal unpublishes this
 * object and drops the service, and its closed signal becomes ended.
 */
#include "netcompanion/main/kivonet_program.h"

#include "netcompanion/run/companion_net_steps.h"
#include "netcompanion/run/companion_run.h"
#include "netcompanion/service/k4net_service.h"
#include "platform/bus/bus_names.h"
#include "core/kivo4_settings.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

namespace kivo::net {

TKivoNetSwitches ParseKivoNetSwitches(const QStringList& arguments)
{
    TKivoNetSwitches s;
    for (const QString& argument : arguments) {
        QString bare = argument;
        // Strips every leading '-' or '/', so "--automation" and "/Embedding" match without regard
        // to case. "/T=host" becomes "T=host", matches nothing, and is passed on unchanged as
        // "/T=host".
        while (bare.startsWith(QLatin1Char('-')) || bare.startsWith(QLatin1Char('/')))
            bare.remove(0, 1);
        if (bare.compare(QLatin1String("automation"), Qt::CaseInsensitive) == 0
            || bare.compare(QLatin1String("embedding"), Qt::CaseInsensitive) == 0)
            s.Automation = true;
        else if (bare.compare(QLatin1String("unregserver"), Qt::CaseInsensitive) == 0)
            s.Unregister = true;
        else
            s.UploadArguments << argument;
    }
    return s;
}

TCompanionClaim ClaimCompanionName(QDBusConnection bus, bool raise)
{
    if (!bus.isConnected() || !bus.interface())
        return TCompanionClaim::NoBus;
    const QString name = QString::fromLatin1(bus::kNetCompanionService);
    // With DontQueueService, a taken name fails at once instead of waiting in line, so a second
    // companion learns of the first immediately.
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return TCompanionClaim::First;
    // A bus error counts like having no connection at all.
    if (!reply.isValid())
        return TCompanionClaim::NoBus;
    // Only a caller that passes raise (main passes it when not bus-started) asks the running
    // companion to come forward.
    if (raise)
        RaiseRunningCompanion(bus);
    return TCompanionClaim::AnotherRaised;
}

bool RaiseRunningCompanion(QDBusConnection bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(bus::kNetCompanionService),
                                                       QString::fromLatin1(bus::kNetCompanionWindowPath),
                                                       QString::fromLatin1(bus::kNetCompanionWindowInterface),
                                                       QStringLiteral("Raise"));
    // No activation: raising must never start a companion.
    call.setAutoStartService(false);
    // Blocks for up to 5000 ms. An error reply or a timeout gives false.
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

TKivoNetProgram::TKivoNetProgram(TKivoNetStart start, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    // The window is made first because the steps take references to its workers.
    window_ = std::make_unique<TfrmKivoNet>(std::move(start));
    TfrmKivoNet& w = *window_;
    steps_ = std::make_unique<TCompanionSteps>(w, w.TimeServers(), w.TimeSync(), w.Upload(), w.UploadSetup());
    steps_->setAddresses(QUrl(GetSpaceWeatherAddress()), QUrl(GetHFConditionsAddress()));
    connect(steps_.get(), &TCompanionSteps::status, &w, [&w](const QString& text, bool logged) { w.ShowStatus(1, text, logged); });
    connect(steps_.get(), &TCompanionSteps::globalHFRead, &w, [](const QString& summary) {
        // An empty summary leaves the stored global HF value as it was.
        if (!summary.isEmpty())
            SetGlobalHF(summary);
    });
    connect(steps_.get(), &TCompanionSteps::reportBuilt, &w, &TfrmKivoNet::ShowReport);
    w.AttachRun(*steps_);
    // An update run that finds the computer offline dials its dial-up connection.
    dialUp_ = std::make_unique<dialup::TNetworkManagerDialUp>();
    // The run gets a raw pointer. The destructor resets the window in its body, before dialUp_ is
    // destroyed, so the pointer never dangles.
    w.Run()->setDialUp(dialUp_.get());

    // The lambdas read the window's values and its SyncClock flag on each call, so the service
    // sees the current settings.
    service_ = std::make_unique<TK4Net90>(
        *w.Run(),
        [&w] { return w.Values(); },
        [&w] { return w.Config().SyncClock; });
    connect(w.Run(), &TCompanionRun::announce, service_.get(), &TK4Net90::Announce);
    // A bus-started companion ends once its callers are gone.
    connect(service_.get(), &TK4Net90::idle, &w, &TfrmKivoNet::Exit);
    // The close query lets go of the companion's own object.
    connect(&w, &TfrmKivoNet::closing, this, [this] {
        // Unregisters only if registerObject succeeded.
        if (windowPublished_)
            bus_.unregisterObject(QString::fromLatin1(bus::kNetCompanionWindowPath));
        windowPublished_ = false;
        service_.reset();
    });
    // Queued, so ended and the application exit come only after the window's own close handling
    // has returned.
    connect(&w, &TfrmKivoNet::closed, this, &TKivoNetProgram::ended, Qt::QueuedConnection);
}

TKivoNetProgram::~TKivoNetProgram()
{
    if (windowPublished_)
        bus_.unregisterObject(QString::fromLatin1(bus::kNetCompanionWindowPath));
    // This repeats the unpublish in case closing never ran. The service is dropped before the
    // steps and the window it calls into.
    service_.reset();
    // The window's workers are used by the steps: the steps go first.
    steps_.reset();
    window_.reset();
}

bool TKivoNetProgram::Publish(QString* error)
{
    if (!service_->publish(bus_, error))
        return false;
    // A failure here only leaves windowPublished_ false. Publish still reports success.
    windowPublished_ = bus_.registerObject(QString::fromLatin1(bus::kNetCompanionWindowPath), this,
                                           QDBusConnection::ExportScriptableSlots);
    // Only a bus-started companion watches for idleness and exits when its callers are gone.
    if (!window_->Standalone())
        service_->watchIdle();
    return true;
}

void TKivoNetProgram::Start()
{
    window_->Start();
}

void TKivoNetProgram::Raise()
{
    // Goes through the window's show action, the same path as the user choosing it.
    window_->acShow->trigger();
}

void TKivoNetProgram::Close()
{
    // After the answer has gone: the close unpublishes this object.
    QMetaObject::invokeMethod(window_.get(), &TfrmKivoNet::Exit, Qt::QueuedConnection);
}

} // namespace kivo::net

#include "moc_kivonet_program.cpp"
