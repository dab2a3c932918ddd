/*
 * Turns the messages that radio windows and the data wizard send the main window into Qt signals.
 * Send calls reach notify directly. Post calls queue a lambda on this object through
 * QMetaObject::invokeMethod with Qt::QueuedConnection, so the signal is emitted only when the
 * event loop runs again. notify emits radioNotified for every code, then the one signal that gives
 * the argument its meaning. StatusTextOf maps a status number to its text.
 */
#include "shell/bases/k4_radio_messages.h"

#include <QMetaObject>

TRadioMessages::TRadioMessages(QObject* parent)
    : QObject(parent)
{
}

// Only 800 to 804 name a text. ST_CLEAR gives an empty string, which still counts as a text, so
// notify emits statusTextChanged("") to clear the status; any other number gives nothing and no
// signal.
std::optional<QString> TRadioMessages::StatusTextOf(qint64 number)
{
    switch (number) {
    case ST_OPENINGTCP:
        return QStringLiteral("Opening TCP Connection");
    case ST_TCPCONNECTING:
        return QStringLiteral("TCP Connecting");
    case ST_OPENINGSERVER:
        return QStringLiteral("TCP Opening Server");
    case ST_TCPFAILED:
        return QStringLiteral("Create TCP Connection Failed");
    case ST_CLEAR:
        return QString();
    default:
        return std::nullopt;
    }
}

qint64 TRadioMessages::WindowId(const QObject* window)
{
    // The window's address is its id, so no table of windows is kept; a receiver compares ids with
    // WindowId of its own windows.
    return static_cast<qint64>(reinterpret_cast<quintptr>(window));
}

void TRadioMessages::SendRadioClose(int slot)
{
    emit radioCloseRequested(slot);
}

void TRadioMessages::PostRecallAdd(int hz, int genericMode)
{
    QMetaObject::invokeMethod(this, [this, hz, genericMode] { emit recallAddRequested(hz, genericMode); },
                              Qt::QueuedConnection);
}

void TRadioMessages::PostRadioNotify(int code, qint64 argument)
{
    QMetaObject::invokeMethod(this, [this, code, argument] { notify(code, argument); }, Qt::QueuedConnection);
}

void TRadioMessages::SendRadioNotify(int code, qint64 argument)
{
    notify(code, argument);
}

void TRadioMessages::PostDatabaseCreated()
{
    QMetaObject::invokeMethod(this, [this] { emit databaseCreated(); }, Qt::QueuedConnection);
}

void TRadioMessages::notify(int code, qint64 argument)
{
    emit radioNotified(code, argument);
    switch (code) {
    case RN_MEMORIESREAD:
        // The argument is narrowed to int for slot numbers; frequencies below keep the full
        // qint64.
        emit memoriesRead(static_cast<int>(argument));
        break;
    case RN_MEMCLOSE:
        emit memoryWindowCloseRequested(argument);
        break;
    case RN_FREQRADIO1:
        // The slot comes from the code, not the argument: RN_FREQRADIO1 always reports slot 1 and
        // RN_FREQRADIO2 slot 2.
        emit radioTuned(1, argument);
        break;
    case RN_FREQRADIO2:
        emit radioTuned(2, argument);
        break;
    case RN_RADIOACTIVE:
        emit radioActivated(static_cast<int>(argument));
        break;
    case RN_RECALLFIRST:
        emit recallFirstRequested();
        break;
    case RN_STATUSTEXT:
        if (const std::optional<QString> text = StatusTextOf(argument))
            emit statusTextChanged(*text);
        break;
    default:
        break; // other codes change nothing
    }
}

#include "moc_k4_radio_messages.cpp"
