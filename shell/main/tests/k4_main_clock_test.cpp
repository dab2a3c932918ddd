#include "shell/main/k4_main_clock.h"

#include <gtest/gtest.h>

using namespace kivo::shell;

TEST(TimeZone, TheAbbreviationInForceAtTheMoment)
{
    const QByteArray old = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* zone;
        const char* winter;
        const char* summer;
    };
    const Case cases[] = {
        {"Europe/Berlin", "CET", "CEST"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "CET", "CEST"}, // a rule without the zone files
        {"America/New_York", "EST", "EDT"},
        {"Australia/Sydney", "AEDT", "AEST"},
        {"UTC", "UTC", "UTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        qputenv("TZ", c.zone);
        EXPECT_EQ(TimeZoneAbbreviation(winter), QString(c.winter));
        EXPECT_EQ(TimeZoneAbbreviation(summer), QString(c.summer));
    }
    if (had)
        qputenv("TZ", old);
    else
        qunsetenv("TZ");
}

TEST(ClockSchedule, OnlineCheckEveryTenTicksAndTheMapAtTen)
{
    TClockSchedule clock;
    int checks = 0, maps = 0;
    for (int i = 0; i < 120; ++i) {
        const TTickActions a = clock.tick(5);
        checks += a.startOnlineCheck;
        maps += a.passTimeToMap;
        EXPECT_GE(clock.counter(), 0);
        EXPECT_LE(clock.counter(), 59);
    }
    EXPECT_EQ(checks, 12);
    EXPECT_EQ(maps, 2);
}

TEST(ClockSchedule, TheProgramCheckRunsOnceInAMinuteThatIsAMultipleOfTwenty)
{
    TClockSchedule clock;
    int minutes = 0, programChecks = 0;
    // two and a half minutes at one tick a second: minute 19, then 20, then 21
    for (int s = 0; s < 150; ++s) {
        const int minute = 19 + s / 60;
        const TTickActions a = clock.tick(minute);
        minutes += a.newMinute;
        programChecks += a.checkProgramUpdate;
    }
    EXPECT_EQ(minutes, 3);
    EXPECT_EQ(programChecks, 1);
}

TEST(UpdateCheck, Decisions)
{
    const double now = 40000.0;
    struct {
        int mode;
        bool ask;
        double last;
        bool online;
        TUpdateCheck want;
    } const cases[] = {
        {kUpdateManual, true, 0, true, TUpdateCheck::None},
        {kUpdateWhenOnline, true, now - 0.2, true, TUpdateCheck::Ask},
        {kUpdateWhenOnline, false, now - 0.2, true, TUpdateCheck::Run},
        {kUpdateWhenOnline, true, now - 0.2, false, TUpdateCheck::None}, // no connection, no question
        {kUpdateAutomatic, true, now - 0.2, false, TUpdateCheck::Ask},
        {kUpdateAutomatic, false, now - 0.1, false, TUpdateCheck::None}, // not yet 3 hours
        {kUpdateAutomatic, false, now - 0.125, false, TUpdateCheck::Run},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheckDecision(c.mode, c.ask, now, c.last, kPropagationUpdateInterval, c.online), c.want)
            << c.mode << c.ask << c.last << c.online;
    EXPECT_EQ(UpdateCheckDecision(kUpdateAutomatic, false, now, now - 1.9, kProgramUpdateInterval, true), TUpdateCheck::None);
    EXPECT_EQ(UpdateCheckDecision(kUpdateAutomatic, false, now, now - 2.0, kProgramUpdateInterval, true), TUpdateCheck::Run);
}

TEST(UpdateCheck, AnsweringNoPostponesTheQuestionByTheInterval)
{
    // "No" stores the present time as the last update time.
    double last = 0;
    double now = 40000.0;
    ASSERT_EQ(UpdateCheckDecision(kUpdateAutomatic, true, now, last, kPropagationUpdateInterval, true), TUpdateCheck::Ask);
    last = now;
    for (double t = now; t < now + 0.124; t += 1.0 / 1440)
        EXPECT_EQ(UpdateCheckDecision(kUpdateAutomatic, true, t, last, kPropagationUpdateInterval, true), TUpdateCheck::None);
    EXPECT_EQ(UpdateCheckDecision(kUpdateAutomatic, true, now + 0.126, last, kPropagationUpdateInterval, true), TUpdateCheck::Ask);
}
