#pragma once

// The docking sites of the main window and the saved layout of its tool windows.
//
// P1 is the control bar across the top (Qt's top dock area): tool windows there show their
// small display, side by side. The left column (Qt's left dock area, with its splitter to the
// MDI area) holds the three panels P2, P3, P4 stacked from the top; each panel holds one tool
// window or one tab group. Everything else floats above the main window.

#include "shell/config/k4_mainconfig.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QDockWidget;
class QMainWindow;
class TDockableForm;
class TTabDockHost;

namespace kivo::shell {

constexpr int kSiteFloating = 0;
constexpr int kSiteP1 = 1;
constexpr int kSiteFirstPanel = 2; // P2; P3 and P4 follow
constexpr int kPanelCount = 3;
constexpr int kSiteFirstGroup = 5; // floating tab groups 5 .. 9

class TMainDockSites : public QObject {
    Q_OBJECT
public:
    explicit TMainDockSites(QMainWindow* mainWindow);

    // Every tool window and tab group of the main window goes through here once, so that the
    // sites' rules follow it when the user drags it around.
    void attach(QDockWidget* dock);

    // P1: accepts a dockable window that has a small display.
    bool p1Accepts(const QDockWidget* dock) const;
    bool dockIntoP1(TDockableForm* form);
    QList<TDockableForm*> p1Windows() const; // row by row from the top, each from the left

    // The panels in use, from the top (P2 first).
    QList<QDockWidget*> panels() const;
    bool panelInUse(int index) const { return index >= 0 && index < panels().size(); }
    // A panel takes a tab group, or a dockable window with a large display, while one is free.
    bool panelAccepts(const QDockWidget* dock) const;
    // Docks into the next free panel, sized to at least the window's own size (ShowDockPanel).
    bool dockIntoPanel(QDockWidget* dock);

    // Called by each tool-window command before it closes its window: a window in a tab group
    // is floated out first, so that the group closes by its own rules.
    void UndockBeforeClose(TDockableForm* form);

    // The layout of the open tool windows (SaveDocking).
    TDockLayout SaveDocking() const;

    // Reopens the windows of `layout` (RestoreDocking). `open`(large, name) opens one tool
    // window by its saved name and returns it, or null when the name stands for no window
    // that can be opened.
    using OpenToolWindow = std::function<TDockableForm*(bool large, const QString& name)>;
    void RestoreDocking(const TDockLayout& layout, const OpenToolWindow& open);

    // The site index a window sits in now, as SaveDocking would record it (-1: not open).
    int siteOf(const TDockableForm* form) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A floating window stays above the main window: it is the main window's transient, also
    // when it was shown (restored at start) before the main window had a window of its own.
    void keepAboveMain(QDockWidget* dock) const;
    // The bar is as high as its windows' small displays, not as a window was while floating.
    void fitBarHeight(TDockableForm* form);
    // Docks into the bar right of `rightOf`, or without it at the end of the bar's last row or,
    // with `newRow`, in a row of its own below the others.
    bool dockIntoP1At(TDockableForm* form, TDockableForm* rightOf, bool newRow);
    void restoreBar(const TDockSiteRec& rec, const OpenToolWindow& open);
    // A panel's window or group (sites 2 .. 4) or a floating group (5 .. 9): the group made
    // again only when each of its windows opens; else each window on its own.
    void restoreGroup(int site, const TDockSiteRec& rec, const OpenToolWindow& open);
    void locationChanged(QDockWidget* dock, Qt::DockWidgetArea area);
    void refuse(QDockWidget* dock);
    void applyP1Rules(TDockableForm* form, bool inP1);

    QMainWindow* main_;
};

} // namespace kivo::shell
