#pragma once

// The mixers of this computer: for each, a playback destination (what the speakers get) and a
// recording destination (what capture records), each with its source lines, volumes, mutes and
// the recording source. The ALSA backend serves unless a test puts another in place
// (fake_mixer.h).
//
// Lines are numbered within their destination from 0; line -1 is the destination itself.
// Volumes are percentages of the control's range (0 to 100).

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kivo::mixer {

enum class Destination {
    Playback = 0,
    Recording = 1,
};

// What a line carries, as the pipeline asks for it.
enum class LineKind {
    Other,
    Line,       // line in
    Auxiliary,  // aux in, CD, video
    Microphone,
    WaveOut,    // the sound card's playback stream (PCM)
};

struct LineInfo {
    QString name;
    LineKind kind = LineKind::Other;
    // How many controls the line offers (a volume, a switch, a selection).
    int controlCount = 0;
    bool hasVolume = false;

    friend bool operator==(const LineInfo&, const LineInfo&) = default;
};

// One opened mixer. A call that the mixer cannot carry out gives false or nothing.
class MixerDevice {
public:
    virtual ~MixerDevice() = default;

    virtual QString name() const = 0;
    virtual bool hasDestination(Destination d) const = 0;
    virtual QList<LineInfo> lines(Destination d) const = 0;
    // Whether the destination itself (line -1) or a line has a volume control.
    virtual bool hasVolume(Destination d, int line) const = 0;
    // 0 to 100; nothing when there is no volume control.
    virtual std::optional<int> volume(Destination d, int line) const = 0;
    virtual bool setVolume(Destination d, int line, int percent) = 0;
    // Whether the line (or destination) is muted; nothing when it cannot be muted.
    virtual std::optional<bool> mute(Destination d, int line) const = 0;
    virtual bool setMute(Destination d, int line, bool muted) = 0;
    // The line of the recording destination that records now; -1 when none or unknown.
    virtual int recordingSource() const = 0;
    // Makes a line of the recording destination the one that records.
    virtual bool selectRecordingSource(int line) = 0;
};

class MixerSystem {
public:
    virtual ~MixerSystem() = default;
    // The mixers present, in index order.
    virtual QStringList mixerNames() = 0;
    // Opens a mixer by its index; null when it cannot be opened.
    virtual std::unique_ptr<MixerDevice> open(int index) = 0;
};

// The process-wide backend (ALSA unless one was put in place). Safe from any thread.
std::shared_ptr<MixerSystem> mixerSystem();
// Puts a backend in place (tests); null brings ALSA back.
void setMixerSystem(std::shared_ptr<MixerSystem> system);

// The index of the first mixer named `name`, or -1.
int findMixer(MixerSystem& system, const QString& name);
// The index of the first line of `kind` in a destination, or -1.
int firstLineOfKind(const MixerDevice& mixer, Destination d, LineKind kind);

} // namespace kivo::mixer
