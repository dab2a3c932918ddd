#pragma once

// The ".K60" (profile) and ".K61" (scan list) files. Both hold the same headerless stream of
// tagged values:
//
//   integer  tag 2 and 1 signed byte, tag 3 and 2 bytes, or tag 4 and 4 bytes (little-endian),
//            the shortest that holds the value
//   text     tag 6, a length byte and the characters, or tag 12, a 4-byte length and the
//            characters (Latin-1)
//   boolean  tag 8 (false) or 9 (true)
//
// in this order: the settings (ScanSettingsRecord), the number of channels n (integer), then
// n channels (ScanChannelRecord). Each record lists its values once; that one list writes and
// reads it. A reader checks every tag, length and count against what the file still holds and
// stops at the first value that does not fit, keeping what it read before.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace kivo::scan {

enum ScanFileTag : std::uint8_t {
    tagInt8 = 2,
    tagInt16 = 3,
    tagInt32 = 4,
    tagShortText = 6,
    tagFalse = 8,
    tagTrue = 9,
    tagLongText = 12,
};

// The fewest bytes a channel takes in a file: an empty text (2), three 1-byte integers (2 each)
// and a boolean (1).
inline constexpr int kMinChannelBytes = 9;
// No scan file is larger than this (a million channels of long names fit well below it).
inline constexpr qint64 kMaxScanFileBytes = 64 * 1024 * 1024;

struct ScanSettingsRecord {
    QString Description;
    std::int32_t Kind = 0;
    std::int32_t Count = 0;
    std::int32_t ProfileMode = 0;
    std::int32_t StartFrequency = 0;
    std::int32_t Step = 0;
    bool Repeat = true;
    std::int32_t DeadTime = 0;
    std::int32_t DwellTime = 0;
    std::int32_t GazeTime = 0;
    std::int32_t Interval = 0;
    std::int32_t Threshold = 0;
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;
    bool Radar = false;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Description);
        f(r.Kind);
        f(r.Count);
        f(r.ProfileMode);
        f(r.StartFrequency);
        f(r.Step);
        f(r.Repeat);
        f(r.DeadTime);
        f(r.DwellTime);
        f(r.GazeTime);
        f(r.Interval);
        f(r.Threshold);
        f(r.Reserved1);
        f(r.Reserved2);
        f(r.Radar);
    }
    bool operator==(const ScanSettingsRecord&) const = default;
};

struct ScanChannelRecord {
    QString Name;
    std::int32_t Mode = 0;
    std::int32_t Frequency = 0;
    bool Enabled = true;
    std::int32_t Reserved = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Name);
        f(r.Mode);
        f(r.Frequency);
        f(r.Enabled);
        f(r.Reserved);
    }
    bool operator==(const ScanChannelRecord&) const = default;
};

struct ScanFileContents {
    ScanSettingsRecord settings;
    QList<ScanChannelRecord> channels;
};

// What reading a file gave: everything up to the first damaged value, and why it stopped.
struct ScanFileRead {
    ScanFileContents contents;
    bool ok = false;
    QString error; // empty when ok
};

// Writes values in the tagged form.
class ScanValueWriter {
public:
    void operator()(std::int32_t v);
    void operator()(bool v);
    void operator()(const QString& v);
    const QByteArray& data() const { return buf_; }

private:
    QByteArray buf_;
};

// Reads values in the tagged form. After the first value that is missing, of another type or
// longer than what is left, every later read leaves its target alone and ok() is false.
class ScanValueReader {
public:
    explicit ScanValueReader(QByteArray data);
    void operator()(std::int32_t& v);
    void operator()(bool& v);
    void operator()(QString& v);
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    void fail(const QString& why);

private:
    bool take(qsizetype count, const char** bytes);
    QByteArray data_;
    qsizetype pos_ = 0;
    QString error_;
};

QByteArray encodeScanFile(const ScanFileContents& contents);
// Reads a file; settings the file does not reach keep their values from `start`.
ScanFileRead decodeScanFile(const QByteArray& data, const ScanSettingsRecord& start = {});

} // namespace kivo::scan
