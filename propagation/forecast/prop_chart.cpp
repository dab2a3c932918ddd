/*
 * Builds TPropChart on Qt Charts: one chart with an hour axis and a value axis, and one area
 * series per prediction series, each bounded above by its own line series. setPrediction refills
 * the lines. setView shows or hides series and rescales the value axis. setOverlay stores the
 * overlay, which drawForeground paints over the plot on each repaint. The file also registers
 * MakeLinkedPropChart while statics are initialised, so a program linking it makes charts directly
 * instead of through the module.
 */
#include "propagation/forecast/prop_chart.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QPainter>
#include <QFontMetricsF>
#include <QGraphicsLayout>

#include <memory>

namespace kivo::propagation {

namespace {

// Only the large chart shows this title (see setView).
QString valueAxisTitle(TPropView view)
{
    switch (view) {
    case TPropView::Muf:
        return QStringLiteral("MHz");
    case TPropView::FieldStrength:
        return QStringLiteral("dBuV/m");
    case TPropView::Snr:
        return QStringLiteral("SNR dB");
    }
    return QString();
}

// A program that links the charts makes them itself.
const bool g_linked = (SetLinkedPropChartMaker(&MakeLinkedPropChart), true);

} // namespace

bool MakeLinkedPropChart(int kind, QWidget* parent, TPropChartParts* made)
{
    // Any kind other than Small gives a large chart. The one object serves as widget, face and
    // chart, and making it always succeeds.
    auto* chart = new TPropChart(kind == int(TPropChartKind::Small) ? TPropChart::Small : TPropChart::Large, parent);
    *made = TPropChartParts{chart, chart, chart};
    return true;
}

void TPropChart::setTitle(const QString& title)
{
    chart()->setTitle(title);
}

TPropChart::TPropChart(Kind kind, QWidget* parent)
    : QChartView(parent)
    , kind_(kind)
{
    auto* c = new QChart;
    c->legend()->hide();
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundRoundness(0);
    hours_ = new QValueAxis(c);
    values_ = new QValueAxis(c);
    hours_->setRange(0, 24);
    // Seven ticks over 0..24 fall every four hours; three minor ticks between them mark each hour.
    hours_->setTickCount(7); // every four hours
    hours_->setMinorTickCount(3);
    hours_->setLabelFormat(QStringLiteral("%02d"));
    c->addAxis(hours_, Qt::AlignBottom);
    c->addAxis(values_, Qt::AlignLeft);
    for (int s = 0; s < kPropSeriesCount; ++s) {
        lines_[s] = new QLineSeries(c);
        // The line series is the area's upper boundary, so refilling the line redraws the area.
        areas_[s] = new QAreaSeries(lines_[s]);
        areas_[s]->setName(PropSeriesTitle(s));
        c->addSeries(areas_[s]);
        // The series is added to the chart before its axes are attached, which Qt Charts requires.
        areas_[s]->attachAxis(hours_);
        areas_[s]->attachAxis(values_);
    }
    if (kind == Large) {
        hours_->setTitleText(QStringLiteral("Hour (UTC)"));
        QFont title = c->titleFont();
        title.setBold(true);
        c->setTitleFont(title);
        c->setMargins(QMargins(4, 2, 8, 2));
    } else {
        // The small display has no axes, title or frame around the plot.
        hours_->setVisible(false);
        values_->setVisible(false);
        c->setMargins(QMargins(0, 0, 0, 0));
        c->layout()->setContentsMargins(0, 0, 0, 0);
        c->setBackgroundVisible(false);
        c->setPlotAreaBackgroundVisible(false);
    }
    // The view came with a chart of its own, which it lets go of here without deleting it.
    std::unique_ptr<QChart> madeByTheView(chart());
    setChart(c);
    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::NoFrame);
    setObjectName(kind == Large ? QStringLiteral("chart") : QStringLiteral("chart2"));
    // The window's popup menu serves both charts.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TPropChart::setSeriesColors(const std::array<QColor, kPropSeriesCount>& colors)
{
    for (int s = 0; s < kPropSeriesCount; ++s) {
        areas_[s]->setColor(colors[s]);
        // The outline is a darker shade of the fill.
        areas_[s]->setBorderColor(colors[s].darker(160));
    }
}

void TPropChart::setPrediction(const TPropOutputRec& output)
{
    for (int s = 0; s < kPropSeriesCount; ++s)
        lines_[s]->replace(PropSeriesPoints(output, s));
}

void TPropChart::setView(TPropView view, const TAxisRange& range)
{
    // Series outside the view are hidden, not removed, so changing views needs no refill.
    for (int s = 0; s < kPropSeriesCount; ++s)
        areas_[s]->setVisible(PropSeriesShown(view, s));
    // The axis reaches round numbers around the view's range.
    double step = 1;
    // About six ticks are asked for; NiceAxisRange writes the interval into step, which stays 1 if
    // it is left untouched.
    const TAxisRange axis = NiceAxisRange(range, 6, &step);
    values_->setRange(axis.min, axis.max);
    values_->setTickType(QValueAxis::TicksDynamic);
    // Anchoring at the axis minimum puts the ticks at min + k * step.
    values_->setTickAnchor(axis.min);
    values_->setTickInterval(step);
    values_->setLabelFormat(QStringLiteral("%.0f"));
    if (kind_ == Large)
        values_->setTitleText(valueAxisTitle(view));
}

void TPropChart::setOverlay(const Overlay& overlay)
{
    overlay_ = overlay;
    viewport()->update();
}

QPointF TPropChart::toView(double hour, double value) const
{
    // Any series maps through the same two axes.
    const QPointF inChart = chart()->mapToPosition(QPointF(hour, value), areas_[0]);
    // Chart item coordinates go to scene coordinates, then to the view's.
    return mapFromScene(chart()->mapToScene(inChart));
}

void TPropChart::drawForeground(QPainter* painter, const QRectF& rect)
{
    QChartView::drawForeground(painter, rect);
    // Nothing is drawn over an empty chart, before any prediction has been set.
    if (!areas_[0]->upperSeries() || lines_[0]->count() == 0)
        return;
    // The overlay is clipped to the plot area in scene coordinates.
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const auto at = [this](double hour, double value) {
        return chart()->mapToScene(chart()->mapToPosition(QPointF(hour, value), areas_[0]));
    };
    painter->save();
    painter->setClipRect(plot);
    const QColor reference = PropReferenceColor();
    // Only the y of the reference level is used, so the hour passed is arbitrary.
    const double y = at(0, overlay_.referenceLevel).y();
    // The reference line across the plot, with its label just above it at the left.
    painter->setPen(QPen(reference, 1));
    painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    if (kind_ == Large && !overlay_.referenceLabel.isEmpty()) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        painter->setFont(font);
        // The baseline is raised by the font's descent so that descenders end 2 px above the line.
        painter->drawText(QPointF(plot.left() + 3, y - 2 - QFontMetricsF(font).descent()), overlay_.referenceLabel);
    }
    // The hours on the air, as a thick stretch of the reference line.
    painter->setPen(QPen(reference, kind_ == Large ? 3 : 2, Qt::SolidLine, Qt::FlatCap));
    for (const THourSpan& span : overlay_.onAir)
        painter->drawLine(QPointF(at(span.from, 0).x(), y), QPointF(at(span.to, 0).x(), y));
    // The present hour.
    if (overlay_.presentHour >= 0) {
        const double x = at(overlay_.presentHour, 0).x();
        painter->setPen(QPen(Qt::black, 1));
        // On the small chart the line stops 2 px short of the bottom.
        painter->drawLine(QPointF(x, plot.top()), QPointF(x, kind_ == Large ? plot.bottom() : plot.bottom() - 2));
    }
    painter->restore();
}

} // namespace kivo::propagation

#include "moc_prop_chart.cpp"
