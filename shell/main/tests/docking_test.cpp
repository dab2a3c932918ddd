// Tool windows, tab groups and the main window's docking sites, on a bare main window with
// small test tool windows.

#include "shell/bases/DockForm.h"
#include "shell/bases/MDIChildForm.h"
#include "shell/bases/TabHost.h"
#include "shell/bases/dock_placement.h"
#include "shell/bases/k4_main_docking.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <functional>

using namespace kivo::shell;

namespace {

class DockingTest : public testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<QMainWindow>();
        main->setCentralWidget(new QMdiArea);
        main->setGeometry(100, 100, 1000, 700);
        sites = new TMainDockSites(main.get());
        main->show();
    }

    TDockableForm* tool(const QString& name, TDockFormDisplayKinds kinds = TDockFormDisplayKinds(dfdSmall) | dfdLarge)
    {
        auto* form = new TDockableForm(main.get());
        form->setObjectName(name);
        form->setWindowTitle(name);
        form->DisplayType = kinds;
        sites->attach(form);
        main->addDockWidget(Qt::LeftDockWidgetArea, form);
        form->setFloating(true);
        form->setGeometry(200 + 40 * static_cast<int>(opened.size()), 200, 300, 220);
        form->show();
        opened[name] = form;
        return form;
    }

    // Opens test windows by their saved names, as the main window's commands would.
    TDockableForm* open(bool large, const QString& name)
    {
        if (!name.startsWith("frm"))
            return nullptr;
        TDockableForm* form = opened.value(name);
        if (!form)
            form = tool(name);
        form->SetDisplayLarge(large);
        return form;
    }

    std::unique_ptr<QMainWindow> main;
    TMainDockSites* sites = nullptr;
    QMap<QString, QPointer<TDockableForm>> opened;
};

// Drags a floating window by its title strip to `target` (global) and lets go, as the user does.
void dragByTitle(TDockableForm* form, const QPoint& target)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QWidget* title = form->titleBarWidget();
    const QPoint start(40, title->height() / 2);
    QTest::mousePress(title, Qt::LeftButton, {}, start);
    const QPoint from = title->mapToGlobal(start);
    for (int i = 1; i <= 10; ++i) {
        const QPoint global = from + (target - from) * i / 10;
        QMouseEvent move(QEvent::MouseMove, form->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, form->mapFromGlobal(target), target, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(form, &release);
}

} // namespace

TEST_F(DockingTest, DropZoneIsTheMiddleOfTheWindow)
{
    const QRect r(0, 0, 100, 50);
    struct {
        QPoint p;
        bool inside;
    } const cases[] = {{{50, 25}, true}, {{20, 10}, true}, {{19, 25}, false}, {{50, 9}, false}, {{79, 39}, true}, {{80, 25}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(TDockableForm::inDropZone(r, c.p), c.inside) << c.p.x() << "," << c.p.y();

    TDockableForm* a = tool("frmA");
    TDockableForm* b = tool("frmB");
    const QPoint middle = a->mapToGlobal(a->rect().center());
    EXPECT_TRUE(a->acceptsDrop(b, middle));
    EXPECT_FALSE(a->acceptsDrop(a, middle));
    EXPECT_FALSE(a->acceptsDrop(main->centralWidget(), middle));
    EXPECT_EQ(dockTargetAt(main.get(), b, middle), a);
}

TEST_F(DockingTest, DropOntoAWindowFormsAFloatingTabGroup)
{
    TDockableForm* a = tool("frmA");
    TDockableForm* b = tool("frmB");
    const QRect before(a->mapToGlobal(QPoint(0, 0)), a->size());
    TTabDockHost* host = a->dockClient(b);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isFloating());
    EXPECT_EQ(host->count(), 2);
    EXPECT_EQ(host->window(0), a);
    EXPECT_EQ(host->window(1), b);
    EXPECT_EQ(a->tabHost(), host);
    EXPECT_FALSE(b->isDockSite());
    EXPECT_TRUE(b->largePanelBorder());
    EXPECT_EQ(host->pos(), before.topLeft());
    EXPECT_EQ(sites->siteOf(b), kSiteFirstGroup);
}

TEST_F(DockingTest, AFifthWindowIsRefusedByAGroupOfFour)
{
    TDockableForm* a = tool("frmA");
    TTabDockHost* host = a->dockClient(tool("frmB"));
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->dockWindow(tool("frmC")));
    TDockableForm* d = tool("frmD");
    EXPECT_TRUE(host->canDrop(d));
    EXPECT_TRUE(host->dockWindow(d));
    TDockableForm* e = tool("frmE");
    EXPECT_FALSE(host->canDrop(e));
    EXPECT_FALSE(host->acceptsDrop(e, host->mapToGlobal(host->rect().center())));
    EXPECT_FALSE(host->dockWindow(e));
    EXPECT_EQ(host->count(), 4);
    EXPECT_TRUE(e->isFloating());
}

TEST_F(DockingTest, TakingTheSecondToLastWindowOutClosesTheGroup)
{
    TDockableForm* a = tool("frmA");
    TDockableForm* b = tool("frmB");
    QPointer<TTabDockHost> host = a->dockClient(b);
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->canClose());
    b->floatAtScreenRect();
    EXPECT_TRUE(b->isFloating());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return host.isNull(); }));
    EXPECT_EQ(a->tabHost(), nullptr);
    EXPECT_TRUE(a->isFloating());
    EXPECT_TRUE(a->isDockSite());
    EXPECT_FALSE(a->largePanelBorder());
}

TEST_F(DockingTest, ADissolvedGroupInAPanelLeavesItsLastWindowInThePanel)
{
    TDockableForm* a = tool("frmA");
    ASSERT_TRUE(sites->dockIntoPanel(a));
    QPointer<TTabDockHost> host = a->dockClient(tool("frmB"));
    ASSERT_TRUE(host);
    EXPECT_EQ(sites->panels(), QList<QDockWidget*>{host.data()});
    EXPECT_EQ(sites->siteOf(a), kSiteFirstPanel);
    opened["frmB"]->floatAtScreenRect();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return host.isNull(); }));
    EXPECT_EQ(sites->panels(), QList<QDockWidget*>{a});
    EXPECT_FALSE(a->isFloating());
    EXPECT_TRUE(a->largePanelBorder());
}

TEST_F(DockingTest, TheControlBarShowsTheSmallDisplay)
{
    TDockableForm* a = tool("frmA");
    ASSERT_TRUE(sites->dockIntoP1(a));
    EXPECT_EQ(main->dockWidgetArea(a), Qt::TopDockWidgetArea);
    EXPECT_FALSE(a->DisplayLarge());
    EXPECT_TRUE(a->pnlLarge->isHidden());
    EXPECT_FALSE(a->pnlSmall->isHidden());
    EXPECT_FALSE(a->isDockSite());
    EXPECT_EQ(a->titleBarWidget(), a->lblCaption);
    EXPECT_TRUE(a->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar));
    EXPECT_EQ(sites->siteOf(a), kSiteP1);

    a->setFloating(true);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return a->DisplayLarge(); }));
    EXPECT_TRUE(a->isDockSite());
}

// A window that comes into the bar, by the command or dropped there, makes the bar as high as
// its small display, not as high as the window was while it floated.
TEST_F(DockingTest, TheBarTakesTheHeightOfItsWindowsSmallDisplays)
{
    struct Case {
        const char* what;
        std::function<void(TDockableForm*)> dock;
    };
    const Case cases[] = {
        {"the command", [&](TDockableForm* f) { ASSERT_TRUE(sites->dockIntoP1(f)); }},
        {"a drop", [&](TDockableForm* f) {
             main->addDockWidget(Qt::TopDockWidgetArea, f);
             f->setFloating(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDockableForm* form = tool(QStringLiteral("frm%1").arg(c.what).remove(' '));
        ASSERT_GE(form->height(), 200);
        c.dock(form);
        ASSERT_TRUE(kivo::test::waitUntil([&] { return main->dockWidgetArea(form) == Qt::TopDockWidgetArea && !form->DisplayLarge(); }, 20000));
        EXPECT_TRUE(kivo::test::waitUntil([&] { return form->height() <= form->sizeHint().height(); }, 20000))
            << form->height() << " high, the small display needs " << form->sizeHint().height();
        form->close();
    }
}

// Tool windows restored at start float before the main window is shown; they still stay above
// it when it is clicked (the main window's transients), as those opened later do.
TEST(DockingOrder, FloatingWindowsStayAboveTheMainWindowWhicheverShowsFirst)
{
    QMainWindow main;
    main.setCentralWidget(new QMdiArea);
    auto* sites = new TMainDockSites(&main);
    auto floating = [&](const char* name) {
        auto* form = new TDockableForm(&main);
        form->setObjectName(QLatin1String(name));
        sites->attach(form);
        main.addDockWidget(Qt::LeftDockWidgetArea, form);
        form->setFloating(true);
        form->show();
        return form;
    };
    TDockableForm* restored = floating("frmRestored");
    main.show();
    TDockableForm* later = floating("frmLater");
    for (TDockableForm* form : {restored, later}) {
        SCOPED_TRACE(qPrintable(form->objectName()));
        EXPECT_TRUE(kivo::test::waitUntil([&] {
            return form->windowHandle() && form->windowHandle()->transientParent() == main.windowHandle();
        }, 20000));
    }
}

TEST_F(DockingTest, AWindowWithoutALargeDisplayCannotLeaveTheBar)
{
    TDockableForm* small = tool("frmSmall", dfdSmall);
    ASSERT_TRUE(sites->dockIntoP1(small));
    EXPECT_FALSE(small->features().testFlag(QDockWidget::DockWidgetFloatable));
    EXPECT_EQ(small->allowedAreas(), Qt::TopDockWidgetArea);
    EXPECT_FALSE(sites->panelAccepts(small));

    TDockableForm* large = tool("frmLarge", dfdLarge);
    EXPECT_FALSE(sites->p1Accepts(large));
    EXPECT_EQ(large->allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(sites->dockIntoP1(large));
}

TEST_F(DockingTest, PanelsStackFromTheTopAndAFourthIsRefused)
{
    TDockableForm* a = tool("frmA");
    TDockableForm* b = tool("frmB");
    TDockableForm* c = tool("frmC");
    ASSERT_TRUE(sites->dockIntoPanel(a));
    ASSERT_TRUE(sites->dockIntoPanel(b));
    ASSERT_TRUE(sites->dockIntoPanel(c));
    EXPECT_EQ(sites->panels(), (QList<QDockWidget*>{a, b, c}));
    EXPECT_LT(a->y(), b->y());
    EXPECT_LT(b->y(), c->y());
    EXPECT_TRUE(a->largePanelBorder());
    EXPECT_GE(a->width(), 300);

    TDockableForm* d = tool("frmD");
    EXPECT_FALSE(sites->panelAccepts(d));
    EXPECT_FALSE(sites->dockIntoPanel(d));
    EXPECT_TRUE(d->isFloating());
}

TEST_F(DockingTest, TheCloseBoxGoesThroughTheOwnersCommand)
{
    QPointer<TDockableForm> a = tool("frmA");
    int requests = 0;
    a->OnCloseRequest = [&](TDockableForm* form) {
        ++requests;
        form->Closing = true;
        form->close();
    };
    EXPECT_FALSE(a->close());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return requests == 1; }));
    ASSERT_TRUE(kivo::test::waitUntil([&] { return a.isNull(); }));
}

TEST_F(DockingTest, ACloseIsRefusedWhileTheCommandDoesNotAllowIt)
{
    TDockableForm* a = tool("frmA");
    a->OnCloseRequest = [](TDockableForm*) {};
    EXPECT_FALSE(a->close());
    EXPECT_TRUE(a->isVisible());
}

TEST_F(DockingTest, UndockBeforeCloseFloatsAWindowOutOfItsGroup)
{
    TDockableForm* a = tool("frmA");
    QPointer<TTabDockHost> host = a->dockClient(tool("frmB"));
    sites->UndockBeforeClose(a);
    EXPECT_EQ(a->tabHost(), nullptr);
    EXPECT_TRUE(a->isFloating());
    ASSERT_TRUE(kivo::test::waitUntil([&] { return host.isNull(); }));
}

TEST_F(DockingTest, LayoutSurvivesSaveAndRestore)
{
    // floating, the bar, a group in P2, a window in P3, two floating groups
    tool("frmStatus")->move(40, 50);
    sites->dockIntoP1(tool("frmRadio1"));
    sites->dockIntoP1(tool("frmRadio2"));
    TDockableForm* map = tool("frmMap");
    sites->dockIntoPanel(map);
    map->dockClient(tool("frmProp"));
    sites->dockIntoPanel(tool("frmAudio"));
    TDockableForm* places = tool("frmPlaces");
    places->move(500, 300);
    TTabDockHost* g1 = places->dockClient(tool("frmProfile"));
    g1->move(510, 310);
    TDockableForm* recorder = tool("frmRecorder");
    TTabDockHost* g2 = recorder->dockClient(tool("frmBeac"));
    g2->dockWindow(tool("frmExtra1"));
    g2->move(700, 150);

    const TDockLayout saved = sites->SaveDocking();
    EXPECT_EQ(saved[0].Count, 1);
    EXPECT_EQ(saved[0].Names[0], "frmStatus");
    EXPECT_EQ(saved[0].Lefts[0], 40);
    EXPECT_EQ(saved[0].Tops[0], 50);
    EXPECT_EQ(saved[1].Count, 2);
    EXPECT_EQ(saved[1].Names[0], "frmRadio1");
    EXPECT_EQ(saved[1].Names[1], "frmRadio2");
    EXPECT_LT(saved[1].Lefts[0], saved[1].Lefts[1]);
    EXPECT_EQ(saved[2].Count, 2);
    EXPECT_EQ(saved[2].Names[0], "frmMap");
    EXPECT_EQ(saved[2].Names[1], "frmProp");
    EXPECT_EQ(saved[2].Tops[1], 2);
    EXPECT_EQ(saved[3].Count, 1);
    EXPECT_EQ(saved[3].Names[0], "frmAudio");
    EXPECT_EQ(saved[4].Count, 0);
    // the two floating groups, in some order, each with its host's position first
    std::map<QString, TDockSiteRec> groups;
    for (int s = 5; s < 10; ++s)
        if (saved[s].Count > 0)
            groups[saved[s].Names[0]] = saved[s];
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups["frmPlaces"].Names[1], "frmProfile");
    EXPECT_EQ(groups["frmPlaces"].Lefts[0], 510);
    EXPECT_EQ(groups["frmPlaces"].Tops[0], 310);
    EXPECT_EQ(groups["frmRecorde"].Count, 3);
    EXPECT_EQ(groups["frmRecorde"].Names[2], "frmExtra1");
    EXPECT_EQ(groups["frmRecorde"].Lefts[0], 700);

    // a fresh main window restores the same layout
    opened.clear();
    main.reset();
    SetUp();
    // the recorder's saved name is cut to ten characters; the test command knows it as such
    sites->RestoreDocking(saved, [this](bool large, const QString& name) { return open(large, name); });
    const TDockLayout again = sites->SaveDocking();
    for (int s = 0; s < 5; ++s) {
        if (s == kSiteP1) {
            // places within the bar come back close to where they were (the bar shares out its width)
            EXPECT_EQ(again[s].Names, saved[s].Names);
            for (int i = 0; i < saved[s].Count; ++i)
                EXPECT_NEAR(again[s].Lefts[i], saved[s].Lefts[i], 32) << i;
            continue;
        }
        EXPECT_EQ(again[s], saved[s]) << "site " << s;
    }
    std::map<QString, TDockSiteRec> groupsAgain;
    for (int s = 5; s < 10; ++s)
        if (again[s].Count > 0)
            groupsAgain[again[s].Names[0]] = again[s];
    EXPECT_EQ(groupsAgain, groups);
    EXPECT_TRUE(opened["frmStatus"]->isFloating());
    EXPECT_EQ(main->dockWidgetArea(opened["frmRadio2"]), Qt::TopDockWidgetArea);
    EXPECT_FALSE(opened["frmRadio2"]->DisplayLarge());
    ASSERT_NE(opened["frmMap"]->tabHost(), nullptr);
    EXPECT_FALSE(opened["frmMap"]->tabHost()->isFloating());
    EXPECT_TRUE(opened["frmProfile"]->tabHost()->isFloating());
}

TEST_F(DockingTest, TheBarsRowsComeBackAsRows)
{
    // Two windows side by side in the bar's first row, a third in a second row below them.
    TDockableForm* radio1 = tool("frmRadio1");
    TDockableForm* radio2 = tool("frmRadio2");
    TDockableForm* status = tool("frmStatus");
    ASSERT_TRUE(sites->dockIntoP1(radio1));
    ASSERT_TRUE(sites->dockIntoP1(radio2));
    main->addDockWidget(Qt::TopDockWidgetArea, status, Qt::Vertical);
    status->setFloating(false);
    status->show();
    main->layout()->activate();
    ASSERT_EQ(radio1->y(), radio2->y());
    ASSERT_GT(status->y(), radio1->y());

    const TDockLayout saved = sites->SaveDocking();
    ASSERT_EQ(saved[kSiteP1].Count, 3);
    std::map<QString, int> tops;
    for (int i = 0; i < 3; ++i)
        tops[saved[kSiteP1].Names[i]] = saved[kSiteP1].Tops[i];
    EXPECT_EQ(tops["frmRadio1"], 0);
    EXPECT_EQ(tops["frmRadio2"], 0);
    EXPECT_GT(tops["frmStatus"], 0);

    opened.clear();
    main.reset();
    SetUp();
    sites->RestoreDocking(saved, [this](bool large, const QString& name) { return open(large, name); });
    main->layout()->activate();
    for (const char* name : {"frmRadio1", "frmRadio2", "frmStatus"})
        EXPECT_EQ(main->dockWidgetArea(opened[name]), Qt::TopDockWidgetArea) << name;
    EXPECT_EQ(opened["frmRadio1"]->y(), opened["frmRadio2"]->y());
    EXPECT_LT(opened["frmRadio1"]->x(), opened["frmRadio2"]->x());
    EXPECT_GT(opened["frmStatus"]->y(), opened["frmRadio1"]->y()) << "a row of its own";
    EXPECT_EQ(opened["frmStatus"]->x(), opened["frmRadio1"]->x());
    const TDockLayout again = sites->SaveDocking();
    EXPECT_EQ(again[kSiteP1].Count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again[kSiteP1].Tops[i] > 0, saved[kSiteP1].Tops[i] > 0) << i;
}

TEST_F(DockingTest, RestoreSkipsNamesThatOpenNothing)
{
    TDockLayout layout{};
    layout[2].Count = 2;
    layout[2].Names[0] = "gone";
    layout[2].Names[1] = "frmMap";
    layout[0].Count = 12; // more than a site holds: clamped
    sites->RestoreDocking(layout, [this](bool large, const QString& name) { return open(large, name); });
    EXPECT_EQ(sites->panels(), QList<QDockWidget*>{opened["frmMap"].data()});
    EXPECT_EQ(opened["frmMap"]->tabHost(), nullptr);
}

TEST(MDIChild, FreesItselfWhenClosed)
{
    QMdiArea area;
    QPointer<TMDIChild> child = new TMDIChild;
    child->showIn(&area);
    EXPECT_EQ(area.subWindowList().size(), 1);
    child->subWindow()->close();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return child.isNull(); }));
}

TEST_F(DockingTest, DraggingAFloatingWindowOntoAnotherFormsAGroup)
{
    TDockableForm* a = tool("frmA");
    TDockableForm* b = tool("frmB");
    a->setGeometry(500, 150, 300, 220);
    b->setGeometry(150, 450, 300, 220);
    dragByTitle(b, a->mapToGlobal(a->rect().center()));
    ASSERT_NE(a->tabHost(), nullptr);
    EXPECT_EQ(a->tabHost(), b->tabHost());
}

TEST_F(DockingTest, DraggingAWindowOntoOneInAPanelFormsAGroupInThatPanel)
{
    TDockableForm* a = tool("frmA");
    TDockableForm* b = tool("frmB");
    ASSERT_TRUE(sites->dockIntoPanel(a));
    b->setGeometry(600, 300, 300, 220);
    dragByTitle(b, a->mapToGlobal(a->rect().center()));
    ASSERT_TRUE(kivo::test::waitUntil([&] { return a->tabHost() != nullptr; }));
    ASSERT_NE(a->tabHost(), nullptr);
    EXPECT_EQ(a->tabHost(), b->tabHost());
    EXPECT_EQ(sites->panels(), QList<QDockWidget*>{a->tabHost()});
    EXPECT_EQ(sites->siteOf(b), kSiteFirstPanel);
}

TEST_F(DockingTest, DroppingBesideTheMiddleFormsNoGroup)
{
    TDockableForm* a = tool("frmA");
    TDockableForm* b = tool("frmB");
    a->setGeometry(500, 150, 300, 220);
    b->setGeometry(150, 450, 300, 220);
    dragByTitle(b, a->mapToGlobal(QPoint(a->width() / 10, a->height() / 2)));
    EXPECT_EQ(a->tabHost(), nullptr);
    EXPECT_EQ(b->tabHost(), nullptr);
    EXPECT_TRUE(b->isFloating());
}

TEST_F(DockingTest, ClosingTheSecondToLastTabDissolvesTheGroup)
{
    TDockableForm* a = tool("frmA");
    QPointer<TDockableForm> b = tool("frmB");
    QPointer<TTabDockHost> host = a->dockClient(b);
    ASSERT_TRUE(host);
    emit host->pageMain->tabCloseRequested(1);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return host.isNull() && b.isNull(); }));
    EXPECT_TRUE(a->isFloating());
    EXPECT_EQ(a->tabHost(), nullptr);
}

TEST_F(DockingTest, AtMostFiveFloatingGroupsAndTenWindowsASiteAreRecorded)
{
    for (int i = 0; i < 11; ++i)
        tool(QString("frmF%1").arg(i));
    for (int g = 0; g < 6; ++g)
        tool(QString("frmG%1a").arg(g))->dockClient(tool(QString("frmG%1b").arg(g)));
    const TDockLayout layout = sites->SaveDocking();
    EXPECT_EQ(layout[kSiteFloating].Count, 10);
    int groups = 0;
    for (int s = kSiteFirstGroup; s < kDockSiteCount; ++s) {
        EXPECT_EQ(layout[s].Count, 2) << s;
        groups += layout[s].Count > 0;
    }
    EXPECT_EQ(groups, 5);
}

// Where a tool window goes the first time it opens: in rows from the top of the work area, each
// from its right edge, the first place that covers no other tool window; else the place that
// covers the least.
TEST(FirstOpeningPlace, BesideTheWindowsAlreadyOpenWhileThereIsRoom)
{
    const QRect area(0, 40, 1280, 760); // below a panel 40 high
    const QSize size(400, 300);
    struct Case {
        const char* what;
        QList<QRect> taken;
        QPoint expected;
    };
    const Case cases[] = {
        {"nothing open: the top right corner", {}, QPoint(880, 40)},
        {"a window elsewhere: still the corner", {QRect(0, 40, 200, 150)}, QPoint(880, 40)},
        {"the corner taken: left of it", {QRect(880, 40, 400, 300)}, QPoint(480, 40)},
        {"the top row full: the next row, from the right",
         {QRect(0, 40, 1280, 200)}, QPoint(880, 240)},
        {"a narrow gap is skipped", {QRect(900, 40, 380, 300), QRect(0, 40, 700, 300)}, QPoint(880, 340)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = FirstOpeningPlace(area, size, c.taken);
        EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
        for (const QRect& t : c.taken)
            EXPECT_FALSE(QRect(at, size).intersects(t));
    }
    // The map, propagation, audio and scan windows opened one after the other cover none of
    // the others.
    QList<QRect> open;
    for (const QSize s : {QSize(660, 360), QSize(420, 300), QSize(320, 240), QSize(420, 360)}) {
        const QRect placed(FirstOpeningPlace(area, s, open), s);
        for (const QRect& t : open)
            EXPECT_FALSE(placed.intersects(t)) << placed.x() << "," << placed.y();
        EXPECT_TRUE(area.contains(placed));
        open << placed;
    }
    // No room left: the place that covers the least, inside the work area.
    const QList<QRect> full{QRect(0, 40, 1280, 380), QRect(0, 420, 900, 380)};
    const QRect last(FirstOpeningPlace(area, size, full), size);
    EXPECT_TRUE(area.contains(last));
    EXPECT_EQ(last.intersected(full[1]).width() * last.intersected(full[1]).height()
                  + last.intersected(full[0]).width() * last.intersected(full[0]).height(),
              20 * 300) << "only the strip the free corner lacks is covered";
    // A window larger than the work area starts at its top left corner.
    EXPECT_EQ(FirstOpeningPlace(area, QSize(2000, 1000), {}), area.topLeft());
}

// A window reopened at start is given its display after its command gave it its size (the
// scan window's from the settings store): asked for the display it shows already, it keeps that
// size.
TEST_F(DockingTest, TheDisplayItHasAlreadyKeepsTheSizeAWindowWasGiven)
{
    TDockableForm* form = tool("frmProfile");
    form->resize(420, 360);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return form->size() == QSize(420, 360); }));
    form->SetDisplayLarge(true);
    QTest::qWait(0);
    EXPECT_EQ(form->size(), QSize(420, 360));
    // Another display still takes its own size.
    form->SetDisplayLarge(false);
    EXPECT_LT(form->height(), 360);
}

// A click on a window's title strip (to bring it to the front) while it lies over the middle of
// another window forms no group: only a drag does.
TEST_F(DockingTest, AClickOnATitleOverAnotherWindowFormsNoGroup)
{
    TDockableForm* map = tool("frmMap");
    TDockableForm* prop = tool("frmProp");
    map->setGeometry(300, 200, 400, 300);
    prop->setGeometry(420, 260, 300, 220);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prop));
    QWidget* title = prop->titleBarWidget();
    const QPoint at(40, title->height() / 2);
    ASSERT_TRUE(TDockableForm::inDropZone(QRect(map->mapToGlobal(QPoint(0, 0)), map->size()), title->mapToGlobal(at)));
    QTest::mouseClick(title, Qt::LeftButton, {}, at);
    QTest::mousePress(prop->pnlLarge, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(prop->pnlLarge, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(0);
    EXPECT_EQ(map->tabHost(), nullptr);
    EXPECT_EQ(prop->tabHost(), nullptr);
    EXPECT_TRUE(prop->isFloating());
}

// While a window is dragged over the middle of another, the marker shows that middle and the
// main window's sites take no drop; away from it the marker goes and the sites take drops again.
TEST_F(DockingTest, TheDropMarkerShowsTheMiddleOfTheWindowAGroupWouldJoin)
{
    TDockableForm* map = tool("frmMap");
    TDockableForm* radio = tool("frmRadio1");
    map->setGeometry(500, 150, 300, 220);
    radio->setGeometry(150, 450, 300, 220);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(radio));
    const Qt::DockWidgetAreas areas = radio->allowedAreas();
    QWidget* title = radio->titleBarWidget();
    const QPoint start(40, title->height() / 2);
    QTest::mousePress(title, Qt::LeftButton, {}, start);
    auto moveTo = [&](const QPoint& global) {
        QMouseEvent move(QEvent::MouseMove, radio->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(radio, &move);
    };
    const QPoint middle = map->mapToGlobal(map->rect().center());
    moveTo(title->mapToGlobal(start) + QPoint(30, 0));
    moveTo(middle);
    auto* marker = radio->findChild<QWidget*>("dropMarker");
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "dropMarker" && w->isVisible())
            shown = w;
    EXPECT_EQ(marker, nullptr) << "the marker is a window of its own";
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->geometry(), dropZoneOf(map));
    EXPECT_EQ(radio->allowedAreas(), Qt::DockWidgetAreas(Qt::NoDockWidgetArea));
    // Off the middle: no marker, the sites as before.
    moveTo(map->mapToGlobal(QPoint(5, 5)));
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(radio->allowedAreas(), areas);
    // Let go there: no group.
    const QPoint off = map->mapToGlobal(QPoint(5, 5));
    QMouseEvent release(QEvent::MouseButtonRelease, radio->mapFromGlobal(off), off, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(radio, &release);
    EXPECT_EQ(map->tabHost(), nullptr);
    EXPECT_EQ(radio->allowedAreas(), areas);
}

// A group one of whose windows cannot be opened any more is not restored short of it: its other
// windows open on their own. A whole group comes back whole.
TEST_F(DockingTest, AGroupIsRestoredWholeOrItsWindowsOpenOnTheirOwn)
{
    TDockLayout layout{};
    TDockSiteRec& partial = layout[kSiteFirstGroup];
    partial.Count = 3;
    partial.Names[0] = "frmMap";
    partial.Names[1] = "frmBeac-gone";
    partial.Names[2] = "frmProp";
    partial.Tops[0] = 120;
    partial.Lefts[0] = 140;
    TDockSiteRec& whole = layout[kSiteFirstGroup + 1];
    whole.Count = 2;
    whole.Names[0] = "frmAudio";
    whole.Names[1] = "frmProfile";
    sites->RestoreDocking(layout, [this](bool large, const QString& name) -> TDockableForm* {
        return name.endsWith("-gone") ? nullptr : open(large, name);
    });
    ASSERT_TRUE(opened["frmMap"] && opened["frmProp"]);
    EXPECT_EQ(opened["frmMap"]->tabHost(), nullptr);
    EXPECT_EQ(opened["frmProp"]->tabHost(), nullptr);
    EXPECT_TRUE(opened["frmMap"]->isFloating());
    EXPECT_TRUE(opened["frmProp"]->isFloating());
    EXPECT_EQ(opened["frmMap"]->pos(), QPoint(140, 120));
    ASSERT_NE(opened["frmAudio"]->tabHost(), nullptr);
    EXPECT_EQ(opened["frmAudio"]->tabHost(), opened["frmProfile"]->tabHost());
    EXPECT_EQ(opened["frmAudio"]->tabHost()->count(), 2);
}

// A control's tip shows while the pointer rests on it in a floating tool window, also while
// another program's window (here: another window) is the active one.
TEST_F(DockingTest, ControlTipsShowInAToolWindowThatIsNotActive)
{
    TDockableForm* form = tool("frmAudio");
    auto* button = new QToolButton(form->pnlLarge);
    button->setText("DSP Off");
    button->setToolTip("The DSP of the audio");
    button->move(20, 20);
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QWidget elsewhere;
    elsewhere.setGeometry(700, 500, 200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return elsewhere.isActiveWindow(); }));
    ASSERT_FALSE(form->isActiveWindow());
    ASSERT_FALSE(main->isActiveWindow());

    // The pointer comes to rest on the button.
    QTest::mouseMove(form->windowHandle(), button->mapTo(form, QPoint(5, 5)));
    QTest::mouseMove(form->windowHandle(), button->mapTo(form, QPoint(8, 8)));
    EXPECT_TRUE(kivo::test::waitUntil([] { return QToolTip::isVisible(); })) << "no tip on an inactive tool window";
    EXPECT_EQ(QToolTip::text(), "The DSP of the audio");
    QToolTip::hideText();
}
