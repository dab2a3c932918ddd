#pragma once

// The Yaesu FT-950, FT-2000, FTDX3000, FTDX5000 and FTDX9000 as data: the control table the
// driver publishes, the models the identification names, the command texts of the controls,
// and the answers the radios send back, each a table. Every command and every answer is a
// two-letter name followed by its parameters and ended by ";" (the queue adds the ";"). The
// protocol object (kivo_ftdx5000_base) selects a model once, from the identification, and
// never asks which model it talks to.

#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::drivers::ftdx5000 {

// Control numbers of the driver's table.
enum Control : int {
    ctlMode = 1,
    ctlAgc = 2,
    ctlWidth = 3,
    ctlPre = 4,
    ctlAtten = 5,
    ctlBc = 6,
    ctlNr = 7,
    ctlNb = 8,
    ctlAnt = 9,
    ctlVol = 10,
    ctlGain = 11,
    ctlShift = 12,
    ctlSq = 13,
    ctlNbLevel = 14,
    ctlNrLevel = 15,
    ctlOffOnExit = 16,
    ctlLock = 17,
};
inline constexpr int ControlCount = 17;
inline constexpr int ModeCount = 12;

// ---- Models ---------------------------------------------------------------------------------

// The model numbers the driver keeps; 0 stands for the FTDX3000 and for a radio that has not
// identified itself yet.
enum class Model : std::uint8_t { FTDX3000 = 0, FT950 = 1, FT2000 = 2, FTDX5000 = 3, FTDX9000 = 4 };

struct ModelTable {
    Model model;
    const char* aboutName;          // "FTDX5000": the about text's "FTDX5000 mode"
    std::array<int, 3> identifiers; // the numbers its "ID" answer gives (0 = none)
    // What the radio needs of its port beyond the line settings (the driver states it).
    TSerialNeeds serialNeeds;
};

const ModelTable& modelTable(Model model);
// The model an identification number names; the FTDX3000 table (model 0) for any other.
const ModelTable& modelOfIdentification(int id);

// ---- Control table --------------------------------------------------------------------------

// The default table: the 17 controls, the line settings (4800 baud, 8N1, XON/XOFF, RTS on),
// the mode map and no memory channels.
TControlTable defaultTable();

// ---- The ".usr" record -----------------------------------------------------------------------

// 48 bytes: the tuning-step index remembered for mode items 1 to 12.
struct TFtdxUserSettings {
    static constexpr int kSize = 48;
    static constexpr std::int32_t kDefaultStep = 1;
    std::array<std::int32_t, ModeCount> Steps {}; // mode item k at index k - 1

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        for (auto& s : r.Steps)
            f(s);
    }
    friend bool operator==(const TFtdxUserSettings&, const TFtdxUserSettings&) = default;
};

// ---- Commands --------------------------------------------------------------------------------

inline constexpr std::int32_t MaxFrequency = 99'999'999; // eight digits
// "FA" and the frequency as eight digits; nothing outside 0..99,999,999 Hz.
std::optional<QByteArray> frequencyCommand(std::int64_t hz);
// "MD0" and the mode's code ("1".."9", "A".."C") for items 1..12; "MD0" alone, which asks the
// radio for its mode, for any other value.
QByteArray modeCommand(int item);

// The command of control n for a value: an item of a list control, a level of a range
// control. Nothing for a value the control does not take, and an empty text for controls that
// write nothing (the mode and the lock have their own commands, "Off On Exit" is only
// remembered).
std::optional<QByteArray> controlCommand(int control, std::int32_t value);

// The lock control, item 1 "On" (the radio's panel locked, the host in charge) or item 2
// "Off" (the radio reports what its operator changes): two commands with a wait between them,
// then Notify(0, 14, value) to the host.
struct LockSequence {
    QByteArray lock;
    int waitMs;
    QByteArray autoInformation;
    int notifyValue;
};
std::optional<LockSequence> lockSequence(int item);

// The presets that Command(0, 13, n) gives the level controls.
std::span<const TControlPreset> presets();

inline constexpr char PowerOn[] = "PS1";
inline constexpr char PowerOff[] = "PS0";
inline constexpr char PowerQuery[] = "PS";
inline constexpr char Identification[] = "ID";
inline constexpr char SignalPoll[] = "SM0";
// Written after the first contact: dual receive off, clarifier off, tuner off.
QList<QByteArray> setUpCommands();
// Reads everything the driver shows, in this order.
QList<QByteArray> readAllCommands();

// ---- Answers ---------------------------------------------------------------------------------

struct Answer {
    QString name;   // the first two characters
    QString params; // the rest
    friend bool operator==(const Answer&, const Answer&) = default;
};
// An answer without its ";"; nothing for an empty one.
std::optional<Answer> splitAnswer(const QString& text);

// What an answer reports about a control (its parameters past the first character).
struct ControlReport {
    int control;
    std::int32_t value;
    friend bool operator==(const ControlReport&, const ControlReport&) = default;
};
// The control and value an answer reports ("GT04" -> control 2, item 1); nothing for answers
// of other names, numbers that do not read and values the control does not take.
std::optional<ControlReport> controlReport(const Answer& answer);
// The mode item of an "MD" answer; nothing unless the code is one the radios send.
std::optional<int> modeOfAnswer(const Answer& answer);

// A number as the radios write it: digits only, a sign first where `isSigned`; nothing for
// anything else (blanks, letters, more digits than an int holds).
std::optional<int> readNumber(QStringView text, bool isSigned = false);

// The signal level 0..150 of a raw S-meter reading (the R8 family's table and rounding).
int signalLevel(int raw);

} // namespace kivo::drivers::ftdx5000
