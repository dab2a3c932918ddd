#pragma once

// One event of the scheduled recorder (TK4RecObject): a signal-level log of a frequency sweep
// (Spectrum), of one channel (Channel) or of up to ten channels in turn (MultiChannel), or a
// WAV recording (Audio), on radio 1, radio 2 or both, at a UTC date and time or on chosen
// weekdays. The event keeps its stored fields (those of "RECORDER.K81", rec_file.h) and the
// fields derived from them; what it does while it runs (tuning, sampling, the data log) is
// the sampling unit's, reached through TRecSampling.

#include "audio/recorder/rec_clock.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace kivo::recorder {

class TK4RecObject;

enum class TRecEventType : std::uint8_t { None = 0, Spectrum = 1, Channel = 2, MultiChannel = 3, Audio = 4 };
// Recorder modes: 1 AM, 2 USB, 3 LSB, 4 CW.
enum class TRecMode : std::uint8_t { None = 0, AM = 1, USB = 2, LSB = 3, CW = 4 };
enum class TRecSamplingKind : std::uint8_t { None = 0, Instantaneous = 1, Peak = 2, Average = 3 };

// Radio masks, as the main window counts its radios.
constexpr std::uint8_t kRecRadio1 = 2;
constexpr std::uint8_t kRecRadio2 = 4;
constexpr std::uint8_t kRecBothRadios = kRecRadio1 | kRecRadio2;

constexpr int kRecFrequencySlots = 10;
constexpr int kRecNoFrequency = -1;

// The limits the recorder dialog keeps.
constexpr int kRecMinInterval = 300;
constexpr int kRecMaxInterval = 3000;
constexpr int kRecMaxSamples = 30;
constexpr int kRecMaxSleep = 30;

// The frequency ring of a MultiChannel event: ten slots (-1 empty), a count and the current
// slot, all 1-based as the data log numbers its channels.
class TFreqList {
public:
    TFreqList() { Clear(); }

    void Clear();
    // Takes the value into the first empty slot while fewer than ten are taken.
    void Add(std::int32_t hz);
    // The frequency of the current slot (-1 when it is empty).
    std::int32_t CurrentFrequency() const;
    // The next slot that holds a frequency, after the tenth the first; nothing when empty.
    void Advance();
    void SetCurrent(int index);

    int Count() const { return count_; }
    int Current() const { return current_; }
    std::int32_t Slot(int index) const; // 1 .. 10; -1 outside

private:
    std::array<std::int32_t, kRecFrequencySlots> slots_{};
    int count_ = 0;
    int current_ = 1;
};

// The values a caller gives when it adds or edits an event (the recorder window, Record Now),
// and what the file keeps of it.
struct TRecEventValues {
    std::uint8_t Weekdays = 0; // bit d for DayOfWeek d (1 Sunday .. 7 Saturday); 0 = calendar event
    QString FileName;
    QString Label;
    QString Folder;
    QString LastRun;
    QString FrequencyText;
    std::int32_t Duration = 0; // minutes, 0 = continuous
    std::int32_t Interval = 1000;
    std::int32_t Samples = 1;
    std::int32_t Sleep = 0;
    TRecMode Mode = TRecMode::AM;
    std::uint8_t Radios = kRecRadio1;
    TRecEventType EventType = TRecEventType::Channel;
    TRecSamplingKind Sampling = TRecSamplingKind::Instantaneous;
    QDateTime Start; // UTC
    bool Solar = false;
};

// What a running event asks of the recorder: the container's handlers (the main window's
// answers) as the sampling unit needs them. Radios are 1 or 2.
class TRecEventHost {
public:
    virtual ~TRecEventHost() = default;
    // Whether tuning and level reading reach a main window (OnTune, OnReadLevel assigned).
    virtual bool CanTune() const = 0;
    virtual bool CanReadLevel() const = 0;
    virtual void Tune(int radio, TRecMode mode, std::int32_t hz) = 0;
    virtual int ReadLevel(int eventIndex, int radio) = 0;
    virtual void Log(const QString& text) = 0;
    // Code 2: the recorder's status; code 3: the progress of the event at `eventIndex`.
    virtual void Status(int code, int eventIndex, const QString& text) = 0;
    // The main window's UTC date-time (invalid when no main window answers).
    virtual QDateTime UtcNow() = 0;
    // The local date-time the sampling clocks pause by.
    virtual QDateTime LocalNow() = 0;
    // False when no main window gives the propagation values.
    virtual bool Solar(std::int32_t& flux, std::int32_t& kIndex) = 0;
    // An event starts or stops recording ("REC On").
    virtual void SetRecOn(bool on) = 0;
    // A timer for the event's sampling clock, on the recorder's clock.
    virtual std::unique_ptr<TRecTimer> MakeTimer() = 0;
};

// Sampling states of an event's clock.
enum class TRecClockState : std::uint8_t { NotStarted = 0, Sampling = 1, Pausing = 2 };

// What an event does while it runs: tunes its radios, samples levels into its data log. The
// sampling unit makes one per event (TRecSamplingFactory); the scheduler only starts and stops
// it and asks whether a sweep is complete.
class TRecSampling {
public:
    virtual ~TRecSampling() = default;
    virtual void StartSampling() = 0;
    virtual void StopSampling() = 0;
    // Current frequency = hz; each radio of the event is tuned to it in the event's mode.
    virtual void Tune(std::int32_t hz) = 0;
    virtual TRecClockState ClockState() const = 0;
    // A Spectrum event went through its whole range.
    virtual bool SweepComplete() const = 0;
};

using TRecSamplingFactory = std::unique_ptr<TRecSampling> (*)(TK4RecObject& event, TRecEventHost& host);

class TK4RecObject {
public:
    TK4RecObject();
    ~TK4RecObject();
    TK4RecObject(const TK4RecObject&) = delete;
    TK4RecObject& operator=(const TK4RecObject&) = delete;

    // Stored fields.
    std::uint8_t Weekdays() const { return weekdays_; }
    void SetWeekdays(std::uint8_t bits);
    const QString& FileName() const { return fileName_; }
    // An empty name becomes the present local date-time ("yyyymmddhhnnss").
    void SetFileName(const QString& name);
    const QString& Label() const { return label_; }
    void SetLabel(const QString& text) { label_ = text; }
    const QString& Folder() const { return folder_; }
    void SetFolder(const QString& folder) { folder_ = folder; }
    const QString& FrequencyText() const { return frequencyText_; }
    // Parses the kHz list into Frequencies and, by the type at that moment, FirstFrequency
    // and Step.
    void SetFrequencyText(const QString& text);
    std::int32_t FirstFrequency() const { return firstFrequency_; }
    void SetFirstFrequency(std::int32_t hz) { firstFrequency_ = hz; }
    TRecMode Mode() const { return mode_; }
    void SetMode(TRecMode mode) { mode_ = mode; }
    std::uint8_t Radios() const { return radios_; }
    void SetRadios(std::uint8_t mask) { radios_ = mask & kRecBothRadios; }
    bool UsesRadio(int radio) const { return (radios_ & (radio == 1 ? kRecRadio1 : kRecRadio2)) != 0; }
    TRecEventType EventType() const { return eventType_; }
    void SetEventType(TRecEventType type) { eventType_ = type; }
    std::int32_t Interval() const { return interval_; }
    void SetInterval(std::int32_t ms) { interval_ = ms; }
    std::int32_t Samples() const { return samples_; }
    void SetSamples(std::int32_t n) { samples_ = n; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    TRecSamplingKind Sampling() const { return sampling_; }
    void SetSampling(TRecSamplingKind kind) { sampling_ = kind; }
    std::int32_t Sleep() const { return sleep_; }
    void SetSleep(std::int32_t minutes) { sleep_ = minutes; }
    const QDateTime& Start() const { return start_; }
    void SetStart(const QDateTime& utc);
    const QDateTime& PreStart() const { return preStart_; }
    void SetPreStart(const QDateTime& utc) { preStart_ = utc; }
    std::int32_t Duration() const { return duration_; }
    void SetDuration(std::int32_t minutes);
    const QString& LastRun() const { return lastRun_; }
    void SetLastRun(const QString& text) { lastRun_ = text; }
    bool Solar() const { return solar_; }
    void SetSolar(bool on) { solar_ = on; }

    // The stored texts of the weekday and radio sets ("246", "12").
    QString WeekdayText() const;
    void SetWeekdayText(const QString& digits);
    QString RadioText() const;
    void SetRadioText(const QString& digits);
    // The weekdays' short names of the locale, Sunday first, joined by ",".
    QString WeekdayNames() const;
    bool RunsOn(int dayOfWeek) const { return dayOfWeek >= 1 && dayOfWeek <= 7 && (weekdays_ >> dayOfWeek) & 1; }

    // Derived fields.
    std::int32_t Frequency(int slot) const; // 1 .. 10; -1 when empty or outside
    std::int32_t Step() const { return step_; }
    void SetStep(std::int32_t hz) { step_ = hz; }
    // Start + Duration, or Start + 365 days for a continuous event.
    const QDateTime& End() const { return end_; }
    // Start less 10 s for one radio or 20 s for both, 10 s more for an Audio event.
    QDateTime PreStartTime() const;

    // Run-time fields.
    bool Done() const { return done_; }
    void SetDone(bool done) { done_ = done; }
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    // The radio's frequency and mode before the recording, restored when it ends.
    void KeepRadio(int radio, std::int32_t hz, std::int32_t mode);
    std::int32_t KeptFrequency(int radio) const;
    std::int32_t KeptMode(int radio) const;

    // All stored values but Enabled, FirstFrequency and PreStart, through the setters.
    void Apply(const TRecEventValues& values);
    TRecEventValues Values() const;

    // The sampling of the event while it runs (none until the container gives it one).
    TRecSampling* SamplingUnit() const { return samplingUnit_.get(); }
    void SetSamplingUnit(std::unique_ptr<TRecSampling> unit);

    // Helpers for the sampling unit: the event's clock state and sweep flag when it has none.
    TRecClockState ClockState() const;
    bool SweepComplete() const;

private:
    std::uint8_t weekdays_ = 0;
    QString fileName_;
    QString label_;
    QString folder_;
    QString frequencyText_;
    std::int32_t firstFrequency_ = 0;
    TRecMode mode_ = TRecMode::None;
    std::uint8_t radios_ = 0;
    TRecEventType eventType_ = TRecEventType::None;
    std::int32_t interval_ = 0;
    std::int32_t samples_ = 0;
    bool enabled_ = false;
    TRecSamplingKind sampling_ = TRecSamplingKind::None;
    std::int32_t sleep_ = 0;
    QDateTime start_;
    QDateTime preStart_;
    std::int32_t duration_ = 0;
    QString lastRun_;
    bool solar_ = false;

    std::array<std::int32_t, kRecFrequencySlots> frequencies_{};
    std::int32_t step_ = 0;
    QDateTime end_;
    bool done_ = false;
    int index_ = 0;
    std::array<std::int32_t, 2> keptHz_{};
    std::array<std::int32_t, 2> keptMode_{};
    std::unique_ptr<TRecSampling> samplingUnit_;

    void updateEnd();
};

} // namespace kivo::recorder
