#pragma once

// The Rohde & Schwarz EK890 as data: the driver's control table, the mode and AGC codes, the
// command texts, the signal-level table, the ".usr" record and the pure pieces of the reply
// path (numbers in replies, the bandwidth list, which reply a line is). The protocol object
// (kivo_EK890_base) writes and reads through these.
//
// Every command and every reply of the EK890 is a block: a line feed (10), a command letter
// or prefix with its digits or text, and a carriage return (13).

#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::drivers::ek890 {

// Control numbers of the driver's table.
enum Control : int {
    ctlMode = 1,
    ctlBandwidth = 2,
    ctlAgc = 3,
    ctlPassband = 4,
    ctlDigitalGain = 5,
    ctlBfo = 6,
};
inline constexpr int ControlCount = 6;

// Mode items of control 1 and AGC items of control 3.
inline constexpr int ModeItemCount = 4; // 1 AM, 2 USB, 3 LSB, 4 CW
inline constexpr int AgcItemCount = 3;  // 1 Norm, 2 Fast, 3 DGC

// The most bandwidths the receiver's list may give control 2.
inline constexpr int MaxBandwidths = 100;

// ---- The model ------------------------------------------------------------------------------

// The EK890 is one model; its table has the one row (the family drivers keep a row a
// model): the line settings, and what it needs of its port beyond them.
struct ModelTable {
    std::array<std::uint8_t, 7> serial; // line-setting ordinals
    TSerialNeeds serialNeeds;           // what the driver states
};

const ModelTable& modelTable();

// ---- Control table -------------------------------------------------------------------------

// The driver's default table: its six controls, the line settings (9600 baud, 7E1, XON/XOFF)
// and the mode map.
TControlTable defaultTable();

// Makes `labels` the items of the bandwidth control (at most 100, each cut to 16 characters);
// its maximum becomes their number, and a value beyond the new list falls back to item 1.
void setBandwidthItems(TControlTable& t, const QStringList& labels);

// ---- The ".usr" record ---------------------------------------------------------------------

// 24 bytes: the tuning-step index of mode items 1..4 (int32 at 0, 4, 8, 12), the auto-mode
// flag (byte 16), bytes 17..23 zero.
struct TEK890UserSettings {
    static constexpr int kSize = 24;
    std::array<std::int32_t, ModeItemCount> Steps {1, 1, 1, 1}; // mode item k at index k - 1
    std::uint8_t AutoMode = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Steps);
        f(r.AutoMode);
        f.pad(7);
    }
    friend bool operator==(const TEK890UserSettings&, const TEK890UserSettings&) = default;
};

// ---- Commands (the text inside the block) --------------------------------------------------

// A command in its block: line feed, text, carriage return.
QByteArray block(const QByteArray& text);

// "F" + Hz; the receiver checks the range itself.
QByteArray frequencyCommand(std::int64_t hz);
inline constexpr char FrequencyQuery[] = "F?";
inline constexpr char LevelQuery[] = "L?";
inline constexpr char BandwidthListQuery[] = "FIB?";
// "I" + the receiver's mode number of item 1..4 (AM 1, USB 2, LSB 3, CW 5); another item
// selects AM.
QByteArray modeCommand(int item);
// "W" + the first two characters of the bandwidth's label.
QByteArray bandwidthCommand(const QString& label);
// "R" + the AGC number of item 1..3 (Norm 0, Fast 3, DGC 1); another item selects Norm.
QByteArray agcCommand(int item);
// "PB", "D" and "A" + the value as decimal digits (a minus sign for negative values).
QByteArray passbandCommand(std::int32_t value);
QByteArray digitalGainCommand(std::int32_t value);
QByteArray bfoCommand(std::int32_t value);

// The largest passband-tuning value that a bandwidth label allows: half of ten times the
// label read as a number, rounded to an integer first ("31" allows 155); nothing when the
// label is not a number.
std::optional<int> passbandLimit(const QString& label);

// ---- Replies -------------------------------------------------------------------------------

// The decimal number that the bytes "-" and "0".."9" of `bytes` make, in their order (other
// bytes are skipped); 0 when they make no number that fits 32 bits.
std::int32_t numberFromBytes(const QByteArray& bytes);

// Mode item of the receiver's mode number (1 -> 1, 2 -> 2, 3 -> 3, 5 -> 4); nothing for
// another number.
std::optional<int> modeItemOfNumber(std::int32_t number);
// AGC item of the receiver's AGC number (0 -> 1, 3 -> 2, 1 -> 3); nothing for another number.
std::optional<int> agcItemOfNumber(std::int32_t number);

// The bandwidth list of an "FIB" reply (the text after "FIB"): the pieces between commas, an
// empty piece between two commas included, a trailing empty piece not; at most 100.
QStringList bandwidthList(const QByteArray& text);

// The signal level 0..149 of a level reading.
int levelFromReading(std::int32_t reading);

// What a reply line (without its line feed) reports, by its beginning.
struct Reply {
    enum Kind {
        Level,         // "L" + number
        Agc,           // "R" + number
        DigitalGain,   // "D" + number
        BandwidthList, // "FIB" + list
        Frequency,     // "F" + number
        Bandwidth,     // "W" + label
        Bfo,           // "A" + number
        Mode,          // "I" + number
        Passband,      // "PB" + number
        Firmware,      // "V" + text
        Unknown,
    };
    Kind kind = Unknown;
    QByteArray body; // what follows the beginning
    friend bool operator==(const Reply&, const Reply&) = default;
};
Reply classify(const QByteArray& line);

} // namespace kivo::drivers::ek890
