/*
 * Implements the shared helpers declared in kivo4_common.h, none of which keeps state between
 * calls. Text conversions all go through the local parseInt, and they turn unreadable or
 * out-of-range input into kMissing or -1 instead of throwing. Wave-format records are serialized
 * by walking the fields() lists through the records writer and reader. The float routines clamp or
 * patch their arguments so that sqrt, log and division always get usable values.
 * GetSignalLibraryVersion loads the library with each probe, resolves its version entry, copies
 * the text and unloads the library again.
 */
#include "core/kivo4_common.h"

#include "platform/app/dsx_version.h"
#include "platform/app/signal_library.h"
#include "platform/records/record_fields.h"
#include "platform/rtl/number_format.h"
#include "platform/app/program_folders.h"
#include "platform/app/version_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace kivo {

namespace {

// The integer in a text: an optional sign and decimal digits, blanks around them allowed.
// Nothing for anything else, and for numbers beyond 32 bits.
std::optional<int> parseInt(QStringView text)
{
    // Blanks are trimmed first, so " 12 " reads as 12, and a text of blanks only gives nothing.
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Plain digits, as nearly every stored time and number is: read here, without the locale
    // machinery of toInt (the same value; nine digits always fit).
    if (text.size() <= 9 && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        int value = 0;
        for (const QChar c : text)
            value = value * 10 + (c.unicode() - u'0');
        return value;
    }
    bool ok = false;
    // Signs and longer digit strings go through toInt, which reports failure for values beyond
    // int, so "-12" gives -12 while "2147483648" gives nothing.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Clamps to the int range instead of failing; DayOfYear relies on this so that a huge day count
// ends at INT_MAX.
int saturateToInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The missing value for results that do not fit 32 bits.
int checkedInt(std::int64_t v)
{
    // Unlike saturateToInt, an overflow gives kMissing; for example 3000000 * 1000 = 3e9 gives
    // -999.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return kMissing;
    return static_cast<int>(v);
}

// Keeping |x| at or below 0.9999 keeps 1 - d*d positive, so arcSinOfClamped never divides by zero.
// NaN fails both comparisons and passes through unchanged.
float clampUnit(float x)
{
    constexpr float kLimit = 0.9999f;
    if (x > kLimit)
        return kLimit;
    if (x < -kLimit)
        return -kLimit;
    return x;
}

// arcsin is taken as atan(d / sqrt(1 - d*d)), so at the clamp, 0.9999 gives about 1.5567 rather
// than pi/2.
double arcSinOfClamped(float x)
{
    const double d = clampUnit(x);
    return std::atan(d / std::sqrt(1.0 - d * d));
}

// Degrees from a coordinate text (see ParseLatitude); `positive` and `negative` are the
// hemisphere letters, `limit` the range of forms 0 and 1; `cap` caps forms 2 and 3 at it.
int parseCoordinate(const QString& input, int form, QChar positive, QChar negative, int limit, bool cap)
{
    // Upper-casing lets lower-case hemisphere letters match.
    const QString text = input.toUpper();
    switch (form) {
    case 0:
    case 1: {
        const std::optional<int> value = parseInt(text);
        // The absolute value is taken in 64 bits so that INT_MIN cannot overflow. Form 1 negates,
        // so "45" gives -45.
        if (!value || std::abs(static_cast<std::int64_t>(*value)) > limit)
            return kMissing;
        return form == 1 ? -*value : *value;
    }
    case 2:
    case 3: {
        // At least one character of degrees, the letter and two of minutes.
        const qsizetype n = text.size();
        if (n < 4)
            return kMissing;
        QChar letter;
        QStringView minutesText;
        // In both forms the degrees are everything before the last three characters.
        const QStringView degreesText = QStringView(text).left(n - 3);
        if (form == 2) {
            // Form 2 "45N30" (n = 5) takes the letter at 2 and the minutes "30"; form 3 "4530N"
            // takes the minutes at 2..3 and the letter at 4.
            letter = text.at(n - 3);
            minutesText = QStringView(text).right(2);
        } else {
            letter = text.at(n - 1);
            minutesText = QStringView(text).mid(n - 3, 2);
        }
        const std::optional<int> degrees = parseInt(degreesText);
        const std::optional<int> minutes = parseInt(minutesText);
        if ((letter != positive && letter != negative) || !degrees || !minutes)
            return kMissing;
        std::int64_t value = *degrees;
        // "45N30" becomes 46, while "45N29" stays 45.
        if (*minutes >= 30)
            ++value;
        if (cap && value > limit)
            value = limit;
        if (letter == negative)
            value = -value;
        // The sum is held in 64 bits, so degrees of INT_MAX rounded up give kMissing instead of
        // wrapping.
        return checkedInt(value);
    }
    default:
        return kMissing;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Records

void FillTimeRec(TTimeRec& rec)
{
    // The clock is read once as UTC and the overload derives both zones from it, so every field
    // describes the same instant.
    FillTimeRec(rec, QDateTime::currentDateTimeUtc());
}

void FillTimeRec(TTimeRec& rec, const QDateTime& now)
{
    const QDateTime utc = now.toUTC();
    const QDateTime local = now.toLocalTime();
    rec.LocalNow = records::toDayCount(local);
    rec.UtcNow = records::toDayCount(utc);
    rec.Local = records::SystemTime::fromDateTime(local);
    rec.Utc = records::SystemTime::fromDateTime(utc);
    // The day of year uses DayOfYear's rule on the broken-down UTC date.
    rec.UtcDayOfYear = DayOfYear(rec.Utc.year, rec.Utc.month, rec.Utc.day);
    rec.UtcWeekday = rec.Utc.dayOfWeek;
}

void TWaveFormatEx::write(records::RecordWriter& w) const
{
    // writeRecord writes the members in the order of fields(), giving the 18-byte header.
    records::writeRecord(w, *this);
}

TWaveFormatEx TWaveFormatEx::read(records::RecordReader& r)
{
    TWaveFormatEx f;
    records::readRecord(r, f);
    return f;
}

TWaveFormatRec TWaveFormatRec::defaultFormat()
{
    TWaveFormatEx pcm;
    pcm.wFormatTag = TWaveFormatEx::kFormatPcm;
    pcm.nChannels = 1;
    pcm.nSamplesPerSec = 11025;
    // The average byte rate 22050 is 11025 samples times the block of 2 bytes (one channel of 16
    // bits).
    pcm.nAvgBytesPerSec = 22050;
    pcm.nBlockAlign = 2;
    pcm.wBitsPerSample = 16;
    pcm.cbSize = 0;

    records::RecordWriter w(kFormatSize);
    pcm.write(w);
    // The 18 header bytes plus 110 zero bytes fill the 128 bytes the writer was sized for, and the
    // memcpy below copies exactly that many.
    w.zeros(kFormatSize - TWaveFormatEx::kSize);
    const QByteArray bytes = w.finish();

    TWaveFormatRec rec;
    std::memcpy(rec.Format.data(), bytes.constData(), kFormatSize);
    // The count of meaningful bytes is left at 0 for the default record.
    rec.Size = 0;
    return rec;
}

TWaveFormatEx TWaveFormatRec::header() const
{
    // The reader is given all 128 bytes but reads only the header fields.
    records::RecordReader r(QByteArray(reinterpret_cast<const char*>(Format.data()), kFormatSize));
    return TWaveFormatEx::read(r);
}

QByteArray TWaveFormatRec::toBytes() const
{
    // The encoding follows fields(), Format then Size, giving the 129 bytes that fromBytes expects
    // back.
    return records::encodeRecord(*this);
}

std::optional<TWaveFormatRec> TWaveFormatRec::fromBytes(const QByteArray& bytes)
{
    return records::decodeRecord<TWaveFormatRec>(bytes);
}

QByteArray WaveFormatToVariant(const TWaveFormatRec& format)
{
    return format.toBytes();
}

std::optional<TWaveFormatRec> VariantToWaveFormat(const QByteArray& variant)
{
    return TWaveFormatRec::fromBytes(variant);
}

// ---------------------------------------------------------------------------------------
// Trigonometry and arithmetic

float ClampedArcCos(float x)
{
    // arccos is computed as pi/2 minus the clamped arcsin, in double and then narrowed; for x = 0
    // it gives about 1.5708.
    return static_cast<float>(std::numbers::pi / 2 - arcSinOfClamped(x));
}

float ClampedArcSin(float x)
{
    return static_cast<float>(arcSinOfClamped(x));
}

float FloatMod(float x, float y)
{
    // A zero period would divide by zero in the formula below.
    if (y == 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    // For example, FloatMod(-10, 360): floor(-10/360) is -1, so -10 + 360 = 350.
    return x - y * std::floor(x / y);
}

float FloatPower(float x, float y)
{
    // `!(x > 0)` also catches NaN and zero. Both end at 1e-38 because `!(x >= 1e-38f)` holds for
    // them, so log never sees zero or a negative value. FloatPower(-8, 1/3) gives about 2.
    if (!(x > 0.0f)) {
        x = std::fabs(x);
        if (!(x >= 1e-38f))
            x = 1e-38f;
    }
    return std::exp(y * std::log(x));
}

int FloatSign(float x)
{
    // NaN fails both tests and gives 0.
    if (x > 0.0f)
        return 1;
    if (x < 0.0f)
        return -1;
    return 0;
}

int PercentOfRange(float value, float lo, float hi)
{
    // Equal bounds would divide by zero.
    if (hi == lo)
        return 0;
    const float e = 100.0f / (hi - lo);
    // e*value + 100 - hi*e equals 100*(value - lo)/(hi - lo); for lo 0, hi 200 and value 50, e =
    // 0.5 and the result is 25 + 100 - 100 = 25.
    const double percent = std::trunc(static_cast<double>(e) * value + (100.0 - static_cast<double>(hi) * e));
    // NaN gives 0, and values beyond int are clamped before the cast so the cast stays defined.
    if (std::isnan(percent))
        return 0;
    if (percent >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (percent <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(percent);
}

int SunspotNumberFromFlux(int flux)
{
    // For flux 100 the radicand is 0.53 + 36.25 * 0.00356 = 0.65905, and its root 0.81182 minus
    // 0.728, divided by 0.001778, gives about 47.14, so 47.
    const double radicand = 0.53 - (63.75 - flux) * 0.00356;
    if (radicand < 0)
        return kMissing;
    return static_cast<int>(rtl::roundHalfEven((std::sqrt(radicand) - 0.728) / 0.001778));
}

// ---------------------------------------------------------------------------------------
// Frequency, time and place conversions

int FreqToHz(int unit, float value)
{
    double factor = 1;
    switch (unit) {
    case kUnitHz: factor = 1; break;
    case kUnitKHz: factor = 1000; break;
    case kUnitMHz: factor = 1000000; break;
    // An unknown unit gives -1 before any arithmetic, which sets it apart from kMissing.
    default: return -1;
    }
    // The float 14.23 is 14.2299995..., so the product 14229999.54 rounds to 14230000.
    const double hz = static_cast<double>(value) * factor;
    // Out-of-range results give kMissing, so the cast below is never asked to convert a value
    // beyond int.
    if (!rtl::fitsInt32(hz))
        return kMissing;
    return static_cast<int>(rtl::roundHalfEven(hz));
}

float HzToFreq(int hz, int unit)
{
    // hz becomes a float first, so values above 2^24 lose low digits (16777217 becomes 16777216)
    // before the division in double.
    const double value = static_cast<float>(hz);
    switch (unit) {
    case kUnitKHz: return static_cast<float>(value / 1000);
    case kUnitMHz: return static_cast<float>(value / 1000000);
    default: return static_cast<float>(value);
    }
}

int HzToUnitInt(int hz, int unit)
{
    switch (unit) {
    // Integer division truncates toward zero: 14230000 gives 14230 kHz, and -1500 gives -1.
    case kUnitKHz: return hz / 1000;
    case kUnitMHz: return hz / 1000000;
    default: return hz;
    }
}

int StrToHz(const QString& text, int unit)
{
    const std::optional<int> value = parseInt(text);
    if (!value)
        return kMissing;
    std::int64_t factor = 1;
    if (unit == kUnitKHz)
        factor = 1000;
    else if (unit == kUnitMHz)
        factor = 1000000;
    // The product is formed in 64 bits, so "3000" MHz (3e9) gives kMissing. A kMissing result is
    // not 0, so it passes the next line unchanged.
    const int hz = checkedInt(*value * factor);
    return hz == 0 ? 1 : hz;
}

int ParseTimeHHMM(const QString& text, int form)
{
    // drop is the count of trailing characters cut off for the hours: "12:30" loses 3 and "1230"
    // loses 2, leaving "12" in both.
    qsizetype drop = 0;
    if (form == 0)
        drop = 3;
    else if (form == 1)
        drop = 2;
    else
        return -1;
    const QStringView view(text);
    // The max with 0 keeps short texts valid: "5" in form 0 leaves an empty hours text, so the
    // result is -1.
    const std::optional<int> hours = parseInt(view.left(std::max<qsizetype>(0, view.size() - drop)));
    const std::optional<int> minutes = parseInt(view.right(std::min<qsizetype>(2, view.size())));
    if (!hours || !minutes)
        return -1;
    // "25:75" becomes 24 and 59, giving 2459.
    const int h = std::clamp(*hours, 0, 24);
    const int m = std::clamp(*minutes, 0, 59);
    return h * 100 + m;
}

std::optional<QString> FormatTimeHHMM(int value, int form, const QString& separator)
{
    QString digits = rtl::formatFloat(QStringLiteral("0000"), value);
    if (form == 0)
        return digits.insert(std::min<qsizetype>(2, digits.size()), separator);
    if (form == 1)
        return digits;
    return std::nullopt;
}

int ParseLatitude(const QString& text, int form)
{
    return parseCoordinate(text, form, u'N', u'S', 90, false);
}

int ParseLongitude(const QString& text, int form)
{
    // Only longitude caps forms 2 and 3; for latitude, cap is false and the limit checks forms 0
    // and 1 only.
    return parseCoordinate(text, form, u'E', u'W', 180, true);
}

std::optional<QString> FormatLatitude(int value, int form)
{
    // Widening to 64 bits lets INT_MIN be negated. -45 in form 2 gives "45S00", and 0 takes the
    // "S" texts because only v > 0 selects "N".
    const std::int64_t v = value;
    const QString magnitude = QString::number(v < 0 ? -v : v);
    switch (form) {
    case 0: return QString::number(v);
    case 1: return QString::number(-v);
    case 2: return magnitude + (v > 0 ? QStringLiteral("N00") : QStringLiteral("S00"));
    case 3: return magnitude + (v > 0 ? QStringLiteral("N") : QStringLiteral("S"));
    default: return std::nullopt;
    }
}

int ParseBearing(const QString& text)
{
    const std::optional<int> value = parseInt(text);
    // Both 0 and 360 are accepted.
    if (!value || *value < 0 || *value > 360)
        return kMissing;
    return *value;
}

std::uint8_t ModeCodeOf(const QString& name, const TDBModeList& modes)
{
    // The match is exact and case-sensitive, and the scan stops at the first hit; an empty list
    // gives 0.
    for (const TDBModeEntry& m : modes)
        if (m.Name == name)
            return m.ModeCode;
    return 0;
}

std::optional<QString> ModeNameOf(std::uint8_t code, const TDBModeList& modes)
{
    for (const TDBModeEntry& m : modes)
        if (m.ModeCode == code)
            return m.Name;
    return std::nullopt;
}

QString DateFormatToEditMask(const QString& format)
{
    struct Entry {
        const char* format;
        const char* mask;
    };
    static constexpr Entry kMasks[] = {
        {"MM/dd/yyyy", "00/00/0000"}, {"M/d/yy", "90/90/00"},     {"M/d/yyyy", "90/90/0000"},
        {"MM/dd/yy", "00/00/00"},     {"yy/MM/dd", "00/00/00"},   {"yyyy-MM-dd", "0000/00/00"},
        {"dd-MMM-yy", "00/LLL/00"},
    };
    // A format missing from the table keeps this mask; for example, "yyyy-MM-dd" gives
    // "!0000/00/00;1;_".
    QString mask = QStringLiteral("00/00/0000");
    for (const Entry& e : kMasks) {
        if (format == QLatin1String(e.format)) {
            mask = QLatin1String(e.mask);
            break;
        }
    }
    return QStringLiteral("!") + mask + QStringLiteral(";1;_");
}

QString PadLeft(const QString& text, int width)
{
    if (text.size() >= width)
        return text;
    // "ab" padded to width 5 gets 4 blanks and ends up 6 characters long. A width at or below the
    // length returns the text unchanged.
    const qsizetype blanks = static_cast<qsizetype>(width) - text.size() + 1;
    return QString(blanks, u' ') + text;
}

QString WordInitials(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QString initials(text.at(0));
    // The loop stops before the last character, so "Time A" gives "T" only.
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text.at(i - 1) == u' ')
            initials += text.at(i);
    return initials;
}

QString StripFileExt(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype slash = fileName.lastIndexOf(u'/');
    // A dot before the last '/' belongs to a folder, so "a.b/c" is returned whole; ".bashrc"
    // becomes empty.
    if (dot < 0 || dot < slash)
        return fileName;
    return fileName.left(dot);
}

// ---------------------------------------------------------------------------------------
// Clock and waits

int DayOfYear(int year, int month, int day)
{
    static constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int64_t result = day;
    // m <= 12 stops the sum at December, so month 13 adds all twelve months; months of 1 or less
    // add nothing.
    for (int m = 1; m < month && m <= 12; ++m)
        result += kMonthLengths[m - 1];
    // Year 8, month 3, day 1 gives 1 + 31 + 28 + 1 = 61.
    if (month > 2 && (year & 3) == 0)
        ++result;
    return saturateToInt(result);
}

int DelayLength(int ms)
{
    constexpr int kLongestWait = 5000;
    // Negative waits become 0 and long ones become 5 seconds.
    return std::clamp(ms, 0, kLongestWait);
}

void PauseThread(int ms)
{
    QThread::msleep(static_cast<unsigned long>(DelayLength(ms)));
}

// ---------------------------------------------------------------------------------------
// Command line, files and folders

bool HasCmdSwitch(const QString& sw)
{
    // Without an application instance there are no arguments to read.
    if (!QCoreApplication::instance())
        return false;
    return HasCmdSwitch(sw, QCoreApplication::arguments());
}

bool HasCmdSwitch(const QString& sw, const QStringList& arguments)
{
    // Index 0, the program name, is skipped. Only the argument is lower-cased, so `sw` must be
    // passed lower-case to match.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).toLower() == sw)
            return true;
    return false;
}

bool DeleteFilesByExt(const QString& folder, const QString& ext)
{
    // The folder comes from a setting: an empty or relative one would point at whatever the
    // current folder happens to be.
    if (folder.isEmpty() || QDir::isRelativePath(folder) || ext.contains(u'/'))
        return false;
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    bool allDeleted = true;
    // Hidden files are included, while folders and their contents are not listed.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().endsWith(ext, Qt::CaseInsensitive))
            continue;
        // A failed removal is recorded, and the loop goes on with the remaining files.
        if (!QFile::remove(entry.absoluteFilePath()))
            allDeleted = false;
    }
    return allDeleted;
}

// ---------------------------------------------------------------------------------------
// Version and system texts

QString GetVersionInfoItem(int index)
{
    return versionInfoItem(index);
}

std::optional<QString> GetOSName(const TOSVersionInfo& version)
{
    // Below 4 the answer is "Unknown" whatever the platform.
    if (version.dwMajorVersion < 4)
        return QStringLiteral("Unknown");
    // The 9x family is told apart by the minor number alone.
    if (version.dwPlatformId == 1) {
        switch (version.dwMinorVersion) {
        case 0: return QStringLiteral("Windows 95");
        case 10: return QStringLiteral("Windows 98");
        case 90: return QStringLiteral("Windows ME");
        default: return std::nullopt;
        }
    }
    if (version.dwPlatformId == 2) {
        struct Entry {
            std::uint32_t major;
            std::uint32_t minor;
            const char* name;
        };
        static constexpr Entry kNames[] = {
            {4, 0, "Windows NT 4"},  {5, 0, "Windows 2000"}, {5, 1, "Windows XP"},
            {5, 2, "Windows XP Pro 64"}, {6, 0, "Windows Vista"}, {6, 1, "Windows 7"},
            {6, 2, "Windows 8"},     {6, 3, "Windows 8.1"},  {10, 0, "Windows 10"},
        };
        // Major and minor must both match, so 6.1 gives "Windows 7" while 10.1 gives nothing.
        for (const Entry& e : kNames)
            if (e.major == version.dwMajorVersion && e.minor == version.dwMinorVersion)
                return QString::fromLatin1(e.name);
    }
    return std::nullopt;
}

QString GetOSName()
{
    return QSysInfo::prettyProductName();
}

namespace {

// loaded separates a library that loaded without a version entry (version empty) from one that did
// not load at all.
struct LibraryProbe {
    bool loaded = false;
    std::optional<QString> version;
};

LibraryProbe probeSignalLibrary(const QString& fileName)
{
    LibraryProbe probe;
    QLibrary library(fileName);
    if (!library.load())
        return probe;
    probe.loaded = true;
    // resolve yields null when the entry is missing, and the version then stays empty.
    const auto entry = reinterpret_cast<KivoDsxGetLibVersionFn>(library.resolve(KIVO_DSX_VERSION_ENTRY));
    if (entry) {
        if (const KivoDsxVersion* record = entry()) {
            // The text is the library's: copy it (bounded) before the library goes.
            constexpr std::size_t kLongestText = 256;
            // A record with a null text gives an empty string rather than nothing, and the length
            // is bounded by 256 bytes.
            probe.version = record->version
                ? QString::fromUtf8(record->version, static_cast<qsizetype>(strnlen(record->version, kLongestText)))
                : QString();
        }
    }
    // The library is unloaded only after the text has been copied into probe.
    library.unload();
    return probe;
}

} // namespace

std::optional<QString> GetSignalLibraryVersion()
{
    return GetSignalLibraryVersion(signalLibraryFolders(), true);
}

std::optional<QString> GetSignalLibraryVersion(const QStringList& folders, bool searchLibraryPath)
{
    const QString name = QStringLiteral(KIVO_DSX_LIBRARY_NAME);
    // The first library that loads answers, as the system's loader would pick it.
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const LibraryProbe probe = probeSignalLibrary(QDir(folder).filePath(name));
        // The search ends at the first library that loads, even one that has no version.
        if (probe.loaded)
            return probe.version;
    }
    if (searchLibraryPath)
        return probeSignalLibrary(name).version;
    return std::nullopt;
}

QString SNumberText(int n)
{
    if (n >= 1 && n <= 9)
        return QStringLiteral("S") + QString::number(n);
    switch (n) {
    case 10: return QStringLiteral("S9+5");
    case 11: return QStringLiteral("S9+10");
    case 12: return QStringLiteral("S9+20");
    case 13: return QStringLiteral("S9+30");
    case 14: return QStringLiteral("S9+40");
    case 15: return QStringLiteral("S9+60");
    default: return QString();
    }
}

QString DBuVToSMeter(float dBuV)
{
    static constexpr float kThresholds[12] = {1.09f, 2.67f, 4.26f, 7.4f, 10.0f, 19.2f,
                                              40.7f, 69.9f, 139.0f, 274.0f, 750.0f, 2700.0f};
    static constexpr const char* kTexts[13] = {"none", "S2", "S3", "S4", "S5", "S6", "S7",
                                               "S8", "S9", "S9+5", "S9+10", "S9+20", "S9+30"};
    if (std::isnan(dBuV))
        return QString::fromLatin1(kTexts[0]);
    // dBuV is turned into microvolts and compared with the thresholds: 20 dBuV is 10 microvolts,
    // which is not below 10.0 but is below 19.2, giving "S6".
    const double microvolts = std::pow(10.0, static_cast<double>(dBuV) / 20.0);
    for (int i = 0; i < 12; ++i)
        if (microvolts < kThresholds[i])
            return QString::fromLatin1(kTexts[i]);
    // 2700 microvolts and above give "S9+30".
    return QString::fromLatin1(kTexts[12]);
}

} // namespace kivo
