#include "audio/recorder/rec_clock.h"

#include <QTimer>

namespace kivo::recorder {

namespace {

class QtRecTimer : public TRecTimer {
public:
    QtRecTimer()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (OnTimer)
                OnTimer();
        });
    }
    void SetInterval(int ms) override { timer_.setInterval(ms); }
    int Interval() const override { return timer_.interval(); }
    void SetEnabled(bool on) override
    {
        if (on && !timer_.isActive())
            timer_.start();
        else if (!on)
            timer_.stop();
    }
    bool Enabled() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<TRecTimer> TRecSystemClock::MakeTimer()
{
    return std::make_unique<QtRecTimer>();
}

QDateTime TRecSystemClock::LocalNow()
{
    return QDateTime::currentDateTime();
}

} // namespace kivo::recorder
