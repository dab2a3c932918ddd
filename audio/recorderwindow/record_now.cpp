/*
 * Runs one recording on demand from the Record Now dialog. Start adds a copy of the chosen event
 * to the container, dated now, and pre-starts it. After kStartWaitMs it starts the copy and runs
 * the clock timer. Each tick updates the countdown and calls the container's Tick. finish is the
 * single way out, whether the user stops, the recorder completes or a step fails: it stops the
 * timer, removes the callbacks, resets the state and deletes the copy. copy_ and run_ are shared
 * by these steps and tell a pending wait or deferred completion whether its run is still current.
 */
#include "audio/recorderwindow/record_now.h"

#include "audio/recorder/rec_sampling.h"
#include "audio/recorderwindow/rec_list_line.h"
#include "audio/recorderwindow/rec_utc_now.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_common.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLCDNumber>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kivo::recorder {

namespace {

// Each tick both refreshes the countdown and drives the container's Tick.
constexpr int kClockMs = 400;
// The radios are given this long between pre-start and start.
constexpr int kStartWaitMs = 2000;

} // namespace

TfrmRecordNow::TfrmRecordNow(QWidget* parent)
    : QDialog(parent), ask_(MessageBoxAsk(this))
{
    setObjectName(QStringLiteral("frmRecordNow"));
    setWindowTitle(QStringLiteral("Record Now"));
    // The single-shot timer is tied to the dialog, so a wait still pending when the dialog is
    // destroyed never fires.
    startWait_ = [this](std::function<void()> then) { QTimer::singleShot(kStartWaitMs, this, std::move(then)); };

    cboSelectRecord = new QComboBox(this);
    cboSelectRecord->setObjectName(QStringLiteral("cboSelectRecord"));
    cboSelectRecord->setMinimumWidth(320);
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().height() * 2);
    lblStatus->setWordWrap(true);
    // Eight digits fit the "hh:mm:ss" text; the day counter's three fit kMaxCounterDays.
    VrClock1 = new QLCDNumber(8, this);
    VrClock1->setObjectName(QStringLiteral("VrClock1"));
    VrClock1->setSegmentStyle(QLCDNumber::Flat);
    VrClock1->setMinimumHeight(40);
    VrDays = new QLCDNumber(3, this);
    VrDays->setObjectName(QStringLiteral("VrDays"));
    VrDays->setSegmentStyle(QLCDNumber::Flat);
    VrDays->setMinimumHeight(40);
    clockRecNow = new QTimer(this);
    clockRecNow->setObjectName(QStringLiteral("clockRecNow"));
    clockRecNow->setInterval(kClockMs);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Recording"), this));
    layout->addWidget(cboSelectRecord);
    auto* clocks = new QHBoxLayout;
    clocks->addWidget(VrDays);
    clocks->addWidget(VrClock1, 1);
    layout->addLayout(clocks);
    layout->addWidget(lblStatus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnStart, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("Record Now Start"), TErrorReport::Show, [this] { Start(); });
    });
    connect(btnStop, &QPushButton::clicked, this, [this] {
        RunGuarded(QStringLiteral("Record Now Stop"), TErrorReport::Show, [this] { Stop(); });
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(clockRecNow, &QTimer::timeout, this, [this] {
        RunGuarded(QStringLiteral("Record Now Clock"), TErrorReport::Log, [this] { ClockTick(); });
    });
    // The dialog opens idle: only Start and Close are shown.
    showIdle();
}

TfrmRecordNow::~TfrmRecordNow()
{
    // Stop does nothing when no recording runs.
    Stop();
}

void TfrmRecordNow::SetContainer(TK4RecContainer* container)
{
    container_ = container;
    cboSelectRecord->clear();
    if (!container_)
        return;
    // Combo index i is container event i, and Start uses the current index as the event index.
    for (int i = 0; i < container_->Count(); ++i)
        cboSelectRecord->addItem(RecChoiceLine(container_->Event(i)));
    cboSelectRecord->setCurrentIndex(container_->Count() > 0 ? 0 : -1);
}

QDateTime TfrmRecordNow::utcNow() const
{
    // A utcNow_ function, when set, replaces the clock.
    return utcNow_ ? utcNow_() : RecUtcNow(container_);
}

void TfrmRecordNow::showIdle()
{
    VrClock1->hide();
    VrDays->hide();
    btnStop->hide();
    btnStart->show();
    btnClose->show();
    cboSelectRecord->setEnabled(true);
}

void TfrmRecordNow::showCountdown(const TCountdownShown& shown)
{
    shown_ = shown;
    VrClock1->display(QStringLiteral("%1:%2:%3")
                          .arg(shown.hours, 2, 10, QLatin1Char('0'))
                          .arg(shown.minutes, 2, 10, QLatin1Char('0'))
                          .arg(shown.seconds, 2, 10, QLatin1Char('0')));
    // The days are set even while the counter is hidden.
    VrDays->display(shown.days);
    VrDays->setVisible(shown.daysShown);
}

void TfrmRecordNow::Start()
{
    const int chosen = cboSelectRecord->currentIndex();
    if (!container_ || Recording() || !container_->Valid(chosen))
        return;
    // Status texts go to lblStatus until finish clears the callback.
    container_->OnStatus = [this](int, int, const QString& text) { lblStatus->setText(text); };
    // The recording runs on a copy of the chosen event's values, so the listed event itself is not
    // started.
    const int index = container_->AddEvent(container_->Event(chosen).Values());
    if (index == kRecNone) {
        container_->OnStatus = nullptr;
        ask_(QMessageBox::Warning, QStringLiteral("The recorder is recording already"), QMessageBox::Ok);
        return;
    }
    copy_ = index;
    const QDateTime now = utcNow();
    container_->SetStart(index, now);
    container_->SetPreStart(index, container_->Event(index).PreStartTime());
    completed_ = false;
    // The recorder reports the end from inside its tick: the copy goes once the tick is over.
    container_->OnCompleted = [this] {
        completed_ = true;
        QTimer::singleShot(0, this, [this] {
            if (Recording())
                finish(false);
        });
    };
    // A failed pre-start deletes the copy without stopping it.
    if (!container_->PreStartEvent(index)) {
        finish(false);
        return;
    }
    // finish increments run_. If the user starts (run 1), stops within the wait (run_ 2) and
    // starts again (run 3), the first wait's callback carries 1 and is ignored.
    const unsigned run = ++run_;
    startWait_([this, index, now, run] {
        RunGuarded(QStringLiteral("Record Now Start"), TErrorReport::Show, [&] { startCopy(index, now, run); });
    });
}

void TfrmRecordNow::startCopy(int index, const QDateTime& now, unsigned run)
{
    // Stopped or closed meanwhile, perhaps started again: that run is not this one.
    if (run != run_ || !Recording() || copy_ != index || !container_)
        return;
    if (!container_->StartEvent(index)) {
        finish(false);
        return;
    }
    container_->SetState(TRecState::Running);
    const TK4RecObject& event = container_->Event(index);
    // Non-Spectrum events give Duration in minutes: 90 becomes 5400 s, and 0 means continuous.
    if (event.EventType() == TRecEventType::Spectrum)
        lengthSeconds_ = SpectrumDurationSeconds(event);
    else
        lengthSeconds_ = std::int64_t{event.Duration()} * 60;
    // The start moment is the one taken in Start, so the first tick after the wait already counts
    // about 2000 ms elapsed.
    startMoment_ = now;
    clockRecNow->start();
    showCountdown(Countdown(lengthSeconds_, 0));
    // The day counter's visibility was set by showCountdown.
    VrClock1->show();
    btnStop->show();
    btnStart->hide();
    btnClose->hide();
    cboSelectRecord->setEnabled(false);
}

void TfrmRecordNow::ClockTick()
{
    if (!Recording())
        return;
    const QDateTime now = utcNow();
    // The countdown is drawn before Tick, which may report completion; the finish that follows is
    // deferred.
    showCountdown(Countdown(lengthSeconds_, startMoment_.msecsTo(now)));
    container_->Tick(now);
}

void TfrmRecordNow::Stop()
{
    // A completed event ended by itself, so it is not stopped again, only cleaned up.
    if (Recording())
        finish(!completed_);
}

void TfrmRecordNow::finish(bool stopEvent)
{
    // Clearing copy_ and bumping run_ first makes any pending startCopy or deferred completion see
    // no recording.
    const int index = copy_;
    copy_ = kRecNone;
    ++run_;
    clockRecNow->stop();
    if (container_) {
        if (stopEvent && container_->Valid(index))
            container_->StopEvent(index);
        container_->OnStatus = nullptr;
        container_->OnCompleted = nullptr;
        // The state returns to Waiting only if no other event is running.
        if (container_->State() == TRecState::Running && container_->Running() == kRecNone)
            container_->SetState(TRecState::Waiting);
        // Deleting the copy leaves the container's event list as it was before Start.
        if (container_->Valid(index))
            container_->DeleteEvent(index);
    }
    lblStatus->clear();
    showIdle();
}

void TfrmRecordNow::reject()
{
    // Closing the dialog ends its recording.
    Stop();
    QDialog::reject();
}

} // namespace kivo::recorder

#include "moc_record_now.cpp"
