#pragma once

// The monitor pipeline (mode 0): capture, filter, display and playback, the user hearing the
// receiver through the filters. Without a filter stage the captured audio goes straight to
// playback.

#include "audio/audio_records.h"
#include "audio/k4audio_base.h"

namespace kivo::audio {

class TK4AudioPassThru : public TK4AudioBase {
public:
    // Makes the capture, filter, display and playback stages in the container's references.
    explicit TK4AudioPassThru(TK4AudioContainer* container);
    // Frees the stages it made.
    ~TK4AudioPassThru() override;

    void Open() override;
    void Close() override;

private:
    TAudioSettingsRec settings_;
    TDSPSettingsRec dsp_;
};

} // namespace kivo::audio
