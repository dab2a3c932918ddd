#pragma once

// The base of every tool window of the main program (status, radios, map, propagation, places,
// audio, scan, recorder, beacons). A tool window floats above the main window or docks into
// one of its sites: the control bar P1 across the top (small display) or one of the three left
// panels P2-P4 (large display). Two tool windows dropped onto each other form a tab group in a
// TTabDockHost.

#include <QDockWidget>
#include <QFlags>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <optional>

class QFrame;
class QMainWindow;
class TTabDockHost;

enum TDockFormDisplayKind { dfdSmall = 0x1, dfdLarge = 0x2 };
Q_DECLARE_FLAGS(TDockFormDisplayKinds, TDockFormDisplayKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDockFormDisplayKinds)

// A caption written vertically (bottom to top), as the small display and the control bar show it.
class TVerticalCaption : public QLabel {
    Q_OBJECT
public:
    explicit TVerticalCaption(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The title strip of a tool window or a tab group: the caption and the close box. Pressing on it
// and dragging moves the window (floating) or takes it out of its site.
class TDockTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TDockTitleBar(QDockWidget* dock);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    QDockWidget* dock_;
};

class TDockableForm : public QDockWidget {
    Q_OBJECT
    Q_PROPERTY(bool DisplayLarge READ DisplayLarge WRITE SetDisplayLarge)
    Q_PROPERTY(bool DisplayCaption READ DisplayCaption WRITE SetDisplayCaption)
public:
    // `owner` is the main window: the form docks into its sites and floats above it.
    explicit TDockableForm(QMainWindow* owner);
    ~TDockableForm() override;

    void setVisible(bool visible) override;

    // The displays the window supports.
    TDockFormDisplayKinds DisplayType = TDockFormDisplayKinds(dfdSmall) | dfdLarge;

    bool DisplayLarge() const { return displayLarge_; }
    virtual void SetDisplayLarge(bool value);
    bool DisplayCaption() const { return displayCaption_; }
    void SetDisplayCaption(bool value);

    // Set by the owner just before it closes the window itself.
    bool Closing = false;
    // The owner's command that opens and closes this window; a close box click goes through it.
    std::function<void(TDockableForm*)> OnCloseRequest;
    // Called after the display changed.
    std::function<void(TDockableForm*)> OnDisplayChange;

    QMainWindow* owner() const { return owner_; }
    // The tab group holding the window, or null.
    TTabDockHost* tabHost() const;
    // Whether the window can be a drop target (false while it sits in a tab group).
    bool isDockSite() const { return dockSite_; }
    void setDockSite(bool value) { dockSite_ = value; }
    // The single border of the large display, shown while the window sits in a panel or group.
    void setLargePanelBorder(bool value);
    bool largePanelBorder() const;

    // Whether a window dragged to `globalPos` may be dropped here: only another dockable window,
    // only in the middle of this one (one fifth to four fifths of its width and height).
    bool acceptsDrop(const QWidget* dragged, const QPoint& globalPos) const;
    static bool inDropZone(const QRect& rect, const QPoint& p);

    // Another dockable window dropped onto this one: both move into a new tab group, which takes
    // this window's place (floating at its rectangle, or docked where it was).
    TTabDockHost* dockClient(TDockableForm* dropped);

    // Floats the window at its present screen rectangle, out of a panel, the bar or a group.
    void floatAtScreenRect();

    // The size the window has on its own (floating), kept while it is docked.
    QSize undockedSize() const { return undockedSize_; }

    // Chooses the title strip for where the window is: none in a tab group, the vertical
    // caption in the small display, the horizontal strip otherwise.
    void updateTitleBar();

    QFrame* pnlSmall = nullptr;
    QFrame* pnlLarge = nullptr;
    TVerticalCaption* lblCaption = nullptr;
    QLabel* Label1 = nullptr;

signals:
    // The window was closed and is about to be freed.
    void closed(TDockableForm* form);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // While the window is dragged by its title strip over the middle of another tool window (or
    // tab group), the drop marker shows there and the main window's sites take no drop: a
    // release there makes a tab group. Elsewhere the sites' own marker shows where it docks.
    void updateDropMarker(const QPoint& globalPos);
    void hideDropMarker();

    QMainWindow* owner_;
    QWidget* content_ = nullptr;
    TDockTitleBar* titleBar_ = nullptr;
    QWidget* emptyTitle_ = nullptr;
    bool displayLarge_ = true;
    bool displayCaption_ = true;
    bool dockSite_ = true;
    bool titlePressed_ = false; // the left button went down on the title strip
    bool dragMoved_ = false;    // and the mouse moved beyond the drag distance since
    QPoint pressGlobal_;
    QPointer<QDockWidget> dropTarget_;
    QPointer<QWidget> dropMarker_;
    std::optional<Qt::DockWidgetAreas> areasBeforeMarker_;
    bool shownBefore_ = false;
    // Where a first opening placed the window, until it has painted there.
    std::optional<QPoint> firstPlace_;
    QSize undockedSize_{300, 200};
};

// The drop zone of a tool window or tab group on the screen: its middle.
QRect dropZoneOf(const QWidget* target);

// Finds the dockable window (or tab group) whose drop zone lies under `globalPos`, other than
// `dragged` itself; null when there is none.
QDockWidget* dockTargetAt(QMainWindow* owner, const QDockWidget* dragged, const QPoint& globalPos);

// Gives a menu or tool bar inside a coloured window (the dark large display, an MDI child's
// background) the palette's normal colours for its kind, so its texts stay readable.
void UseNormalBarColours(QWidget* bar);
