#pragma once

// The Studio 1 SDR program's CAT dialect as data: the driver's control table, the mode digits,
// the command texts, the signal-level table, the ".usr" record and the reply cutter. The
// protocol object (kivo_studio1_base) writes and reads through these.
//
// A command is two letters, optional digits and a semicolon; replies have the same form.

#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::drivers::studio1 {

// Control numbers of the driver's table.
enum Control : int {
    ctlMode = 1,
    ctlVfo = 2,
    ctlVolume = 3,
    ctlSquelch = 4,
};
inline constexpr int ControlCount = 4;

inline constexpr int ModeItemCount = 8; // AM, USB, LSB, CW, FSK, FM, CW-R, FSK-R
inline constexpr int VfoA = 1;
inline constexpr int VfoB = 2;
inline constexpr int MaxLevelValue = 255; // volume and squelch

// ---- The model ------------------------------------------------------------------------------

// The Studio 1 program's CAT port is one model; its table has the one row (the family drivers keep a row a
// model): the line settings, and what it needs of its port beyond them.
struct ModelTable {
    std::array<std::uint8_t, 7> serial; // line-setting ordinals
    TSerialNeeds serialNeeds;           // what the driver states
};

const ModelTable& modelTable();

// ---- Control table -------------------------------------------------------------------------

// The driver's default table: its four controls, the line settings (4800 baud, 8N2, XON/XOFF,
// RTS handshake) and the mode map.
TControlTable defaultTable();

// ---- The ".usr" record ---------------------------------------------------------------------

// 48 bytes: one int32 per mode item 1..12 (1 by default), kept from run to run.
struct TStudio1UserSettings {
    static constexpr int kSize = 48;
    std::array<std::int32_t, 12> PerMode {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.PerMode);
    }
    friend bool operator==(const TStudio1UserSettings&, const TStudio1UserSettings&) = default;
};

// ---- Commands (without their semicolon) ----------------------------------------------------

// "FA" (VFO A) or "FB" (VFO B) + the frequency in Hz as 11 digits with leading zeros.
QString frequencyCommand(int vfoItem, std::int64_t hz);
// "MD" + the program's digit for mode item 1..8; another item sends AM's "MD5".
QString modeCommand(int item);
// "FR0" (VFO A) or "FR1" (VFO B).
QString vfoCommand(int vfoItem);
// "AG" or "SQ" + the value as 3 digits with leading zeros.
QString volumeCommand(int value);
QString squelchCommand(int value);
// The queries of the poll cycle: the counter 1..10 picks one ("SM0" at the odd counts, "FR",
// "FA"/"FB" by the VFO, "MD", "AG", "SQ" at 2, 4, 6, 8, 10).
QString pollQuery(int counter, int vfoItem);
// Never sent: the program transmits on it.
inline constexpr char TransmitCommand[] = "TX";

// ---- Replies -------------------------------------------------------------------------------

// Mode item of a received mode digit (5 and any digit not listed: AM).
int modeItemOfDigit(int digit);
// The signal level 0..150 of an "SM" reading (below 0 counts as 0, above 30 as 30).
int signalLevel(int reading);

// Cuts received text into replies at every ";" (removed). Text without a ";" waits for more,
// up to MaxPending characters; beyond that it is dropped (no reply is that long), so garbage
// never grows the buffer without bound.
class ReplyCutter {
public:
    static constexpr int MaxPending = 1024;
    QStringList feed(const QString& text);
    qsizetype pending() const { return buffer_.size(); }

private:
    QString buffer_;
};

// A reply split into its two-letter command and its value; nothing for a reply of exactly two
// characters, which the program never sends.
struct Reply {
    QString command;
    QString value;
    friend bool operator==(const Reply&, const Reply&) = default;
};
std::optional<Reply> splitReply(const QString& reply);
// The value as a decimal integer; nothing when it is not one.
std::optional<std::int32_t> replyNumber(const QString& value);

} // namespace kivo::drivers::studio1
