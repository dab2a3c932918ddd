#pragma once

// What the audio window decides without its widgets: the values it keeps under the Audio key,
// the settings record each pipeline is made with, the band-pass sliders that never cross, the
// tuning mute that lets the receiver be heard directly while radio 1 is tuned, which tape
// buttons work, and the texts of the status bar.

#include "audio/audio_records.h"
#include "core/kivo4_common.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

namespace kivo::audio {

// The values of the Audio key the window reads when it is made.
struct TAudioWindowSettings {
    // Stored by the window itself.
    TDSPSettingsRec Dsp;          // "Current Filter"
    int VolumeLine = 3;           // "Current Audio Control", 1 .. 4
    int GraphSource = 3;          // "Current Graph Source", 1 .. 3
    int GraphType = 1;            // "Current Graph Type", 0 .. 3
    bool ShowSmallControls = false;  // "Show Small Controls"
    QPoint SmallControlsLocation;    // "Small Controls Location"
    // Stored by the Properties dialog and the start of the program.
    TWaveFormatRec RecordingFormat = TWaveFormatRec::defaultFormat();
    QString RecordingFormatDesc = kDefaultWaveFormatDescription;
    QString AudioFolder;
    QString MostRecentRecording;
    int WaveInId = 0;
    int WaveOutId = 0;
    TAudioSource Source = TAudioSource::Automatic;
    std::optional<int> RemoteReceiverBuffers;

    // Each value missing, of another size or out of its range takes its default.
    static TAudioWindowSettings Read();
    // "Current Filter", "Current Audio Control", "Current Graph Source", "Current Graph Type"
    // and "Show Small Controls", as the window writes them when it closes.
    void Write() const;
    // "Small Controls Location" alone, as the floating controls write it when they close.
    static void WriteSmallControlsLocation(QPoint at);
};

// The input and output line names of a source kind ("Line In" / "Line Out" ...); empty for
// none.
QString SourceInputName(TAudioSource source);
QString SourceOutputName(TAudioSource source);

// A remote radio's audio taken over: its format and buffer count.
struct TRemoteAudio {
    bool On = false;
    TWaveFormatRec Format = TWaveFormatRec::defaultFormat();
    std::optional<int> Buffers;
};

// The settings record of each pipeline the window runs.
TAudioSettingsRec MonitorSettings(const TRemoteAudio& remote);
TAudioSettingsRec RecordSettings(const TRemoteAudio& remote, const TWaveFormatRec& recordingFormat);
TAudioSettingsRec PlaySettings();

// The band-pass sliders keep 10 Hz apart: the low cut at most 10 below the high cut, the high
// cut at least 10 above the low cut.
constexpr int kBandPassGap = 10;
int KeepLowCutBelow(int low, int high);
int KeepHighCutAbove(int high, int low);

// The DSP record after one of the DSP or band-pass commands. `slider` gives the values of the
// large display's sliders (noise reduction takes depth and level, band-pass on takes the cuts);
// without it they stay as they are. Enabled follows band-pass and LMS.
enum class TDspCommand { Off, Noise, Notch, BandPassOff, BandPassOn };
struct TDspSliders {
    int Depth = 1;
    int Level = 50;
    int LowCut = 50;
    int HighCut = 5500;
};
TDSPSettingsRec ApplyDspCommand(TDSPSettingsRec dsp, TDspCommand command, const std::optional<TDspSliders>& sliders);
// Enabled = band-pass or LMS on.
TDSPSettingsRec WithEnabled(TDSPSettingsRec dsp);

// The tape buttons, as a set.
enum TTapeButton : unsigned { tbPlay = 1, tbPause = 2, tbStop = 4, tbRecord = 8 };
constexpr unsigned kAllTapeButtons = tbPlay | tbPause | tbStop | tbRecord;

// The mute states of the mixer lines the tuning mute changes: 1 the source's monitor line, 2
// the wave-out line.
class TMuteLines {
public:
    virtual ~TMuteLines() = default;
    virtual int GetMute(int line) const = 0;
    virtual void SetMute(int line, int value) = 0;
};

// While radio 1 is tuned the receiver is heard directly: its monitor line is unmuted and the
// processed audio (wave-out) muted, for 7 ticks of the window's timer after the last tuning;
// then both lines get back the states they had.
class TTuningMute {
public:
    static constexpr int kHoldTicks = 7;

    // On: starts the mute, or (while it lasts) only starts the hold again. Off: ends it now.
    void Set(bool on, TMuteLines& lines);
    // One timer tick: the hold runs down, and ends the mute when it is over.
    void Tick(TMuteLines& lines);
    // Puts the saved states back, when active.
    void End(TMuteLines& lines);

    bool Active() const { return active_; }
    int Hold() const { return hold_; }

private:
    bool active_ = false;
    int hold_ = 0;
    int savedMonitor_ = 0;
    int savedWaveOut_ = 0;
};

// The status bar's elapsed time: "h:nn:ss" while playing, "h.nn.ss" while recording.
QString ElapsedText(qint64 milliseconds, QChar separator);
// A recording's name as the save dialog offers it: the time as "yyyymmddhhnnss".
QString DefaultRecordingName(const QDateTime& now);

} // namespace kivo::audio
