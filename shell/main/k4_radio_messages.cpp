#include "shell/main/k4_radio_messages.h"

#include <QMetaObject>

TRadioMessages::TRadioMessages(QObject* parent)
    : QObject(parent)
{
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
    QMetaObject::invokeMethod(this, [this, code, argument] { emit radioNotified(code, argument); },
                              Qt::QueuedConnection);
}

void TRadioMessages::SendRadioNotify(int code, qint64 argument)
{
    emit radioNotified(code, argument);
}
