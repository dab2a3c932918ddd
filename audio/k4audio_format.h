#pragma once

// Wave formats as the sound devices and the activity log need them.

#include "platform/wave/wave_format.h"
#include "shell/common/kivo4_common.h"

#include <QString>

#include <optional>

namespace kivo::audio {

// The device format of a PCM wave format (format tag 1); nothing for any other.
std::optional<wave::WaveFormat> PcmWaveFormat(const TWaveFormatRec& format);
// The details text of a format as the codec manager gives it: "11.025 kHz, 16 Bit, Mono" for
// PCM; empty for a format it does not know.
QString FormatDetailsText(const TWaveFormatRec& format);
// Bytes per second of a format; 0 when the record does not say.
int AverageBytesPerSecond(const TWaveFormatRec& format);

} // namespace kivo::audio
