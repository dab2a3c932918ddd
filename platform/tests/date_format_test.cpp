#include "platform/rtl/date_format.h"

#include <gtest/gtest.h>

using namespace kivo::rtl;

TEST(FormatDateTime, Patterns)
{
    // Sunday 13 December 2026, 07:05:09.042
    const QDateTime dt(QDate(2026, 12, 13), QTime(7, 5, 9, 42), Qt::UTC);
    struct Case {
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {"hh:nn:ss:zzz", "07:05:09:042"},
        {"h:n:s.z", "7:5:9.42"},
        {"yyyy-mm-dd", "2026-12-13"},
        {"d/m/yy", "13/12/26"},
        {"ddd dd mmm yyyy", "Sun 13 Dec 2026"},
        {"dddd d mmmm", "Sunday 13 December"},
        {"hh:mm", "07:05"},           // m after h is the minute
        {"hh mm", "07 05"},
        {"mm/dd hh", "12/13 07"},
        {"HHNN 'UTC'", "0705 UTC"},
        {"\"day\" d", "day 13"},
        {"h:nn am/pm", "7:05 am"},
        {"h:nn AM/PM", "7:05 AM"},
        {"h a/p", "7 a"},
        {"hh:nn ampm", "07:05 AM"},
        {"ddddd", "13/12/2026"},
        {"tt", "07:05:09"},
        {"c", "13/12/2026 07:05:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDateTime(QString::fromUtf8(c.pattern), dt).toStdString(), c.text) << c.pattern;
}

TEST(FormatDateTime, TwelveHourClockAndMidnight)
{
    const QDateTime noon(QDate(2026, 1, 2), QTime(12, 30), Qt::UTC);
    const QDateTime midnight(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(formatDateTime(QStringLiteral("h:nn am/pm"), noon), QStringLiteral("12:30 pm"));
    EXPECT_EQ(formatDateTime(QStringLiteral("h:nn am/pm"), midnight), QStringLiteral("12:00 am"));
    EXPECT_EQ(formatDateTime(QStringLiteral("c"), midnight), QStringLiteral("02/01/2026"));
    EXPECT_EQ(formatDateTime(QStringLiteral("hh:nn"), QDateTime()), QString());
}

TEST(FormatDateTime, SeparatorsAndNamesComeFromTheSettings)
{
    DateFormatSettings s;
    s.dateSeparator = u'.';
    s.timeSeparator = u'h';
    s.shortMonthNames[11] = QStringLiteral("déc.");
    const QDateTime dt(QDate(2026, 12, 13), QTime(7, 5), Qt::UTC);
    EXPECT_EQ(formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), dt, s), QStringLiteral("13.12.2026 07h05"));
    EXPECT_EQ(formatDateTime(QStringLiteral("d mmm"), dt, s), QStringLiteral("13 déc."));
}

TEST(PatternFromQtFormat, TranslatesTheLetters)
{
    EXPECT_EQ(patternFromQtFormat(QStringLiteral("dd/MM/yyyy")), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(patternFromQtFormat(QStringLiteral("HH:mm:ss")), QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(patternFromQtFormat(QStringLiteral("h:mm AP")), QStringLiteral("h:nn ampm"));
    EXPECT_EQ(patternFromQtFormat(QStringLiteral("HH:mm:ss t")), QStringLiteral("hh:nn:ss"));
    const DateFormatSettings s = DateFormatSettings::system();
    EXPECT_FALSE(formatDateTime(s.shortDateFormat, QDateTime(QDate(2026, 12, 13), QTime(1, 2), Qt::UTC)).isEmpty());
}
