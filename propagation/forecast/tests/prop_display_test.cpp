// What the propagation window draws, without a window: the series' points, the left axis of
// each view, the round axis steps, the reference line, the on-air hours and the title hour.

#include "propagation/forecast/prop_display.h"

#include <gtest/gtest.h>

using namespace kivo::propagation;

namespace {

// A prediction whose every hour holds the same values.
TPropOutputRec flat(float muf, float owf, float luf, float fs, float snr)
{
    // Fills every hour with one set of values in the order MUF, OWF, LUF, field strength, SNR, so
    // each axis case depends only on these numbers.
    TPropOutputRec out;
    for (TPropHourRec& h : out.Hours)
        h = {muf, owf, luf, fs, snr};
    return out;
}

kivo::records::SystemTime at(int hour, int minute)
{
    kivo::records::SystemTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 14;
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    return t;
}

} // namespace

// Points 0 to 23 sit at x = hour, and point 24 repeats hour 0's value at x = 24, so each curve
// runs to the end of the day. At hour 5 the fills give MUF 10 + 5 = 15, OWF 8.5 + 5 = 13.5, LUF 2
// + 5/10 = 2.5, FS 20 - 5 = 15 and SNR 30 + 5 = 35.
TEST(PropDisplay, EverySeriesHas25PointsAndClosesTheDay)
{
    TPropOutputRec out;
    for (int h = 0; h < 24; ++h)
        out.Hours[h] = {10.0f + h, 8.5f + h, 2.0f + h / 10.0f, 20.0f - h, 30.0f + h};
    for (int s = 0; s < kPropSeriesCount; ++s) {
        const QList<QPointF> points = PropSeriesPoints(out, s);
        ASSERT_EQ(points.size(), 25) << s;
        for (int h = 0; h < 24; ++h)
            EXPECT_EQ(points[h], QPointF(h, PropSeriesValue(out, s, h)));
        EXPECT_EQ(points[24], QPointF(24, points[0].y())) << PropSeriesTitle(s).toStdString();
    }
    EXPECT_EQ(PropSeriesValue(out, psMuf, 5), 15.0f);
    EXPECT_EQ(PropSeriesValue(out, psOwf, 5), 13.5f);
    EXPECT_EQ(PropSeriesValue(out, psLuf, 5), 2.5f);
    EXPECT_EQ(PropSeriesValue(out, psFs, 5), 15.0f);
    EXPECT_EQ(PropSeriesValue(out, psSnr, 5), 35.0f);
}

TEST(PropDisplay, EachViewShowsItsSeries)
{
    const struct {
        TPropView view;
        std::array<bool, kPropSeriesCount> shown;
    } cases[] = {
        {TPropView::Muf, {true, true, true, false, false}},
        {TPropView::FieldStrength, {false, false, false, true, false}},
        {TPropView::Snr, {false, false, false, false, true}},
    };
    for (const auto& c : cases)
        for (int s = 0; s < kPropSeriesCount; ++s)
            EXPECT_EQ(PropSeriesShown(c.view, s), c.shown[s]) << int(c.view) << " " << s;
    EXPECT_EQ(PropSeriesTitle(psMuf), "MUF");
    EXPECT_EQ(PropSeriesTitle(psSnr), "SNR");
    // Only field strength and SNR take their colours from the two passed in; MUF, OWF and LUF keep
    // fixed ones.
    const auto colors = PropSeriesColors(Qt::green, Qt::cyan);
    EXPECT_EQ(colors[psMuf], QColor(255, 255, 0));
    EXPECT_EQ(colors[psOwf], QColor(255, 0, 0));
    EXPECT_EQ(colors[psLuf], QColor(0, 0, 128));
    EXPECT_EQ(colors[psFs], QColor(Qt::green));
    EXPECT_EQ(colors[psSnr], QColor(Qt::cyan));
}

// The MUF view's axis starts at 0 and reaches at least 30, the field strength view's at least 60
// and the SNR view's at least 70. Above those floors the top is the highest value. When the lowest
// and highest values are equal, the bottom drops by one, so 88 gives 87..88.
TEST(PropDisplay, TheLeftAxisIsWidenedToEachViewsLeast)
{
    const struct {
        const char* what;
        TPropView view;
        TPropOutputRec out;
        TAxisRange range;
    } cases[] = {
        {"MUF below 30 MHz: 0 to 30", TPropView::Muf, flat(12, 10.2f, 4, 0, 0), {0, 30}},
        {"MUF above 30 MHz keeps its top", TPropView::Muf, flat(41, 34.85f, 6, 0, 0), {0, 41}},
        {"field strength below 60", TPropView::FieldStrength, flat(0, 0, 0, 22, 0), {22, 60}},
        {"field strength above 60, below 0", TPropView::FieldStrength, flat(0, 0, 0, -12, 0), {-12, 60}},
        {"SNR below 70", TPropView::Snr, flat(0, 0, 0, 0, 31), {31, 70}},
        {"SNR above 70, all day the same", TPropView::Snr, flat(0, 0, 0, 0, 88), {87, 88}},
    };
    for (const auto& c : cases) {
        const TAxisRange r = PropAxisRange(c.view, c.out);
        EXPECT_NEAR(r.min, c.range.min, 1e-4) << c.what;
        EXPECT_NEAR(r.max, c.range.max, 1e-4) << c.what;
    }
    // Values over the day: the lowest and highest of the series shown, and nothing else.
    TPropOutputRec day = flat(20, 17, 3, 100, -50);
    // Hour 7's MUF of 33 sets the top, and LUF 1.5 leaves the bottom at 0.
    day.Hours[7].MUF = 33;
    day.Hours[9].LUF = 1.5f;
    EXPECT_EQ(PropAxisRange(TPropView::Muf, day), (TAxisRange{0, 33}));
}

// Each end moves outward to a multiple of the step returned through the pointer: 0..41 gets step
// 10 and becomes 0..50, -12..60 gets step 20 and becomes -20..60, and 0..7.3 gets step 2 and
// becomes 0..8.
TEST(PropDisplay, AxisLimitsAreRoundedToRoundSteps)
{
    const struct {
        TAxisRange in;
        TAxisRange out;
        double step;
    } cases[] = {
        {{0, 30}, {0, 30}, 5},
        {{0, 41}, {0, 50}, 10},
        {{-12, 60}, {-20, 60}, 20},
        {{22, 60}, {20, 60}, 10},
        {{31, 70}, {30, 70}, 10},
        {{0, 7.3}, {0, 8}, 2},
        {{5, 5}, {5, 5}, 1}, // nothing to spread: left as it is
    };
    for (const auto& c : cases) {
        double step = 0;
        EXPECT_EQ(NiceAxisRange(c.in, 6, &step), c.out) << c.in.min << ".." << c.in.max;
        EXPECT_DOUBLE_EQ(step, c.step) << c.in.min << ".." << c.in.max;
    }
}

TEST(PropDisplay, ReferenceLineOfEachView)
{
    // In the MUF view the line sits at the working frequency in MHz, so 9,500,000 Hz gives 9.5.
    // With the same frequency the other two views put it at 32 and 55, and only the MUF line has
    // no label.
    EXPECT_DOUBLE_EQ(PropReferenceLevel(TPropView::Muf, 9500000.0f), 9.5);
    EXPECT_DOUBLE_EQ(PropReferenceLevel(TPropView::FieldStrength, 9500000.0f), 32);
    EXPECT_DOUBLE_EQ(PropReferenceLevel(TPropView::Snr, 9500000.0f), 55);
    EXPECT_EQ(PropReferenceLabel(TPropView::Muf), "");
    EXPECT_EQ(PropReferenceLabel(TPropView::FieldStrength), "S9 Level");
    EXPECT_EQ(PropReferenceLabel(TPropView::Snr), "Good Quality");
    EXPECT_EQ(PropReferenceColor(), QColor(0, 128, 128));
}

// Times are HHMM numbers, and -999 at either end gives no span. A schedule that wraps, or whose
// start equals its stop, yields the late span first and the early one second. 0 to 2359 ends at 23
// + 59/60.
TEST(PropDisplay, OnAirHours)
{
    const struct {
        std::int32_t start, stop;
        QList<THourSpan> spans;
    } cases[] = {
        {-999, 1200, {}},
        {600, -999, {}},
        {600, 1200, {{6, 12}}},
        {2200, 200, {{22, 24}, {0, 2}}},       // across midnight
        {2230, 130, {{22.5, 24}, {0, 1.5}}},   // minutes are sixtieths
        {800, 800, {{8, 24}, {0, 8}}},         // start equal to stop: the whole day
        {0, 2359, {{0, 23 + 59 / 60.0}}},
    };
    for (const auto& c : cases) {
        const QList<THourSpan> spans = OnAirSpans(c.start, c.stop);
        ASSERT_EQ(spans.size(), c.spans.size()) << c.start << "-" << c.stop;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            EXPECT_DOUBLE_EQ(spans[i].from, c.spans[i].from) << c.start << "-" << c.stop;
            EXPECT_DOUBLE_EQ(spans[i].to, c.spans[i].to) << c.start << "-" << c.stop;
        }
    }
}

// TitleHour rounds PresentHour to the nearest hour, so 23:20 (23.33) stays 23 while 23:40 (23.67)
// goes up and wraps.
TEST(PropDisplay, PresentAndTitleHours)
{
    const struct {
        int hour, minute;
        double present;
        int title;
    } cases[] = {
        {0, 0, 0, 0},     {14, 10, 14 + 10 / 60.0, 14}, {14, 30, 14.5, 14}, // halves to even
        {15, 30, 15.5, 16}, {23, 20, 23 + 20 / 60.0, 23}, {23, 40, 23 + 40 / 60.0, 0}, // 24 is hour 0
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PresentHour(at(c.hour, c.minute)), c.present) << c.hour << ":" << c.minute;
        EXPECT_EQ(TitleHour(at(c.hour, c.minute)), c.title) << c.hour << ":" << c.minute;
    }
}

// Only the exact upper-case texts are recognised, so empty, lower-case or unknown text falls back
// to the MUF view. Writing a view back gives its canonical text.
TEST(PropDisplay, TheSavedViewPreference)
{
    const struct {
        const char* saved;
        TPropView view;
        const char* written;
    } cases[] = {
        {"FS", TPropView::FieldStrength, "FS"}, {"SNR", TPropView::Snr, "SNR"}, {"MUF", TPropView::Muf, "MUF"},
        {"", TPropView::Muf, "MUF"},            {"fs", TPropView::Muf, "MUF"},   {"Bogus", TPropView::Muf, "MUF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PropViewOfPreference(QString::fromLatin1(c.saved)), c.view) << c.saved;
        EXPECT_EQ(PropPreferenceOfView(c.view), QString::fromLatin1(c.written)) << c.saved;
    }
}
