#pragma once

// The settings store: one getter and one setter per value that the programs of the suite keep
// in the per-user registry tree Software\Halvex\Kivo4, each with its own default. No other
// code touches these values directly. Every accessor opens its key afresh, so a value another
// program of the suite wrote a moment before is read; the last writer wins.
//
// Getters apply the value's default when its key or the value is missing. Getters that
// "report not present" return false and leave (or set) the out value as described.
// A registry error other than a missing key or value (a value of the wrong type, a number
// that must exist) is raised as kivo::registry::RegistryError; a value the store cannot keep
// as its kind registry::RegistryWriteError.

#include "core/kivo4_common.h"
#include "platform/app/user_folder.h"
#include "platform/registry/registry.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace kivo {

// ---------------------------------------------------------------------------------------------
// The tree

namespace settings_keys {
inline const registry::KeyPath kRoot("Software\\Halvex\\Kivo4");
inline const registry::KeyPath kConfig(kSuiteConfigKey); // platform/app/user_folder.h
inline const registry::KeyPath kLocation("Software\\Halvex\\Kivo4\\Config\\Location");
inline const registry::KeyPath kPropagation("Software\\Halvex\\Kivo4\\Propagation");
inline const registry::KeyPath kAudio("Software\\Halvex\\Kivo4\\Audio");
inline const registry::KeyPath kServers(kSuiteServersKey);                  // platform/app/user_folder.h
inline const registry::KeyPath kReceiversInstalled(kReceiversInstalledKey); // likewise
inline const registry::KeyPath kReceiversAssigned(kReceiversAssignedKey);   // likewise
} // namespace settings_keys

// ---------------------------------------------------------------------------------------------
// Colours
//
// A colour value as the suite's files and settings hold it: 0x00BBGGRR for a plain colour;
// 0xFF0000nn for the system colour nn (the window, the button face ...); 0x1FFFFFFF "none"
// and 0x20000000 "default".
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;

// The colour's name ("clLime", "clBtnFace") when it has one, else "$" and eight hex digits of
// the value ("$00112233").
QString ColorToString(TColor color);
// A colour name (without regard to case), "$" hex, "0x" hex or a decimal number; nothing for
// any other text.
std::optional<TColor> StringToColor(const QString& text);

// The colour on screen: plain colours as they are, system colours from the application's
// palette; "none" and "default" give an invalid QColor.
QColor ColorToQColor(TColor color);
// A plain colour value (alpha is dropped).
TColor QColorToColor(const QColor& color);

// ---------------------------------------------------------------------------------------------
// Records kept as binary values

// The position of a main window: four 32-bit numbers, 16 bytes.
struct TFormPositionRec {
    static constexpr int kSize = 16;
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    // The record's field list (platform/records/record_fields.h).
    template <class F, class R>
    static void fields(F& f, R& r);
    QByteArray encode() const;
    static TFormPositionRec decode(const QByteArray& bytes);
    friend bool operator==(const TFormPositionRec&, const TFormPositionRec&) = default;
};

// The size of "MRU Data", the recent-database list of the main window.
constexpr int kMRUDataSize = 1520;

// Wave formats are kept as the 129 bytes of a TWaveFormatRec (kivo4_common.h): 128 bytes of
// WAVEFORMATEX and its extra bytes, then the count of meaningful bytes.

// The six propagation inputs, read and written together.
struct TPropagationSettings {
    std::int32_t Flux = 100;    // solar flux
    std::int32_t K = 1;         // K index
    std::int32_t Gain = 0;      // receiving antenna gain
    std::int32_t Noise = 1;     // TNoiseClass
    std::int32_t Power = 100000; // transmitter power, W
    std::int32_t TxGain = 0;    // transmitting antenna gain
    friend bool operator==(const TPropagationSettings&, const TPropagationSettings&) = default;
};

// ---------------------------------------------------------------------------------------------
// The values with one getter and one setter each: Get<Name> and Set<Name> for every row of
// kivo4_settings.def, which gives each value's key, name, kind and default.

#define KIVO_SETTING_DECLARE_Text(Name) QString Get##Name(); void Set##Name(const QString& value);
#define KIVO_SETTING_DECLARE_ShortText(Name) KIVO_SETTING_DECLARE_Text(Name)
#define KIVO_SETTING_DECLARE_Flag(Name) bool Get##Name(); void Set##Name(bool value);
#define KIVO_SETTING_DECLARE_DayCount(Name) double Get##Name(); void Set##Name(double dayCount);
#define KIVO_SETTING_DECLARE_Number(Name) std::int32_t Get##Name(); void Set##Name(std::int32_t value);
#define KIVO_SETTING_DECLARE_ColourText(Name) QString Get##Name(); void Set##Name(TColor color);
#define KIVO_SETTING_DECLARE_OptionalNumber(Name) bool Get##Name(int& value); void Set##Name(int value);
#define KIVO_SETTING_DECLARE_OptionalFlag(Name) bool Get##Name(bool& value); void Set##Name(bool value);
#define KIVO_SETTING_DECLARE_NumberSetter(Name) void Set##Name(int value);
#define KIVO_SETTING(Name, Kind, Key, Value, Default, DefaultWithoutKey) KIVO_SETTING_DECLARE_##Kind(Name)
#include "core/kivo4_settings.def"
#undef KIVO_SETTING

// ---------------------------------------------------------------------------------------------
// Values read and written in other ways

// Config

// "User Folder": empty when missing or not a text (it never raises).
QString GetUserFolder();
void SetUserFolder(const QString& folder);
// Empty when the value is missing; without the key `address` is left as it is.
void GetEMailAddress(QString& address);
void SetEMailAddress(const QString& address);
// The four colours of the database window; each takes its default when missing.
void GetDBColors(TColor& normal, TColor& highlight, TColor& active, TColor& background);
void SetDBColors(TColor normal, TColor highlight, TColor active, TColor background);
// MHz; 300 when the key is missing. When the key exists the value must (else RegistryError).
int GetCPUSpeed();
// Measures the processor clock and stores it; 300 when it cannot be measured (logged).
void SetRegCPUSpeed();
// The processor clock in MHz from a cpuinfo text ("cpu MHz : 2400.000"), or from a cpufreq
// maximum in kHz; raises kivo::InOutError / kivo::ConvertError when neither gives a number.
int MeasureCPUSpeed(const QString& cpuinfoPath = QStringLiteral("/proc/cpuinfo"),
                    const QString& cpufreqPath = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
// False when missing.
bool GetLastMainFormPosition(TFormPositionRec& position);
void SetLastMainFormPosition(const TFormPositionRec& position);
// Always kMRUDataSize bytes: zeros, overlaid by the stored data.
QByteArray GetMRUData();
// Stores exactly kMRUDataSize bytes (cut or zero-padded).
void SetMRUData(const QByteArray& data);

// Config\Location

// False (nothing changed) when the key is missing; the name is empty when missing; a missing
// latitude or longitude raises RegistryError.
bool GetHome(QString& name, int& latitude, int& longitude);
void SetHome(const QString& name, int latitude, int longitude);

// Propagation

// False (nothing changed) when the key is missing; each missing value takes its default.
bool GetPropagationSettings(TPropagationSettings& values);
void SetPropagationSettings(const TPropagationSettings& values);

// Audio

// Wave formats with their descriptions. The getters return false (nothing changed) when the
// format is missing; the description is empty when it is missing. The two setters with a
// getter store the default format and its description when the description passed is empty.
bool GetRecordingFormat(QByteArray& format, QString& description);
void SetRecordingFormat(const QByteArray& format, const QString& description);
bool GetPreferredServerCodec(QByteArray& format, QString& description);
void SetPreferredServerCodec(const QByteArray& format, const QString& description);
void SetServerAudioFormat(const QByteArray& format, const QString& description);

// ---------------------------------------------------------------------------------------------
// The tree as a whole

// True when the key of the installed receivers exists (it does after the first run).
bool ReceiversInstalled();
// Deletes the drivers' ".ctr" and ".usr" files in the user folder, then the whole tree.
// A user folder that is empty or not absolute is left alone (the tree is still deleted).
void ResetRegistryTree(const QString& userFolder);
// Fills the audio and server values that are missing, noting each step in the activity log.
void FirstRunAudioSettings();

} // namespace kivo
