#include "shell/main/k4_online_check.h"

#include "shell/common/kivo4_common.h"

#include <QtConcurrent/QtConcurrentRun>

TCheckOnline::TCheckOnline(QObject* parent)
    : QObject(parent)
{
    connect(&watcher_, &QFutureWatcherBase::finished, this, [this] {
        running_ = false;
        emit done(watcher_.result());
    });
}

TCheckOnline::~TCheckOnline()
{
    waitForFinished();
}

bool TCheckOnline::start()
{
    if (running_)
        return false;
    running_ = true;
    watcher_.setFuture(QtConcurrent::run([] {
        TOnlineCheckResult r;
        r.online = kivo::GetOnlineState(r.modem, r.text);
        return r;
    }));
    return true;
}

void TCheckOnline::waitForFinished()
{
    watcher_.disconnect(this);
    watcher_.waitForFinished();
    running_ = false;
}
