#pragma once

// One scan: a profile (equally spaced channels swept to draw a bar graph of signal levels) or a
// scan list (named channels on which the scanner waits for a signal, stays while it lasts and
// moves on). The container owns its channels, its settings, its file and the scan state
// machine; it runs on the timer and clock of a ScanTiming and never talks to a radio itself:
// its owner's ScanEvents tune the radio and read its signal level.
//
// Scanning: Start(index) tunes the first enabled channel at or after `index`, waits
// kStartWaitMs for the radio to settle, then reads a level every Interval ms (Tick). A profile
// moves on at every tick; a scan list runs each channel through
//   0 idle -> 1 gaze -> 2 timed dwell / 3 dwell until drop -> 4 dead wait -> 0 and the next
// channel, where "signal" means a level above Threshold (strictly). Stop, Pause and Resume
// only switch the timer: nothing keeps running after Stop, even during the start wait.
//
// Saving: with a file name, every change of an active scan is written at once (SetModified),
// except inside BeginUpdate/EndUpdate, which write once at the end; BuildProfile writes once
// after the whole profile is built.

#include "database/scan/scan_file.h"
#include "database/scan/scan_timing.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kivo::scan {

// One channel.
struct TK4ScanObject {
    bool Enabled = true;
    std::uint32_t Stamp = 0;      // clock (ms) when the channel was tuned or changed state
    std::int32_t Frequency = 0;   // Hz
    QString Name;                 // "*" for profile channels
    std::int32_t Level = 0;       // last signal level read
    std::uint8_t Mode = 0;        // TGenericMode
    std::uint8_t State = 0;       // TK4ScanContainer::ScanState
    std::int32_t Reserved = 0;
};

class TK4ScanContainer;

// What the owner (the scan window, a test) does for the container. Every call is synchronous.
class ScanEvents {
public:
    virtual ~ScanEvents() = default;
    // Tune radio slot `radio` to `frequency` Hz in `mode` (a TGenericMode); returns when the
    // driver has answered.
    virtual void tune(TK4ScanContainer& sender, int radio, int mode, int frequency) = 0;
    // The radio's signal level; false when it has none to give (the level then counts as 0
    // and is not stored).
    virtual bool readSignal(TK4ScanContainer& sender, int radio, int& level) = 0;
    // A channel's level was read.
    virtual void signal(TK4ScanContainer&, int /*index*/, int /*level*/) {}
    // The scan moved to a channel.
    virtual void channel(TK4ScanContainer&, int /*index*/) {}
    // The list changed: a ListChange and an index (see there).
    virtual void listChange(TK4ScanContainer&, int /*kind*/, int /*index*/) {}
    // The scan stopped by itself (end of a list without Repeat, no channel left enabled).
    virtual void stopped(TK4ScanContainer&, const QString& /*why*/) {}
};

class TK4ScanContainer {
public:
    enum ScanKind : std::uint8_t { skNone = 0, skProfile = 1, skScanList = 2 };
    enum ScanState : std::uint8_t { ssIdle = 0, ssGaze = 1, ssTimedDwell = 2, ssDwellUntilDrop = 3, ssDeadWait = 4 };
    // listChange kinds; for lcActive the index is 1 when active, 0 when not.
    enum ListChange { lcAll = 0, lcAdded = 1, lcDeleted = 2, lcChanged = 3, lcNameOrDescription = 4, lcActive = 5 };

    // How long Start lets the radio settle on the first channel before the first reading.
    static constexpr int kStartWaitMs = 400;
    static constexpr int kDefaultInterval = 500;

    // The container uses `timing` (which must outlive it) for its timer and clock; `events`
    // may be null (nothing is tuned, levels read as 0).
    explicit TK4ScanContainer(ScanTiming& timing, ScanEvents* events = nullptr);
    ~TK4ScanContainer();
    TK4ScanContainer(const TK4ScanContainer&) = delete;
    TK4ScanContainer& operator=(const TK4ScanContainer&) = delete;

    void setEvents(ScanEvents* events) { events_ = events; }

    // ---- Channels --------------------------------------------------------------------------
    int Count() const { return static_cast<int>(channels_.size()); }
    const TK4ScanObject& Channel(int index) const { return *channels_.at(static_cast<std::size_t>(index)); }
    std::int32_t Frequency(int index) const { return Channel(index).Frequency; }
    int Mode(int index) const { return Channel(index).Mode; }
    QString Name(int index) const { return Channel(index).Name; }
    bool Enabled(int index) const { return Channel(index).Enabled; }
    int State(int index) const { return Channel(index).State; }
    std::uint32_t Stamp(int index) const { return Channel(index).Stamp; }
    int Level(int index) const { return Channel(index).Level; }

    // Ignored while scanning.
    void AddChannel(std::int32_t frequency, const QString& name, bool enabled, int mode);
    void DeleteChannel(int index);
    void ChangeChannel(int index, std::int32_t frequency, bool enabled, int mode, const QString& name);
    void SetEnabled(int index, bool enabled);
    // Swaps two channels (dragging one line onto another).
    void SwapChannels(int a, int b);
    void SetState(int index, int state);
    // Replaces the channels by Count + 1 enabled channels "*" at StartFrequency + k x Step.
    void BuildProfile();
    // Empties the scan (the threshold, interval, radios, Repeat, Radar and reserved values stay).
    void Clear();

    // ---- Settings --------------------------------------------------------------------------
    // The times are in seconds; 0 means: gaze, check at once; dwell, until the signal drops;
    // dead time, don't wait. These, the threshold, kind, interval and radios are fixed while
    // scanning.
    int DeadTime() const { return deadTime_; }
    void SetDeadTime(int seconds);
    int DwellTime() const { return dwellTime_; }
    void SetDwellTime(int seconds);
    int GazeTime() const { return gazeTime_; }
    void SetGazeTime(int seconds);
    int Threshold() const { return threshold_; }
    void SetThreshold(int level);
    int Kind() const { return kind_; }
    void SetKind(int kind);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    int DefaultRadio() const { return defaultRadio_; }
    void SetDefaultRadio(int radio);
    int RadioOverride() const { return radioOverride_; }
    void SetRadioOverride(int radio);
    // The radio slot the scan uses: RadioOverride when above 0, else DefaultRadio.
    int ScanRadio() const { return radioOverride_ > 0 ? radioOverride_ : defaultRadio_; }

    // The profile: channel k at StartFrequency + k x Step, Count steps (Count + 1 channels).
    int ProfileCount() const { return count_; }
    void SetProfileCount(int steps);
    int ProfileMode() const { return profileMode_; }
    void SetProfileMode(int mode);
    std::int32_t StartFrequency() const { return startFrequency_; }
    void SetStartFrequency(std::int32_t hz);
    std::int32_t Step() const { return step_; }
    void SetStep(std::int32_t hz);
    bool Repeat() const { return repeat_; }
    void SetRepeat(bool repeat);
    bool Radar() const { return radar_; }
    void SetRadar(bool radar);
    int NoiseReference() const { return noiseReference_; }

    QString Description() const { return description_; }
    void SetDescription(const QString& text);
    QString FileName() const { return fileName_; }
    // Sets the file and Name (the file's name without folder and extension).
    void SetFileName(const QString& path);
    QString ScanName() const { return name_; }
    std::int32_t Reserved1() const { return reserved1_; }
    std::int32_t Reserved2() const { return reserved2_; }

    int Selected() const { return selected_; }
    // Accepts only an existing index.
    void SetSelected(int index);

    bool Active() const { return active_; }
    void SetActive(bool active);
    bool Modified() const { return modified_; }
    // Marks the scan changed; with a file name (outside BeginUpdate/EndUpdate) it is saved at
    // once. Throws kivo::InOutError when that save fails.
    void SetModified();
    // Changes between these two are saved once, at EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // ---- Files -----------------------------------------------------------------------------
    // Reads a file into the scan (run Clear and SetFileName first). A damaged file throws
    // kivo::InOutError, keeping the settings and channels read before the damage, and leaves
    // the scan inactive; a good one makes it active and unmodified.
    void LoadFromFile(const QString& path);
    // Writes the file (replacing it only once the new one is complete) and clears Modified.
    // Throws kivo::InOutError when it cannot be written.
    void SaveToFile(const QString& path);

    // ---- Scanning --------------------------------------------------------------------------
    bool Scanning() const { return scanning_; }
    bool Paused() const { return paused_; }
    // True during the start wait.
    bool Starting() const { return scanning_ && settling_; }
    int Current() const { return current_; }
    // Starts at the first enabled channel at or after `index` (0 when out of range). Returns
    // false, with the reason in `why`, when the scan is not active, already running or has no
    // enabled channel.
    bool Start(int index, QString* why = nullptr);
    void Stop();
    void Pause();
    void Resume();
    // Moves to the next enabled channel (while scanning).
    void Next();
    // Tunes channel `index` beside itself on the 10 kHz grid (radar mode's noise reading).
    void OffsetTune(int index);
    // One reading: what the timer calls every Interval ms.
    void Tick();

    // The frequency radar mode reads the noise of a channel at.
    static std::int32_t OffsetFrequency(std::int32_t frequency);

private:
    void onTimeout();
    void report(int kind, int index);
    void tuneChannel(int index);
    void changedWhenActive();
    void stopWith(const QString& why);
    ScanFileContents contents() const;
    bool editable() const { return !scanning_; }

    ScanTiming& timing_;
    ScanEvents* events_;
    std::vector<std::unique_ptr<TK4ScanObject>> channels_;
    int current_ = 0;
    bool active_ = false;
    bool scanning_ = false;
    bool paused_ = false;
    bool settling_ = false;
    int deadTime_ = 0;
    int dwellTime_ = 0;
    int gazeTime_ = 0;
    int radioOverride_ = 0;
    int defaultRadio_ = 0;
    int interval_ = kDefaultInterval;
    int threshold_ = 50;
    int kind_ = skNone;
    bool repeat_ = true;
    int selected_ = -1;
    std::int32_t startFrequency_ = 0;
    std::int32_t step_ = 0;
    int count_ = 0;
    int profileMode_ = 0;
    QString description_;
    bool modified_ = false;
    QString fileName_;
    QString name_;
    std::int32_t reserved1_ = 0;
    std::int32_t reserved2_ = 0;
    bool radar_ = false;
    int noiseReference_ = 0;
    int radarPhase_ = 0;
    int updateDepth_ = 0;
};

} // namespace kivo::scan
