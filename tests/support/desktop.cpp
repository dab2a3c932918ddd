/*
 * Starts a virtual X display and a window manager, re-runs the current test case there as a child
 * of this same program, and inspects the result through X tools. TDesktop owns the two server
 * processes. onDesktop ties them together: in the parent it starts them, runs the case and returns
 * false; in the child, marked by an environment variable, it returns true. The remaining helpers
 * query xprop and xwininfo for stacking order and window positions, poll for the pop-up menu a
 * click opens, and compare menu and button rectangles with a 2-pixel tolerance.
 */
#include "tests/support/desktop.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

namespace kivo::test {

namespace {

// Set only in the child's environment by TDesktop::run; its presence is how onDesktop knows it is
// on the desktop.
constexpr char kOnDesktop[] = "KIVO_TEST_ON_DESKTOP";

} // namespace

TDesktop::~TDesktop()
{
    // The window manager is ended before the display it is connected to.
    if (wm_.state() != QProcess::NotRunning)
        endProgram(wm_);
    if (x_.state() != QProcess::NotRunning)
        endProgram(x_);
}

void TDesktop::start()
{
    x_.setProgram(QStringLiteral("Xvfb"));
    // -displayfd 1 makes Xvfb choose a free display number and write it to its standard output, so
    // parallel runs do not collide.
    x_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    x_.setProcessChannelMode(QProcess::SeparateChannels);
    x_.start();
    ASSERT_TRUE(x_.waitForStarted(30000)) << "Xvfb: " << qPrintable(x_.errorString());
    QByteArray number;
    // Output is collected until a newline arrives, since the number may come in pieces; an Xvfb
    // that exited also ends the wait, and the check below then reports its errors.
    ASSERT_TRUE(waitUntil([&] {
        number += x_.readAllStandardOutput();
        return number.contains('\n') || x_.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display: " << x_.readAllStandardError().constData();
    // A line "99\n" becomes the display name ":99".
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    wm_.setProcessEnvironment(env);
    wm_.setProgram(QStringLiteral("openbox"));
    wm_.setArguments({QStringLiteral("--sm-disable")});
    wm_.setStandardOutputFile(QProcess::nullDevice());
    wm_.setStandardErrorFile(QProcess::nullDevice());
    wm_.start();
    ASSERT_TRUE(wm_.waitForStarted(30000)) << "openbox: " << qPrintable(wm_.errorString());
    // The manager runs once it names itself on the root window.
    ASSERT_TRUE(waitUntil([&] {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return probe.waitForFinished(30000) && probe.readAllStandardOutput().contains("window id");
    })) << "openbox did not take the display";
}

int TDesktop::run(const QString& name)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Makes onDesktop return true in the child, so the case does its checks there instead of
    // starting another desktop.
    env.insert(QString::fromLatin1(kOnDesktop), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    // The child's output appears in this program's output, which the failure message in onDesktop
    // points to.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // This same program, filtered to the one case, e.g. "--gtest_filter=Menus.OpenAtButton".
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    // Five minutes for the case to finish; a child that did not start or did not end gives -1.
    if (!child.waitForStarted(30000) || !hasEnded(child, 300000))
        return -1;
    // A crash gives -1 rather than an exit code.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

bool onDesktop()
{
    if (qEnvironmentVariableIsSet(kOnDesktop))
        return true;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // "Suite.Case", the form gtest_filter matches exactly.
    const QString name = QString::fromLatin1(info->test_suite_name()) + '.' + QString::fromLatin1(info->name());
    TDesktop desktop;
    desktop.start();
    // A fatal failure in start() has already been recorded, so the run is skipped.
    if (!testing::Test::HasFatalFailure()) {
        EXPECT_EQ(desktop.run(name), 0) << "the checks on the desktop failed (output above)";
    }
    // Always false in the parent, whether the child passed or not; the child's result is reported
    // through EXPECT_EQ.
    return false;
}

QString xprop(const QStringList& arguments)
{
    QProcess tool;
    // Inherits this process's environment, so in the child it talks to the virtual display.
    tool.start(QStringLiteral("xprop"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QList<WId> stackingOrder()
{
    QList<WId> order;
    // The output lists the ids after the property name, e.g. "0x400007, 0x600003", giving two ids
    // from the bottom up; an empty or failed query gives an empty list.
    const QString text = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(text); it.hasNext();)
        order << WId(it.next().captured(0).toULongLong(nullptr, 16));
    return order;
}

bool above(const QWidget* upper, const QWidget* lower)
{
    const QList<WId> order = stackingOrder();
    const qsizetype u = order.indexOf(upper->winId());
    const qsizetype l = order.indexOf(lower->winId());
    // A window missing from the list gives false; a larger index is higher in the bottom-up order.
    return u >= 0 && l >= 0 && u > l;
}

bool exposed(QWidget* w)
{
    return w && w->windowHandle() && w->windowHandle()->isExposed();
}

std::optional<QPoint> placeOnDisplay(QWidget* w)
{
    QProcess tool;
    // Passes the native window id in decimal.
    tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    static const QRegularExpression corner(
        QStringLiteral("Absolute upper-left X:\\s*(-?\\d+)\\s*Absolute upper-left Y:\\s*(-?\\d+)"));
    const QRegularExpressionMatch m = corner.match(QString::fromLocal8Bit(tool.readAllStandardOutput()));
    if (!m.hasMatch())
        return std::nullopt;
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

TMenuShown menuOpenedBy(QWidget* widget, Qt::MouseButton button, QPoint at, const QString& picture)
{
    TMenuShown result;
    QTimer look;
    // The timer keeps firing while the menu runs its own loop, so the menu is seen even when the
    // click does not return until it closes.
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !exposed(menu))
            return;
        result.shown = true;
        result.geometry = menu->geometry();
        for (const QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                result.items << a->text();
        look.stop();
        if (const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !folder.isEmpty() && !picture.isEmpty()) {
            QDir().mkpath(folder);
            // grabWindow(0) takes the whole screen, window manager decorations included.
            menu->screen()->grabWindow(0).save(QDir(folder).filePath(picture + QStringLiteral(".png")));
        }
        // Closing the menu ends any loop it runs, so the click that opened it can return.
        menu->close();
    });
    look.start(10);
    if (button == Qt::RightButton) {
        // What a right click gives the widget.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &event);
        waitUntil([&] { return result.shown; });
        return result;
    }
    // The menu is looked at before the button goes up again, as a person sees it.
    QTest::mousePress(widget, button, {}, at);
    waitUntil([&] { return result.shown; });
    // Stopped before the release, so a menu that opens only on release is not reported.
    look.stop();
    QTest::mouseRelease(widget, button, {}, at);
    return result;
}

TMenuShown menuOpenedBy(QToolButton* button, const QString& picture)
{
    QPoint at = button->rect().center();
    // Only this mode has a separate arrow; the style gives its rectangle, and a click in the
    // middle would trigger the button instead.
    if (button->popupMode() == QToolButton::MenuButtonPopup) {
        QStyleOptionToolButton option;
        option.initFrom(button);
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
        at = button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button).center();
    }
    return menuOpenedBy(button, Qt::LeftButton, at, picture);
}

QRect rectOnDisplay(QWidget* w)
{
    const std::optional<QPoint> window = placeOnDisplay(w->window());
    if (!window)
        return {};
    // The window's corner plus the widget's offset in it, e.g. window at (100, 50) and widget at
    // (10, 20) gives (110, 70).
    return {*window + w->mapTo(w->window(), QPoint(0, 0)), w->size()};
}

bool opensAtButton(const QRect& menu, const QRect& button)
{
    // QRect::bottom() is one pixel above the edge, so a button at top 100 with height 30 has its
    // edge at 130; a menu with top 131 is within the 2 pixels.
    const bool below = std::abs(menu.top() - (button.bottom() + 1)) <= 2;
    const bool above = std::abs(menu.bottom() + 1 - button.top()) <= 2;
    // The menu must overlap the button horizontally.
    const bool across = menu.left() <= button.right() && menu.right() >= button.left();
    return button.isValid() && (below || above) && across;
}

bool opensAtMouse(const QRect& menu, const QPoint& mouse, const QRect& screen)
{
    // The menu is expected at the mouse, pulled back just enough to fit on screen: with a screen
    // 1280 wide, a menu 200 wide and the mouse at x 1200, x is min(1200, 1080) = 1080.
    const QPoint expected(std::min(mouse.x(), screen.right() + 1 - menu.width()),
                          std::min(mouse.y(), screen.bottom() + 1 - menu.height()));
    return (menu.topLeft() - expected).manhattanLength() <= 2;
}

} // namespace kivo::test
