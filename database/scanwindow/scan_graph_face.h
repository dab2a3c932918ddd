#pragma once

// What the scan window asks of its bar graph, without Qt Charts. The graph itself (TScanGraph,
// scan_graph.h) is drawn with Qt Charts in a module of its own, kivo4mod_scangraph.so, which
// the program loads when the first scan window opens: a start of the main program loads
// neither the module nor Qt Charts and its OpenGL libraries.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace kivo::scanwindow {

class TScanGraph;

struct TScanGraphBar {
    std::int32_t Frequency = 0;
    QString Name;
};

class TScanGraphFace {
public:
    virtual ~TScanGraphFace() = default;
    // Builds the graph for a scan of `kind` with one bar per channel, every level 0, on page 1.
    virtual void Build(int kind, const std::vector<TScanGraphBar>& bars) = 0;
    // Sets channel `index`'s bar, showing its page first.
    virtual void SetLevel(int index, int level) = 0;
    virtual int Level(int index) const = 0;
    virtual int Kind() const = 0;
    virtual int BarCount() const = 0;
    virtual int Page() const = 0;
    virtual int PageCount() const = 0;
    virtual void ShowPage(int page) = 0;
    // The labels of the channels the page shows, in channel order.
    virtual QStringList PageLabels() const = 0;
    // The text at the top right.
    virtual QString PageText() const = 0;
    // A bar was clicked: its channel's index.
    virtual void SetOnBarClicked(std::function<void(int index)> handler) = 0;
};

// The graph as its window holds it: the widget to lay out, the face to draw through and the
// graph itself (for what looks inside it, tests).
struct TScanGraphParts {
    QWidget* widget = nullptr;
    TScanGraphFace* face = nullptr;
    TScanGraph* graph = nullptr;
};

// Makes the graph in `parent`. Throws std::runtime_error with the reason when the graph's
// module is missing or cannot be loaded.
TScanGraphParts MakeScanGraph(QWidget* parent);

// How the graph is made: the module's entry point, or the one of a program that links the
// graph (scan_graph.cpp sets it then).
using TScanGraphMaker = bool(QWidget* parent, TScanGraphParts* made);
void SetLinkedScanGraphMaker(TScanGraphMaker* maker);

} // namespace kivo::scanwindow
