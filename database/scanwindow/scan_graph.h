#pragma once

// The scan window's bar graph: one red bar per channel, a page of them at a time. A profile
// shows vertical bars (25 a page) over its frequencies, a scan list horizontal bars (8 a page)
// beside its frequencies and names; levels run from 0 to 150. "Page n" stands at the top right.

#include "database/scanwindow/scan_graph_face.h"

#include <QChartView>

#include <cstdint>
#include <functional>
#include <vector>

class QBarSet;
class QGraphicsSimpleTextItem;

namespace kivo::scanwindow {

class TScanGraph : public QChartView, public TScanGraphFace {
    Q_OBJECT
public:
    explicit TScanGraph(QWidget* parent = nullptr);

    using Bar = TScanGraphBar;
    // Builds the graph for a scan of `kind` with one bar per channel, every level 0, on page 1.
    void Build(int kind, const std::vector<Bar>& bars) override;
    // Sets channel `index`'s bar, showing its page first.
    void SetLevel(int index, int level) override;
    int Level(int index) const override;
    int Kind() const override { return kind_; }
    int BarCount() const override { return static_cast<int>(labels_.size()); }

    int Page() const override { return page_; }
    int PageCount() const override;
    void ShowPage(int page) override;
    // The labels of the channels the page shows, in channel order.
    QStringList PageLabels() const override;
    // The text at the top right.
    QString PageText() const override;

    // A bar was clicked: its channel's index.
    std::function<void(int index)> OnBarClicked;
    void SetOnBarClicked(std::function<void(int index)> handler) override { OnBarClicked = std::move(handler); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillPage();
    void placePageText();
    int perPage() const;
    // The bar of the series that shows the page's i-th channel, and back.
    int positionOf(int i) const;

    int kind_ = 0;
    int page_ = 1;
    std::vector<int> levels_;
    QStringList labels_;
    QBarSet* set_ = nullptr;
    QGraphicsSimpleTextItem* pageText_ = nullptr;
};

// Makes the graph of this program (TScanGraphMaker): what the module's entry point runs.
bool MakeLinkedScanGraph(QWidget* parent, TScanGraphParts* made);

} // namespace kivo::scanwindow
