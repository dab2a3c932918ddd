#include "platform/rtl/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kivo::rtl;

TEST(FormatFloat, Patterns)
{
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"0", 1234.5, "1235"},
        {"0", -0.4, "0"},
        {"0.000", 9.9996, "10.000"},
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"0.0", 0.15, "0.2"},
        {"#,##0", 1234567.0, "1,234,567"},
        {"#,##0", -1234.0, "-1,234"},
        {"#,##0.00", 999.995, "1,000.00"},
        {"#.##", 0.5, ".5"},
        {"#.##", 2.0, "2"},
        {"0.##", 2.10, "2.1"},
        {"000", 7.0, "007"},
        {"00000", 14230.0, "14230"},
        {"0.0 'kHz'", 9.6, "9.6 kHz"},
        {"\"#\"0", 5.0, "#5"},
        {"0.0;(0.0)", -3.25, "(3.3)"},
        {"0;-0;'zero'", 0.0, "zero"},
        {"0.00E+00", 12345.0, "1.23E+04"},
        {"0.0E-0", 0.00123, "1.2E-3"},
        // The smallest and largest doubles: no power of ten that underflows or overflows.
        {"0.00E+00", 4.9406564584124654e-324, "4.94E-324"},
        {"0.0E+0", 1.7976931348623157e308, "1.8E+308"},
        {"##0.0E+0", 0.0999999, "100.0E-3"},
        {"0.0000", 7.10005, "7.1001"},
        {"0", 2147483647.0, "2147483647"},
        {"0.000", 14.230, "14.230"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.pattern), c.value).toStdString(), c.text)
            << c.pattern << " " << c.value;
}

TEST(FormatFloat, SeparatorsComeFromTheSettings)
{
    NumberFormatSettings s;
    s.decimalSeparator = u',';
    s.thousandSeparator = u'.';
    EXPECT_EQ(formatFloat(QStringLiteral("#,##0.00"), 1234.5, s), QStringLiteral("1.234,50"));
    EXPECT_EQ(formatThousands(9876543.21, 2, s), QStringLiteral("9.876.543,21"));
}

TEST(FormatFloat, NonFiniteValues)
{
    EXPECT_EQ(formatFloat(QStringLiteral("0.0"), std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
    EXPECT_EQ(formatFloat(QStringLiteral("0.0"), -std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
}

TEST(FormatThousands, DecimalsAndRounding)
{
    EXPECT_EQ(formatThousands(1234567.891), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(formatThousands(1234567.891, 0), QStringLiteral("1,234,568"));
    EXPECT_EQ(formatThousands(0.0, 0), QStringLiteral("0"));
    EXPECT_EQ(formatThousands(-999.0, 0), QStringLiteral("-999"));
}

TEST(Rounding, HalfEvenAndHalfAway)
{
    struct Case {
        double value;
        std::int64_t even;
        std::int64_t away;
    };
    const Case cases[] = {
        {0.5, 0, 1}, {1.5, 2, 2}, {2.5, 2, 3}, {-2.5, -2, -3}, {-3.5, -4, -4}, {2.4999, 2, 2}, {7.0, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundHalfEven(c.value), c.even) << c.value;
        EXPECT_EQ(roundHalfAway(c.value), c.away) << c.value;
    }
    EXPECT_EQ(roundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundHalfEven(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(roundHalfAway(-1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(Rounding, FitsInt32)
{
    EXPECT_TRUE(fitsInt32(2147483647.0));
    EXPECT_TRUE(fitsInt32(-2147483648.0));
    EXPECT_FALSE(fitsInt32(2147483648.0));
    EXPECT_FALSE(fitsInt32(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(fitsInt32(std::numeric_limits<double>::infinity()));
}
