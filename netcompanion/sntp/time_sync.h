#pragma once

// TTimeSync: the window's two time-server operations, Test (one exchange, its delay shown)
// and Synchronise (one exchange, then the clock set through a TClockSetter), with the texts
// the status bar and the log show. The update run synchronises through it too.
//
// Each request ends with exactly one finished(); requests made while one runs wait their
// turn and run in the order they were made. A clock that would move by more than
// kStepSanityBoundSeconds is set only when the window's confirmation says yes; without a
// confirmation set, such a step is refused.

#include "netcompanion/sntp/hv_sntp2.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace kivo::net {

class TClockSetter;

class TTimeSync : public QObject {
    Q_OBJECT
public:
    static constexpr double kStepSanityBoundSeconds = 1000.0;

    // Asks the user whether the clock may move by stepSeconds (positive: forward); the answer
    // may come later, from an event of the window.
    using ConfirmStep = std::function<void(double stepSeconds, std::function<void(bool)> answer)>;

    explicit TTimeSync(TClockSetter& setter, QObject* parent = nullptr);

    void setConfirmStep(ConfirmStep confirm) { confirm_ = std::move(confirm); }
    // A question left unanswered this long is taken as No and reported (a minute unless set),
    // so that a run waiting for this synchronisation ends.
    void setConfirmTimeout(int ms) { confirmTimeoutMs_ = ms; }
    void setReceiveTimeout(int ms) { sntp_.setReceiveTimeout(ms); }
    void setEarliestTime(TUtcTime earliest) { sntp_.setEarliestTime(earliest); }

    // Sets the clock from the server `name` ("host" or "host:port").
    void SyncFromTimeServer(const QString& name);
    // Queries the server `name` and shows its delay.
    void TestTimeServer(const QString& name);

    bool busy() const { return current_.has_value(); }
    // The offset of the last successful synchronisation (how far the clock was behind).
    std::chrono::nanoseconds lastOffset() const { return lastOffset_; }

    // "  h.nn.ss.zzz" of an offset (a negative one gets a '-' before the hours).
    static QString formatOffset(std::chrono::nanoseconds offset);
    // The delay's millisecond part as three digits ("007").
    static QString formatPing(std::chrono::nanoseconds delay);

signals:
    void status(const QString& text, bool logged);
    void finished(bool ok);

private:
    enum class Kind { Test, Sync };
    struct Request {
        Kind kind;
        QString name;
    };

    void enqueue(Kind kind, const QString& name);
    void startNext();
    void queried(bool ok);
    void setClock();
    void clockSet(bool ok, const QString& reason);
    void end(bool ok);
    void syncFailed(const QString& reason);

    TClockSetter& setter_;
    ThvSNTP sntp_;
    ConfirmStep confirm_;
    std::deque<Request> queue_;
    std::optional<Request> current_;
    std::chrono::nanoseconds lastOffset_ {0};
    std::chrono::nanoseconds pendingOffset_ {0};
    int confirmation_ = 0; // counts confirmations, so a late answer to an old one is ignored
    int confirmTimeoutMs_ = 60 * 1000;
    bool awaitingClock_ = false;
};

} // namespace kivo::net
