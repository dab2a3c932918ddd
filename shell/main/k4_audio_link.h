#pragma once

// The audio window, as the main window reaches it while it is open: the database windows play
// a station's recording through it, the recorder has it record and stop, and tuning radio 1
// mutes its monitored audio for a moment. The audio window implements TAudioLink and hands
// itself to the main window (TKIVO4MF::setAudio) while it is open.

#include <QString>

namespace kivo::shell {

class TAudioLink {
public:
    virtual ~TAudioLink() = default;
    // Stops what runs and plays the WAV file.
    virtual void PlayFile(const QString& fileName) = 0;
    // The recorder's commands: 1 no tape button works, 2 record into `fileName` at once, 3 stop
    // and give the tape buttons back.
    virtual void RecorderControl(int command, const QString& fileName) = 0;
    // Radio 1 is being tuned: the receiver is heard directly for a moment.
    virtual void SetTuningMute(bool on) = 0;
};

} // namespace kivo::shell
