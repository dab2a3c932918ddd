// Tool windows on a desktop as a listener has it: a virtual X display (Xvfb) with a window
// manager (openbox, tests/support/desktop.h). Each case runs on that display, where it looks at
// what the window manager made of the windows (which lie above which, where and how large).

#include "platform/help/help_commands.h"
#include "platform/help/help_system.h"
#include "platform/help/help_window.h"
#include "shell/bases/DockForm.h"
#include "shell/bases/TabHost.h"
#include "shell/main/k4_main.h"
#include "shell/bases/k4_main_docking.h"
#include "tests/support/desktop.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QMap>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kivo::shell;
using kivo::test::above;
using kivo::test::exposed;
using kivo::test::menuOpenedBy;
using kivo::test::onDesktop;
using kivo::test::waitUntil;

namespace {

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
        // A menu button and a context menu, as the scan and audio windows have them.
        auto* button = new QToolButton(form->pnlLarge);
        button->setObjectName(QStringLiteral("btnMenu"));
        button->setText(QStringLiteral("Menu"));
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(form);
        menu->addAction(QStringLiteral("Start"));
        menu->addAction(QStringLiteral("Stop"));
        button->setMenu(menu);
        qobject_cast<QBoxLayout*>(form->pnlLarge->layout())->insertWidget(0, button, 0, Qt::AlignLeft);
        auto* context = new QMenu(form);
        context->setObjectName(QStringLiteral("popLarge"));
        context->addAction(QStringLiteral("Add"));
        form->pnlLarge->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(form->pnlLarge, &QWidget::customContextMenuRequested, context,
                         [form, context](QPoint at) { context->popup(form->pnlLarge->mapToGlobal(at)); });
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

// Whether the display shows the large display of `form` in the middle of it: its colour is
// what is on the screen there.
bool showsLargeDisplay(TDockableForm* form)
{
    const QRect r = kivo::test::rectOnDisplay(form->pnlLarge);
    if (!r.isValid())
        return false;
    const QImage shown = form->screen()->grabWindow(0, r.center().x(), r.center().y(), 1, 1).toImage();
    return !shown.isNull() && shown.pixelColor(0, 0) == form->pnlLarge->palette().color(QPalette::Window);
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
    // What the display shows there is the windows, painted.
    for (int slot : toolSlots)
        EXPECT_TRUE(waitUntil([&] { return showsLargeDisplay(main->toolWindow(slot)); })) << kNames[slot] << " not painted";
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

// A tool window's pop-up menus open where it shows: a menu button's under the button, a
// context menu at the mouse; for windows opened the first time (placed where they cover no
// other) and for windows that came back after a restart.
TEST(Desktop, ToolWindowsPopUpMenusOpenAtTheirButtonAndAtTheMouse)
{
    if (!onDesktop())
        return;
    const QList<int> toolSlots{TKIVO4MF::slotMap, TKIVO4MF::slotAudio, TKIVO4MF::slotProfile};
    TTestTools tools({{TKIVO4MF::slotMap, QSize(560, 300)},
                      {TKIVO4MF::slotAudio, QSize(320, 240)},
                      {TKIVO4MF::slotProfile, QSize(420, 360)}});
    for (const char* round : {"opened the first time", "back after a restart"}) {
        SCOPED_TRACE(round);
        auto main = std::make_unique<TKIVO4MF>(QStringList{});
        tools.install(*main);
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        for (int slot : toolSlots)
            if (!main->toolWindow(slot))
                main->OpenToolWindow(true, QString::fromLatin1(kNames[slot]).left(10));
        for (int slot : toolSlots) {
            SCOPED_TRACE(kNames[slot]);
            TDockableForm* form = main->toolWindow(slot);
            ASSERT_NE(form, nullptr);
            ASSERT_TRUE(waitUntil([&] { return exposed(form); }));
            // The toolkit reckons the window's places from where the display shows it.
            EXPECT_TRUE(waitUntil([&] { return kivo::test::placeOnDisplay(form) == form->mapToGlobal(QPoint(0, 0)); }))
                << "shown at " << kivo::test::placeOnDisplay(form).value_or(QPoint()).x() << ", taken for "
                << form->mapToGlobal(QPoint(0, 0)).x() << ", " << form->mapToGlobal(QPoint(0, 0)).y();

            auto* button = form->findChild<QToolButton*>(QStringLiteral("btnMenu"));
            ASSERT_NE(button, nullptr);
            const QString picture = QStringLiteral("tool-menu-") + QString::fromLatin1(kNames[slot])
                + (round[0] == 'b' ? QStringLiteral("-restored") : QString());
            const kivo::test::TMenuShown menu = menuOpenedBy(button, picture);
            ASSERT_TRUE(menu.shown) << "the button opened no menu";
            EXPECT_EQ(menu.items, (QStringList{"Start", "Stop"}));
            const QRect buttonRect = kivo::test::rectOnDisplay(button);
            EXPECT_TRUE(kivo::test::opensAtButton(menu.geometry, buttonRect))
                << "menu at " << menu.geometry.x() << ", " << menu.geometry.y() << "; button at " << buttonRect.x()
                << ", " << buttonRect.y() << " to " << buttonRect.bottom();

            const QPoint at(40, 90);
            const kivo::test::TMenuShown context = menuOpenedBy(form->pnlLarge, Qt::RightButton, at);
            ASSERT_TRUE(context.shown) << "the right click opened no menu";
            const QPoint mouse = kivo::test::rectOnDisplay(form->pnlLarge).topLeft() + at;
            EXPECT_TRUE(kivo::test::opensAtMouse(context.geometry, mouse, form->screen()->geometry()))
                << "context menu at " << context.geometry.x() << ", " << context.geometry.y() << "; mouse at "
                << mouse.x() << ", " << mouse.y();
        }
        tools.keepSizes(*main);
        main->close();
        main.reset();
    }
}
