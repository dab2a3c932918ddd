/*
 * Draws the scan window's bar graph with Qt Charts and keeps a level and a label for every
 * channel, but puts only one page of them into the chart at a time. Build resets the kind, labels
 * and levels, rebuilds the series and axes, and then calls fillPage. fillPage copies the current
 * page's levels and labels into the single bar set and the category axis. SetLevel and ShowPage
 * refill the whole page when page_ changes; otherwise SetLevel replaces one bar in place.
 * positionOf maps between a channel's place on the page and its bar, reversing the order for a
 * scan list.
 */
#include "database/scanwindow/scan_graph.h"

#include "database/scan/k4scan_container.h"
#include "database/scanwindow/scan_window_model.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <memory>

namespace kivo::scanwindow {

namespace {

// A program that links the graph makes it itself.
const bool g_linked = (SetLinkedScanGraphMaker(&MakeLinkedScanGraph), true);

} // namespace

bool MakeLinkedScanGraph(QWidget* parent, TScanGraphParts* made)
{
    // The one object serves as widget, face and graph, so MakeScanGraph finds widget and face set
    // and accepts the result.
    auto* graph = new TScanGraph(parent);
    *made = TScanGraphParts{graph, graph, graph};
    return true;
}

TScanGraph::TScanGraph(QWidget* parent)
    : QChartView(parent)
{
    setObjectName(QStringLiteral("chart"));
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 16, 4, 4));
    // The view came with a chart of its own, which it lets go of here without deleting it.
    std::unique_ptr<QChart> madeByTheView(this->chart());
    // After the new chart is set, madeByTheView frees the view's first chart when the constructor
    // returns.
    setChart(chart);
    setRenderHint(QPainter::Antialiasing, false);
    // The text item is a child of the chart, so Build keeps it, because Build drops only series
    // and axes.
    pageText_ = new QGraphicsSimpleTextItem(chart);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    pageText_->setFont(font);
    pageText_->setBrush(QColor(0x00, 0x80, 0x80));
    // An empty build makes set_ and the axes exist before any SetLevel or ShowPage call. With no
    // bars there is one empty page.
    Build(0, {});
}

int TScanGraph::perPage() const
{
    return BarsPerPage(kind_);
}

int TScanGraph::PageCount() const
{
    // Qualified because the member PageCount hides the free function. For example, 30 channels at
    // 25 a page gives 2 pages.
    return kivo::scanwindow::PageCount(BarCount(), perPage());
}

void TScanGraph::Build(int kind, const std::vector<Bar>& bars)
{
    kind_ = kind;
    page_ = 1;
    levels_.assign(bars.size(), 0);
    labels_.clear();
    for (const Bar& b : bars)
        labels_ << BarLabel(kind, b.Frequency, b.Name);

    QChart* c = chart();
    // The old bar set goes with the old series, so set_ is replaced below before anything uses it
    // again.
    c->removeAllSeries();
    // The chart deletes the series it drops, but only lets go of the axes.
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    set_ = new QBarSet(QString());
    set_->setColor(Qt::red);
    set_->setBorderColor(Qt::red);
    connect(set_, &QBarSet::clicked, this, [this](int i) {
        // `i` is the bar's place in the series. positionOf is its own inverse, so it gives back
        // the page position. Example: on scan list page 2 holding 8 bars, bar 0 maps to position
        // 7, which is channel 15.
        const int index = (page_ - 1) * perPage() + positionOf(i);
        // Clicks are dropped when no handler is set or when the index lies past the last channel.
        if (OnBarClicked && index < BarCount())
            OnBarClicked(index);
    });
    const bool scanList = kind == kivo::scan::TK4ScanContainer::skScanList;
    QAbstractBarSeries* series = scanList ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                          : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set_);
    series->setLabelsVisible(false);
    series->setBarWidth(0.8);
    c->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    auto* values = new QValueAxis;
    // A fixed range keeps bar lengths comparable across pages instead of following the data shown.
    values->setRange(0, kGraphMaxLevel);
    values->setVisible(false);
    if (scanList) {
        c->addAxis(categories, Qt::AlignLeft);
        c->addAxis(values, Qt::AlignBottom);
    } else {
        categories->setLabelsAngle(-90);
        categories->setTruncateLabels(false);
        c->addAxis(categories, Qt::AlignBottom);
        c->addAxis(values, Qt::AlignLeft);
    }
    series->attachAxis(categories);
    series->attachAxis(values);
    // Must come after the axes are attached, because fillPage finds the category axis among the
    // chart's axes.
    fillPage();
}

void TScanGraph::fillPage()
{
    const int first = (page_ - 1) * perPage();
    // Example: 60 channels at 25 a page puts channels 50..59 on page 3, so 10 bars.
    const int last = std::min(BarCount(), first + perPage());
    QList<qreal> values;
    QStringList labels;
    for (int p = 0; p < last - first; ++p) {
        const int i = first + positionOf(p);
        values << levels_[static_cast<std::size_t>(i)];
        labels << labels_.at(i);
    }
    // The set is emptied and refilled rather than replaced, so the click connection made in Build
    // stays.
    set_->remove(0, set_->count());
    set_->append(values);
    const QList<QAbstractAxis*> axes = chart()->axes();
    for (QAbstractAxis* axis : axes)
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
            categories->setCategories(labels);
    pageText_->setText(PageText());
    placePageText();
}

void TScanGraph::SetLevel(int index, int level)
{
    // Out-of-range indexes are ignored, just as Level reports 0 for them.
    if (index < 0 || index >= BarCount())
        return;
    levels_[static_cast<std::size_t>(index)] = level;
    const int page = PageOfChannel(index, perPage());
    // When a scan reaches a channel on another page, the whole page is redrawn from the stored
    // levels, which already include the new one.
    if (page != page_) {
        page_ = page;
        fillPage();
        return;
    }
    // Example: a scan list with 8 bars on page 1 shows channel 2 as bar 5.
    set_->replace(positionOf(index - (page_ - 1) * perPage()), level);
}

int TScanGraph::Level(int index) const
{
    return index >= 0 && index < BarCount() ? levels_[static_cast<std::size_t>(index)] : 0;
}

void TScanGraph::ShowPage(int page)
{
    // PageCount is at least 1, so the clamp range is never empty.
    page = std::clamp(page, 1, PageCount());
    if (page == page_)
        return;
    page_ = page;
    fillPage();
}

int TScanGraph::positionOf(int i) const
{
    // A scan list reads from the top: its first channel is the last bar of the series.
    if (kind_ != kivo::scan::TK4ScanContainer::skScanList)
        return i;
    const int first = (page_ - 1) * perPage();
    const int onPage = std::min(BarCount(), first + perPage()) - first;
    // A short last page counts only its own channels. With 20 channels at 8 a page, page 3 holds
    // 4, so position 0 becomes bar 3.
    return onPage - 1 - i;
}

QStringList TScanGraph::PageLabels() const
{
    const int first = (page_ - 1) * perPage();
    // mid stops at the end of the list, so the last page gives only the labels it has, in channel
    // order rather than bar order.
    return labels_.mid(first, perPage());
}

QString TScanGraph::PageText() const
{
    return QStringLiteral("Page %1").arg(page_);
}

void TScanGraph::placePageText()
{
    const QRectF area = chart()->rect();
    const QRectF text = pageText_->boundingRect();
    pageText_->setPos(area.right() - text.width() - 6, area.top() + 2);
}

void TScanGraph::resizeEvent(QResizeEvent* event)
{
    // The base class resizes the chart first, so the chart's rect below is the new one.
    QChartView::resizeEvent(event);
    placePageText();
}

} // namespace kivo::scanwindow

#include "moc_scan_graph.cpp"
