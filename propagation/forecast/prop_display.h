#pragma once

// What the propagation window draws, without a widget: the three views of a prediction (MUF
// with OWF and LUF, field strength, signal-to-noise ratio), the 25 points of each series (hour
// 24 repeats hour 0, so the day closes), the left axis of each view, the reference line, the
// station's on-air hours and the present hour. The window (kivo_prop.h) puts these on its
// charts.

#include "propagation/model/path_prediction.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>

namespace kivo::propagation {

// The chart's views, in the order of the popup menu.
enum class TPropView { Muf = 0, FieldStrength = 1, Snr = 2 };

// The five series of each chart, in the order they are drawn.
enum TPropSeries { psMuf = 0, psOwf, psLuf, psFs, psSnr };
constexpr int kPropSeriesCount = 5;
// Points per series: hours 0 .. 23, then hour 0 again at 24.
constexpr int kPropSeriesPoints = TPropOutputRec::kHours + 1;

// "MUF", "OWF", "LUF", "FS", "SNR".
QString PropSeriesTitle(int series);
// Whether `view` shows the series: MUF, OWF and LUF in the MUF view, FS and SNR in their own.
bool PropSeriesShown(TPropView view, int series);
// The series' fixed colour (MUF yellow, OWF red, LUF navy); FS and SNR take theirs from the
// settings (PropSeriesColors).
QColor PropFixedSeriesColor(int series);
// The colours of the five series with the field-strength and SNR colours of the settings.
std::array<QColor, kPropSeriesCount> PropSeriesColors(const QColor& fieldStrength, const QColor& snr);

// The value of one series at one hour of the prediction.
float PropSeriesValue(const TPropOutputRec& output, int series, int hour);
// The series' 25 points (hour, value).
QList<QPointF> PropSeriesPoints(const TPropOutputRec& output, int series);

// The left axis of a view.
struct TAxisRange {
    double min = 0;
    double max = 0;
    bool operator==(const TAxisRange&) const = default;
};
// The axis the chart computes for the series a view shows (their lowest and highest value),
// then widened: the MUF view up to at least 30 MHz and down to 0 at least, the field-strength
// view up to at least 60 dBuV, the SNR view up to at least 70 dB. A range without height
// reaches one unit below its value.
TAxisRange PropAxisRange(TPropView view, const TPropOutputRec& output);
// The range rounded outwards to a step of 1, 2, 2.5 or 5 times a power of ten that gives at
// most `maxTicks` intervals, so that the axis labels are round numbers. The step is returned
// in `step` when asked.
TAxisRange NiceAxisRange(const TAxisRange& range, int maxTicks = 6, double* step = nullptr);

// The reference line: the operating frequency in MHz in the MUF view, the S9 level (32 dBuV)
// in the field-strength view, a good signal (55 dB) in the SNR view.
double PropReferenceLevel(TPropView view, float frequencyHz);
// "" (MUF view), "S9 Level" or "Good Quality".
QString PropReferenceLabel(TPropView view);
// The colour of the reference line and its label.
QColor PropReferenceColor();

// A stretch of the hour axis (0 .. 24).
struct THourSpan {
    double from = 0;
    double to = 0;
    bool operator==(const THourSpan&) const = default;
};
// The station's hours on the air from its start and stop times (hours * 100 + minutes, 2230
// is 22.5 on the axis): none when either is missing (-999); one span from start to stop;
// across midnight (start not below stop) two spans, from start to 24 and from 0 to stop.
QList<THourSpan> OnAirSpans(std::int32_t start, std::int32_t stop);

// The hour of a time as a point of the hour axis (hour + minute / 60).
double PresentHour(const records::SystemTime& time);
// The hour the titles name: hour + minute / 60 rounded (halves to even), 0 outside 0 .. 23
// (23:40 is hour 0).
int TitleHour(const records::SystemTime& time);

// The view of the saved preference "Last Propagation Display Preference": "FS", "SNR", any
// other text the MUF view; and the text saved for a view ("MUF", "FS", "SNR").
TPropView PropViewOfPreference(const QString& preference);
QString PropPreferenceOfView(TPropView view);

} // namespace kivo::propagation
