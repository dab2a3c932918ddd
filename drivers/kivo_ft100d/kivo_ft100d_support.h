#pragma once

// The Yaesu FT-100D as data: its control table, its five-byte commands (four parameter bytes
// and an opcode, sent in that order) each with the kind of reply it asks for, the frame cutter
// that takes the fixed-length replies, and the decoding of the status, meter and flags
// frames.

#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace kivo::drivers::ft100d {

enum Control : int {
    ctlMode = 1,
    ctlFilter = 2,
    ctlVfo = 3,
};
inline constexpr int ControlCount = 3;
inline constexpr int ModeCount = 8;

// The reply a command asks for; the FT-100D answers only the requests that ask for data, with
// a frame of fixed length.
enum class ReplyKind : std::uint8_t { None = 0, Meter = 1, Status = 2, Flags = 3 };
// Bytes of the reply: 1 for None (every byte a frame of its own), 9 meter, 16 status,
// 8 flags.
int frameLength(ReplyKind kind);

struct Command {
    ReplyKind reply = ReplyKind::None;
    std::array<std::uint8_t, 5> bytes {}; // four parameters, then the opcode

    QByteArray data() const;
    // As the command queue keeps it: the kind byte, then the five bytes.
    QByteArray queued() const;
    static std::optional<Command> fromQueued(const QByteArray& entry);
    friend bool operator==(const Command&, const Command&) = default;
};

inline constexpr std::uint8_t OpSplit = 0x01;
inline constexpr std::uint8_t OpVfo = 0x05;
inline constexpr std::uint8_t OpFrequency = 0x0A;
inline constexpr std::uint8_t OpMode = 0x0C;
inline constexpr std::uint8_t OpPtt = 0x0F; // never sent: the driver only receives
inline constexpr std::uint8_t OpStatus = 0x10;
inline constexpr std::uint8_t OpFilter = 0x8C;
inline constexpr std::uint8_t OpMeter = 0xF7;
inline constexpr std::uint8_t OpFlags = 0xFA;

Command readFlags();
Command readStatus();
Command readMeter();
// Written after the first contact: split off, VFO A.
QList<Command> afterFirstContact();

inline constexpr std::int64_t MaxFrequency = 999'999'990; // eight digits of tens of hertz
// The frequency in tens of hertz as four packed-BCD bytes, the two lowest digits first
// (14.25 MHz: 00 50 42 01); nothing outside 0..999,999,990 Hz.
std::optional<QByteArray> EncodeFrequencyBCD(std::int64_t hz);
std::optional<Command> frequencyCommand(std::int64_t hz);
// Mode items 1..8: AM, USB, LSB, CW, CWR, DIG, FM, WFM.
std::optional<Command> modeCommand(int item);
// Filter items 1..4: 2.4, 6.0, 0.5, 0.3 kHz.
std::optional<Command> filterCommand(int item);
// VFO items 1 (A) and 2 (B).
std::optional<Command> vfoCommand(int item);

// ---- The model ------------------------------------------------------------------------------

// The FT-100D is one model; its table has the one row (the family drivers keep a row a
// model): the line settings, and what it needs of its port beyond them.
struct ModelTable {
    std::array<std::uint8_t, 7> serial; // line-setting ordinals
    TSerialNeeds serialNeeds;           // what the driver states
};

const ModelTable& modelTable();

// ---- Control table ------------------------------------------------------------------------

TControlTable defaultTable();

// ---- The ".usr" record ----------------------------------------------------------------------

// 52 bytes: the tuning-step index remembered for mode items 1 to 12 (int32 at 0 to 44), the
// automatic-step flag (byte 48), then three zero bytes.
struct TFt100dUserSettings {
    static constexpr int kSize = 52;
    std::array<std::int32_t, 12> Steps {};
    std::uint8_t AutoMode = 0;

    // Without a file: step index 2 for mode items 1 to 8.
    static TFt100dUserSettings defaults();

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        for (auto& s : r.Steps)
            f(s);
        f(r.AutoMode);
        f.pad(3);
    }
    friend bool operator==(const TFt100dUserSettings&, const TFt100dUserSettings&) = default;
};

// ---- Replies ------------------------------------------------------------------------------

// TFT1000Parser: takes every received byte and hands on the frame that the last request
// announced, as soon as it is complete; then it expects single bytes again. Setting the
// expected kind empties the buffer, so a reply never mixes with the one before it.
class TFT1000Parser {
public:
    using FrameCallback = std::function<void(ReplyKind, const QByteArray&)>;

    void setCallback(FrameCallback callback) { onFrame_ = std::move(callback); }
    void expect(ReplyKind kind);
    ReplyKind expected() const { return kind_; }
    void feed(const QByteArray& bytes);
    int pending() const { return static_cast<int>(buffer_.size()); }

private:
    ReplyKind kind_ = ReplyKind::None;
    QByteArray buffer_;
    FrameCallback onFrame_;
};

// The frequency of four status bytes, big-endian in units of ten hertz; nothing when it does
// not fit a 32-bit number of hertz.
std::optional<std::int32_t> DecodeFrequency(const QByteArray& fourBytes);

struct Status {
    std::optional<std::int32_t> frequency;
    std::optional<int> mode;   // item of control 1
    std::optional<int> filter; // item of control 2
};
// A 16-byte status frame: frequency in bytes 1 to 4, mode (low nibble, unless bit 3 is set)
// and filter (high nibble) in byte 5.
std::optional<Status> decodeStatus(const QByteArray& frame);
// The S-meter reading (byte 3) of a 9-byte meter frame.
std::optional<int> meterReading(const QByteArray& frame);
// The VFO item of an 8-byte flags frame: 2 (B) when bit 2 of byte 1 is set.
std::optional<int> vfoOfFlags(const QByteArray& frame);

// The signal level 0..150 of a meter reading.
int LevelFromReading(int reading);

} // namespace kivo::drivers::ft100d
