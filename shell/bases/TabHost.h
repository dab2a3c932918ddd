#pragma once

// A tab group of up to four tool windows. It is created only by dropping one tool window onto
// another, floats or docks into a left panel like a tool window, and frees itself once fewer
// than two windows remain: the last one takes the group's place.

#include <QDockWidget>

class QMainWindow;
class QTabWidget;
class TDockableForm;

class TTabDockHost : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int MaxWindows = 4;

    explicit TTabDockHost(QMainWindow* owner);
    ~TTabDockHost() override;

    QTabWidget* pageMain = nullptr;

    int count() const;
    TDockableForm* window(int index) const;
    int indexOf(const TDockableForm* form) const;

    // pageMainGetSiteInfo: a floating dockable window can join while fewer than four are held.
    bool canDrop(const TDockableForm* form) const;
    // pageMainDockOver: the drop zone test for a window dragged to `globalPos`.
    bool acceptsDrop(const QWidget* dragged, const QPoint& globalPos) const;

    // pageMainDockDrop: the window becomes a tab. Returns false when the group is full.
    bool dockWindow(TDockableForm* form);
    // pageMainUnDock: the window leaves the group (for a panel, the bar or floating). With two
    // windows held, the group then closes itself (posted), so that no group keeps one tab.
    void undockWindow(TDockableForm* form);

    // The height the group adds to a window: the tab row.
    int tabRowHeight() const;

    // Whether the close is allowed: only while the group holds at most one window.
    bool canClose() const { return count() <= 1; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void dissolve();
    QMainWindow* owner_;
    bool dissolved_ = false;
};
