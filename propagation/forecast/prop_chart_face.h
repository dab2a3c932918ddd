#pragma once

// What the propagation window asks of its two charts, without Qt Charts. The charts
// themselves (TPropChart, prop_chart.h) are drawn with Qt Charts in a module of their own,
// kivo4mod_propchart.so, which the program loads when the first propagation window opens: a
// start of the main program loads neither the module nor Qt Charts and its OpenGL libraries.

#include "propagation/forecast/prop_display.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>

class QWidget;

namespace kivo::propagation {

class TPropChart;

// What is drawn over the plot: the reference level with its label (large chart only), the
// on-air spans at that level and the present hour (negative: none).
struct TPropChartOverlay {
    double referenceLevel = 0;
    QString referenceLabel;
    QList<THourSpan> onAir;
    double presentHour = -1;
};

class TPropChartFace {
public:
    virtual ~TPropChartFace() = default;
    // The colours of the five series (PropSeriesColors).
    virtual void setSeriesColors(const std::array<QColor, kPropSeriesCount>& colors) = 0;
    // Empties the series and fills them with the prediction's 25 points each.
    virtual void setPrediction(const TPropOutputRec& output) = 0;
    // Shows the view's series with the left axis around `range`, titled for the view.
    virtual void setView(TPropView view, const TAxisRange& range) = 0;
    virtual void setOverlay(const TPropChartOverlay& overlay) = 0;
    // The title line above the plot (the large chart's).
    virtual void setTitle(const QString& title) = 0;
};

// A chart as its window holds it: the widget to lay out, the face to draw through and the
// chart itself (for what looks inside it, tests).
struct TPropChartParts {
    QWidget* widget = nullptr;
    TPropChartFace* face = nullptr;
    TPropChart* chart = nullptr;
};

enum class TPropChartKind { Large, Small };

// Makes a chart of `kind` in `parent`. Throws std::runtime_error with the reason when the
// charts' module is missing or cannot be loaded.
TPropChartParts MakePropChart(TPropChartKind kind, QWidget* parent);

// How a chart is made: the module's entry point, or the one of a program that links the charts
// (prop_chart.cpp sets it then).
using TPropChartMaker = bool(int kind, QWidget* parent, TPropChartParts* made);
void SetLinkedPropChartMaker(TPropChartMaker* maker);

} // namespace kivo::propagation
