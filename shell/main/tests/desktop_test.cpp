// Tool windows on a desktop as a listener has it: a virtual X display (Xvfb) with a window
// manager (openbox). Each case starts the display and the window manager, then runs itself a
// second time in this test program on that display, where it looks at what the window manager
// made of the windows (which lie above which, where and how large).

#include "platform/help/help_commands.h"
#include "platform/help/help_system.h"
#include "platform/help/help_window.h"
#include "shell/main/DockForm.h"
#include "shell/main/TabHost.h"
#include "shell/main/k4_main.h"
#include "shell/main/k4_main_docking.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QMap>
#include <QMdiArea>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace kivo::shell;
using kivo::test::waitUntil;

namespace {

constexpr char kOnDesktop[] = "KIVO_TEST_ON_DESKTOP";

// Runs an X tool (xprop) on this program's display; its output, or empty when it failed.
QString xTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xprop"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// The window manager's stacking order of the windows it manages, from the bottom up.
QList<WId> stackingOrder()
{
    QList<WId> order;
    const QString text = xTool({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(text); it.hasNext();)
        order << WId(it.next().captured(0).toULongLong(nullptr, 16));
    return order;
}

// Whether the window manager shows `upper` above `lower` (both managed).
bool above(const QWidget* upper, const QWidget* lower)
{
    const QList<WId> order = stackingOrder();
    const qsizetype u = order.indexOf(upper->winId());
    const qsizetype l = order.indexOf(lower->winId());
    return u >= 0 && l >= 0 && u > l;
}

// A virtual display with a window manager, ended with the test.
class TDesktop {
public:
    ~TDesktop()
    {
        if (wm_.state() != QProcess::NotRunning)
            kivo::test::endProgram(wm_);
        if (x_.state() != QProcess::NotRunning)
            kivo::test::endProgram(x_);
    }

    // Starts the display and the window manager and waits until the manager runs.
    void start()
    {
        x_.setProgram(QStringLiteral("Xvfb"));
        x_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        x_.setProcessChannelMode(QProcess::SeparateChannels);
        x_.start();
        ASSERT_TRUE(x_.waitForStarted(30000)) << "Xvfb: " << qPrintable(x_.errorString());
        QByteArray number;
        ASSERT_TRUE(waitUntil([&] {
            number += x_.readAllStandardOutput();
            return number.contains('\n') || x_.state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display: " << x_.readAllStandardError().constData();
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

    // Runs the test case `name` of this program on the display; its exit status.
    int run(const QString& name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QString::fromLatin1(kOnDesktop), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
        if (!child.waitForStarted(30000) || !kivo::test::hasEnded(child, 300000))
            return -1;
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

private:
    QProcess x_;
    QProcess wm_;
    QString display_;
};

// True in the run on the desktop; otherwise runs the calling case there and checks that it
// passed.
bool onDesktop()
{
    if (qEnvironmentVariableIsSet(kOnDesktop))
        return true;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(info->test_suite_name()) + '.' + QString::fromLatin1(info->name());
    TDesktop desktop;
    desktop.start();
    if (!testing::Test::HasFatalFailure())
        EXPECT_EQ(desktop.run(name), 0) << "the checks on the desktop failed (output above)";
    return false;
}

const char* const kNames[] = {"frmStatus", "frmRadio1", "frmRadio2", "frmMap", "frmProp",
                              "frmPlaces", "frmAudio", "frmProfile", "frmRecorder", "frmBeac"};

// Test tool windows of the given sizes, opened by the main window's commands; a window that
// was open before comes back at the size it had, as the scan window reads its size from the
// settings store.
class TTestTools {
public:
    explicit TTestTools(QMap<int, QSize> sizes)
        : sizes_(std::move(sizes))
    {
    }

    void install(TKIVO4MF& w)
    {
        for (auto it = sizes_.cbegin(); it != sizes_.cend(); ++it) {
            const int slot = it.key();
            w.setToolWindowCommand(slot, [this, &w, slot] { toggle(w, slot); });
        }
    }

    void toggle(TKIVO4MF& w, int slot)
    {
        if (TDockableForm* open = w.toolWindow(slot)) {
            sizes_[slot] = open->size();
            open->Closing = true;
            w.UndockBeforeClose(open);
            open->close();
            w.setToolWindow(slot, nullptr);
            return;
        }
        auto* form = new TDockableForm(&w);
        form->setObjectName(kNames[slot]);
        form->setWindowTitle(QString::fromLatin1(kNames[slot]).mid(3));
        form->Label1->setText(form->windowTitle());
        w.dockSites()->attach(form);
        w.addDockWidget(Qt::LeftDockWidgetArea, form);
        form->setFloating(true);
        form->resize(sizes_.value(slot));
        form->show();
        form->OnCloseRequest = [this, &w, slot](TDockableForm*) { toggle(w, slot); };
        w.setToolWindow(slot, form);
    }

    QSize size(int slot) const { return sizes_.value(slot); }

    // Keeps the sizes the windows have now, as their closes at the program's end do.
    void keepSizes(const TKIVO4MF& w)
    {
        for (auto it = sizes_.begin(); it != sizes_.end(); ++it)
            if (TDockableForm* open = w.toolWindow(it.key()))
                it.value() = open->size();
    }

private:
    QMap<int, QSize> sizes_;
};

bool exposed(QWidget* w)
{
    return w && w->windowHandle() && w->windowHandle()->isExposed();
}

} // namespace

// Tool windows opened for the first time do not cover one another while the work area has
// room; after a restart each comes back at its size and place, above the main window, also
// once the main window was raised.
TEST(Desktop, ToolWindowsComeBackAboveTheMainWindowAtTheirSizeAndPlace)
{
    if (!onDesktop())
        return;
    const QList<int> toolSlots{TKIVO4MF::slotMap, TKIVO4MF::slotProp, TKIVO4MF::slotAudio, TKIVO4MF::slotProfile};
    TTestTools tools({{TKIVO4MF::slotMap, QSize(560, 300)},
                      {TKIVO4MF::slotProp, QSize(400, 280)},
                      {TKIVO4MF::slotAudio, QSize(320, 240)},
                      {TKIVO4MF::slotProfile, QSize(420, 360)}});

    auto main = std::make_unique<TKIVO4MF>(QStringList{});
    tools.install(*main);
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QMap<int, QRect> frames;
    for (int slot : toolSlots) {
        main->OpenToolWindow(true, QString::fromLatin1(kNames[slot]).left(10));
        TDockableForm* form = main->toolWindow(slot);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(waitUntil([&] { return exposed(form); }));
        frames[slot] = form->frameGeometry();
    }
    for (int a : toolSlots) {
        for (int b : toolSlots) {
            if (a < b) {
                EXPECT_FALSE(frames[a].intersects(frames[b]))
                    << kNames[a] << " covers " << kNames[b] << " although the work area has room";
            }
        }
    }

    // The user gives the scan window a size of its own.
    main->toolWindow(TKIVO4MF::slotProfile)->resize(440, 380);
    ASSERT_TRUE(waitUntil([&] { return main->toolWindow(TKIVO4MF::slotProfile)->size() == QSize(440, 380); }));
    QMap<int, QPoint> places;
    for (int slot : toolSlots)
        places[slot] = main->toolWindow(slot)->pos();
    tools.keepSizes(*main);
    main->close();
    main.reset();

    main = std::make_unique<TKIVO4MF>(QStringList{});
    tools.install(*main);
    ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    for (int slot : toolSlots) {
        SCOPED_TRACE(kNames[slot]);
        TDockableForm* form = main->toolWindow(slot);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(waitUntil([&] { return exposed(form); }));
        EXPECT_EQ(form->size(), tools.size(slot));
        EXPECT_EQ(form->pos(), places[slot]);
        EXPECT_TRUE(waitUntil([&] { return above(form, main.get()); })) << "restored below the main window";
    }
    EXPECT_EQ(main->toolWindow(TKIVO4MF::slotProfile)->size(), QSize(440, 380));
    // A click on the main window raises it; the tool windows stay above it.
    main->raise();
    main->activateWindow();
    waitUntil([&] { return main->isActiveWindow(); });
    for (int slot : toolSlots)
        EXPECT_TRUE(waitUntil([&] { return above(main->toolWindow(slot), main.get()); })) << kNames[slot];
    // A picture of the whole desktop for a person to look at, when asked for.
    QTest::qWaitForWindowExposed(main.get());
    if (const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        main->screen()->grabWindow(0).save(folder + QStringLiteral("/desktop-restored.png"));
    }
    main->close();
    main.reset();
}

// The manual asked for while the program starts (the quick start's "Open Help File Next") opens
// above the main window that shows after it.
TEST(Desktop, HelpAskedForAtTheStartStaysAboveTheMainWindow)
{
    if (!onDesktop())
        return;
    QString why;
    if (!kivo::help::THelpSystem::instance().open(&why))
        GTEST_SKIP() << "no help collection in this build: " << qPrintable(why);
    QMainWindow main;
    main.setObjectName(QStringLiteral("KIVO4MF"));
    main.setCentralWidget(new QMdiArea);
    main.setGeometry(40, 40, 1100, 700);
    ASSERT_TRUE(kivo::help::ShowHelpTopic(QStringLiteral("Quick Start"), &main));
    kivo::help::THelpWindow* help = kivo::help::THelpSystem::instance().window();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(waitUntil([&] { return exposed(help); }));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(waitUntil([&] { return above(help, &main); })) << "the help window lies below the main window";
    main.raise();
    main.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return above(help, &main); })) << "raising the main window covered the help";
    kivo::help::THelpSystem::instance().close();
}
