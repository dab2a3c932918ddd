#pragma once

// One chart of the propagation window: the five area series of a prediction against the UTC
// hour, with the reference line, the station's on-air hours and the present hour drawn over
// the plot. The large display's chart has axes with their titles and a title line; the small
// display's has neither (TPropChart::Small).

#include "propagation/forecast/prop_chart_face.h"
#include "propagation/forecast/prop_display.h"

#include <QtCharts/QChartView>

#include <array>

QT_BEGIN_NAMESPACE
class QAreaSeries;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace kivo::propagation {

class TPropChart : public QChartView, public TPropChartFace {
    Q_OBJECT
public:
    enum Kind { Large, Small };
    explicit TPropChart(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    // The colours of the five series (PropSeriesColors).
    void setSeriesColors(const std::array<QColor, kPropSeriesCount>& colors) override;
    // Empties the series and fills them with the prediction's 25 points each.
    void setPrediction(const TPropOutputRec& output) override;
    // Shows the view's series with the left axis around `range` (rounded out to round
    // numbers, NiceAxisRange), titled for the view.
    void setView(TPropView view, const TAxisRange& range) override;
    using Overlay = TPropChartOverlay;
    void setOverlay(const Overlay& overlay) override;
    void setTitle(const QString& title) override;

    QAreaSeries* series(int index) const { return areas_.at(static_cast<std::size_t>(index)); }
    QValueAxis* hourAxis() const { return hours_; }
    QValueAxis* valueAxis() const { return values_; }
    const Overlay& overlay() const { return overlay_; }
    // Where a point of the hour and value axes lies in the view's coordinates.
    QPointF toView(double hour, double value) const;

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    Kind kind_;
    std::array<QLineSeries*, kPropSeriesCount> lines_{};
    std::array<QAreaSeries*, kPropSeriesCount> areas_{};
    QValueAxis* hours_ = nullptr;
    QValueAxis* values_ = nullptr;
    Overlay overlay_;
};

// Makes a chart of this program (TPropChartMaker): what the module's entry point runs.
bool MakeLinkedPropChart(int kind, QWidget* parent, TPropChartParts* made);

} // namespace kivo::propagation
