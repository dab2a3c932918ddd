/*
 * Computes, without any widget, what the propagation charts draw for one prediction: which series
 * each view shows and in which colour, the 25 points of each series, the left axis and a rounded
 * form of it, the reference line, the on-air spans, the present hour and the text saved for a
 * view. PropAxisRange scans only the series that PropSeriesShown admits for the view, reading each
 * value through PropSeriesValue, and NiceAxisRange can then round that range to tidy ticks. The
 * functions hold no state apart from the title table that PropSeriesTitle builds on its first
 * call.
 */
#include "propagation/forecast/prop_display.h"

#include "platform/rtl/number_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo::propagation {

namespace {

// The lowest maximum of each view's axis, and the MUF view's highest minimum.
constexpr double kMufAxisMax = 30;
// The MUF axis always starts at 0 or lower, so negative values still fit below it.
constexpr double kMufAxisMin = 0;
constexpr double kFieldStrengthAxisMax = 60;
constexpr double kSnrAxisMax = 70;
// S9 in dB above 1 uV, and a signal-to-noise ratio that gives good copy.
constexpr double kS9Level = 32;
constexpr double kGoodSnr = 55;

} // namespace

QString PropSeriesTitle(int series)
{
    static const std::array<QString, kPropSeriesCount> titles{
        QStringLiteral("MUF"), QStringLiteral("OWF"), QStringLiteral("LUF"), QStringLiteral("FS"), QStringLiteral("SNR")};
    // A series outside 0 .. 4 gives an empty title rather than reading past the table.
    return series >= 0 && series < kPropSeriesCount ? titles[series] : QString();
}

bool PropSeriesShown(TPropView view, int series)
{
    switch (view) {
    case TPropView::Muf:
        return series == psMuf || series == psOwf || series == psLuf;
    case TPropView::FieldStrength:
        return series == psFs;
    case TPropView::Snr:
        return series == psSnr;
    }
    // Reached only for a view value outside the three enumerators.
    return false;
}

QColor PropFixedSeriesColor(int series)
{
    switch (series) {
    case psMuf:
        return QColor(255, 255, 0);
    case psOwf:
        return QColor(255, 0, 0);
    case psLuf:
        return QColor(0, 0, 128);
    default:
        // FS and SNR have no fixed colour; PropSeriesColors replaces this invalid QColor with the
        // colours from the settings.
        return QColor();
    }
}

std::array<QColor, kPropSeriesCount> PropSeriesColors(const QColor& fieldStrength, const QColor& snr)
{
    return {PropFixedSeriesColor(psMuf), PropFixedSeriesColor(psOwf), PropFixedSeriesColor(psLuf), fieldStrength, snr};
}

float PropSeriesValue(const TPropOutputRec& output, int series, int hour)
{
    // The modulo maps the closing point, hour 24, back to hour 0; a negative hour keeps its sign,
    // so at() throws std::out_of_range.
    const TPropHourRec& h = output.Hours.at(static_cast<std::size_t>(hour % TPropOutputRec::kHours));
    switch (series) {
    case psMuf:
        return h.MUF;
    case psOwf:
        return h.OWF;
    case psLuf:
        return h.LUF;
    case psFs:
        return h.FieldStrength;
    case psSnr:
        return h.SNR;
    default:
        return 0;
    }
}

QList<QPointF> PropSeriesPoints(const TPropOutputRec& output, int series)
{
    QList<QPointF> points;
    points.reserve(kPropSeriesPoints);
    // h runs to 24, so the last point repeats the first and the line closes the day.
    for (int h = 0; h < kPropSeriesPoints; ++h)
        points.append(QPointF(h, PropSeriesValue(output, series, h)));
    return points;
}

TAxisRange PropAxisRange(TPropView view, const TPropOutputRec& output)
{
    // Starting from the opposite infinities lets the first finite value set both limits.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (int s = 0; s < kPropSeriesCount; ++s) {
        if (!PropSeriesShown(view, s))
            continue;
        for (int h = 0; h < TPropOutputRec::kHours; ++h) {
            const double v = PropSeriesValue(output, s, h);
            // NaN and infinite values from the model are left out of the range.
            if (!std::isfinite(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (!std::isfinite(lo)) // nothing to show: an empty axis at 0
        lo = hi = 0;
    TAxisRange r{lo, hi};
    switch (view) {
    case TPropView::Muf:
        // Example: MUF values from 4 to 18 give 0 .. 30; values reaching 35 keep 35 as the top.
        r.max = std::max(r.max, kMufAxisMax);
        r.min = std::min(r.min, kMufAxisMin);
        break;
    case TPropView::FieldStrength:
        r.max = std::max(r.max, kFieldStrengthAxisMax);
        break;
    case TPropView::Snr:
        r.max = std::max(r.max, kSnrAxisMax);
        break;
    }
    // Values that never change still get an axis with a height.
    if (r.max <= r.min)
        r.min = r.max - 1;
    return r;
}

TAxisRange NiceAxisRange(const TAxisRange& range, int maxTicks, double* step)
{
    const double span = range.max - range.min;
    // The negated test also catches a NaN span; such a range comes back unchanged with a step of
    // 1.
    if (!(span > 0) || maxTicks < 1) {
        if (step)
            *step = 1;
        return range;
    }
    // Example: 0 .. 33 with 6 ticks gives raw 5.5 and magnitude 1; 1, 2, 2.5 and 5 fall short, so
    // the step is 10 and the axis becomes 0 .. 40.
    const double raw = span / maxTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double s = magnitude * 10;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // The small tolerance lets a candidate that equals raw within rounding win, so 0 .. 30
        // with 6 ticks gets a step of 5, not 10.
        if (magnitude * m >= raw * (1 - 1e-9)) {
            s = magnitude * m;
            break;
        }
    }
    if (step)
        *step = s;
    // A limit that lies on a step stays where it is.
    const auto down = [s](double v) { return std::floor(v / s + 1e-9) * s; };
    const auto up = [s](double v) { return std::ceil(v / s - 1e-9) * s; };
    return {down(range.min), up(range.max)};
}

double PropReferenceLevel(TPropView view, float frequencyHz)
{
    switch (view) {
    case TPropView::Muf:
        // The operating frequency in MHz, so 9500000 Hz draws the line at 9.5.
        return frequencyHz / 1e6;
    case TPropView::FieldStrength:
        return kS9Level;
    case TPropView::Snr:
        return kGoodSnr;
    }
    return 0;
}

QString PropReferenceLabel(TPropView view)
{
    switch (view) {
    case TPropView::FieldStrength:
        return QStringLiteral("S9 Level");
    case TPropView::Snr:
        return QStringLiteral("Good Quality");
    default:
        return QString();
    }
}

QColor PropReferenceColor()
{
    return QColor(0, 128, 128);
}

QList<THourSpan> OnAirSpans(std::int32_t start, std::int32_t stop)
{
    if (start == TPropInputRec::kNoTime || stop == TPropInputRec::kNoTime)
        return {};
    // 2230 is half past ten: the minutes count as sixtieths of the hour.
    const auto hours = [](std::int32_t t) { return t / 100 + (t % 100) / 60.0; };
    const double from = hours(start);
    const double to = hours(stop);
    // Equal times fall through to the two-span case: 1300 to 1300 gives 13 .. 24 and 0 .. 13, the
    // whole day.
    if (start < stop)
        return {THourSpan{from, to}};
    // Across midnight, 2200 to 200 gives 22 .. 24 and 0 .. 2.
    return {THourSpan{from, 24}, THourSpan{0, to}};
}

double PresentHour(const records::SystemTime& time)
{
    return time.hour + time.minute / 60.0;
}

int TitleHour(const records::SystemTime& time)
{
    // Example: 14:30 rounds to 14 and 15:30 to 16; 23:40 rounds to 24, which lies outside 0 .. 23
    // and becomes 0.
    const auto hour = rtl::roundHalfEven(PresentHour(time));
    return hour >= 0 && hour <= 23 ? static_cast<int>(hour) : 0;
}

TPropView PropViewOfPreference(const QString& preference)
{
    // The comparison is exact and case-sensitive, so "fs" selects the MUF view.
    if (preference == QLatin1String("FS"))
        return TPropView::FieldStrength;
    if (preference == QLatin1String("SNR"))
        return TPropView::Snr;
    return TPropView::Muf;
}

QString PropPreferenceOfView(TPropView view)
{
    switch (view) {
    case TPropView::FieldStrength:
        return QStringLiteral("FS");
    case TPropView::Snr:
        return QStringLiteral("SNR");
    default:
        return QStringLiteral("MUF");
    }
}

} // namespace kivo::propagation
