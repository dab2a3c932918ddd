#pragma once

// The Ten-Tec RX320 as data and pure arithmetic: the driver's control table, the filter,
// squelch and signal tables, the command bytes, the tuning factors, the dial calibration and
// the ".usr" record. The protocol object (rx320_base) keeps the radio's state and decides
// when each command goes out; everything here is free of state and time.
//
// The RX320 speaks bytes: every command is a letter, raw parameter bytes and a CR (13). It
// has no frequency register of its own: the host computes three tuning factors (coarse, fine,
// BFO) from the frequency, the mode, the filter, the passband shift and the CW BFO offset.

#include "drivers/common/control_table.h"
#include "receiver/serial_needs.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::drivers::rx320 {

// Control numbers of the driver's table.
enum Control : int {
    ctlMode = 1,
    ctlFilter = 2,
    ctlVolume = 3, // selector over 10, 11, 12
    ctlAgc = 4,
    ctlMulti = 5, // selector over 7, 6
    ctlBfo = 6,
    ctlPbs = 7,
    ctlMute = 8,
    ctlSquelch = 9,
    ctlVolPc = 10,
    ctlVolSpkr = 11,
    ctlVolBoth = 12,
    ctlBandwidth = 13,
    ctlCalibration1 = 14,
    ctlCalibration2 = 15,
};
inline constexpr int ControlCount = 15;

// Radio modes, the items of control 1.
enum RadioMode : int { modeAm = 1, modeUsb = 2, modeLsb = 3, modeCw = 4 };
inline constexpr int ModeCount = 4;

inline constexpr int FilterItemCount = 7; // control 2
inline constexpr int VarFilterItem = 7;   // "Var": the bandwidth of control 13
inline constexpr int BandwidthItemCount = 34; // control 13
inline constexpr int AgcItemCount = 3;    // Slow, Medium, Fast
inline constexpr int SquelchItemCount = 11;
inline constexpr int MuteOff = 1;
inline constexpr int MuteOn = 2;
inline constexpr int CalibrationNotSet = 1;
inline constexpr int CalibrationSet = 2;

inline constexpr int MinFrequency = 100'000;
inline constexpr int MaxFrequency = 30'000'000;
inline constexpr int MaxBfo = 1000;    // control 6: -1000..1000 Hz
inline constexpr int MaxShift = 2000;  // control 7: -2000..2000 Hz
inline constexpr int MaxVolume = 63;   // controls 10..12: 0..63, 63 loudest
inline constexpr int FilterNumberCount = 34; // the receiver's filters 0..33

// ---- Filters and squelch -------------------------------------------------------------------

// Bandwidth in Hz of filter number n (0..33: 6000, 5700, ..., 300, 8000); 0 for another n.
int filterBandwidth(int filterNumber);
// The filter number of an item of control 2 (1..6; "Var", item 7, has none: -1) or of
// control 13 (1..34); -1 outside.
int filterNumberOfFilterItem(int item);
int filterNumberOfBandwidthItem(int item);
// The S-meter step of a squelch item (1 "None" = 0, 2 "S3" = 3, ..., 11 "S9+20" = 12); 0
// outside 1..11.
int squelchStep(int item);

// ---- Signal --------------------------------------------------------------------------------

// The signal table: readings at or below threshold[s] are at least S-meter step s (index 0
// the weakest). Index 10 (S9+5) lies between S9 and S9+10 so that the table descends.
inline constexpr std::array<int, 16> SignalThresholds = {10000, 9990, 9950, 9900, 9850, 9800, 9700, 9500,
                                                         9300,  9000, 8000, 7000, 4000, 1000, 500,  100};
inline constexpr int WeakestReading = 10000;
// The reading of a signal reply's two bytes: 10000 - (256 H + L), kept within 0..10000
// (smaller is stronger).
int readingFromBytes(std::uint8_t high, std::uint8_t low);
// The host's level 0..149 of a reading.
int levelFromReading(int reading);
// Whether the squelch of `item` keeps the audio off at `reading` ("None" never does).
bool squelchCloses(int item, int reading);

// ---- Tuning --------------------------------------------------------------------------------

struct TuningInput {
    std::int64_t hz = 0;          // the frequency asked for
    int mode = modeAm;
    int bandwidthHz = 6000;       // of the active filter
    int shift = 0;                // passband shift, Hz
    int bfo = 0;                  // CW BFO offset, Hz (used in CW only)
    std::int64_t correction = 0;  // dial calibration at hz, Hz
};

struct TuningFactors {
    int coarse = 0;
    int fine = 0;
    int bfo = 0;
    friend bool operator==(const TuningFactors&, const TuningFactors&) = default;
};

// The three factors, in exact integer arithmetic (half hertz, since a filter's half bandwidth
// can end in .5):
//   M = +1 USB, -1 LSB and CW, 0 AM; Fc = bandwidth / 2 + 200 + shift; B = BFO in CW, else 0
//   T = hz + correction + M (B + Fc) - 1250
//   coarse = floor(T / 2500) + 18000; fine = round((T mod 2500) x 5.46), halves to even
//   bfo = trunc((B + Fc + 8000) x 2.73)
// Nothing when a factor does not fit its two bytes.
std::optional<TuningFactors> tuningFactors(const TuningInput& in);

// ---- Commands (without the CR that ends every command) -----------------------------------

QByteArray identifyCommand();                          // "?"
QByteArray pollCommand();                              // "X"
QByteArray tuneCommand(const TuningFactors& f);        // "N" + the factors, high bytes first
QByteArray modeCommand(int mode);                      // "M" + '0' AM, '1' USB, '2' LSB, '3' CW
QByteArray filterCommand(int filterNumber);            // "W" + the number as a byte
// "G" + the AGC item as its digit: '1' slow, '2' medium, '3' fast (the receiver reads
// characters here, as in the mode command).
QByteArray agcCommand(int item);
// Volume value 0..63 (63 loudest) as the receiver's attenuation: letter, 127, 63 - value.
QByteArray lineVolumeCommand(int value);    // "A"
QByteArray speakerVolumeCommand(int value); // "V"
QByteArray bothVolumesCommand(int value);   // "C"

// ---- Dial calibration ----------------------------------------------------------------------

// Two reference points, each a whole kHz and the dial's offset from it, and the straight line
// through them. Active only while both points are set on different frequencies.
struct DialCalibration {
    std::int32_t reference1 = 0;
    std::int32_t offset1 = 0;
    std::int32_t reference2 = 0;
    std::int32_t offset2 = 0;
    double intercept = 0;
    double slope = 0;
    bool active = false;
    std::int32_t extraOffset = 0;

    // Point k (1 or 2) at the tuned frequency: reference := hz rounded to the nearest kHz
    // (halves to even), offset := hz - reference. Returns the reference.
    std::int32_t record(int k, std::int32_t hz);
    // Point k cleared; the correction is switched off.
    void clear(int k);
    // The correction at hz: round(hz x slope + intercept) + extra offset; 0 while inactive.
    std::int64_t correction(std::int64_t hz) const;
    // Active again from the two points (a line through them when both are set on different
    // frequencies).
    void update();
    // A calibration read from a file: unusable numbers (not finite) switch it off.
    void sanitize();
};

// "Dial Calibration: 30 Hz at 5,000.03 kHz" or "Dial Calibration Not Activated".
QString calibrationText(const DialCalibration& calibration, std::int32_t hz);

// ---- The ".usr" record ----------------------------------------------------------------------

// What the driver remembers per radio mode, 28 bytes.
struct TRX320ModeRecord {
    static constexpr int kSize = 28;
    std::uint8_t VariableFilter = 0;
    std::int32_t FilterItem = 2;
    std::int32_t BandwidthItem = 2;
    std::int32_t AgcItem = 2;
    std::int32_t Shift = 0;
    std::int32_t Bfo = 0;
    std::int32_t Step = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.VariableFilter);
        f.pad(3);
        f(r.FilterItem);
        f(r.BandwidthItem);
        f(r.AgcItem);
        f(r.Shift);
        f(r.Bfo);
        f(r.Step);
    }
    friend bool operator==(const TRX320ModeRecord&, const TRX320ModeRecord&) = default;
};

// The driver's settings file, 160 bytes.
struct TRX320UserSettings {
    static constexpr int kSize = 160;
    std::array<TRX320ModeRecord, ModeCount> Modes; // mode m at index m - 1
    std::uint8_t AutoMode = 0;
    std::int32_t Reference1 = 0;
    std::int32_t Offset1 = 0;
    std::int32_t Reference2 = 0;
    std::int32_t Offset2 = 0;
    double Intercept = 0;
    double Slope = 0;
    std::uint8_t CalibrationActive = 0;
    std::int32_t ExtraOffset = 0;

    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Modes);
        f(r.AutoMode);
        f.pad(7);
        f(r.Reference1);
        f(r.Offset1);
        f(r.Reference2);
        f(r.Offset2);
        f(r.Intercept);
        f(r.Slope);
        f(r.CalibrationActive);
        f.pad(3);
        f(r.ExtraOffset);
    }
    friend bool operator==(const TRX320UserSettings&, const TRX320UserSettings&) = default;
};

// The per-mode defaults of a driver without a settings file: AM 6.0 kHz, the sidebands
// 2.3 kHz, CW 0.6 kHz with an 800 Hz BFO; AGC medium, no shift, step 0.
std::array<TRX320ModeRecord, ModeCount> defaultModeRecords();
// A mode record read from a file, every value within its control's range (a value outside
// takes the default of that mode).
TRX320ModeRecord checkedModeRecord(const TRX320ModeRecord& record, int mode);

// ---- Reset buttons ---------------------------------------------------------------------------

// The values a right-click on a range control's button restores: BFO 800 Hz, no shift, the
// volumes 0.
std::span<const TControlPreset> resetButtons();

// ---- The model ------------------------------------------------------------------------------

// The RX320 is one model; its table has the one row (the family drivers keep a row a
// model): the line settings, and what it needs of its port beyond them.
struct ModelTable {
    std::array<std::uint8_t, 7> serial; // line-setting ordinals
    TSerialNeeds serialNeeds;           // what the driver states
};

const ModelTable& modelTable();

// ---- Control table ---------------------------------------------------------------------------

// The driver's default table: 15 controls, 1200 baud 8N1 without flow control, the mode map,
// no memory channels.
void buildDefaultTable(TControlTable& table);

} // namespace kivo::drivers::rx320
