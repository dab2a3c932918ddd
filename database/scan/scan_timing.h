#pragma once

// The clock and the one timer a scan runs on. The container asks for a wait (start(ms)) and
// is called back when it is over; it never waits in a loop. The window uses QtScanTiming;
// tests drive a fake that moves its clock by hand.

#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace kivo::scan {

class ScanTiming {
public:
    virtual ~ScanTiming() = default;
    // Milliseconds on a steady clock (wraps like a 32-bit tick count).
    virtual std::uint32_t nowMs() const = 0;
    // (Re)starts the repeating timer: the callback set with setTimeout() runs every `ms`.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
    void setTimeout(std::function<void()> callback) { timeout_ = std::move(callback); }

protected:
    void fire()
    {
        if (timeout_)
            timeout_();
    }

private:
    std::function<void()> timeout_;
};

// A QTimer on the calling thread's event loop and a monotonic clock.
class QtScanTiming final : public ScanTiming {
public:
    QtScanTiming();
    std::uint32_t nowMs() const override;
    void start(int ms) override;
    void stop() override;
    bool active() const override;

private:
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace kivo::scan
