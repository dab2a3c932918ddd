#pragma once

// RIFF WAVE files: written as the recorder assembles them ("fmt ", "fact", "data"), and read
// chunk by chunk with every size checked before it is used.
//
// Writing keeps what it wrote usable: when the disk fills or a write fails, the file is cut to
// the whole blocks written and its sizes say so, so it stays a valid WAV file.
// Reading opens only regular files (a FIFO or a device is refused without blocking).

#include "audio/codec/codec_format.h"
#include "platform/app/file_writer.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QIODevice;

namespace kivo::audio::codec {

// The most data a WAV file's 32-bit sizes can describe, with room for the chunks before it.
constexpr std::int64_t kMaxWaveDataBytes = 0xFFFFFFFFLL - 4096;

// What writeWaveFile returns: 0, or the step that failed.
enum WaveWriteCode {
    kWaveWritten = 0,
    kWaveCannotCreate = -1,
    kWaveRiffFailed = -2,
    kWaveFormatFailed = -3,
    kWaveFactFailed = -4,
    kWaveDataFailed = -5,
};

struct WaveWriteResult {
    int code = kWaveWritten;
    // Data bytes the file holds.
    std::int64_t dataWritten = 0;
    // What failed, for the log.
    QString error;
};

// Writes `path` anew: RIFF "WAVE", the "fmt " chunk holding `format` as given (its size is
// format's size), a "fact" chunk with samplesFor(data bytes) when `samplesFor` is set, and the
// "data" chunk copied from `data` (dataSize bytes) in blocks of 2048 bytes. `blockAlign` is the
// data's block alignment (a cut keeps whole blocks). A new file is the user's alone (a work
// file), unless `access` is FileAccess::UserDocument (a recording the user keeps or shares):
// then it follows the umask as every program's new file does.
WaveWriteResult writeWaveFile(const QString& path, const QByteArray& format, int blockAlign,
                              const std::function<std::uint32_t(std::int64_t dataBytes)>& samplesFor, QIODevice& data,
                              std::int64_t dataSize, FileAccess access = FileAccess::KeepExisting);

// What readWaveFile returns: 0, or where the file failed.
enum WaveReadCode {
    kWaveRead = 0,
    kWaveCannotOpen = -1,   // missing, unreadable, or not a regular file
    kWaveNotRiffWave = -2,  // no RIFF chunk of form "WAVE"
    kWaveNoFormat = -3,     // no "fmt " chunk
    kWaveFormatSize = -4,   // a "fmt " chunk larger than the largest format, or too short
    kWaveNoData = -5,       // no "data" chunk after the format
    kWaveEmptyData = -6,    // a "data" chunk of 0 bytes
    kWaveBadFormat = -7,    // format fields that cannot describe audio
    kWaveDataPastEnd = -8,  // a "data" chunk longer than what the file holds
};

struct WaveFileInfo {
    QByteArray format; // the "fmt " chunk
    CodecFormat fields;
    std::optional<std::uint32_t> factSamples;
    std::int64_t dataOffset = 0;
    std::int64_t dataSize = 0;
};

// Opens `path` for reading when it is a regular file (never waiting on a FIFO or a device).
bool openRegularFile(const QString& path, QFile& file, QString* why);
// Reads the chunks of an open file: the format (at most kMaxFormatSize bytes, fields checked),
// a "fact" chunk before the data, and where the data lies.
int readWaveFile(QFile& file, WaveFileInfo& info, QString* why);
// Why the fields of a format cannot describe audio (no channels or more than 8, a rate outside
// 1000 .. 192000, no block alignment or bytes per second, PCM whose block alignment does not
// match its channels and bits); empty when they can.
QString formatFieldsProblem(const CodecFormat& format);

} // namespace kivo::audio::codec
