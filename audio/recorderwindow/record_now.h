#pragma once

// The Record Now dialog (TfrmRecordNow): runs a copy of one of the recorder's events at once,
// shows the recorder's progress and counts down to the end. Start copies the chosen event,
// starts the copy now and drives the recorder's steps by hand (pre-start, a two-second wait
// for the radios, start); the 400 ms clock counts down and lets the recorder finish the copy
// at its end. Stop, the end of the recording and closing the dialog all stop it and delete
// the copy, so no event is left behind in the list.

#include "audio/recorder/rec_container.h"
#include "audio/recorderwindow/rec_countdown.h"
#include "audio/recorderwindow/rec_message.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLCDNumber;
class QPushButton;
class QTimer;

namespace kivo::recorder {

class TfrmRecordNow : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecordNow(QWidget* parent = nullptr);
    ~TfrmRecordNow() override;

    // Offers every event of `container` ("CH: Label [frequencies]") and selects the first.
    void SetContainer(TK4RecContainer* container);

    // The buttons and the clock's tick, as the dialog runs them.
    void Start();
    void Stop();
    void ClockTick();
    // The copy runs.
    bool Recording() const { return copy_ != kRecNone; }
    // The copy's index in the list while it runs.
    int CopyIndex() const { return copy_; }
    // What the clock and the day counter show.
    const TCountdownShown& Shown() const { return shown_; }
    // The countdown's length in seconds (0: continuous).
    std::int64_t LengthSeconds() const { return lengthSeconds_; }

    // The wait between pre-start and start: it calls `then` once the radios had their time.
    using TStartWait = std::function<void(std::function<void()> then)>;

    // What tests replace: the UTC time (default: the main window's through the container, else
    // the system's), the wait between pre-start and start (default: a two-second timer; the
    // dialog goes on answering meanwhile) and the boxes.
    void setUtcNow(std::function<QDateTime()> now) { utcNow_ = std::move(now); }
    void setStartWait(TStartWait wait) { startWait_ = std::move(wait); }
    void setAsk(TRecAsk ask) { ask_ = std::move(ask); }

    void reject() override;

    QComboBox* cboSelectRecord = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* lblStatus = nullptr;
    QLCDNumber* VrClock1 = nullptr;
    QLCDNumber* VrDays = nullptr;
    QTimer* clockRecNow = nullptr;

private:
    QDateTime utcNow() const;
    void showCountdown(const TCountdownShown& shown);
    // Ends the run: `stopEvent` when the recorder has not stopped the copy itself.
    void finish(bool stopEvent);
    // The start after the pre-start's wait, for the copy of run `run`.
    void startCopy(int index, const QDateTime& now, unsigned run);
    void showIdle();

    TK4RecContainer* container_ = nullptr;
    int copy_ = kRecNone;
    // Counts the runs: a start whose run ended while it waited does nothing.
    unsigned run_ = 0;
    bool completed_ = false; // the recorder stopped the copy itself
    QDateTime startMoment_;
    std::int64_t lengthSeconds_ = 0;
    TCountdownShown shown_;
    std::function<QDateTime()> utcNow_;
    TStartWait startWait_;
    TRecAsk ask_;
};

} // namespace kivo::recorder
