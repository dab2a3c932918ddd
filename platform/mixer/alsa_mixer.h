#pragma once

// The mixers through ALSA's simple mixer: the system's "default" mixer (the sound server's on a
// desktop: its "Master" and "Capture") and each card's ("hw:CARD=<id>"). A mixer's playback
// destination is its "Master" (else "Speaker", "Headphone", "Front", "PCM"); its recording
// destination is its "Capture" (else "ADC", "Input"). The other playback elements are the
// playback lines (a card's "Line", "Mic", "CD" monitor paths and its "PCM"); the other capture
// elements, and the items of a "Capture Source" or "Input Source" selection, are the recording
// lines. Kinds come from the names ("Mic", "Front Mic" microphone; "Line" line; "Aux", "CD",
// "Video" auxiliary; "PCM", "Wave" wave-out).

#include "platform/mixer/mixer.h"

namespace kivo::mixer {

std::shared_ptr<MixerSystem> makeAlsaMixerSystem();

// The kind of a line by its element or item name.
LineKind lineKindOfName(const QString& name);

} // namespace kivo::mixer
