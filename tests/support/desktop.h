#pragma once

// A desktop as a listener has it, for the cases that look at what a window manager makes of the
// windows: a virtual X display (Xvfb) with a window manager (openbox). A case that calls
// onDesktop() starts the display and the manager and runs itself a second time in the same
// test program on that display, where onDesktop() answers true and the case does its checks.

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGui/qwindowdefs.h>

#include <optional>

class QToolButton;
class QWidget;

namespace kivo::test {

// A virtual display with a window manager, ended with the object.
class TDesktop {
public:
    ~TDesktop();

    // Starts the display and the window manager and waits until the manager runs; a failure
    // is a fatal test failure.
    void start();

    // Runs the test case `name` of this program on the display; its exit status, or -1.
    int run(const QString& name);

private:
    QProcess x_;
    QProcess wm_;
    QString display_;
};

// True in the run on the desktop; otherwise runs the calling case there, checks that it passed
// and answers false (the caller then returns).
bool onDesktop();

// Runs xprop on this program's display with `arguments`; its output, or empty when it failed.
QString xprop(const QStringList& arguments);

// The window manager's stacking order of the windows it manages, from the bottom up.
QList<WId> stackingOrder();

// Whether the window manager shows `upper` above `lower` (both managed).
bool above(const QWidget* upper, const QWidget* lower);

// Whether the window of `w` is shown on the display.
bool exposed(QWidget* w);

// Where the display shows the top left corner of the window of `w` (asked of the X server);
// nothing when it cannot tell.
std::optional<QPoint> placeOnDisplay(QWidget* w);

// A pop-up menu as it showed.
struct TMenuShown {
    bool shown = false;
    QRect geometry;    // on the screen
    QStringList items; // the texts of its visible items, separators left out
};

// Clicks `widget` with `button` at `at` (a point of the widget; a right click is the context
// menu event it gives) and reports the pop-up menu that
// opens, then closes it; waits for it, also for a menu whose opening runs a loop of its own (a
// tool button's). `shown` is false when no menu opened. With `picture` named and
// KIVO_SCREENSHOT_DIR naming a folder, the whole display is kept there while the menu shows.
TMenuShown menuOpenedBy(QWidget* widget, Qt::MouseButton button, QPoint at, const QString& picture = {});

// The same for the menu of a tool button: a click on its arrow (or on the whole button when it
// has no arrow of its own).
TMenuShown menuOpenedBy(QToolButton* button, const QString& picture = {});

// Where the display shows `w`: the place of its window on the display (placeOnDisplay) and its
// own place in that window; a null rectangle when the display cannot tell.
QRect rectOnDisplay(QWidget* w);

// Whether a menu at `menu` opened under (or above) the button at `button`: it touches the
// button's bottom (or top) edge and lies across it.
bool opensAtButton(const QRect& menu, const QRect& button);

// Whether a menu at `menu` opened at the mouse at `mouse`: its top left corner there, or moved
// only as far as it takes to keep the menu on `screen`.
bool opensAtMouse(const QRect& menu, const QPoint& mouse, const QRect& screen);

} // namespace kivo::test
