/*
 * Tests the shared helpers of kivo4_common: clamped trigonometry, float arithmetic, conversions
 * between texts and frequencies, times and places, mode lookup, text helpers, day-of-year and time
 * records, the 129-byte wave-format record, pauses, command-line switches, deleting files by
 * extension, version and system texts, the signal-library version probe and the online state. Most
 * cases are tables of inputs with their expected results, where -999 is the missing value. Some
 * tests change process-wide state (the current folder, the registered version record, the online
 * state provider); the version and provider tests clear what they registered when they end.
 */
#include "core/kivo4_common.h"
#include "platform/online/fake_online_state_provider.h"
#include "tests/support/kivo_test_support.h"
#include "platform/records/le_codec.h"
#include "platform/app/program_folders.h"
#include "platform/app/version_info.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>
#include <numbers>

#include <unistd.h>

using namespace kivo;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Creates the parent folders first. Because googletest's ASSERT returns only from this helper, a
// failed open ends just the helper and not the test.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(content);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Trigonometry and arithmetic

TEST(Trigonometry, ClampedArcCosAndArcSin)
{
    // An argument of 0 gives exactly pi/2 as a float. Arguments of ±1 and beyond are clamped to
    // ±0.9999, so 1 and 7 both give the same result, and that result is above 0.
    EXPECT_EQ(ClampedArcCos(0.0f), static_cast<float>(std::numbers::pi / 2));
    EXPECT_EQ(ClampedArcCos(1.0f), ClampedArcCos(0.9999f));
    EXPECT_EQ(ClampedArcCos(7.0f), ClampedArcCos(0.9999f));
    EXPECT_EQ(ClampedArcCos(-1.0f), ClampedArcCos(-0.9999f));
    EXPECT_GT(ClampedArcCos(1.0f), 0.0f); // the clamp keeps the division finite
    EXPECT_NEAR(ClampedArcCos(0.5f), std::acos(0.5), 1e-6);
    EXPECT_NEAR(ClampedArcSin(0.5f), std::asin(0.5), 1e-6);
    EXPECT_NEAR(ClampedArcSin(-0.5f), -std::asin(0.5), 1e-6);
    EXPECT_EQ(ClampedArcSin(0.0f), 0.0f);
    EXPECT_EQ(ClampedArcSin(2.0f), ClampedArcSin(0.9999f));
}

TEST(Arithmetic, FloatModTakesTheSignOfTheDivisor)
{
    // The result takes the sign of the divisor: -10 mod 360 is 350, and 10 mod -360 is -350. A
    // divisor of 0 gives NaN.
    struct Case { float x, y, expected; };
    const Case cases[] = {
        {370, 360, 10}, {-10, 360, 350}, {10, -360, -350}, {720, 360, 0}, {5.5f, 2, 1.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FloatMod(c.x, c.y), c.expected) << c.x << " mod " << c.y;
    EXPECT_TRUE(std::isnan(FloatMod(1, 0)));
}

TEST(Arithmetic, FloatPowerReplacesBasesThatAreNotPositive)
{
    // A negative base is replaced by its absolute value and a base of 0 by 1e-38, so 0 to the
    // power 0.5 gives 1e-19.
    EXPECT_NEAR(FloatPower(2, 10), 1024, 1e-3);
    EXPECT_NEAR(FloatPower(8, 1.0f / 3), 2, 1e-5);
    EXPECT_NEAR(FloatPower(-2, 2), 4, 1e-5); // the absolute value of the base
    EXPECT_NEAR(FloatPower(0, 0.5f), 1e-19, 1e-23); // 0 becomes 1e-38
    EXPECT_EQ(FloatPower(0, 2), 0.0f);              // 1e-76 is below the float range
    EXPECT_TRUE(std::isinf(FloatPower(10, 100)));   // overflow gives infinity, not garbage
}

TEST(Arithmetic, FloatSign)
{
    EXPECT_EQ(FloatSign(3.5f), 1);
    EXPECT_EQ(FloatSign(-0.001f), -1);
    // Both zeros, positive and negative, give 0.
    EXPECT_EQ(FloatSign(0.0f), 0);
    EXPECT_EQ(FloatSign(-0.0f), 0);
}

TEST(Arithmetic, PercentOfRange)
{
    // The result is the position from lo towards hi, truncated: 127 of 0..255 is 49.8, giving 49.
    // A reversed range counts from lo, so 0 in 100..0 gives 100. An empty range gives 0, results
    // too large for an int saturate to its limits, and NaN gives 0.
    struct Case { float value, lo, hi; int expected; };
    const Case cases[] = {
        {0, 0, 255, 0},     {255, 0, 255, 100}, {127, 0, 255, 49},  {128, 0, 255, 50},
        {-50, -100, 100, 25}, {5, 5, 5, 0},     {50, 100, 0, 50},   {0, 100, 0, 100},
        {1e30f, 0, 1, std::numeric_limits<int>::max()},
        {-1e30f, 0, 1, std::numeric_limits<int>::min()},
        {kNaN, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentOfRange(c.value, c.lo, c.hi), c.expected) << c.value << " in " << c.lo << ".." << c.hi;
}

TEST(Arithmetic, SunspotNumberFromFlux)
{
    struct Case { int flux, expected; };
    // A flux of 64 gives 0, and values just below it give small negatives.
    const Case cases[] = {
        {63, -1}, {64, 0}, {65, 2}, {70, 9}, {100, 47}, {150, 105}, {200, 157}, {300, 249},
        {-85, -398},
        // Below about -85 the formula has no value: the missing value, never a NaN cast.
        {-86, -999}, {-999, -999}, {std::numeric_limits<int>::min(), -999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SunspotNumberFromFlux(c.flux), c.expected) << "flux " << c.flux;
    EXPECT_GT(SunspotNumberFromFlux(std::numeric_limits<int>::max()), 0);
}

// ---------------------------------------------------------------------------------------
// Frequencies

TEST(FrequencyConversion, FreqToHz)
{
    // Unit 0 is taken as Hz, 1 as kHz and 2 as MHz, so 7.1 in unit 2 gives 7100000. Halves are
    // rounded to even (0.5 to 0, 2.5 to 2). Unknown units give -1. 2147.49 MHz is above 2147483647
    // and is refused, while 2147.0 MHz fits.
    struct Case { int unit; float value; int expected; };
    const Case cases[] = {
        {0, 7100, 7100},       {1, 6000.5f, 6000500}, {2, 7.1f, 7100000}, {1, -7.1f, -7100},
        {0, 0.5f, 0},          {0, 1.5f, 2},          {0, 2.5f, 2},       // halves to even
        {3, 1, -1},            {-1, 1, -1},
        // Outside text that does not fit 32 bits: the missing value, never a wrapped number.
        {2, 5000, -999},       {2, 2147.49f, -999},   {1, -3e6f, -999},   {0, 3e9f, -999},
        {2, kNaN, -999},       {0, std::numeric_limits<float>::infinity(), -999},
        {2, 2147.0f, 2147000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreqToHz(c.unit, c.value), c.expected) << "unit " << c.unit << " value " << c.value;
}

TEST(FrequencyConversion, HzToFreqAndHzToUnitInt)
{
    // Unit 9 is treated like unit 0 and is not scaled.
    EXPECT_FLOAT_EQ(HzToFreq(7100000, 2), 7.1f);
    EXPECT_FLOAT_EQ(HzToFreq(7100, 1), 7.1f);
    EXPECT_FLOAT_EQ(HzToFreq(5, 0), 5.0f);
    EXPECT_FLOAT_EQ(HzToFreq(5, 9), 5.0f);

    // HzToUnitInt truncates toward zero: 7199999 Hz is 7 MHz, and -1500 Hz is -1 kHz.
    EXPECT_EQ(HzToUnitInt(7199999, 2), 7);
    EXPECT_EQ(HzToUnitInt(7199, 1), 7);
    EXPECT_EQ(HzToUnitInt(-1500, 1), -1);
    EXPECT_EQ(HzToUnitInt(42, 0), 42);
    EXPECT_EQ(HzToUnitInt(42, 7), 42);
}

TEST(FrequencyConversion, StrToHz)
{
    struct Case { const char* text; int unit; int expected; };
    // "0" gives 1, not 0. Surrounding blanks are ignored, decimals are refused even in MHz, and
    // results beyond 32 bits give -999.
    const Case cases[] = {
        {"0", 0, 1},      {"0", 2, 1},          {"7a", 1, -999},      {"", 0, -999},
        {"7100", 1, 7100000}, {"15", 2, 15000000}, {" 15 ", 1, 15000}, {"-3", 1, -3000},
        {"7.1", 2, -999}, {"2147", 2, 2147000000},
        {"5000", 2, -999}, {"-2148", 2, -999},  {"99999999999", 0, -999}, {"2147483647", 0, 2147483647},
        // Nine digits and fewer are read without the locale, ten with it: the same numbers.
        {"999999999", 0, 999999999}, {"000000042", 0, 42}, {"0999999999", 0, 999999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToHz(QString::fromLatin1(c.text), c.unit), c.expected) << c.text << " unit " << c.unit;
}

// ---------------------------------------------------------------------------------------
// Times

TEST(TimeConversion, ParseTimeHHMM)
{
    // Form 0 takes hours and minutes separated by ':' or '.', and form 1 takes four digits.
    // Out-of-range parts are clamped, so 25:75 gives 2459 and -1:-5 gives 0. 2400 is accepted. A
    // leading blank or '+' is accepted, but a trailing blank is not. An unknown form gives -1.
    struct Case { const char* text; int form; int expected; };
    const Case cases[] = {
        {"25:75", 0, 2459}, {"1230", 1, 1230}, {"12:30", 0, 1230}, {"7:05", 0, 705},
        {"0000", 1, 0},     {"-1:-5", 0, 0},   {"2400", 1, 2400},
        // Texts shorter than the characters each form drops.
        {"", 0, -1}, {"", 1, -1}, {"5", 1, -1}, {"30", 1, -1}, {":30", 0, -1}, {"1", 0, -1},
        {"ab:cd", 0, -1}, {"12:3x", 0, -1}, {"12:30", 2, -1}, {"99999999999:00", 0, -1},
        // As the generated tables and most files store them.
        {"06.00", 0, 600}, {" 23.59", 0, 2359}, {"+6.00", 0, 600}, {"00.30 ", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTimeHHMM(QString::fromLatin1(c.text), c.form), c.expected) << c.text << " form " << c.form;
}

TEST(TimeConversion, FormatTimeHHMM)
{
    // The hour and minute are each written with two digits, and the separator goes between them.
    // Form 1 uses no separator, and an unknown form gives nullopt.
    EXPECT_EQ(FormatTimeHHMM(1230, 0, ":"), QStringLiteral("12:30"));
    EXPECT_EQ(FormatTimeHHMM(905, 0, ":"), QStringLiteral("09:05"));
    EXPECT_EQ(FormatTimeHHMM(0, 0, "h"), QStringLiteral("00h00"));
    EXPECT_EQ(FormatTimeHHMM(905, 1, ":"), QStringLiteral("0905"));
    EXPECT_EQ(FormatTimeHHMM(905, 2, ":"), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Places

TEST(PlaceConversion, ParseLatitude)
{
    // Form 0 takes signed degrees from -90 to 90, and form 1 takes them with the sign turned. Form
    // 2 puts N or S, in either case, between degrees and minutes, and form 3 puts the letter after
    // the last two minute digits. Minutes of 30 or more round the degrees up, and S makes the
    // result negative, so "45S30" gives -46. Rounding that would overflow 32 bits gives -999.
    struct Case { const char* text; int form; int expected; };
    const Case cases[] = {
        {"45N30", 2, 46}, {"4529s", 3, -45}, {"91", 0, -999}, {"90", 0, 90}, {"-90", 0, -90},
        {"45", 1, -45},   {"-45", 1, 45},    {"45n29", 2, 45}, {"45S30", 2, -46}, {"0S10", 2, 0},
        {"100S00", 2, -100}, // no range test in the letter forms
        {"4530N", 3, 46}, {"4530S", 3, -46},
        {"45X30", 2, -999}, {"4530E", 3, -999}, {"4a5N30", 2, -999}, {"45N3x", 2, -999},
        {"N30", 2, -999}, {"", 2, -999}, {"4", 3, -999}, {"", 0, -999}, {"x", 0, -999},
        {"45", 4, -999}, {"45", -1, -999},
        // Degrees at the edge of 32 bits: no overflow when rounding up or turning south.
        {"2147483647N30", 2, -999}, {"-2147483648S00", 2, -999}, {"2147483647S00", 2, -2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLatitude(QString::fromLatin1(c.text), c.form), c.expected) << c.text << " form " << c.form;
}

TEST(PlaceConversion, ParseLongitude)
{
    struct Case { const char* text; int form; int expected; };
    // Unlike latitude, the letter forms cap longitude at 180, so "200E00" gives 180. N is refused
    // here.
    const Case cases[] = {
        {"179W45", 2, -180}, // rounded up to 180, capped, then made negative
        {"179E45", 2, 180},  {"200E00", 2, 180}, {"12030E", 3, 121}, {"12029w", 3, -120},
        {"181", 0, -999},    {"180", 0, 180},    {"-180", 0, -180},  {"10", 1, -10},
        {"12030N", 3, -999}, {"W30", 2, -999},   {"9999999999E00", 2, -999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLongitude(QString::fromLatin1(c.text), c.form), c.expected) << c.text << " form " << c.form;
}

TEST(PlaceConversion, FormatLatitude)
{
    struct Case { int value; int form; const char* expected; };
    // Zero is written as south, "0S00" in form 2. Form 1 turns the sign without overflow, so
    // INT_MIN is written as 2147483648.
    const Case cases[] = {
        {0, 2, "0S00"}, {45, 2, "45N00"}, {-45, 2, "45S00"}, {0, 3, "0S"}, {-45, 3, "45S"},
        {45, 3, "45N"}, {45, 0, "45"}, {45, 1, "-45"}, {-45, 1, "45"},
        {std::numeric_limits<int>::min(), 1, "2147483648"},
        {std::numeric_limits<int>::min(), 2, "2147483648S00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLatitude(c.value, c.form), QString::fromLatin1(c.expected)) << c.value << " form " << c.form;
    EXPECT_EQ(FormatLatitude(45, 4), std::nullopt);
}

TEST(PlaceConversion, ParseBearing)
{
    struct Case { const char* text; int expected; };
    // Only whole numbers from 0 to 360 are accepted, both ends included.
    const Case cases[] = {{"0", 0}, {"360", 360}, {"45", 45}, {"361", -999}, {"-1", -999}, {"x", -999},
                          {"", -999}, {"4.5", -999}, {"99999999999", -999}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseBearing(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// ---------------------------------------------------------------------------------------
// Modes and texts

TEST(Modes, ModeCodeOfAndModeNameOf)
{
    // Entries not set here keep code 0 and no name, as the last check shows.
    TDBModeList modes;
    modes[0] = {QStringLiteral("AM"), 1};
    modes[1] = {QStringLiteral("USB"), 5};
    modes[2] = {QStringLiteral("SSB"), 5};
    modes[3] = {QStringLiteral("CW"), 10};

    EXPECT_EQ(ModeCodeOf(QStringLiteral("USB"), modes), 5);
    EXPECT_EQ(ModeCodeOf(QStringLiteral("CW"), modes), 10);
    EXPECT_EQ(ModeCodeOf(QStringLiteral("usb"), modes), 0); // exact names only
    EXPECT_EQ(ModeCodeOf(QStringLiteral("FAX"), modes), 0);

    EXPECT_EQ(ModeNameOf(5, modes), QStringLiteral("USB")); // the first entry with the code
    EXPECT_EQ(ModeNameOf(1, modes), QStringLiteral("AM"));
    EXPECT_EQ(ModeNameOf(11, modes), std::nullopt);
    EXPECT_EQ(ModeNameOf(0, modes), QString()); // the unused entries carry code 0
}

// dd and MM become "00", while a single d or M becomes "90". yy becomes "00", yyyy becomes "0000"
// and MMM becomes "LLL". Every separator is written as '/'. An empty format gives the MM/dd/yyyy
// mask.
TEST(Texts, DateFormatToEditMask)
{
    struct Case { const char* format; const char* mask; };
    const Case cases[] = {
        {"MM/dd/yyyy", "!00/00/0000;1;_"}, {"M/d/yy", "!90/90/00;1;_"},   {"M/d/yyyy", "!90/90/0000;1;_"},
        {"MM/dd/yy", "!00/00/00;1;_"},     {"yy/MM/dd", "!00/00/00;1;_"}, {"yyyy-MM-dd", "!0000/00/00;1;_"},
        {"dd-MMM-yy", "!00/LLL/00;1;_"},   {"dd.MM.yyyy", "!00/00/0000;1;_"}, {"", "!00/00/0000;1;_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateFormatToEditMask(QString::fromLatin1(c.format)), QString::fromLatin1(c.mask)) << c.format;
}

// A text shorter than `n` is padded on the left to n + 1 characters, while a text of `n`
// characters or more stays as it is: "12345678" padded to 12 gets five blanks, giving 13
// characters.
TEST(Texts, PadLeft)
{
    EXPECT_EQ(PadLeft(QStringLiteral("12345678"), 12).size(), 13);
    EXPECT_EQ(PadLeft(QStringLiteral("12345678"), 12), QStringLiteral("     12345678"));
    EXPECT_EQ(PadLeft(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(PadLeft(QStringLiteral("abcd"), 3), QStringLiteral("abcd"));
    EXPECT_EQ(PadLeft(QString(), 0), QString());
    EXPECT_EQ(PadLeft(QString(), -4), QString());
    EXPECT_EQ(PadLeft(QString(), 1), QStringLiteral("  "));
}

// The result is the first character plus each character after a blank that is not the text's last
// character. So "Eastern Time X" drops the X, and " x y" keeps its leading blank.
TEST(Texts, WordInitials)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"Central European Time", "CET"}, {"Eastern Time X", "ET"}, {"UTC", "U"}, {"A", "A"}, {"", ""},
        {"A B", "A"}, {" x y", " x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordInitials(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
}

TEST(Texts, StripFileExt)
{
    // Only a dot in the final path part counts. Everything from the last such dot is removed, so
    // "/x/.hidden" gives "/x/" and "dot." gives "dot".
    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        {"file.txt", "file"}, {"archive.tar.gz", "archive.tar"}, {"noext", "noext"},
        {"/a.b/file", "/a.b/file"}, {"/data/db/ham.K00", "/data/db/ham"}, {"/x/.hidden", "/x/"},
        {"", ""}, {"dot.", "dot"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripFileExt(QString::fromLatin1(c.name)), QString::fromLatin1(c.expected)) << c.name;
}

TEST(Texts, SNumberText)
{
    // 1 to 9 give S1 to S9, and 10 to 15 give S9 plus 5, 10, 20, 30, 40 and 60. 0, negative
    // numbers and 16 give an empty text.
    const char* expected[] = {"", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9",
                              "S9+5", "S9+10", "S9+20", "S9+30", "S9+40", "S9+60", ""};
    for (int n = 0; n <= 16; ++n)
        EXPECT_EQ(SNumberText(n), QString::fromLatin1(expected[n])) << n;
    EXPECT_EQ(SNumberText(-1), QString());
}

TEST(Texts, DBuVToSMeter)
{
    struct Case { float dBuV; const char* expected; };
    // 0 or below, and NaN, give "none". S9+30 is the top step, so 70 and 120 give the same text.
    const Case cases[] = {
        {0, "none"}, {-10, "none"}, {0.8f, "S2"}, {10, "S3"}, {15, "S4"}, {20, "S6"}, {40, "S9"},
        {46, "S9+5"}, {50, "S9+10"}, {68.6f, "S9+20"}, {70, "S9+30"}, {120, "S9+30"}, {kNaN, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DBuVToSMeter(c.dBuV), QString::fromLatin1(c.expected)) << c.dBuV << " dBuV";
}

// ---------------------------------------------------------------------------------------
// Clock

TEST(Clock, DayOfYearCountsOnlyTheTwoLowBitsOfTheYear)
{
    struct Case { int year, month, day, expected; };
    // Only the two low bits of the year decide a leap year, so 1900 counts as one. Month 13 adds
    // all twelve months to the day, while a month of 0 or below adds no months and gives the day
    // alone.
    const Case cases[] = {
        {2000, 3, 1, 61}, {1900, 3, 1, 61}, {2001, 3, 1, 60}, {2024, 1, 1, 1}, {2024, 2, 29, 60},
        {2023, 12, 31, 365}, {2024, 12, 31, 366},
        // Months outside the year do not read past the table of month lengths.
        {2023, 13, 1, 366}, {2023, 0, 5, 5}, {2023, -7, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayOfYear(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
}

TEST(Clock, FillTimeRecFromOneInstant)
{
    const QDateTime instant(QDate(2024, 3, 1), QTime(12, 34, 56, 789), Qt::UTC);
    TTimeRec rec;
    // One instant fills both the UTC and the local halves, so the two always describe the same
    // moment.
    FillTimeRec(rec, instant);
    EXPECT_DOUBLE_EQ(rec.UtcNow, records::toDayCount(instant));
    EXPECT_DOUBLE_EQ(rec.LocalNow, records::toDayCount(instant.toLocalTime()));
    EXPECT_EQ(rec.Utc, records::SystemTime::fromDateTime(instant));
    EXPECT_EQ(rec.Local, records::SystemTime::fromDateTime(instant.toLocalTime()));
    EXPECT_EQ(rec.Utc.hour, 12);
    EXPECT_EQ(rec.Utc.milliseconds, 789);
    EXPECT_EQ(rec.UtcDayOfYear, 61);
    EXPECT_EQ(rec.UtcWeekday, 5); // a Friday
}

TEST(Clock, FillTimeRecReadsTheSystemClock)
{
    const double before = records::toDayCount(QDateTime::currentDateTimeUtc());
    TTimeRec rec;
    // The record's time must fall between two reads of the clock taken around the call.
    FillTimeRec(rec);
    const double after = records::toDayCount(QDateTime::currentDateTimeUtc());
    EXPECT_GE(rec.UtcNow, before);
    EXPECT_LE(rec.UtcNow, after);
    EXPECT_EQ(rec.UtcDayOfYear, QDateTime::currentDateTimeUtc().date().dayOfYear());
}

// ---------------------------------------------------------------------------------------
// Wave format holder

TEST(WaveFormat, DefaultRecordBytes)
{
    const QByteArray bytes = TWaveFormatRec::defaultFormat().toBytes();
    // 129 bytes: the 128-byte format area, with the Size byte at 128. The first 18 bytes hold the
    // PCM header in little-endian order: tag 1, one channel, 11025 samples per second (0x2B11),
    // 22050 bytes per second, block align 2 and 16 bits.
    ASSERT_EQ(bytes.size(), 129);
    const QByteArray header = QByteArray::fromHex("0100" "0100" "112b0000" "22560000" "0200" "1000" "0000");
    EXPECT_EQ(bytes.left(18).toHex(), header.toHex());
    EXPECT_EQ(bytes.mid(18), QByteArray(111, '\0')); // the rest and the Size byte are zero

    const TWaveFormatEx pcm = TWaveFormatRec::defaultFormat().header();
    EXPECT_EQ(pcm.wFormatTag, 1);
    EXPECT_EQ(pcm.nChannels, 1);
    EXPECT_EQ(pcm.nSamplesPerSec, 11025u);
    EXPECT_EQ(pcm.nAvgBytesPerSec, 22050u);
    EXPECT_EQ(pcm.nBlockAlign, 2);
    EXPECT_EQ(pcm.wBitsPerSample, 16);
    EXPECT_EQ(kDefaultWaveFormatDescription, QStringLiteral("PCM 11.025 kHz, 16 Bit, Mono"));
}

TEST(WaveFormat, SizeAndOffsetsAndRoundTrip)
{
    TWaveFormatRec rec;
    rec.Format[0] = 0x31;
    rec.Format[127] = 0xAB;
    rec.Size = 20;
    const QByteArray bytes = WaveFormatToVariant(rec);
    ASSERT_EQ(bytes.size(), TWaveFormatRec::kSize);
    EXPECT_EQ(static_cast<quint8>(bytes[0]), 0x31);
    EXPECT_EQ(static_cast<quint8>(bytes[127]), 0xAB);
    EXPECT_EQ(static_cast<quint8>(bytes[TWaveFormatRec::kSizeOffset]), 20);
    EXPECT_EQ(VariantToWaveFormat(bytes), rec);

    // Arrays of another length are not a wave format.
    EXPECT_EQ(VariantToWaveFormat(bytes.left(128)), std::nullopt);
    EXPECT_EQ(VariantToWaveFormat(bytes + '\0'), std::nullopt);
    EXPECT_EQ(VariantToWaveFormat(QByteArray()), std::nullopt);
}

TEST(WaveFormat, EveryFieldInItsPlace)
{
    // Distinct values, so two fields that traded places show.
    const TWaveFormatEx ex{0x0102, 0x0304, 0x05060708, 0x090A0B0C, 0x0D0E, 0x0F10, 0x1112};
    TWaveFormatRec rec;
    kivo::records::RecordWriter w(TWaveFormatRec::kFormatSize);
    ex.write(w);
    w.zeros(TWaveFormatRec::kFormatSize - TWaveFormatEx::kSize);
    const QByteArray header = w.finish();
    std::copy(header.begin(), header.end(), rec.Format.begin());
    for (int i = TWaveFormatEx::kSize; i < TWaveFormatRec::kFormatSize; ++i)
        rec.Format[i] = static_cast<std::uint8_t>(i);
    rec.Size = 0xC8;
    const QByteArray bytes = rec.toBytes();
    // Each field's bytes appear reversed in the hex, which shows that they are stored
    // little-endian and in declaration order.
    EXPECT_EQ(bytes.left(18).toHex(), QByteArray("0201" "0403" "08070605" "0c0b0a09" "0e0d" "100f" "1211"));
    // Bytes 18 to 127 carry their own index, so any byte moved within the tail would show.
    for (int i = TWaveFormatEx::kSize; i < TWaveFormatRec::kFormatSize; ++i)
        EXPECT_EQ(static_cast<quint8>(bytes[i]), i);
    EXPECT_EQ(static_cast<quint8>(bytes[128]), 0xC8);
    EXPECT_EQ(TWaveFormatRec::fromBytes(bytes), rec);
    EXPECT_EQ(rec.header(), ex);
}

// ---------------------------------------------------------------------------------------
// Waits

TEST(PauseThread, WaitsAtMostFiveSeconds)
{
    struct Case {
        int asked;
        int waited;
    };
    // The length is clamped to the range 0 to 5000 milliseconds.
    for (const Case& c : {Case{-20, 0}, Case{0, 0}, Case{300, 300}, Case{5000, 5000}, Case{5001, 5000}, Case{20000, 5000}})
        EXPECT_EQ(DelayLength(c.asked), c.waited) << c.asked;
}

TEST(PauseThread, HandlesNoEventAndWaitsItsLength)
{
    int runs = 0;
    // The queued call is posted before the pause. It must not run during the pause, only when
    // processEvents is called afterwards.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++runs; }, Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    PauseThread(50);
    EXPECT_GE(clock.elapsed(), 50);
    PauseThread(-20);
    EXPECT_EQ(runs, 0) << "an event ran inside the pause";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// ---------------------------------------------------------------------------------------
// Command line and files

TEST(CommandLine, HasCmdSwitch)
{
    // Matching ignores case, and the first element, the program itself, is never compared.
    const QStringList args{QStringLiteral("/usr/bin/kivo4"), QStringLiteral("/ResetConfig"), QStringLiteral("x")};
    EXPECT_TRUE(HasCmdSwitch(QStringLiteral("/resetconfig"), args));
    EXPECT_TRUE(HasCmdSwitch(QStringLiteral("x"), args));
    EXPECT_FALSE(HasCmdSwitch(QStringLiteral("/errlog"), args));
    EXPECT_FALSE(HasCmdSwitch(QStringLiteral("/usr/bin/kivo4"), args)); // the program is no parameter
    EXPECT_FALSE(HasCmdSwitch(QStringLiteral("/errlog"), QStringList()));
    EXPECT_FALSE(HasCmdSwitch(QStringLiteral("/no-such-switch-here")));
}

class DeleteFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The files are chosen to test the match: an upper-case extension, a file named only
        // ".ctr", a name without a dot, a file in a subfolder, a folder named x.ctr, and a file
        // one level up.
        home = test::homeFolder();
        folder = home + "/User/";
        for (const char* name : {"a.ctr", "b.CTR", ".ctr", "c.usr", "ctr", "sub/d.ctr"})
            writeFile(folder + name);
        QDir().mkpath(folder + "x.ctr"); // a folder with a matching name
        writeFile(home + "/outside.ctr");
    }
    QString home;
    QString folder;
};

TEST_F(DeleteFilesTest, DeletesOnlyMatchingFilesDirectlyInTheFolder)
{
    // The extension match ignores case and includes the bare ".ctr". Only files directly in the
    // folder are deleted.
    EXPECT_TRUE(DeleteFilesByExt(folder, QStringLiteral(".ctr")));
    EXPECT_FALSE(QFile::exists(folder + "a.ctr"));
    EXPECT_FALSE(QFile::exists(folder + "b.CTR"));
    EXPECT_FALSE(QFile::exists(folder + ".ctr"));
    EXPECT_TRUE(QFile::exists(folder + "c.usr"));
    EXPECT_TRUE(QFile::exists(folder + "ctr"));
    EXPECT_TRUE(QFile::exists(folder + "sub/d.ctr"));
    EXPECT_TRUE(QFileInfo(folder + "x.ctr").isDir());
    EXPECT_TRUE(QFile::exists(home + "/outside.ctr"));

    // Without the trailing separator it is the same folder.
    EXPECT_TRUE(DeleteFilesByExt(home + "/User", QStringLiteral(".usr")));
    EXPECT_FALSE(QFile::exists(folder + "c.usr"));
}

TEST_F(DeleteFilesTest, RefusesFoldersThatAreNotAbsoluteOrDoNotExist)
{
    // Even with the current folder set so that relative names would resolve, empty, relative and
    // missing folders are refused. So is an extension that contains a path.
    QDir::setCurrent(folder);
    EXPECT_FALSE(DeleteFilesByExt(QString(), QStringLiteral(".ctr")));
    EXPECT_FALSE(DeleteFilesByExt(QStringLiteral("./"), QStringLiteral(".ctr")));
    EXPECT_FALSE(DeleteFilesByExt(QStringLiteral("sub/"), QStringLiteral(".ctr")));
    EXPECT_FALSE(DeleteFilesByExt(home + "/missing/", QStringLiteral(".ctr")));
    EXPECT_FALSE(DeleteFilesByExt(folder, QStringLiteral("/../outside.ctr")));
    EXPECT_TRUE(QFile::exists(folder + "a.ctr"));
    EXPECT_TRUE(QFile::exists(folder + "sub/d.ctr"));
    EXPECT_TRUE(QFile::exists(home + "/outside.ctr"));
}

class FailedDeletionTest : public DeleteFilesTest {
protected:
    // Makes a.ctr undeletable: a read-only folder for a user; an immutable file for root,
    // whom folder permissions do not stop. False when neither works here.
    bool lockFile()
    {
        // Root is not stopped by folder permissions, so for root the file is made immutable with
        // chattr instead.
        if (geteuid() != 0) {
            readOnlyFolder = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return readOnlyFolder;
        }
        immutableFile = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder + "a.ctr"}) == 0;
        return immutableFile;
    }
    // Write permission and the immutable flag are restored, so the fixture's files can be removed
    // afterwards.
    void TearDown() override
    {
        if (readOnlyFolder)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (immutableFile)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder + "a.ctr"});
    }
    bool readOnlyFolder = false;
    bool immutableFile = false;
};

TEST_F(FailedDeletionTest, ReportsAFailedDeletion)
{
    if (!lockFile())
        GTEST_SKIP() << "no way to make a file undeletable here";
    EXPECT_FALSE(DeleteFilesByExt(folder, QStringLiteral(".ctr")));
    EXPECT_TRUE(QFile::exists(folder + "a.ctr"));
    // An immutable file locks only a.ctr, so the other matches must still be deleted. A read-only
    // folder stops all of them, so this check runs only in the root case.
    if (immutableFile) {
        EXPECT_FALSE(QFile::exists(folder + "b.CTR")) << "the other files are still deleted";
    }
}

// ---------------------------------------------------------------------------------------
// Version and system texts

TEST(VersionInfo, TheBuildRegistersEachProgramsOwnItems)
{
    // This test program is given its record by the build, as every program of the suite is.
    ASSERT_TRUE(hasVersionRecord());
    // The build registers these values for the test program itself.
    EXPECT_EQ(GetVersionInfoItem(2), QStringLiteral("KIVO 4 core tests"));
    EXPECT_EQ(GetVersionInfoItem(4), QStringLiteral("core_tests"));
    EXPECT_EQ(GetVersionInfoItem(7), QStringLiteral("core_tests"));
    EXPECT_EQ(GetVersionInfoItem(8), QStringLiteral("KIVO 4"));
}

TEST(VersionInfo, EmptyWithoutAVersionRecord)
{
    clearProgramVersion();
    // After the record is cleared, every item from 0 to 11 is empty.
    for (int i = 0; i <= 11; ++i)
        EXPECT_EQ(GetVersionInfoItem(i), QString()) << i;
}

TEST(VersionInfo, ItemsOfTheRegisteredProgram)
{
    // The three texts given here appear as items 2, 4 and 7, while items 1 and 8 come without
    // them. The record is cleared at the end so that later tests do not see it.
    registerProgramVersion({QStringLiteral("KIVO 4 main program"), QStringLiteral("kivo4"), QStringLiteral("kivo4")});
    EXPECT_EQ(GetVersionInfoItem(1), QStringLiteral("Halvex"));
    EXPECT_EQ(GetVersionInfoItem(2), QStringLiteral("KIVO 4 main program"));
    EXPECT_FALSE(GetVersionInfoItem(3).isEmpty());
    EXPECT_EQ(GetVersionInfoItem(4), QStringLiteral("kivo4"));
    EXPECT_EQ(GetVersionInfoItem(7), QStringLiteral("kivo4"));
    EXPECT_EQ(GetVersionInfoItem(8), QStringLiteral("KIVO 4"));
    EXPECT_TRUE(GetVersionInfoItem(3).startsWith(GetVersionInfoItem(9)));
    EXPECT_EQ(GetVersionInfoItem(0), QString());
    EXPECT_EQ(GetVersionInfoItem(11), QString());
    EXPECT_EQ(GetVersionInfoItem(-1), QString());
    clearProgramVersion();
    EXPECT_EQ(GetVersionInfoItem(1), QString());
}

TEST(SystemTexts, WindowsVersionNames)
{
    struct Case { std::uint32_t major, minor, platform; const char* expected; };
    // Major 4 on platform 1 gives the 95/98/ME names, and platform 2 gives the NT line. Majors
    // below 4 give "Unknown".
    const Case cases[] = {
        {3, 51, 2, "Unknown"}, {3, 0, 1, "Unknown"},
        {4, 0, 1, "Windows 95"}, {4, 10, 1, "Windows 98"}, {4, 90, 1, "Windows ME"},
        {4, 0, 2, "Windows NT 4"}, {5, 0, 2, "Windows 2000"}, {5, 1, 2, "Windows XP"},
        {5, 2, 2, "Windows XP Pro 64"}, {6, 0, 2, "Windows Vista"}, {6, 1, 2, "Windows 7"},
        {6, 2, 2, "Windows 8"}, {6, 3, 2, "Windows 8.1"}, {10, 0, 2, "Windows 10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOSName(TOSVersionInfo{c.major, c.minor, 0, c.platform}), QString::fromLatin1(c.expected))
            << c.major << "." << c.minor << " platform " << c.platform;
    // Combinations the table does not know leave the caller's text alone.
    EXPECT_EQ(GetOSName(TOSVersionInfo{4, 5, 0, 1}), std::nullopt);
    EXPECT_EQ(GetOSName(TOSVersionInfo{6, 4, 0, 2}), std::nullopt);
    EXPECT_EQ(GetOSName(TOSVersionInfo{10, 0, 0, 3}), std::nullopt);
}

TEST(SystemTexts, NameOfThisSystem)
{
    // Without an argument, the function returns the running system's name as Qt reports it.
    EXPECT_EQ(GetOSName(), QSysInfo::prettyProductName());
    EXPECT_FALSE(GetOSName().isEmpty());
}

// ---------------------------------------------------------------------------------------
// Signal-processing library probe

namespace {

// The build-defined folder that holds the two probe builds, with_entry and without_entry.
const QString kProbeDir = QStringLiteral(KIVO_DSX_PROBE_DIR);

// On Linux, /proc/self/maps lists every file mapped into the process, so the probe folder appears
// there while the library is loaded. If the file cannot be read, the result is false.
bool probeLibraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(kProbeDir.toUtf8());
}

} // namespace

TEST(SignalLibrary, VersionTextOfTheLibraryFound)
{
    // The version text comes from the library's exported version entry, and the library must be
    // unloaded again afterwards.
    EXPECT_EQ(GetSignalLibraryVersion({kProbeDir + "/with_entry"}, false), QStringLiteral("4.0.17 probe"));
    EXPECT_FALSE(probeLibraryMapped()) << "the library is unloaded again";
    // A folder without the library is passed over.
    EXPECT_EQ(GetSignalLibraryVersion({test::homeFolder(), kProbeDir + "/with_entry"}, false),
              QStringLiteral("4.0.17 probe"));
}

TEST(SignalLibrary, MissingLibraryOrEntry)
{
    // An empty folder list, or folders without the library, give nullopt.
    EXPECT_EQ(GetSignalLibraryVersion({test::homeFolder()}, false), std::nullopt);
    EXPECT_EQ(GetSignalLibraryVersion({}, false), std::nullopt);
    EXPECT_EQ(GetSignalLibraryVersion({kProbeDir + "/without_entry"}, false), std::nullopt);
    // The first library that loads answers, even without the entry.
    EXPECT_EQ(GetSignalLibraryVersion({kProbeDir + "/without_entry", kProbeDir + "/with_entry"}, false),
              std::nullopt);
    EXPECT_FALSE(probeLibraryMapped());
}

// ---------------------------------------------------------------------------------------
// Online state

TEST(OnlineState, TextsAndModemFlag)
{
    using online::Medium;
    // The result is the online flag. The text is "LAN", "Modem" or "OffLine", and an online state
    // with an unknown medium reports "LAN". The modem flag changes only when the medium is known.
    online::FakeOnlineStateProvider provider;
    bool modem = true;
    QString text;

    provider.set({true, Medium::Lan});
    EXPECT_TRUE(GetOnlineState(modem, text, provider));
    EXPECT_EQ(text, QStringLiteral("LAN"));
    EXPECT_FALSE(modem);

    provider.set({true, Medium::Modem});
    EXPECT_TRUE(GetOnlineState(modem, text, provider));
    EXPECT_EQ(text, QStringLiteral("Modem"));
    EXPECT_TRUE(modem);

    // A state without a medium leaves the flag as it was.
    provider.set({false, Medium::Unknown});
    EXPECT_FALSE(GetOnlineState(modem, text, provider));
    EXPECT_EQ(text, QStringLiteral("OffLine"));
    EXPECT_TRUE(modem);

    provider.set({true, Medium::Unknown});
    EXPECT_TRUE(GetOnlineState(modem, text, provider));
    EXPECT_EQ(text, QStringLiteral("LAN"));
    EXPECT_TRUE(modem);
}

TEST(OnlineState, UsesTheProcessWideProvider)
{
    // The provider is moved in, and a raw pointer is kept to count calls. It is reset to null at
    // the end so that later tests do not use the fake.
    auto fake = std::make_unique<online::FakeOnlineStateProvider>(online::OnlineState{true, online::Medium::Modem});
    auto* raw = fake.get();
    online::setOnlineStateProvider(std::move(fake));
    bool modem = false;
    QString text;
    EXPECT_TRUE(GetOnlineState(modem, text));
    EXPECT_EQ(text, QStringLiteral("Modem"));
    EXPECT_EQ(raw->calls(), 1);
    online::setOnlineStateProvider(nullptr);
}
