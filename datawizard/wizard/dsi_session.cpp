/*
 * Ties one wizard run together: the hand-back rules, the bus object (TK4DSI90) and the window
 * (TfrmDSI). Connections link the window's hand-back request to the bus object's tellCaller.
 * Either a release by the caller or the window closing asks the run to end. If a database is still
 * being made at that moment, the end waits for the window's workFinished signal.
 */
#include "datawizard/wizard/dsi_session.h"

#include "core/kivo4_settings.h"

#include <exception>

namespace kivo::dsi {

QDBusConnection StartingBus()
{
    // The activation bus is used only when a session bus started the program and gave its address.
    // It is opened as a named private connection.
    if (qEnvironmentVariable("DBUS_STARTER_BUS_TYPE") == QLatin1String("session") &&
        !qEnvironmentVariableIsEmpty("DBUS_STARTER_ADDRESS"))
        return QDBusConnection::connectToBus(QDBusConnection::ActivationBus, QStringLiteral("kivo4dsi-starter"));
    return QDBusConnection::sessionBus();
}

// handBack_ is declared before automation_ and form_, so it is built first and both can be given
// it.
TDsiSession::TDsiSession(const TDsiStart& start, QObject* parent)
    : QObject(parent)
    , handBack_(start.ByBus)
    , automation_(handBack_)
    , form_(new TfrmDSI(handBack_))
{
    connect(&automation_, &TK4DSI90::attached, this, [] {
        // The answer of an earlier run is not this caller's.
        try {
            SetNewlyCreatedDatabase(QString());
        } catch (const std::exception&) {
        }
    });
    // handBackDue comes from done() while the hand-back rules keep the window open.
    connect(form_, &TfrmDSI::handBackDue, &automation_, &TK4DSI90::tellCaller);
    connect(&automation_, &TK4DSI90::released, this, &TDsiSession::endWhenIdle);
    connect(form_, &QDialog::finished, this, &TDsiSession::endWhenIdle);
    connect(form_, &TfrmDSI::workFinished, this, [this] {
        if (ending_)
            emit ended();
    });
}

TDsiSession::~TDsiSession()
{
    delete form_;
}

bool TDsiSession::publish(const QDBusConnection& bus, QString* error)
{
    return automation_.publish(bus, error);
}

// Marks the run as ending. If work is still in progress, ended is emitted later by the
// workFinished handler.
void TDsiSession::endWhenIdle()
{
    ending_ = true;
    if (!form_->working())
        emit ended();
}

} // namespace kivo::dsi

#include "moc_dsi_session.cpp"
