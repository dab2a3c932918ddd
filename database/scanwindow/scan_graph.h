#pragma once

// The scan window's bar graph: one red bar per channel, a page of them at a time. A profile
// shows vertical bars (25 a page) over its frequencies, a scan list horizontal bars (8 a page)
// beside its frequencies and names; levels run from 0 to 150. "Page n" stands at the top right.

#include <QChartView>

#include <cstdint>
#include <functional>
#include <vector>

class QBarSet;
class QGraphicsSimpleTextItem;

namespace kivo::scanwindow {

class TScanGraph : public QChartView {
    Q_OBJECT
public:
    explicit TScanGraph(QWidget* parent = nullptr);

    struct Bar {
        std::int32_t Frequency = 0;
        QString Name;
    };
    // Builds the graph for a scan of `kind` with one bar per channel, every level 0, on page 1.
    void Build(int kind, const std::vector<Bar>& bars);
    // Sets channel `index`'s bar, showing its page first.
    void SetLevel(int index, int level);
    int Level(int index) const;
    int Kind() const { return kind_; }
    int BarCount() const { return static_cast<int>(labels_.size()); }

    int Page() const { return page_; }
    int PageCount() const;
    void ShowPage(int page);
    // The labels of the channels the page shows, in channel order.
    QStringList PageLabels() const;
    // The text at the top right.
    QString PageText() const;

    // A bar was clicked: its channel's index.
    std::function<void(int index)> OnBarClicked;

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

} // namespace kivo::scanwindow
