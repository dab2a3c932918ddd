#pragma once

// Wave formats as the sound devices, the codecs and the activity log need them.

#include "audio/codec/codec_format.h"
#include "platform/wave/wave_format.h"
#include "core/kivo4_common.h"

#include <QString>

#include <optional>

namespace kivo::audio {

// The device format of a PCM wave format (format tag 1); nothing for any other.
std::optional<wave::WaveFormat> PcmWaveFormat(const TWaveFormatRec& format);
// A format record's WAVEFORMATEX with its extra bytes, and back (the size byte counting them).
codec::CodecFormat CodecFormatOf(const TWaveFormatRec& format);
TWaveFormatRec WaveFormatRecOf(const codec::CodecFormat& format);
// The details text of a format as the codec manager gives it: "11.025 kHz, 16 Bit, Mono";
// empty for a format it does not know.
QString FormatDetailsText(const TWaveFormatRec& format);
// The same, as the radio server and the receiving pass-through log a format.
bool FormatDescription(const TWaveFormatRec& format, QString& text);
// Bytes per second of a format; 0 when the record does not say.
int AverageBytesPerSecond(const TWaveFormatRec& format);

} // namespace kivo::audio
