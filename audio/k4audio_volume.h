#pragma once

// The mixer access stage of a pipeline: finds the mixers of its wave-in and wave-out devices,
// selects the recording source, tells which input and output lines exist, gives volume and
// mute of four lines, and mutes the monitor path of the selected source while the pipeline
// runs (so that only the processed audio is heard), putting it back when it stops.
//
// Lines of the get and set operations: 1 the source's monitor line (on the playback side),
// 2 the wave-out line, 3 the playback destination, 4 the recording line (volume only).
// A line that was not found, or a number out of range, changes nothing and the getters give
// their argument back.

#include "audio/audio_records.h"
#include "platform/mixer/mixer.h"

#include <array>
#include <memory>
#include <optional>

namespace kivo::audio {

class TK4AudioContainer;

class TK4AudioVolume {
public:
    static constexpr int kNotFound = 999;

    // With the container's wave-in and wave-out devices and its source kind.
    explicit TK4AudioVolume(TK4AudioContainer* container);
    // Without a container, to ask which sources the devices have (source kind automatic).
    TK4AudioVolume(int waveInId, int waveOutId);
    // Puts back what Open changed when the stage was not closed.
    ~TK4AudioVolume();
    TK4AudioVolume(const TK4AudioVolume&) = delete;
    TK4AudioVolume& operator=(const TK4AudioVolume&) = delete;

    // True when the system has a mixer.
    bool MixerPresent() const;
    // Entry 1 Line In, 2 Aux In, 3 Mic In, 4 Wave In, 5 Line Out, 6 Aux Out, 7 Mic Out,
    // 8 Wave Out, 9 Speakers Out (always).
    bool HasSource(int kind) const;
    // Whether line 1..4 has a volume control.
    bool HasControl(int line) const;

    // 0 to 100; -1 when the line has no volume control.
    int GetVolume(int line) const;
    void SetVolume(int line, int value);
    // 1 muted, 0 not (lines 1..3).
    int GetMute(int line) const;
    void SetMute(int line, int value);

    // Saves the mute state of the monitor line, then mutes it.
    void Open();
    // Puts the saved mute state back.
    void Close();
    bool IsOpen() const { return open_; }

    // What the set-up found (for the activity log and the tests).
    int RecordingMixer() const { return recMixerIndex_; }
    int PlaybackMixer() const { return playMixerIndex_; }
    int RecordingLine() const { return recordingLine_; }
    int MonitorLine() const { return monitorLine_; }
    int WaveOutLine() const { return waveOutLine_; }

private:
    void setUp(int waveInId, int waveOutId, TAudioSource source);
    // The mixer, destination and line of a line number; nothing when not found.
    struct Target {
        mixer::MixerDevice* mixer;
        mixer::Destination destination;
        int line;
    };
    std::optional<Target> target(int line) const;

    std::shared_ptr<mixer::MixerSystem> system_;
    std::shared_ptr<mixer::MixerDevice> recMixer_;
    std::shared_ptr<mixer::MixerDevice> playMixer_;
    int recMixerIndex_ = kNotFound;
    int playMixerIndex_ = kNotFound;
    bool recDestination_ = false;
    bool playDestination_ = false;
    int recordingLine_ = -1;
    int monitorLine_ = -1;
    int waveOutLine_ = -1;
    bool savedMute_ = false;
    bool open_ = false;
    std::array<bool, 10> presence_ {};
    std::array<bool, 5> controls_ {};
};

} // namespace kivo::audio
