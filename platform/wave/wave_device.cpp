#include "platform/wave/wave_device.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <utility>

namespace kivo::wave {

// A QObject on the owning thread: what is posted to it runs there. Deleting it drops what is
// still posted; while one of its deliveries runs (which may destroy the device) it is only
// marked closed and deleted later.
class WaveEventPoster::Receiver : public QObject {
public:
    explicit Receiver(WaveDeviceEvents events)
        : events_(std::move(events))
    {
    }

    template <class F>
    void post(F&& f)
    {
        QMetaObject::invokeMethod(
            this,
            [this, f = std::forward<F>(f)] {
                if (closed_)
                    return;
                ++delivering_;
                f(events_);
                if (--delivering_ == 0 && closed_)
                    deleteLater();
            },
            Qt::QueuedConnection);
    }

    void close()
    {
        closed_ = true;
        if (delivering_ == 0)
            delete this;
    }

private:
    WaveDeviceEvents events_;
    std::atomic<bool> closed_ {false};
    int delivering_ = 0;
};

WaveEventPoster::WaveEventPoster(WaveDeviceEvents events)
    : receiver_(new Receiver(std::move(events)))
{
}

WaveEventPoster::~WaveEventPoster()
{
    close();
}

void WaveEventPoster::postDone(const WaveBufferPtr& buffer)
{
    if (receiver_)
        receiver_->post([buffer](WaveDeviceEvents& e) {
            if (e.bufferDone)
                e.bufferDone(buffer);
        });
}

void WaveEventPoster::postProblem(const QString& text, bool lost)
{
    if (receiver_)
        receiver_->post([text, lost](WaveDeviceEvents& e) {
            if (e.problem)
                e.problem(text, lost);
        });
}

void WaveEventPoster::close()
{
    if (receiver_) {
        std::exchange(receiver_, nullptr)->close();
    }
}

} // namespace kivo::wave
