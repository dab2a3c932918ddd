#include "platform/rtl/second_clock.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>

#include <algorithm>

namespace kivo {

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

SecondClock::SecondClock(QObject* parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SecondClock::fire);
}

void SecondClock::setSlack(int ms)
{
    slackMs_ = std::clamp(ms, 0, 900);
    if (active_ && !riding_)
        armOwnWakeUp();
}

void SecondClock::start()
{
    lastSecond_ = nowMs() / 1000;
    active_ = true;
    riding_ = false;
    if (!watching_) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
            watching_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &SecondClock::beforeSleep);
    }
    armOwnWakeUp();
}

void SecondClock::stop()
{
    active_ = false;
    riding_ = false;
    timer_.stop();
    disconnect(watching_);
    watching_ = {};
}

void SecondClock::beforeSleep()
{
    if (!active_ || riding_ || nowMs() / 1000 == lastSecond_)
        return;
    // Awake anyway and the second has changed: the tick runs before the thread sleeps.
    riding_ = true;
    timer_.start(0);
}

void SecondClock::fire()
{
    if (!active_)
        return;
    const qint64 second = nowMs() / 1000;
    if (second == lastSecond_) {
        // Woken a little before the new second (a coarse timer may come early): wait for it.
        armOwnWakeUp();
        return;
    }
    ++(riding_ ? ridden_ : own_);
    lastSecond_ = second;
    riding_ = false;
    armOwnWakeUp();
    emit ticked();
}

void SecondClock::armOwnWakeUp()
{
    const qint64 now = nowMs();
    const qint64 nextSecond = (now / 1000 + 1) * 1000;
    timer_.start(int(nextSecond - now) + slackMs_);
}

} // namespace kivo
