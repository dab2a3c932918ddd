#pragma once

// The shared routines of the main program: trigonometry with clamped arguments, unit and
// place-format conversions for the database window and the map, the clock record, waits that
// keep the windows alive, command-line and file helpers, version and system texts, the online
// state and signal-strength texts.
//
// Every routine runs on the calling thread (in practice the GUI thread) and keeps no state.
// Conversions of outside text (database cells, pasted lists, typed coordinates) never throw
// and never overflow: invalid or out-of-range input gives the "missing" value -999 (or -1
// where noted).

#include "platform/records/date_time.h"
#include "core/db_mode_entry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo {

namespace online {
class OnlineStateProvider;
}

// -999 marks a missing or unreadable number throughout the suite.
constexpr int kMissing = -999;

// ---------------------------------------------------------------------------------------
// Records

// The clock record that the main window fills every second and hands to the status window,
// the database windows, the map and the places forecast.
struct TTimeRec {
    double LocalNow = 0;              // day-count date-time, local
    double UtcNow = 0;                // day-count date-time, UTC
    records::SystemTime Local;        // local time, broken down
    records::SystemTime Utc;          // UTC, broken down
    std::int32_t UtcDayOfYear = 0;    // by DayOfYear
    std::int32_t UtcWeekday = 0;      // 0 = Sunday
};

// Reads the system clock once and fills every field of `rec` from that one instant.
void FillTimeRec(TTimeRec& rec);
// The same from a given instant (for the tests and for callers with their own clock).
void FillTimeRec(TTimeRec& rec, const QDateTime& now);

// The WAVEFORMATEX header at the start of a wave-format holder (18 bytes).
struct TWaveFormatEx {
    static constexpr int kSize = 18;
    static constexpr std::uint16_t kFormatPcm = 1;

    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;

    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.wFormatTag);
        f(r.nChannels);
        f(r.nSamplesPerSec);
        f(r.nAvgBytesPerSec);
        f(r.nBlockAlign);
        f(r.wBitsPerSample);
        f(r.cbSize);
    }
    void write(records::RecordWriter& w) const;
    static TWaveFormatEx read(records::RecordReader& r);

    friend bool operator==(const TWaveFormatEx&, const TWaveFormatEx&) = default;
};

// A wave format as the settings store, the audio settings and the radio server carry it:
// 128 bytes of WAVEFORMATEX with its extra bytes (zero behind them), then one byte with the
// number of meaningful bytes.
struct TWaveFormatRec {
    static constexpr int kSize = 129;
    static constexpr int kFormatSize = 128;
    static constexpr int kSizeOffset = 128;

    std::array<std::uint8_t, kFormatSize> Format{};
    std::uint8_t Size = 0;

    // PCM, mono, 11025 samples per second, 16 bits; Size is 0 in this record.
    static TWaveFormatRec defaultFormat();

    // The WAVEFORMATEX header held in the first 18 bytes of Format.
    TWaveFormatEx header() const;

    // The record's field list; records that carry a wave format list it as one field.
    template <class F, class R>
    static void fields(F& f, R& r)
    {
        f(r.Format);
        f(r.Size);
    }
    QByteArray toBytes() const;
    // Nothing unless `bytes` is exactly 129 bytes long.
    static std::optional<TWaveFormatRec> fromBytes(const QByteArray& bytes);

    friend bool operator==(const TWaveFormatRec&, const TWaveFormatRec&) = default;
};

// The description that goes with the default format.
inline const QString kDefaultWaveFormatDescription = QStringLiteral("PCM 11.025 kHz, 16 Bit, Mono");

// A wave format as a byte array of the remote-radio interface: its 129 bytes.
QByteArray WaveFormatToVariant(const TWaveFormatRec& format);
// Nothing when the array does not hold exactly 129 bytes.
std::optional<TWaveFormatRec> VariantToWaveFormat(const QByteArray& variant);

// ---------------------------------------------------------------------------------------
// Trigonometry and arithmetic (32-bit floats)

// pi/2 - arctan(x / sqrt(1 - x*x)) with x clamped to -0.9999 .. 0.9999 first.
float ClampedArcCos(float x);
// arctan(x / sqrt(1 - x*x)) with the same clamp.
float ClampedArcSin(float x);
// x - y * floor(x / y): x brought into one period of y, the result taking the sign of y
// (FloatMod(370, 360) is 10, FloatMod(-10, 360) is 350). The value comes first and the
// period second: the map's "FloatMod(2 pi, a)" of its formulas is FloatMod(a, 2 pi) here.
// NaN when y is 0.
float FloatMod(float x, float y);
// x raised to y as exp(y * ln x); a base that is not positive is taken by its absolute
// value, and that is raised to 1e-38 when it is below 1e-38.
float FloatPower(float x, float y);
// 1, 0 or -1.
int FloatSign(float x);
// Where `value` lies between lo and hi in percent, truncated; 0 when hi equals lo. Results
// beyond the 32-bit range are clamped to it.
int PercentOfRange(float value, float lo, float hi);
// The sunspot number for a solar flux, rounded halves to even; -999 for a flux below the
// range of the formula (about -85 and less, the missing value -999 among them).
int SunspotNumberFromFlux(int flux);

// ---------------------------------------------------------------------------------------
// Frequency, time and place conversions. Unit codes: 0 Hz, 1 kHz, 2 MHz.

constexpr int kUnitHz = 0;
constexpr int kUnitKHz = 1;
constexpr int kUnitMHz = 2;

// value * 1, 1000 or 1000000 rounded to whole Hz (halves to even); -1 for another unit code;
// -999 when the result does not fit 32 bits (or value is not a number).
int FreqToHz(int unit, float value);
// hz / 1000 (unit 1) or / 1000000 (unit 2) as a 32-bit float; hz itself for other codes.
float HzToFreq(int hz, int unit);
// hz div 1000 (unit 1) or div 1000000 (unit 2), truncating; hz itself for other codes.
int HzToUnitInt(int hz, int unit);
// The integer in `text` times 1000 (unit 1) or 1000000 (unit 2); 0 becomes 1; -999 when the
// text is not an integer or the result does not fit 32 bits.
int StrToHz(const QString& text, int unit);

// Form 0 "HH:MM", form 1 "HHMM"; the minutes are the last two characters. Minutes above 59
// become 59, hours above 24 become 24, negative parts 0. -1 for an unreadable text or an
// unknown form. The result is hours * 100 + minutes.
int ParseTimeHHMM(const QString& text, int form);
// `value` as four digits; form 0 puts `separator` before the third character ("12:30"),
// form 1 gives the four digits. Nothing for another form (the caller keeps its text).
std::optional<QString> FormatTimeHHMM(int value, int form, const QString& separator);

// Whole degrees from a text, north positive. Form 0 a signed number (|value| <= 90), form 1
// the same negated, form 2 degrees + N/S + two digits of minutes ("45N30"), form 3 degrees +
// two digits of minutes + N/S ("4530N"); in forms 2 and 3 thirty minutes or more round the
// degrees up. -999 for anything else.
int ParseLatitude(const QString& text, int form);
// As ParseLatitude with E/W (W negative) and the limit 180; in forms 2 and 3 the degrees are
// capped at 180 after rounding.
int ParseLongitude(const QString& text, int form);
// Form 0 the number, form 1 the number negated, form 2 the absolute value + "N00" (value > 0)
// or "S00", form 3 the absolute value + "N" or "S". Nothing for another form.
std::optional<QString> FormatLatitude(int value, int form);
// The integer in `text` when it is 0 .. 360, else -999.
int ParseBearing(const QString& text);

// The code of the first mode entry named exactly `name`; 0 when none is.
std::uint8_t ModeCodeOf(const QString& name, const TDBModeList& modes);
// The name of the first mode entry with `code`; nothing when none has it.
std::optional<QString> ModeNameOf(std::uint8_t code, const TDBModeList& modes);

// "!" + mask + ";1;_" for a short-date format.
QString DateFormatToEditMask(const QString& format);
// Puts width - length + 1 blanks in front of a text shorter than width.
QString PadLeft(const QString& text, int width);
// The first character, then every character that follows a blank, the last character of the
// text excepted ("Central European Time" -> "CET").
QString WordInitials(const QString& text);
// The file name without its extension (the part from the last '.' of the last path element).
QString StripFileExt(const QString& fileName);

// ---------------------------------------------------------------------------------------
// Clock and waits

// day + the lengths of the months before `month`, + 1 after February when the two low bits
// of `year` are 0. Months outside 1 .. 12 count as far as they lie within the year.
int DayOfYear(int year, int month, int day);

// How long PauseThread(ms) waits: ms within 0 .. 5000.
int DelayLength(int ms);

// Blocks the calling thread for DelayLength(ms) milliseconds without handling any event: a
// pause in a sequence that nothing else may enter (a request being answered, a worker's step).
void PauseThread(int ms);

// ---------------------------------------------------------------------------------------
// Command line, files and folders

// True when a command-line parameter (not the program name), lower-cased, equals `sw`.
bool HasCmdSwitch(const QString& sw);
bool HasCmdSwitch(const QString& sw, const QStringList& arguments);

// Deletes every plain file directly in `folder` whose name ends with `ext` (compared without
// case, as "*" + ext matches). Nothing below the folder and nothing outside it is touched.
// False for an empty or relative folder, a folder that does not exist, an extension with a
// path separator, or when a deletion failed (the others are still deleted).
bool DeleteFilesByExt(const QString& folder, const QString& ext);

// ---------------------------------------------------------------------------------------
// Version and system texts

// One item of the program's own version record: 1 CompanyName, 2 FileDescription,
// 3 FileVersion, 4 InternalName, 5 LegalCopyright, 6 LegalTradeMarks, 7 OriginalFilename,
// 8 ProductName, 9 ProductVersion, 10 Comments. Empty when the program registered no version
// record or the item is empty.
QString GetVersionInfoItem(int index);

// The version record of a Windows system, as the suite's older files and peers report it.
struct TOSVersionInfo {
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformId = 0; // 1 Windows 9x, 2 Windows NT
};

// The name of a Windows version ("Windows XP"); "Unknown" below version 4; nothing for a
// combination the table does not know.
std::optional<QString> GetOSName(const TOSVersionInfo& version);
// The name of the running system ("Debian GNU/Linux 12 (bookworm)").
QString GetOSName();

// The version text of the signal-processing library kivo4dsx, looked for first in the
// program folder and the install's plug-in folder, then on the system's library path; nothing
// when the library or its version entry is missing. The library is unloaded again.
std::optional<QString> GetSignalLibraryVersion();
// The same, looking only in `folders` (then on the library path when `searchLibraryPath`).
std::optional<QString> GetSignalLibraryVersion(const QStringList& folders, bool searchLibraryPath);

// "S1" .. "S9" for 1 .. 9, 10 "S9+5", 11 "S9+10", 12 "S9+20", 13 "S9+30", 14 "S9+40",
// 15 "S9+60"; empty otherwise.
QString SNumberText(int n);
// A field strength in dB above 1 microvolt as an S-meter text ("none", "S2" .. "S9+30").
QString DBuVToSMeter(float dBuV);

// ---------------------------------------------------------------------------------------
// Online state (the registration program: registration_run.h)

// Asks the system whether it is online. `modem` is set when the system knows the medium
// (true for a modem or mobile link, false for a LAN); `text` is "LAN", "Modem" or "OffLine".
// Returns connected. Both, the one that asks the system's provider (Qt Network) and the one that
// asks `provider`, are in the library kivo_core_online, so that the programs that never ask
// don't load that library.
bool GetOnlineState(bool& modem, QString& text);
bool GetOnlineState(bool& modem, QString& text, online::OnlineStateProvider& provider);

} // namespace kivo
