#pragma once

// The recorder and the main window, each through an interface. The recorder asks the main
// window for its radios, the audio window, the time and the propagation values through the
// ten requests of TRecorderRequests; the main window tells the recorder's event list which
// radios are open. The recorder implements TRecorderLink and is handed to the main window
// (TKIVO4MF::setRecorder), which then connects its answers. Without a recorder, what the main
// window would tell it reaches nobody and the activity log says so.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kivo::shell {

// What the recorder asks of the main window.
class TRecorderRequests {
public:
    virtual ~TRecorderRequests() = default;
    // An entry of the activity log.
    virtual void Log(bool error, const QString& text) = 0;
    // With `report` and slot 1 or 2: the radio's frequency and generic mode (0 and 0 when it is
    // not open). Otherwise the radio of the slot is prepared for a recording: opened when it
    // is not, its controls locked and its command disabled.
    virtual void Radio(int slot, bool report, std::int32_t& hz, std::int32_t& mode) = 0;
    // The recording is over: the radio is unlocked and tuned back (not when `hz` is 0), and
    // closed when the recording opened it.
    virtual void ReleaseRadio(int slot, std::int32_t mode, std::int32_t hz) = 0;
    virtual int SignalLevel(int slot) = 0;
    // Tunes the radio of the slot (1 AM, 2 USB, 3 LSB, 4 CW).
    virtual void Tune(int slot, int recorderMode, std::int32_t hz) = 0;
    // Status bar panel 2 shows the text, panel 3 "event: text".
    virtual void StatusText(int panel, const QString& event, const QString& text) = 0;
    virtual QDateTime UtcTime() = 0;
    virtual void Propagation(std::int32_t& flux, std::int32_t& kIndex) = 0;
    // With `start`, the audio window records into `fileName`; without, it is opened for the
    // recording to come.
    virtual void Audio(bool start, const QString& fileName) = 0;
    virtual void AudioDone() = 0;
    // Why the recording asked for by Audio wrote no audio or stopped (no audio window, no
    // capture device, a file that cannot be written ...); empty while it records and when it
    // ended with audio. Asked while it runs and after AudioDone.
    virtual QString AudioFailure() { return {}; }
};

// The recorder, as the main window reaches it.
class TRecorderLink {
public:
    virtual ~TRecorderLink() = default;
    // The connections made at start-up: every request of the recorder goes to `answers`.
    virtual void Connect(TRecorderRequests& answers) = 0;
    // The radios open now: 2 for radio 1, 4 for radio 2, added.
    virtual void SetOpenRadios(int bits) = 0;
    // The radios assigned to the program's slots, counted the same way.
    virtual void SetAssignedRadios(int bits) { (void)bits; }
    // On when start-up completes; off while the recorder window or Record Now is open.
    virtual void SetSchedulerEnabled(bool on) { (void)on; }
    // The event list of the user folder is read (or, when there is none, an empty one is
    // written); false when the file is damaged: it is kept and the list starts empty.
    virtual bool StartUp(const QString& userFolder)
    {
        (void)userFolder;
        return true;
    }
    // The list is written when it changed (at closing).
    virtual void SaveIfModified() {}
};

} // namespace kivo::shell
