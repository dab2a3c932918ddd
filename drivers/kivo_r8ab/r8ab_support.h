#pragma once

// The Drake R8A, R8B and R8 as data: the three models' tables (mode lists, mode texts, mode
// map, memory size, line settings, serial needs), the command texts of the controls, and the pure pieces of
// the reply path (line cutter, reply classifier, status decoding, frequency text, S-meter).
// The protocol object (r8ab_base) selects one model table at connect and never asks which
// model it talks to.

#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::drivers::r8ab {

enum class Model : std::uint8_t { R8A = 0, R8B = 1, R8 = 2 };

// Control numbers of the driver's table.
enum Control : int {
    ctlMode = 1,
    ctlFilter = 2,
    ctlGain = 3,
    ctlAgc = 4,
    ctlAnt = 5,
    ctlNotch = 6,
    ctlVfo = 7,
    ctlTimerRelay = 8,
    ctlNb = 9,
    ctlDisplayRes = 10,
    ctlTurnOffOnExit = 11,
    ctlVhfHidden = 12,
    ctlMemSynchHidden = 13,
    ctlMemLockHidden = 14,
    ctlSetClockOnExit = 15,
    ctlTimer1 = 16,
    ctlTimer1On = 17,
    ctlTimer1Off = 18,
    ctlTimer2 = 19,
    ctlTimer2On = 20,
    ctlTimer2Off = 21,
    ctlLock = 22,
};
inline constexpr int ControlCount = 22;

// Mode codes of the mode setter: 1..5 the sideband and narrow modes, 6 AM, 7 AM with the
// synchronous detector, 8 and 9 the synchronous sidebands (R8B). Code 0: no mode.
inline constexpr int CodeAm = 6;
inline constexpr int CodeAmSync = 7;

// How a receiver gives its memory channels. The receiver answers each channel with a line in
// the format of the "RA" reply (channel number, status, frequency, label).
struct MemoryReading {
    QStringList start;   // the commands that start the reading
    bool stopsTimer;     // the command timer stops meanwhile (the start is written at once)
    QString next;        // written bare after each channel to ask for the next; empty: the
                         // receiver sends every channel by itself
    QStringList end;     // the commands that end the reading
};

struct ModelTable {
    Model model;
    const char* modelText;        // "Drake R8B"
    QStringList modeLabels;       // items of control 1
    std::array<const char*, 10> modeTexts; // by item 0..9; item 0 = no mode, ""
    std::array<int, 10> modeCodes;          // by item 0..9
    std::array<int, 13> modeMap;            // by generic mode 0..12
    int memoryCount;
    std::array<std::uint8_t, 7> serial;     // line-setting ordinals
    // Mode item by status mode number m = 0..5, without and with the synchronous detector.
    std::array<int, 6> statusModes;
    std::array<int, 6> statusModesSync;
    bool polled;       // status and signal are polled (R8A, R8B); the R8 is never polled
    bool givesSignal;  // false: the host is told that no readings come (R8)
    MemoryReading memoryReading;
    // What the receiver needs of its port beyond the line settings (the driver states it).
    TSerialNeeds serialNeeds;
};

const ModelTable& modelTable(Model model);

// ---- Control table -------------------------------------------------------------------------

// The default table of a model: its 22 controls, line settings, mode map and memory layout.
TControlTable defaultTable(const ModelTable& table, bool vhfConverter);
// Puts the model's own parts into a table (mode list, mode map, memory count, line settings,
// antenna list) and keeps everything else, the values the user set included.
void applyModel(TControlTable& t, const ModelTable& table, bool vhfConverter);

// ---- The ".usr" record ----------------------------------------------------------------------

// 220 bytes: the tuning step remembered for mode item k = 1..9 (int32 at byte 24 x k - 4) and
// the automatic-step flag (byte 216, 1 = restore the remembered step when the mode changes);
// all other bytes 0.
struct TR8UserSettings {
    static constexpr int kSize = 220;
    std::array<std::int32_t, 9> Steps {}; // mode item k at index k - 1
    std::uint8_t AutoStep = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        for (int k = 1; k <= 9; ++k) {
            f.seek(24 * k - 4);
            f(r.Steps[k - 1]);
        }
        f.seek(216);
        f(r.AutoStep);
        f.pad(3);
    }
    friend bool operator==(const TR8UserSettings&, const TR8UserSettings&) = default;
};

// ---- Options -------------------------------------------------------------------------------

// The option description of the options dialog.
QString optionsSpec();

struct Options {
    Model model = Model::R8B;
    bool vhfConverter = false;
};
// The options as the user edited them ("rg_R8A=N,rg_R8B=Y,...,ck_VHF=Y"); the model stays
// `current` unless one of the radio buttons is "Y".
Options parseOptions(const QString& text, Model current);

// ---- Commands ------------------------------------------------------------------------------

inline constexpr int MaxFrequency = 99'999'999; // eight digits
// "F" + Hz as eight digits + CR (the queue adds the command's own CR); nullopt outside
// 0..99,999,999 Hz.
std::optional<QString> frequencyCommand(std::int64_t hz);

// What a control's value makes the driver write.
struct ControlCommand {
    QStringList texts;     // each written as one command
    bool immediate = false; // written at once, not through the queue
};
// The command texts of controls 2..10, 16, 19 and the date-time controls 17, 18, 20, 21 for
// `value` (an item number, or a packed date-time); nothing for controls that write nothing
// (11..15), for the mode and lock controls (own sequences) and for an item out of range.
std::optional<ControlCommand> controlCommand(int control, std::int32_t value, bool vhfConverter);

// One step of a command sequence: the text to write (an empty text is written as a bare CR)
// and the wait after it.
struct Step {
    QString text;
    int waitMs = 0;
    friend bool operator==(const Step&, const Step&) = default;
};

// The commands of a mode change from item `oldItem` to item `newItem`, ending with the status
// read ("RA"). Item 0 stands for no mode: its text is empty, so its command is a bare CR.
QList<Step> modeSequence(const ModelTable& table, int oldItem, int newItem);

// The lock control: item 1 "On", 2 "Off".
QStringList lockCommands(int item);
// Notify(0, 14, value) after the lock changed: 422 unlocks the controls after "On", 322
// locks every control but the lock after "Off".
int lockNotifyValue(int item);

// "hhnnss" of a time.
QString clockText(int hour, int minute, int second);

// ---- Replies -------------------------------------------------------------------------------

// Cuts the received text into replies: everything up to and including a CR LF is one reply;
// a CR LF at the very start of the text not yet cut is dropped alone. Text without a CR LF
// waits for more, up to MaxPending characters; beyond that the pending text is dropped (a
// receiver never sends lines that long), so garbage never grows the buffer without bound.
class ReplyCutter {
public:
    static constexpr int MaxPending = 1024;
    // Received text joins the text not yet cut.
    void append(const QString& text);
    // The next whole reply, CR LF included; nothing while no whole reply waits.
    std::optional<QString> next();
    void clear()
    {
        buffer_.clear();
        start_ = 0;
    }
    qsizetype pending() const { return buffer_.size() - start_; }

private:
    QString buffer_;
    qsizetype start_ = 0; // where the text not yet cut begins
};

struct Reply {
    QString tag;  // "AK", "ID", "RS", "RC", "RM", "RN", "RF", "RA", "1O", "1F", "2O", "2F"
    QString body;
    friend bool operator==(const Reply&, const Reply&) = default;
};

// Tells the replies apart by their length. Keeps the timer-reply counter that numbers the four
// seven-character timer replies after an identification or status reply.
class ReplyClassifier {
public:
    std::optional<Reply> classify(QStringView reply);
    int timerCounter() const { return counter_; }

private:
    int counter_ = 1;
};

// The model that an identification body names: "R8" alone, or a body beginning with "R8A"
// or "R8B"; nothing for anything else.
std::optional<Model> modelFromIdentification(const QString& body);

// The five status characters.
struct Status {
    int nb = 1;         // control 9
    int agc = 1;        // control 4
    int ant = 1;        // control 5
    int gain = 1;       // control 3
    int notch = 1;      // control 6
    int vfo = 1;        // control 7
    bool sync = false;  // synchronous detector
    bool further = false;
    int displayRes = 1; // settings control 10
    int filter = 1;     // control 2
    int mode = 1;       // control 1
};
// Nothing unless `text` holds five characters.
std::optional<Status> decodeStatus(QStringView text, const ModelTable& table);

// Hz of a frequency text ("10.00000 MHz", "  9999.99 kHz"); nothing when there is no unit or
// the number does not read.
std::optional<std::int32_t> frequencyFromText(QStringView text);

// The signal level 0..150 of a raw S-meter reading.
int signalLevel(int raw);
// The raw reading of two hexadecimal digits; nothing when they do not read.
std::optional<int> hexReading(QStringView text);

// The packed date-time of 1 January 1999 at the time of a timer reply ("07:30 E": hours in
// characters 1..2, minutes in 4..5, each 0 when not a number or out of range).
std::uint32_t timerValue(QStringView body);
// Hours and minutes of a packed date-time as "hhnn".
QString timerTimeText(std::uint32_t packed);

} // namespace kivo::drivers::r8ab
