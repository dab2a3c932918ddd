#pragma once

// The audio window, as the main window reaches it while it is open: the database windows play
// a station's recording through it, the recorder has it record and stop, and tuning radio 1
// mutes its monitored audio for a moment. The audio window implements TAudioLink and hands
// itself to the main window (TKIVO4MF::setAudio) while it is open.

#include <QString>

#include <functional>

namespace kivo::shell {

class TAudioLink {
public:
    virtual ~TAudioLink() = default;
    // Stops what runs and plays the WAV file.
    virtual void PlayFile(const QString& fileName) = 0;
    // The recorder's commands: 1 no tape button works, 2 record into `fileName` at once, 3 stop
    // and give the tape buttons back.
    virtual void RecorderControl(int command, const QString& fileName) = 0;
    // Why the recording of the last command 2 failed or wrote no audio; empty while it records
    // and when it ended with audio.
    virtual QString RecorderFailure() const { return {}; }
    // Radio 1 is being tuned: the receiver is heard directly for a moment.
    virtual void SetTuningMute(bool on) = 0;
    // A remote radio's audio is handed over (on) or is no longer there (off).
    virtual void SetRemoteAudio(bool on) = 0;
};

// A radio window whose receiver is on another computer: its audio comes over the network, and
// the audio window takes it over while it is open (its own monitor then plays and filters it).
class TRemoteAudioSource {
public:
    // Each packet of the remote audio, as PCM 11,025 Hz, 16 bits, mono.
    using Forward = std::function<void(const char* buffer, int count)>;
    virtual ~TRemoteAudioSource() = default;
    // Whether the radio reaches its receiver through the radio server.
    virtual bool HasRemoteAudio() const = 0;
    // Taken over: every packet goes to `forward` instead of being played by the radio
    // window. An empty one gives the audio back to the radio window.
    virtual void RouteRemoteAudio(Forward forward) = 0;
};

} // namespace kivo::shell
