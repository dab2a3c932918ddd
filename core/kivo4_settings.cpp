/*
 * Reads and writes the suite's per-user settings in the current user's registry store, and
 * converts colours between stored names, hex or decimal text and Qt colours. The accessors open
 * their key through store(): readers return defaults, or report false, when a key or value is
 * missing, and writers go through WritableKey, which raises RegistryWriteError as soon as one
 * value fails to be kept. The plain getters and setters are generated from the rows of
 * kivo4_settings.def by the KIVO_SETTING macros, each row choosing its read and write rule from
 * the kinds namespace. Compound values such as colours, window positions, wave formats, the home
 * location and the processor clock are written out by hand. FirstRunAudioSettings fills missing
 * audio values and probes the sound devices, then marks the tree so that later runs keep what was
 * found.
 */
#include "core/kivo4_settings.h"

#include "platform/app/text_bounds.h"
#include "platform/app/user_folder.h"
#include "platform/wave/audio_devices.h"
#include "platform/app/activity_log.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/records/record_fields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include <optional>
#include <type_traits>

namespace kivo {

using registry::KeyPath;
using registry::RegKey;
using registry::Registry;
namespace keys = settings_keys;

// ---------------------------------------------------------------------------------------------
// Colours

namespace {

// A colour value and the name it is stored under; the table below is scanned from the front both
// when naming a colour and when reading a name back.
struct ColorName {
    TColor color;
    const char* name;
};

// The standard colours by name, in the order in which a colour finds its name.
const ColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clSystemColor | 10, "clActiveBorder"},
    {clSystemColor | 2, "clActiveCaption"},
    {clSystemColor | 12, "clAppWorkSpace"},
    {clSystemColor | 1, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 16, "clBtnShadow"},
    {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 9, "clCaptionText"},
    {clDefault, "clDefault"},
    {clSystemColor | 27, "clGradientActiveCaption"},
    {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 17, "clGrayText"},
    {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"},
    {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 11, "clInactiveBorder"},
    {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 19, "clInactiveCaptionText"},
    {clSystemColor | 24, "clInfoBk"},
    {clSystemColor | 23, "clInfoText"},
    {clSystemColor | 4, "clMenu"},
    {clSystemColor | 30, "clMenuBar"},
    {clSystemColor | 29, "clMenuHighlight"},
    {clSystemColor | 7, "clMenuText"},
    {clNone, "clNone"},
    {clSystemColor | 0, "clScrollBar"},
    {clSystemColor | 21, "cl3DDkShadow"},
    {clSystemColor | 22, "cl3DLight"},
    {clWindow, "clWindow"},
    {clSystemColor | 6, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    // Second names, read but never written.
    {clSilver, "clLtGray"},
    {clGray, "clDkGray"},
};

} // namespace

// Returns the first table name whose value matches, so clSilver and clGray come out under those
// names and never as their second names further down.
QString ColorToString(TColor color)
{
    for (const ColorName& c : kColorNames) {
        if (c.color == color)
            return QString::fromLatin1(c.name);
    }
    // A colour without a name becomes "$" and eight upper-case hex digits, e.g. 0x123456 gives
    // "$00123456", which StringToColor reads back.
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QChar(u'0')).toUpper();
}

// Parses what ColorToString writes and a few more forms; nullopt when the text is neither a known
// name nor a number in range.
std::optional<TColor> StringToColor(const QString& text)
{
    // Blanks around the text are ignored and names match in any letter case, so " CLRED " gives
    // clRed.
    const QString t = text.trimmed();
    for (const ColorName& c : kColorNames) {
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.color;
    }
    bool ok = false;
    qint64 value = 0;
    // "$" and "0x" mark hex, anything else is decimal: "$0000FF", "0xFF" and "255" all give 255.
    if (t.startsWith(u'$'))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    // Accepts everything from the lowest 32-bit signed to the highest 32-bit unsigned value, so
    // "-1" passes and the conversion below turns it into 0xFFFFFFFF, while "$100000000" is
    // refused.
    if (!ok || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return TColor(std::uint32_t(value));
}

// Turns a stored colour into a Qt colour; clNone and clDefault give an invalid QColor.
QColor ColorToQColor(TColor color)
{
    if (color == clNone || color == clDefault)
        return {};
    // A value whose top byte is all ones names a palette role by its low byte instead of holding
    // RGB: e.g. a low byte of 13 gives the palette's Highlight, and a low byte not listed falls to
    // Window.
    if ((std::uint32_t(color) & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFF) {
        case 5: return palette.color(QPalette::Base);           // window
        case 8: return palette.color(QPalette::Text);           // window text
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);        // button face
        case 18: return palette.color(QPalette::ButtonText);
        case 16: return palette.color(QPalette::Dark);          // button shadow
        case 20: return palette.color(QPalette::Light);         // button highlight
        case 21: return palette.color(QPalette::Shadow);
        case 22: return palette.color(QPalette::Midlight);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        case 26: return palette.color(QPalette::Link);
        case 7: return palette.color(QPalette::WindowText);     // menu text
        default: return palette.color(QPalette::Window);
        }
    }
    // Plain colours hold red in the low byte, then green, then blue: 0x0000FF is pure red,
    // 0xFF0000 pure blue.
    const std::uint32_t v = std::uint32_t(color);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The reverse of the packing in ColorToQColor: any colour spec is converted to RGB first and its
// alpha is dropped, so a palette colour comes back as plain RGB.
TColor QColorToColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return TColor(std::uint32_t(rgb.red()) | (std::uint32_t(rgb.green()) << 8) | (std::uint32_t(rgb.blue()) << 16));
}

// ---------------------------------------------------------------------------------------------
// Records

template <class F, class R>
void TFormPositionRec::fields(F& f, R& r)
{
    // Hands Top, Left, Width and Height to `f` in this fixed order, for whichever record `r` the
    // records helpers pass.
    f(r.Top);
    f(r.Left);
    f(r.Width);
    f(r.Height);
}

QByteArray TFormPositionRec::encode() const
{
    return records::encodeRecord(*this);
}

TFormPositionRec TFormPositionRec::decode(const QByteArray& bytes)
{
    // GetLastMainFormPosition pads the stored bytes with zeros to kSize before they reach this.
    return records::decodeRecordLoosely<TFormPositionRec>(bytes);
}

// ---------------------------------------------------------------------------------------------
// The accessors' common steps

namespace {

// The single place where the settings store is chosen: the helpers below that open, test or delete
// keys all reach the current user's tree through here.
Registry& store()
{
    return Registry::currentUser();
}

// Empty when the key does not exist; readers then use their defaults without creating the key.
std::optional<RegKey> forReading(const KeyPath& key)
{
    return store().openKeyReadOnly(key);
}

// A key opened for writing. A value that the store could not keep (a settings file that
// cannot be written) raises RegistryWriteError, a RegistryError as any other registry failure
// of an accessor.
class WritableKey {
public:
    // Takes over the opened key; the store is asked for its write status after each single value.
    explicit WritableKey(RegKey key)
        : key_(std::move(key)) {}

    void writeString(const QString& name, const QString& text) { checked(name, [&] { key_.writeString(name, text); }); }
    void writeInteger(const QString& name, std::int32_t value) { checked(name, [&] { key_.writeInteger(name, value); }); }
    void writeBool(const QString& name, bool value) { checked(name, [&] { key_.writeBool(name, value); }); }
    void writeDateTime(const QString& name, double dayCount) { checked(name, [&] { key_.writeDateTime(name, dayCount); }); }
    void writeBinary(const QString& name, const QByteArray& data) { checked(name, [&] { key_.writeBinary(name, data); }); }

private:
    template <typename Write>
    void checked(const QString& name, Write&& write)
    {
        write();
        // Each write is checked on its own, so a setter that writes several values (SetDBColors,
        // SetHome) leaves the earlier ones stored when a later one fails, and the error names only
        // the failing value.
        if (!store().backend().lastWriteOk())
            throw registry::RegistryWriteError(QStringLiteral("Failed to set data for '%1'").arg(name));
    }

    RegKey key_;
};

WritableKey forWriting(const KeyPath& key)
{
    return WritableKey(*store().openKey(key, true));
}

// The defaults of the table's rows (kivo4_settings.def): the same without the key as without
// the value, or (for an optional flag) the caller's value left as it is.
struct SameAsMissingT {};
// Tag for a row whose default without the key is the same as its default without the value;
// withoutKey then returns the latter.
constexpr SameAsMissingT SameAsMissing;
struct KeepT {};
// Tag for an optional value that is left as the caller passed it when absent; getPresent then
// assigns nothing.
constexpr KeepT Keep;

// How each kind of the table is read and written.
namespace kinds {
// Each kind pairs a stored type with the key's read and write calls; getValue, getPresent and
// setValue pick them by template argument.
struct Text {
    using Value = QString;
    static Value read(const RegKey& k, const QString& name) { return k.readString(name); }
    static void write(WritableKey& k, const QString& name, const QString& v) { k.writeString(name, v); }
};
// Has no read: getShortText reads such a value as Text and then applies the same bound that write
// applies.
struct ShortText {
    using Value = QString;
    static void write(WritableKey& k, const QString& name, const QString& v)
    {
        k.writeString(name, BoundedSettingsText(v));
    }
};
struct Flag {
    using Value = bool;
    static Value read(const RegKey& k, const QString& name) { return k.readBool(name); }
    static void write(WritableKey& k, const QString& name, bool v) { k.writeBool(name, v); }
};
struct DayCount {
    using Value = double;
    static Value read(const RegKey& k, const QString& name) { return k.readDateTime(name); }
    static void write(WritableKey& k, const QString& name, double v) { k.writeDateTime(name, v); }
};
struct Number {
    using Value = std::int32_t;
    static Value read(const RegKey& k, const QString& name) { return k.readInteger(name); }
    static void write(WritableKey& k, const QString& name, std::int32_t v) { k.writeInteger(name, v); }
};
// Read as raw text, so the generated getter hands back the stored string; write takes a TColor and
// stores its name through ColorToString.
struct ColourText {
    using Value = QString;
    static Value read(const RegKey& k, const QString& name) { return k.readString(name); }
    static void write(WritableKey& k, const QString& name, TColor v) { k.writeString(name, ColorToString(v)); }
};
} // namespace kinds

// With SameAsMissing the default for a missing key is the one already built for a missing value.
template <typename T>
T withoutKey(const T& whenMissing, SameAsMissingT) { return whenMissing; }
// Any other default is converted to the kind's type, e.g. an int literal for a Number row.
template <typename T, typename U>
T withoutKey(const T&, const U& whenNoKey) { return T(whenNoKey); }

// A value, or its default when the value or its key is missing.
template <typename Kind, typename Missing, typename NoKey>
typename Kind::Value getValue(const KeyPath& key, const QString& name, const Missing& whenMissing, const NoKey& whenNoKey)
{
    // The default is converted to the kind's type once, whether or not the key turns out to exist.
    const typename Kind::Value missing(whenMissing);
    auto k = forReading(key);
    if (!k)
        return withoutKey(missing, whenNoKey);
    // A key that exists without the value gives the value's default, not the key's.
    return k->valueExists(name) ? Kind::read(*k, name) : missing;
}

// A value that reports whether it was present; `value` takes `fallback` when it was not, or is
// left as it is with Keep.
template <typename Kind, typename Fallback>
bool getPresent(const KeyPath& key, const QString& name, typename Kind::Value& value, const Fallback& fallback)
{
    // True only when both key and value exist; a missing key and a missing value are treated alike
    // here.
    auto k = forReading(key);
    if (k && k->valueExists(name)) {
        value = Kind::read(*k, name);
        return true;
    }
    // Decided at compile time so that Keep, which has no conversion to a value, is never assigned.
    if constexpr (!std::is_same_v<Fallback, KeepT>)
        value = typename Kind::Value(fallback);
    return false;
}

// Declared ahead because getShortText writes the cut text back and comes before the definition
// below.
template <typename Kind, typename V>
void setValue(const KeyPath& key, const QString& name, const V& value);

// A short text, cut to its bound. A longer one (written by an older version, or damaged) is
// replaced by its cut, so that the settings file is short again for every later reader; a
// store that cannot be written keeps it.
template <typename Missing, typename NoKey>
QString getShortText(const KeyPath& key, const QString& name, const Missing& whenMissing, const NoKey& whenNoKey)
{
    // Read as plain text; the bound is applied here rather than by the kind.
    const QString stored = getValue<kinds::Text>(key, name, whenMissing, whenNoKey);
    const QString cut = BoundedSettingsText(stored);
    // A write happens only when the cut shortened the text; a text within the bound leaves the
    // store untouched.
    if (cut.size() < stored.size()) {
        // A failed write-back is swallowed: the caller still gets the cut text and the long one
        // stays stored.
        try {
            setValue<kinds::ShortText>(key, name, cut);
        } catch (const registry::RegistryError&) {
        }
    }
    return cut;
}

template <typename Kind, typename V>
void setValue(const KeyPath& key, const QString& name, const V& value)
{
    // Whatever Kind::write does, the WritableKey check raises RegistryWriteError when the store
    // did not keep the value.
    WritableKey k = forWriting(key);
    Kind::write(k, name, value);
}

// A wave format of 129 bytes, zero-padded when shorter.
QByteArray readWaveFormat(const RegKey& k, const QString& name)
{
    // A value shorter than kSize is padded with zeros up to kSize, e.g. 18 stored bytes gain 111
    // zeros.
    QByteArray bytes = k.readBinary(name, TWaveFormatRec::kSize);
    bytes.append(QByteArray(TWaveFormatRec::kSize - bytes.size(), '\0'));
    return bytes;
}

QByteArray fitted(const QByteArray& data, int size)
{
    // Cuts or pads to exactly `size` bytes: with size 4, "abcdef" becomes "abcd" and "ab" becomes
    // "ab" plus two zero bytes.
    QByteArray out = data.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

// A format is stored as a binary value plus a text value of the same name with " Desc" appended;
// false, with both outputs untouched, when the key or the binary value is missing.
bool readFormatWithDesc(const QString& name, QByteArray& format, QString& description)
{
    auto k = forReading(keys::kAudio);
    if (!k || !k->valueExists(name))
        return false;
    format = readWaveFormat(*k, name);
    description = k->readString(name + QStringLiteral(" Desc"));
    return true;
}

void writeFormatWithDesc(const QString& name, const QByteArray& format, const QString& description,
                         bool defaultWhenNoDescription)
{
    WritableKey k = forWriting(keys::kAudio);
    // With defaultWhenNoDescription, an empty description replaces the given format as well: the
    // default format and its default description are stored together.
    const bool useDefault = defaultWhenNoDescription && description.isEmpty();
    // Otherwise the format is cut or zero-padded to kSize before it is stored.
    k.writeBinary(name, useDefault ? TWaveFormatRec::defaultFormat().toBytes() : fitted(format, TWaveFormatRec::kSize));
    k.writeString(name + QStringLiteral(" Desc"), useDefault ? kDefaultWaveFormatDescription : description);
}

// Each colour falls back on its own: a missing or unreadable name keeps that colour's default and
// leaves the others as read.
TColor colorFromStored(const RegKey& k, const QString& name, TColor fallback)
{
    if (!k.valueExists(name))
        return fallback;
    // Unreadable text keeps the default rather than making the window unusable.
    return StringToColor(k.readString(name)).value_or(fallback);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The values with one getter and one setter each (kivo4_settings.def)

#define KIVO_SETTING_GET(Kind, Type, Name, Key, Value, Default, DefaultWithoutKey)                 \
    Type Get##Name() { return getValue<kinds::Kind>(keys::Key, QStringLiteral(Value), Default, DefaultWithoutKey); }
// Every generated setter goes through setValue, so each one raises RegistryWriteError when the
// store does not keep the value.
#define KIVO_SETTING_SET(Kind, Param, Name, Key, Value)                                                   \
    void Set##Name(Param value) { setValue<kinds::Kind>(keys::Key, QStringLiteral(Value), value); }

// The KIVO_SETTING_DEFINE_<Kind> macros give each row of the table its functions; the Kind token
// of a row must be one of these names.
#define KIVO_SETTING_DEFINE_Text(Name, Key, Value, Default, DefaultWithoutKey)                            \
    KIVO_SETTING_GET(Text, QString, Name, Key, Value, Default, DefaultWithoutKey)                     \
    KIVO_SETTING_SET(Text, const QString&, Name, Key, Value)
// ShortText getters cut an over-long stored text and try to write the cut back; their setters cut
// before writing.
#define KIVO_SETTING_DEFINE_ShortText(Name, Key, Value, Default, DefaultWithoutKey)                       \
    QString Get##Name() { return getShortText(keys::Key, QStringLiteral(Value), Default, DefaultWithoutKey); } \
    KIVO_SETTING_SET(ShortText, const QString&, Name, Key, Value)
#define KIVO_SETTING_DEFINE_Flag(Name, Key, Value, Default, DefaultWithoutKey)                            \
    KIVO_SETTING_GET(Flag, bool, Name, Key, Value, Default, DefaultWithoutKey)                        \
    KIVO_SETTING_SET(Flag, bool, Name, Key, Value)
#define KIVO_SETTING_DEFINE_DayCount(Name, Key, Value, Default, DefaultWithoutKey)                        \
    KIVO_SETTING_GET(DayCount, double, Name, Key, Value, Default, DefaultWithoutKey)                  \
    KIVO_SETTING_SET(DayCount, double, Name, Key, Value)
#define KIVO_SETTING_DEFINE_Number(Name, Key, Value, Default, DefaultWithoutKey)                          \
    KIVO_SETTING_GET(Number, std::int32_t, Name, Key, Value, Default, DefaultWithoutKey)              \
    KIVO_SETTING_SET(Number, std::int32_t, Name, Key, Value)
// The getter returns the stored text as it is, while the setter takes a TColor and stores its
// name.
#define KIVO_SETTING_DEFINE_ColourText(Name, Key, Value, Default, DefaultWithoutKey)                      \
    KIVO_SETTING_GET(ColourText, QString, Name, Key, Value, Default, DefaultWithoutKey)               \
    KIVO_SETTING_SET(ColourText, TColor, Name, Key, Value)
// Optional kinds return whether the value was stored and put it into the argument; the row's
// Default is either the fallback or Keep, and its DefaultWithoutKey is not used.
#define KIVO_SETTING_DEFINE_OptionalNumber(Name, Key, Value, Default, DefaultWithoutKey)                  \
    bool Get##Name(int& value) { return getPresent<kinds::Number>(keys::Key, QStringLiteral(Value), value, Default); } \
    KIVO_SETTING_SET(Number, int, Name, Key, Value)
#define KIVO_SETTING_DEFINE_OptionalFlag(Name, Key, Value, Default, DefaultWithoutKey)                    \
    bool Get##Name(bool& value) { return getPresent<kinds::Flag>(keys::Key, QStringLiteral(Value), value, Default); } \
    KIVO_SETTING_SET(Flag, bool, Name, Key, Value)
// NumberSetter rows get a setter only; no getter is generated for them here.
#define KIVO_SETTING_DEFINE_NumberSetter(Name, Key, Value, Default, DefaultWithoutKey)                    \
    KIVO_SETTING_SET(Number, int, Name, Key, Value)
// Pastes the row's Kind into the macro name, e.g. a Flag row expands KIVO_SETTING_DEFINE_Flag.
#define KIVO_SETTING(Name, Kind, Key, Value, Default, DefaultWithoutKey) \
    KIVO_SETTING_DEFINE_##Kind(Name, Key, Value, Default, DefaultWithoutKey)
#include "core/kivo4_settings.def"
#undef KIVO_SETTING

// ---------------------------------------------------------------------------------------------
// Config

// "User Folder" belongs to platform/app/user_folder.h, which the drivers share.
QString GetUserFolder() { return storedUserFolder(); }
// Stored through platform/app/user_folder.h rather than through store() and WritableKey.
void SetUserFolder(const QString& folder) { storeUserFolder(folder); }

// The address is left as passed when the Config key is missing.
void GetEMailAddress(QString& address)
{
    if (auto k = forReading(keys::kConfig))
        address = k->readString(QStringLiteral("E Mail Address"));
}
void SetEMailAddress(const QString& address) { forWriting(keys::kConfig).writeString(QStringLiteral("E Mail Address"), address); }

// The defaults are set first so that a missing key or value still leaves all four outputs filled.
void GetDBColors(TColor& normal, TColor& highlight, TColor& active, TColor& background)
{
    normal = clBlack;
    highlight = clBlue;
    active = clRed;
    background = clWhite;
    auto k = forReading(keys::kConfig);
    if (!k)
        return;
    normal = colorFromStored(*k, QStringLiteral("DB Normal Color"), normal);
    highlight = colorFromStored(*k, QStringLiteral("DB Highlight Color"), highlight);
    active = colorFromStored(*k, QStringLiteral("DB Active Color"), active);
    background = colorFromStored(*k, QStringLiteral("DB Background Color"), background);
}

void SetDBColors(TColor normal, TColor highlight, TColor active, TColor background)
{
    // Colours are stored as names or "$" hex text, never as bare numbers, so GetDBColors reads
    // them back through StringToColor.
    WritableKey k = forWriting(keys::kConfig);
    k.writeString(QStringLiteral("DB Normal Color"), ColorToString(normal));
    k.writeString(QStringLiteral("DB Highlight Color"), ColorToString(highlight));
    k.writeString(QStringLiteral("DB Active Color"), ColorToString(active));
    k.writeString(QStringLiteral("DB Background Color"), ColorToString(background));
}

// 300 is returned only when the Config key itself is missing; with the key present the stored
// value is read without checking that it exists.
int GetCPUSpeed()
{
    auto k = forReading(keys::kConfig);
    return k ? k->readInteger(QStringLiteral("CPU Speed")) : 300;
}

namespace {

// The first "cpu MHz" line of a cpuinfo text, read a block at a time and only as far as that
// line: the system writes the text one processor after the other, so the other processors'
// entries are never made. Empty when the text has no such line.
std::optional<QString> FirstCpuMHzValue(const QString& cpuinfoPath)
{
    // A file that cannot be opened counts as having no such line, so MeasureCPUSpeed moves on to
    // cpufreq.
    QFile cpuinfo(cpuinfoPath);
    if (!cpuinfo.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // "cpu MHz", blanks, ':', blanks, the clock (digits, perhaps a point and more digits),
    // blanks to the line's end. Read by hand: a regular expression's first use costs a start
    // about a millisecond.
    const auto valueOf = [](QByteArrayView line) -> std::optional<QString> {
        // Example: "cpu MHz\t\t: 2399.998" gives "2399.998"; "cpu MHz : 2400." and "cpu MHz :
        // fast" give nothing.
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (!line.startsWith("cpu MHz"))
            return std::nullopt;
        // Starts right after the seven characters of "cpu MHz".
        qsizetype at = 7;
        const auto skip = [&](const auto& what) {
            const qsizetype from = at;
            while (at < line.size() && what(line[at]))
                ++at;
            return at - from;
        };
        skip(blank);
        if (at == line.size() || line[at] != ':')
            return std::nullopt;
        ++at;
        skip(blank);
        const qsizetype valueStart = at;
        // At least one digit before the point; a point must be followed by at least one more
        // digit.
        if (skip(digit) == 0)
            return std::nullopt;
        if (at < line.size() && line[at] == '.') {
            ++at;
            if (skip(digit) == 0)
                return std::nullopt;
        }
        const qsizetype valueEnd = at;
        skip(blank);
        // Anything but blanks after the number rejects the line; a rejected "cpu MHz" line does
        // not end the search, the next line is tried.
        if (at != line.size())
            return std::nullopt;
        return QString::fromLatin1(line.sliced(valueStart, valueEnd - valueStart));
    };
    // `pending` holds the part of the text not yet split into lines, which can reach across
    // blocks.
    QByteArray pending;
    char block[4096];
    for (;;) {
        const qint64 got = cpuinfo.read(block, sizeof block);
        if (got <= 0)
            break;
        pending.append(block, got);
        qsizetype start = 0;
        // Only lines ended by a newline are tested here; the first that parses ends the read.
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
            if (auto value = valueOf(QByteArrayView(pending).sliced(start, end - start)))
                return value;
        // Drops the tested lines and keeps the unfinished one for the next block.
        pending.remove(0, start);
    }
    // A last line without a newline is tested once a read returns nothing more.
    return pending.isEmpty() ? std::nullopt : valueOf(pending);
}

} // namespace

// The clock in MHz from the first valid cpuinfo line, or else from cpufreq; every failure is
// thrown, none is replaced by a default.
int MeasureCPUSpeed(const QString& cpuinfoPath, const QString& cpufreqPath)
{
    if (const std::optional<QString> value = FirstCpuMHzValue(cpuinfoPath)) {
        const double mhz = value->toDouble();
        // Rounded to the nearest MHz, e.g. 2399.998 gives 2400; a value outside 1 to just under a
        // million raises ConvertError without trying cpufreq.
        if (mhz >= 1 && mhz < 1e6)
            return int(std::lround(mhz));
        throw ConvertError(QStringLiteral("'%1' is not a valid processor clock").arg(*value));
    }
    // Processors whose cpuinfo names no clock give their highest clock in kHz.
    QFile cpufreq(cpufreqPath);
    if (!cpufreq.open(QIODevice::ReadOnly | QIODevice::Text))
        throw InOutError(QStringLiteral("The processor clock cannot be read"));
    const QString text = QString::fromLatin1(cpufreq.readAll()).trimmed();
    bool ok = false;
    const qint64 khz = text.toLongLong(&ok);
    // The text is in kHz: 3600000 gives 3600; values under 1000 kHz or from a billion up are
    // refused.
    if (!ok || khz < 1000 || khz >= qint64(1e9))
        throw ConvertError(QStringLiteral("'%1' is not a valid processor clock").arg(text));
    return int(std::lround(khz / 1000.0));
}

void SetRegCPUSpeed()
{
    // Any failure of the measurement is logged and stored as 300, the same value GetCPUSpeed
    // returns without a key.
    int mhz = 300;
    try {
        mhz = MeasureCPUSpeed();
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("SetRegCPUSpeed"));
        mhz = 300;
    }
    // The write is outside the try, so a store that cannot keep the value still raises to the
    // caller.
    forWriting(keys::kConfig).writeInteger(QStringLiteral("CPU Speed"), mhz);
}

bool GetLastMainFormPosition(TFormPositionRec& position)
{
    auto k = forReading(keys::kConfig);
    if (!k || !k->valueExists(QStringLiteral("Last Main Form Position")))
        return false;
    // Padding first hands decode exactly kSize bytes, a shorter stored value having zeros for its
    // missing tail.
    position = TFormPositionRec::decode(
        fitted(k->readBinary(QStringLiteral("Last Main Form Position"), TFormPositionRec::kSize), TFormPositionRec::kSize));
    return true;
}
void SetLastMainFormPosition(const TFormPositionRec& position)
{
    forWriting(keys::kConfig).writeBinary(QStringLiteral("Last Main Form Position"), position.encode());
}

QByteArray GetMRUData()
{
    auto k = forReading(keys::kConfig);
    // Without the key the caller gets kMRUDataSize zero bytes rather than an empty array.
    if (!k)
        return QByteArray(kMRUDataSize, '\0');
    return fitted(k->readBinary(QStringLiteral("MRU Data"), kMRUDataSize), kMRUDataSize);
}
// Cut or padded so that the stored value has exactly kMRUDataSize bytes.
void SetMRUData(const QByteArray& data) { forWriting(keys::kConfig).writeBinary(QStringLiteral("MRU Data"), fitted(data, kMRUDataSize)); }

// ---------------------------------------------------------------------------------------------
// Config\Location

bool GetHome(QString& name, int& latitude, int& longitude)
{
    // True whenever the Location key exists, even when its values are missing.
    auto k = forReading(keys::kLocation);
    if (!k)
        return false;
    const QString n = k->readString(QStringLiteral("Home Name"));
    const int lat = k->readInteger(QStringLiteral("Home Lat"));
    const int lon = k->readInteger(QStringLiteral("Home Lon"));
    // Outputs are assigned only after all three reads, so a read that throws leaves them as
    // passed.
    name = n;
    latitude = lat;
    longitude = lon;
    return true;
}

void SetHome(const QString& name, int latitude, int longitude)
{
    WritableKey k = forWriting(keys::kLocation);
    k.writeString(QStringLiteral("Home Name"), name);
    k.writeInteger(QStringLiteral("Home Lat"), latitude);
    k.writeInteger(QStringLiteral("Home Lon"), longitude);
}

// ---------------------------------------------------------------------------------------------
// Propagation

bool GetPropagationSettings(TPropagationSettings& values)
{
    auto k = forReading(keys::kPropagation);
    if (!k)
        return false;
    // Each number falls back to the field of default-constructed settings when its value is
    // missing.
    const TPropagationSettings defaults;
    auto number = [&](const char* name, std::int32_t fallback) {
        const QString n = QString::fromLatin1(name);
        return k->valueExists(n) ? k->readInteger(n) : fallback;
    };
    TPropagationSettings read;
    read.Flux = number("Flux", defaults.Flux);
    read.K = number("K", defaults.K);
    read.Gain = number("Gain", defaults.Gain);
    read.Noise = number("Noise", defaults.Noise);
    read.Power = number("Power", defaults.Power);
    read.TxGain = number("TxGain", defaults.TxGain);
    // Built apart and assigned at the end, so a read that throws leaves `values` unchanged.
    values = read;
    return true;
}

void SetPropagationSettings(const TPropagationSettings& values)
{
    WritableKey k = forWriting(keys::kPropagation);
    k.writeInteger(QStringLiteral("Flux"), values.Flux);
    k.writeInteger(QStringLiteral("K"), values.K);
    k.writeInteger(QStringLiteral("Gain"), values.Gain);
    k.writeInteger(QStringLiteral("Noise"), values.Noise);
    k.writeInteger(QStringLiteral("Power"), values.Power);
    k.writeInteger(QStringLiteral("TxGain"), values.TxGain);
}

// ---------------------------------------------------------------------------------------------
// Audio

bool GetRecordingFormat(QByteArray& format, QString& description) { return readFormatWithDesc(QStringLiteral("Recording Format"), format, description); }
// The recording and codec setters store the default format when the description is empty;
// SetServerAudioFormat stores its arguments as given.
void SetRecordingFormat(const QByteArray& format, const QString& description) { writeFormatWithDesc(QStringLiteral("Recording Format"), format, description, true); }

bool GetPreferredServerCodec(QByteArray& format, QString& description) { return readFormatWithDesc(QStringLiteral("Preferred Server Codec"), format, description); }
void SetPreferredServerCodec(const QByteArray& format, const QString& description) { writeFormatWithDesc(QStringLiteral("Preferred Server Codec"), format, description, true); }

void SetServerAudioFormat(const QByteArray& format, const QString& description) { writeFormatWithDesc(QStringLiteral("Server Audio Format"), format, description, false); }

// ---------------------------------------------------------------------------------------------
// The tree as a whole

bool ReceiversInstalled()
{
    // Only the key's presence counts; none of its values is read.
    return store().keyExists(keys::kReceiversInstalled);
}

namespace {

// Deletes the drivers' control files directly in the user folder. An empty or relative
// folder would point at whatever the current folder happens to be: such a folder is left
// alone.
void deleteDriverFiles(const QString& userFolder)
{
    if (userFolder.isEmpty() || QDir::isRelativePath(userFolder))
        return;
    // Made to end in '/' before it is handed to DeleteFilesByExt.
    const QString folder = userFolder.endsWith(u'/') ? userFolder : userFolder + u'/';
    DeleteFilesByExt(folder, QStringLiteral(".ctr"));
    DeleteFilesByExt(folder, QStringLiteral(".usr"));
}

} // namespace

void ResetRegistryTree(const QString& userFolder)
{
    // The files go first, so an exception from deleteKey comes after they are already deleted.
    deleteDriverFiles(userFolder);
    store().deleteKey(keys::kRoot);
}

void FirstRunAudioSettings()
{
    // Scratch outputs shared by the Get calls below; for most of them only whether the value is
    // present matters.
    bool flag = false;
    int number = 0;
    QByteArray format;
    QString description;

    if (!GetUseCallbacks(flag))
        SetUseCallbacks(true);
    if (!GetUseAltSerialDevice(flag))
        SetUseAltSerialDevice(true);
    if (!GetPreferredServerCodec(format, description))
        SetPreferredServerCodec(TWaveFormatRec::defaultFormat().toBytes(), kDefaultWaveFormatDescription);
    if (!GetRecordingFormat(format, description)) {
        SetServerAudioFormat(TWaveFormatRec::defaultFormat().toBytes(), kDefaultWaveFormatDescription);
        LogText(QStringLiteral("Preset Audio Format to ") + kDefaultWaveFormatDescription);
    }
    // A missing remote receiver buffer count presets the server buffer count to 3.
    if (!GetRemoteReceiverBuffers(number)) {
        SetServerBuffers(3);
        LogText(QStringLiteral("First Run - Buffers Set to 3"));
    }

    // A tree written while the program had no sound layer holds "no device" (-1) and "no
    // source" (0) that nothing looked for: those are looked for once more. The mark tells a
    // tree whose devices have been looked for.
    // One look-up: the sound system is asked for its devices once for all that follows.
    const std::shared_ptr<wave::AudioDevices> devices = wave::audioDevices()->lookUp();
    const QString checkedMark = QStringLiteral("Sound Devices Checked");
    const auto audioKey = store().openKeyReadOnly(keys::kAudio);
    const bool checked = audioKey && audioKey->valueExists(checkedMark);
    // Reads a value; true when it is missing or holds what an unchecked tree recorded.
    auto missing = [&](bool (*get)(int&), int nothingFound) {
        // Example: on an unchecked tree a stored wave-in of -1 counts as missing and is looked up
        // again; once the mark is set, -1 is kept as it is.
        return !get(number) || (!checked && number == nothingFound);
    };

    if (missing(GetWaveInID, -1)) {
        if (const std::optional<int> first = devices->firstWaveInDevice()) {
            SetWaveInID(*first);
            LogText(QStringLiteral("First Run - Wave In Device Found"));
        } else {
            SetWaveInID(-1);
            LogText(QStringLiteral("First Run - No Wave In Device Found"));
        }
    }
    if (missing(GetWaveOutID, -1)) {
        if (const std::optional<int> first = devices->firstWaveOutDevice()) {
            SetWaveOutID(*first);
            LogText(QStringLiteral("First Run - Wave Out Device Found"));
        } else {
            SetWaveOutID(-1);
            LogText(QStringLiteral("First Run - No Wave Out Device Found"));
        }
    }
    // Read after the device steps, so the mixer probes use the wave-in device just stored, or -1
    // when none is stored.
    int waveIn = -1;
    GetWaveInID(waveIn);
    if (missing(GetAudioSource, 0)) {
        LogText(QStringLiteral("Proceeding with Mixer Check"));
        struct Probe {
            wave::MixerSource source;
            const char* note;
        };
        // Tried in this order; the first source the mixer accepts is stored and the rest are
        // skipped. When none is accepted nothing is stored or logged, so a later run probes again.
        const Probe probes[] = {
            {wave::MixerSource::Line, "SVR First Run - Audio Control Set to Line In"},
            {wave::MixerSource::Auxiliary, "SVR First Run - Audio Control Set to Aux In"},
            {wave::MixerSource::Microphone, "SVR First Run - Audio Control Set to Mike In"},
        };
        try {
            for (const Probe& p : probes) {
                if (devices->selectMixerSource(waveIn, p.source)) {
                    SetAudioSource(int(p.source));
                    LogText(QString::fromLatin1(p.note));
                    break;
                }
            }
        } catch (const std::exception&) {
            // A throwing probe stores 0, which, once the mark below is written, stays as it is on
            // later runs.
            SetAudioSource(0);
            LogText(QStringLiteral("Audio Source Not Found"));
        }
    }
    // The mark is written last, so a run that throws before here leaves the tree unchecked and the
    // next run looks again.
    if (!checked)
        store().openKey(keys::kAudio, true)->writeBool(checkedMark, true);
}

} // namespace kivo
