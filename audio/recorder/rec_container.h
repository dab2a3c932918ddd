#pragma once

// The scheduled recorder (TK4RecContainer): owns the list of events (rec_object.h), keeps it
// in "RECORDER.K81" (rec_file.h) and runs it. A timer ticks every 5 s on the main window's UTC
// time, aligned to seconds that are multiples of 5; each tick runs the scheduler:
//
//   waiting (1) --PreStart of the next due event--> pre-started (2): its radios (and, for an
//   Audio event, the audio window) are prepared;
//   pre-started --Start--> running (3): the radios' frequency and mode are kept, the event's
//   sampling (or recording) starts;
//   running --End + 10 s, or a Spectrum sweep complete--> waiting: the event stops, its radios
//   are tuned back and released, the audio window stops, the event is Done for the day (a
//   calendar event is also unticked).
//
// Whatever was prepared is released on every path that does not reach the end: a radio that
// is not open at the start time, a request that fails, the scheduler turned off while an event
// runs. Missed starts (the program was closed, the computer slept, another event held the
// radios) are never run late: the event's last run says "Missed on ...", the log says so once
// and a one-time event is unticked. Done is cleared when the UTC date changes.
//
// An Audio event's recording is asked how it went while it runs and when it ends: a recording
// that failed or wrote no audio ends the run as "Failed on ... UTC: <reason>", with an error
// in the log and on the status bar. Each run of a recurring Audio event records to a name of
// its own (the event's file name with the run's UTC date and time), and an existing
// recording is never written over (a numbered name is taken instead).
//
// The container never touches a radio, the audio window or the clock itself: it asks the
// main window through TRecorderRequests (Connect) and learns the assigned and open radios
// from it. Its timers come from a TRecClock (tests give their own).

#include "audio/recorder/rec_clock.h"
#include "audio/recorder/rec_file_names.h"
#include "audio/recorder/rec_object.h"
#include "audio/recorder/k4_recorder_link.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kivo::recorder {

enum class TRecState : std::uint8_t { Waiting = 1, PreStarted = 2, Running = 3 };

// OnListChange codes.
enum class TRecListChange : std::uint8_t { Added = 1, Deleted = 2, Changed = 3, Reloaded = 4 };

constexpr int kRecTimerMs = 5000;
constexpr int kRecNone = -1;

class TK4RecContainer : public kivo::shell::TRecorderLink, public TRecEventHost {
public:
    // The clock defaults to the system's; a test passes its own (kept, not owned).
    explicit TK4RecContainer(TRecClock* clock = nullptr);
    ~TK4RecContainer() override;
    TK4RecContainer(const TK4RecContainer&) = delete;
    TK4RecContainer& operator=(const TK4RecContainer&) = delete;

    // What the main window tells the recorder.
    void Connect(kivo::shell::TRecorderRequests& answers) override;
    void SetOpenRadios(int bits) override;
    void SetAssignedRadios(int bits) override;
    void SetSchedulerEnabled(bool on) override;
    bool StartUp(const QString& userFolder) override;
    void SaveIfModified() override;

    // The maker of each running event's sampling unit (rec_sampling.h's, unless a test gives
    // its own).
    void SetSamplingFactory(TRecSamplingFactory factory);

    // The list.
    int Count() const { return static_cast<int>(events_.size()); }
    int EnabledCount() const;
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    const TK4RecObject& Event(int index) const { return *events_.at(static_cast<std::size_t>(index)); }
    TK4RecObject& Event(int index) { return *events_.at(static_cast<std::size_t>(index)); }
    // Setters by index that mark the list Modified while Tracking. SetEnabled also refreshes
    // the REC status text.
    void SetEnabled(int index, bool on);
    void SetStart(int index, const QDateTime& utc);
    void SetPreStart(int index, const QDateTime& utc);
    void SetLastRun(int index, const QString& text);

    // Adds an event (not enabled, not done, PreStart computed) and returns its index; adds
    // nothing and returns kRecNone while an event records.
    int AddEvent(const TRecEventValues& values);
    void EditEvent(int index, bool enabled, const TRecEventValues& values);
    void DeleteEvent(int index);

    // "RECORDER.K81" in Folder. Loading replaces the list; a damaged file gives the whole
    // events before the damage, is reported (returned, logged and kept for LoadDamage) and
    // copied under a name of its own that no save touches.
    bool LoadFromFile(QString* error = nullptr);
    // What the last load found damaged (how many events were read, where the copy is), or
    // empty; the recorder window shows it when it opens.
    const QString& LoadDamage() const { return loadDamage_; }
    void ClearLoadDamage() { loadDamage_.clear(); }
    bool SaveToFile(QString* error = nullptr);
    QString FilePath() const;

    const QString& Folder() const { return folder_; }
    void SetFolder(const QString& folder) { folder_ = folder; }
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    int Version() const { return 1; }
    int Selected() const { return selected_; }
    void SetSelected(int index) { selected_ = index; }
    bool Tracking() const { return tracking_; }
    void SetTracking(bool on) { tracking_ = on; }
    bool Modified() const { return modified_; }
    bool RecOn() const { return recOn_; }
    int AssignedRadios() const { return assignedRadios_; }
    int OpenRadios() const { return openRadios_; }
    bool SchedulerEnabled() const { return schedulerEnabled_; }
    TRecState State() const { return state_; }
    // Record Now runs an event by hand and sets Running itself.
    void SetState(TRecState state) { state_ = state; }
    int Running() const { return running_; }

    // The scheduler's steps, also driven by hand by Record Now. PreStartEvent and StartEvent
    // return false (having released what they prepared) when a step fails.
    bool PreStartEvent(int index);
    bool StartEvent(int index);
    void StopEvent(int index);
    void Tick(const QDateTime& utcNow);
    // The timer's tick: aligns the timer to UTC seconds that are multiples of 5, then Tick.
    void TimerTick();
    TRecTimer& Timer() { return *timer_; }

    // "Record <a> overlaps with Record <b>." for the enabled events that overlap on
    // `utcNow`'s day, or empty.
    QString CheckOverlaps(const QDateTime& utcNow) const;
    QString CheckOverlaps();

    // The recorder window and the Record Now dialog.
    std::function<void(TRecListChange code, int index)> OnListChange;
    std::function<void()> OnCompleted;
    // When set, status and progress texts go here instead of the main window's status bar.
    std::function<void(int code, int index, const QString& text)> OnStatus;

    // TRecEventHost: what the running events ask.
    bool CanTune() const override { return answers_ != nullptr; }
    bool CanReadLevel() const override { return answers_ != nullptr; }
    void Tune(int radio, TRecMode mode, std::int32_t hz) override;
    int ReadLevel(int eventIndex, int radio) override;
    void Log(const QString& text) override;
    void Status(int code, int eventIndex, const QString& text) override;
    QDateTime UtcNow() override;
    QDateTime LocalNow() override;
    bool Solar(std::int32_t& flux, std::int32_t& kIndex) override;
    void SetRecOn(bool on) override;
    std::unique_ptr<TRecTimer> MakeTimer() override;

private:
    TRecClock* clock_;
    std::unique_ptr<TRecClock> ownClock_;
    std::unique_ptr<TRecTimer> timer_;
    kivo::shell::TRecorderRequests* answers_ = nullptr;
    TRecSamplingFactory samplingFactory_;
    std::vector<std::unique_ptr<TK4RecObject>> events_;

    QString folder_;
    QString loadDamage_;
    QString fileName_ = QStringLiteral("RECORDER.K81");
    int selected_ = 0;
    bool tracking_ = false;
    bool modified_ = false;
    bool recOn_ = false;
    int assignedRadios_ = 0;
    int openRadios_ = 0;
    bool schedulerEnabled_ = false;
    TRecState state_ = TRecState::Waiting;
    int running_ = kRecNone;

    bool finished_ = false;
    QDateTime mark_;
    QDate lastDate_;
    // What PreStartEvent and StartEvent prepared, released by Release.
    int preparedRadios_ = 0;
    int keptRadios_ = 0;
    bool audioPrepared_ = false;
    bool sampling_ = false;
    // Why the running event's recording wrote no audio or stopped, as the audio window says.
    QString audioFailure_;

    // A change of the event at `index` through `change`: marks the list Modified while Tracking.
    template <class Change>
    void modify(int index, Change&& change);
    void changed(TRecListChange code, int index);
    void renumber();
    QString recStatusText() const;
    void release(TK4RecObject& event);
    // Releases what the event's start prepared; logs why it did not start (unless empty).
    void abandon(int index, const QString& why);
    // The running event ends without the recording it was for: stopped and released, its
    // last run "Failed on ... UTC: why", an error in the log, the status panel says so.
    void failRun(int index, const QString& why);
    void reportFailed(int index, const QString& why);
    // A start that passed unrun: "Missed on ..." once, Done; a one-time event is unticked.
    void missRun(int index);

    // The steps of a tick, in the order Tick takes them; each does nothing unless the
    // scheduler is where the step applies.
    // A new UTC date: every event may run again (Done cleared).
    void clearDoneOnNewDay(const QDate& today);
    // The running event that reached its end (checkRunEnd, a tick before) and is no longer
    // sampling is stopped, and its last run says how it went.
    void completeFinishedRun(const QDateTime& now);
    // A running event that stopped recording by itself (its sampling failed) is stopped, and
    // everything it held is released.
    void stopRunThatStoppedRecording();
    // While waiting: the next due event is pre-started; one whose pre-start fails is Done.
    void preStartNextDueEvent(const QDateTime& now);
    // The first event, in list order, that is enabled, not Done, has all its radios assigned,
    // and whose pre-start has passed but not its start (a weekday event placed on today's
    // or, just before midnight, tomorrow's date); kRecNone when none is. A start passed on
    // the way is missed.
    int nextDueEvent(const QDateTime& now);
    // The pre-started event whose start time has come starts, unless the start is long past
    // (missed: the computer slept) or one of its radios is not open (unticked); either way what
    // it prepared is released. A start that fails makes it Done.
    void startPreStartedEvent(const QDateTime& now);
    // A running Audio event whose recording failed (as the audio window tells) ends now, as
    // failed, with its reason.
    void failRunWhoseRecordingFailed();
    // Whether the running event has reached its end: its End plus a stop margin, or a
    // Spectrum sweep complete. The next tick completes it.
    void checkRunEnd(const QDateTime& now);
};

} // namespace kivo::recorder
