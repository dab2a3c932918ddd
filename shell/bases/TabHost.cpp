/*
 * Holds up to MaxWindows tool windows as the tabs of one QTabWidget inside a dock widget that
 * floats or docks into a left panel like a tool window. dockWindow takes a form out of any other
 * group and out of the main window's layout, adds it as a tab and keeps the tab text in step with
 * the form's title. undockWindow reverses that and, when the group held two windows, posts a close
 * of the group. closeEvent lets that close through only at one window or fewer, and dissolve then
 * hands the remaining window back to the owner, docked where the group was or floating at its
 * place. Once dissolved_ is set, no window can join again.
 */
#include "shell/bases/TabHost.h"

#include "shell/bases/DockForm.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>

TTabDockHost::TTabDockHost(QMainWindow* owner)
    : QDockWidget(owner)
    , owner_(owner)
{
    setObjectName(QString());
    setAttribute(Qt::WA_DeleteOnClose);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // A group docks only into the left panels, never into the bar.
    setAllowedAreas(Qt::LeftDockWidgetArea);
    setTitleBarWidget(new TDockTitleBar(this));
    pageMain = new QTabWidget(this);
    pageMain->setObjectName(QStringLiteral("pageMain"));
    pageMain->setDocumentMode(true);
    pageMain->setTabsClosable(true);
    pageMain->setMovable(true);
    // A tab's close box closes the window itself rather than only removing its tab.
    connect(pageMain, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (TDockableForm* form = window(index))
            form->close();
    });
    // The group's title follows the current tab, so the title strip shows the active window's
    // caption; an index of -1 (no tabs) finds no window and changes nothing.
    connect(pageMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (TDockableForm* form = window(index))
            setWindowTitle(form->windowTitle());
    });
    // Double-clicking a tab takes that window out of the group, floating where it is.
    connect(pageMain->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (TDockableForm* form = window(index))
            form->floatAtScreenRect();
    });
    setWidget(pageMain);
}

TTabDockHost::~TTabDockHost() = default;

int TTabDockHost::count() const
{
    return pageMain->count();
}

TDockableForm* TTabDockHost::window(int index) const
{
    return qobject_cast<TDockableForm*>(pageMain->widget(index));
}

int TTabDockHost::indexOf(const TDockableForm* form) const
{
    return pageMain->indexOf(const_cast<TDockableForm*>(form));
}

int TTabDockHost::tabRowHeight() const
{
    // An estimate from the font, not a measurement of the tab bar: a line height of 15 pixels
    // gives 30.
    return 2 * QFontMetrics(pageMain->font()).height();
}

bool TTabDockHost::canDrop(const TDockableForm* form) const
{
    // Only a floating window can join, and nothing can join once the group has started to
    // dissolve.
    return form && !dissolved_ && form->isFloating() && count() < MaxWindows;
}

bool TTabDockHost::acceptsDrop(const QWidget* dragged, const QPoint& globalPos) const
{
    const auto* form = qobject_cast<const TDockableForm*>(dragged);
    // A window that is already one of the tabs is no drop candidate.
    if (!form || dissolved_ || count() >= MaxWindows || indexOf(form) >= 0)
        return false;
    return TDockableForm::inDropZone(QRect(mapToGlobal(QPoint(0, 0)), size()), globalPos);
}

bool TTabDockHost::dockWindow(TDockableForm* form)
{
    if (!form || dissolved_ || count() >= MaxWindows || indexOf(form) >= 0)
        return false;
    // Leaving the other group first means a window never sits in two groups at once.
    if (TTabDockHost* other = form->tabHost())
        other->undockWindow(form);
    // Taken out of the main window's layout first, so that the main window no longer places it
    // once it is a tab page.
    if (owner_->dockWidgetArea(form) != Qt::NoDockWidgetArea || form->isFloating())
        owner_->removeDockWidget(form);
    // Every tab shows the large display.
    if (!form->DisplayLarge())
        form->SetDisplayLarge(true);
    const int index = pageMain->addTab(form, form->windowTitle());
    // Removed again by the sender and receiver disconnects in undockWindow and dissolve, which end
    // this connection together with any other that runs from the form's title to this group.
    connect(form, &QWidget::windowTitleChanged, this, [this, form](const QString& title) {
        const int i = indexOf(form);
        if (i >= 0)
            pageMain->setTabText(i, title);
    });
    // A window inside a group is no drop target of its own; drops onto the group go through the
    // group's own drop test.
    form->setDockSite(false);
    form->setLargePanelBorder(true);
    form->updateTitleBar();
    form->show();
    pageMain->setCurrentIndex(index);
    return true;
}

void TTabDockHost::undockWindow(TDockableForm* form)
{
    const int index = indexOf(form);
    if (index < 0)
        return;
    const int before = count();
    disconnect(form, &QWidget::windowTitleChanged, this, nullptr);
    pageMain->removeTab(index);
    // Changing the parent hides the widget, so the caller must dock or float it and show it again.
    form->setParent(owner_);
    form->setDockSite(true);
    form->setLargePanelBorder(false);
    form->updateTitleBar();
    // Two windows before means one is left. The close is queued so that the caller first finishes
    // placing the window that left; by then count() is 1 and canClose() lets the close through.
    if (before == 2 && !dissolved_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TTabDockHost::closeEvent(QCloseEvent* event)
{
    // With two or more tabs the close is refused, so a group is never closed with several windows
    // in it.
    if (!canClose()) {
        event->ignore();
        return;
    }
    dissolve();
    event->accept();
}

void TTabDockHost::dissolve()
{
    if (dissolved_)
        return;
    dissolved_ = true;
    // With no window left, dissolving only marks the group; with one, that window is given back to
    // the owner.
    TDockableForm* last = count() == 1 ? window(0) : nullptr;
    if (!last)
        return;
    // The screen position is read while the window is still a tab page; after the reparenting its
    // position no longer refers to the same place.
    const QPoint screenPos = last->mapToGlobal(QPoint(0, 0));
    const bool docked = !isFloating() && owner_->dockWidgetArea(this) != Qt::NoDockWidgetArea;
    pageMain->removeTab(0);
    disconnect(last, &QWidget::windowTitleChanged, this, nullptr);
    last->setParent(owner_);
    last->setDockSite(true);
    last->updateTitleBar();
    if (docked) {
        // The last window takes the group's place in its panel, one tab row shorter.
        last->setLargePanelBorder(true);
        // Splitting puts the window beside the group in the same panel; removing the group
        // afterwards leaves the window in the slot the group held.
        owner_->splitDockWidget(this, last, Qt::Vertical);
        owner_->removeDockWidget(this);
        last->show();
    } else {
        last->setLargePanelBorder(false);
        // Added to the main window first, so it can be docked into a site again later, then
        // floated at the spot of the tab page, at the size it has on its own.
        owner_->addDockWidget(Qt::LeftDockWidgetArea, last);
        last->setFloating(true);
        last->setGeometry(QRect(screenPos, last->undockedSize()));
        last->show();
    }
}

#include "moc_TabHost.cpp"
