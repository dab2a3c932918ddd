/*
 * Keeps the docking rules of the main window: the top dock area is the control bar P1, the left
 * dock area holds up to kPanelCount panels. Each attached dock widget reports its location changes
 * to locationChanged, which applies the bar or panel rules or, for a drop the rules forbid, posts
 * the window back to floating. SaveDocking records each site's windows into a TDockLayout, and
 * RestoreDocking reopens them through the caller's callback and rebuilds the bar rows, panels and
 * tab groups. Floating windows are also made transients of the main window whenever they or it are
 * shown.
 */
#include "shell/bases/k4_main_docking.h"

#include "shell/bases/DockForm.h"
#include "shell/bases/TabHost.h"
#include "platform/app/activity_log.h"
#include "platform/gui/window_order.h"

#include <QLayout>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace kivo::shell {

namespace {

QString savedName(const QWidget* w)
{
    // The saved name is the object name cut to kDockNameLength characters; two windows whose names
    // agree that far save the same name.
    return w->objectName().left(kDockNameLength);
}

// The sites a window may be dropped on: the bar needs a small display, a panel a large one.
Qt::DockWidgetAreas areasFor(const TDockableForm* form)
{
    Qt::DockWidgetAreas areas;
    if (form->DisplayType.testFlag(dfdSmall))
        areas |= Qt::TopDockWidgetArea;
    if (form->DisplayType.testFlag(dfdLarge))
        areas |= Qt::LeftDockWidgetArea;
    return areas;
}

bool isOpen(const QWidget* w)
{
    // A null widget counts as closed.
    return w && !w->isHidden() && !w->testAttribute(Qt::WA_WState_Hidden);
}

} // namespace

TMainDockSites::TMainDockSites(QMainWindow* mainWindow)
    : QObject(mainWindow)
    , main_(mainWindow)
{
    // Only AnimatedDocks is set, so Qt's own AllowTabbedDocks is off; tab groups come only from
    // TTabDockHost.
    main_->setDockOptions(QMainWindow::AnimatedDocks);
    // Giving both top corners to the top area makes the bar span the full width above the left
    // panels.
    main_->setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
    main_->setCorner(Qt::TopRightCorner, Qt::TopDockWidgetArea);
    main_->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    main_->installEventFilter(this);
}

bool TMainDockSites::eventFilter(QObject* watched, QEvent* event)
{
    // When the main window shows, every dock widget is checked; when a single dock widget shows,
    // only that one.
    if (event->type() == QEvent::Show) {
        if (watched == main_) {
            for (QDockWidget* dock : main_->findChildren<QDockWidget*>())
                keepAboveMain(dock);
        } else if (auto* dock = qobject_cast<QDockWidget*>(watched)) {
            keepAboveMain(dock);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMainDockSites::keepAboveMain(QDockWidget* dock) const
{
    // A docked window is part of the main window and needs no transient parent.
    if (!dock->isFloating())
        return;
    // The desktop learns whose transient a window is only when the window is mapped: the main
    // window's own window is made first, also while the main window is not shown yet (windows
    // restored at start), so that the floating window is mapped as its transient.
    if (!main_->windowHandle())
        main_->winId();
    QWindow* owner = main_->windowHandle();
    QWindow* window = dock->windowHandle();
    if (owner && window && window != owner && window->transientParent() != owner)
        window->setTransientParent(owner);
    // Shown before the main window is on the desktop (restored at start): mapped again once it
    // is, as its transient.
    kivo::KeepAboveOwnerOnceMapped(dock, main_);
}

void TMainDockSites::fitBarHeight(TDockableForm* form)
{
    // Once Qt has placed the window in the bar (a drop is laid out after its signal).
    QPointer<TDockableForm> guard(form);
    // Deferred with a guard: the window may be freed or moved out of the bar before the timer
    // fires, and then nothing is resized.
    QTimer::singleShot(0, this, [this, guard] {
        if (!guard || guard->isFloating() || main_->dockWidgetArea(guard) != Qt::TopDockWidgetArea)
            return;
        // The bar row takes the height of the window's size hint.
        main_->resizeDocks({guard.data()}, {guard->sizeHint().height()}, Qt::Vertical);
    });
}

void TMainDockSites::attach(QDockWidget* dock)
{
    // Attaching is repeated by every docking and restore path; the property keeps the event filter
    // and both connections from being added twice, which would run locationChanged twice for each
    // move.
    if (!dock || dock->property("kivoDockAttached").toBool())
        return;
    dock->setProperty("kivoDockAttached", true);
    dock->installEventFilter(this);
    if (auto* form = qobject_cast<TDockableForm*>(dock))
        form->setAllowedAreas(areasFor(form));
    connect(dock, &QDockWidget::dockLocationChanged, this,
            [this, dock](Qt::DockWidgetArea area) { locationChanged(dock, area); });
    // A change to docked is ignored here because dockLocationChanged already reports the area.
    connect(dock, &QDockWidget::topLevelChanged, this, [this, dock](bool floating) {
        if (floating)
            locationChanged(dock, Qt::NoDockWidgetArea);
    });
}

bool TMainDockSites::p1Accepts(const QDockWidget* dock) const
{
    const auto* form = qobject_cast<const TDockableForm*>(dock);
    return form && form->DisplayType.testFlag(dfdSmall);
}

bool TMainDockSites::panelAccepts(const QDockWidget* dock) const
{
    if (!dock)
        return false;
    // A panel already in use always takes its own window again; a new one needs a free panel, and
    // tab groups then always qualify.
    if (panels().contains(const_cast<QDockWidget*>(dock)))
        return true;
    if (panels().size() >= kPanelCount)
        return false;
    if (qobject_cast<const TTabDockHost*>(dock))
        return true;
    const auto* form = qobject_cast<const TDockableForm*>(dock);
    return form && form->DisplayType.testFlag(dfdLarge);
}

QList<TDockableForm*> TMainDockSites::p1Windows() const
{
    // Activating the layout first makes the positions current before they are sorted.
    main_->layout()->activate();
    QList<TDockableForm*> out;
    for (QDockWidget* dock : main_->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* form = qobject_cast<TDockableForm*>(dock);
        if (form && isOpen(form) && !form->isFloating() && main_->dockWidgetArea(form) == Qt::TopDockWidgetArea)
            out << form;
    }
    // Row by row from the top, each row from the left.
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return out;
}

QList<QDockWidget*> TMainDockSites::panels() const
{
    main_->layout()->activate();
    QList<QDockWidget*> out;
    for (QDockWidget* dock : main_->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (isOpen(dock) && !dock->isFloating() && main_->dockWidgetArea(dock) == Qt::LeftDockWidgetArea)
            out << dock;
    }
    // The children list keeps the order in which the panels were filled; once the main window
    // has laid them out, their places from the top decide.
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

bool TMainDockSites::dockIntoP1(TDockableForm* form)
{
    const QList<TDockableForm*> bar = p1Windows();
    // A window goes to the right of the last one in row order, at the end of the bottom row; when
    // the bar is empty or already holds the window, it is added to the bar anew.
    return dockIntoP1At(form, bar.isEmpty() || bar.contains(form) ? nullptr : bar.last(), false);
}

bool TMainDockSites::dockIntoP1At(TDockableForm* form, TDockableForm* rightOf, bool newRow)
{
    if (!p1Accepts(form))
        return false;
    attach(form);
    // A window in a tab group first floats out of it, since only the main window's own dock
    // widgets can be placed in its sites.
    if (form->tabHost())
        form->floatAtScreenRect();
    applyP1Rules(form, true);
    if (rightOf)
        main_->splitDockWidget(rightOf, form, Qt::Horizontal);
    else
        // A vertical add to the bar puts the window below the rows it holds: a new row.
        main_->addDockWidget(Qt::TopDockWidgetArea, form, newRow ? Qt::Vertical : Qt::Horizontal);
    form->setFloating(false);
    form->show();
    fitBarHeight(form);
    return true;
}

bool TMainDockSites::dockIntoPanel(QDockWidget* dock)
{
    if (!panelAccepts(dock))
        return false;
    attach(dock);
    auto* form = qobject_cast<TDockableForm*>(dock);
    if (form && form->tabHost())
        form->floatAtScreenRect();
    // Read before docking, because docking changes the widget's size.
    const QSize wanted = form ? form->undockedSize() : dock->size();
    const QList<QDockWidget*> used = panels();
    // The first panel, or a window already in a panel, is added to the left area; any other window
    // is split in below the lowest panel.
    if (used.isEmpty() || used.contains(dock))
        main_->addDockWidget(Qt::LeftDockWidgetArea, dock, Qt::Vertical);
    else
        main_->splitDockWidget(used.last(), dock, Qt::Vertical);
    dock->setFloating(false);
    if (form) {
        if (!form->DisplayLarge())
            form->SetDisplayLarge(true);
        form->setLargePanelBorder(true);
    }
    dock->show();
    // The column is at least as wide, and the panel at least as high, as the window was on
    // its own.
    main_->resizeDocks({dock}, {std::max(wanted.width(), dock->width())}, Qt::Horizontal);
    main_->resizeDocks({dock}, {std::max(wanted.height(), dock->height())}, Qt::Vertical);
    return true;
}

void TMainDockSites::UndockBeforeClose(TDockableForm* form)
{
    if (form && form->tabHost())
        form->floatAtScreenRect();
}

void TMainDockSites::applyP1Rules(TDockableForm* form, bool inP1)
{
    if (inP1) {
        if (form->DisplayLarge())
            form->SetDisplayLarge(false);
        form->setDockSite(false);
        // A window without a large display cannot leave the bar.
        if (!form->DisplayType.testFlag(dfdLarge)) {
            // For example, a window whose DisplayType holds only dfdSmall can neither float nor
            // move to a panel while it is in the bar.
            form->setFeatures(form->features() & ~QDockWidget::DockWidgetFloatable);
            form->setAllowedAreas(Qt::TopDockWidgetArea);
        }
    } else {
        // Outside the bar, floating and the areas of its display types are given back, along with
        // the large display where the window has one.
        form->setFeatures(form->features() | QDockWidget::DockWidgetFloatable);
        form->setAllowedAreas(areasFor(form));
        if (!form->DisplayLarge() && form->DisplayType.testFlag(dfdLarge))
            form->SetDisplayLarge(true);
        form->setDockSite(true);
    }
}

void TMainDockSites::refuse(QDockWidget* dock)
{
    // Qt has already put the window there; send it back to floating once the drop is over.
    QPointer<QDockWidget> guard(dock);
    QTimer::singleShot(0, this, [guard] {
        auto* form = qobject_cast<TDockableForm*>(guard.data());
        // A window that joined a tab group in the meantime stays in it.
        if (guard && !(form && form->tabHost()))
            guard->setFloating(true);
    });
}

void TMainDockSites::locationChanged(QDockWidget* dock, Qt::DockWidgetArea area)
{
    auto* form = qobject_cast<TDockableForm*>(dock);
    switch (area) {
    case Qt::TopDockWidgetArea:
        // Tab groups are no TDockableForm, so p1Accepts refuses them as well.
        if (!p1Accepts(dock)) {
            refuse(dock);
            return;
        }
        applyP1Rules(form, true);
        fitBarHeight(form);
        break;
    case Qt::LeftDockWidgetArea:
        // A tab group has no form and passes this test.
        if (form && !form->DisplayType.testFlag(dfdLarge)) {
            refuse(dock);
            return;
        }
        // panels() already counts the new window, so only a count above kPanelCount means one too
        // many.
        if (panels().size() > kPanelCount) {
            refuse(dock);
            return;
        }
        if (form) {
            applyP1Rules(form, false);
            form->setLargePanelBorder(true);
        }
        break;
    default:
        // Floating (reported as NoDockWidgetArea on a change to floating). A window inside a tab
        // group is left to its group.
        if (form && !form->tabHost()) {
            applyP1Rules(form, false);
            form->setLargePanelBorder(false);
        }
        break;
    }
}

// Every floating group gives kSiteFirstGroup; SaveDocking gives each group its own site from
// there. A group or window in the left area that panels() does not list gives -1.
int TMainDockSites::siteOf(const TDockableForm* form) const
{
    if (!form)
        return -1;
    const QList<QDockWidget*> used = panels();
    if (TTabDockHost* host = form->tabHost()) {
        if (host->isFloating())
            return kSiteFirstGroup;
        const int panel = used.indexOf(host);
        return panel >= 0 ? kSiteFirstPanel + panel : -1;
    }
    if (form->isFloating())
        return kSiteFloating;
    switch (main_->dockWidgetArea(const_cast<TDockableForm*>(form))) {
    case Qt::TopDockWidgetArea:
        return kSiteP1;
    case Qt::LeftDockWidgetArea: {
        const int panel = used.indexOf(const_cast<TDockableForm*>(form));
        return panel >= 0 ? kSiteFirstPanel + panel : -1;
    }
    default:
        return -1;
    }
}

TDockLayout TMainDockSites::SaveDocking() const
{
    struct Entry {
        QString name;
        int top = 0;
        int left = 0;
        int order = 0;
    };
    std::array<QList<Entry>, kDockSiteCount> sites;
    QList<const TTabDockHost*> groups; // the floating groups, one site each from site 5
    const QList<QDockWidget*> used = panels();
    const QList<TDockableForm*> bar = p1Windows();

    const QList<TDockableForm*> forms = main_->findChildren<TDockableForm*>();
    // Children are walked last to first; entries with equal order keep that sequence through the
    // stable sort below, which is what orders the saved floating windows.
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        const TDockableForm* form = *it;
        const TTabDockHost* host = form->tabHost();
        // A window in a group counts when the group is open and the window is one of its tabs; any
        // other window must be open itself.
        if (host ? !isOpen(host) || host->indexOf(form) < 0 : !isOpen(form))
            continue;
        const int site = siteOf(form);
        if (site < 0)
            continue;
        if (host && site == kSiteFirstGroup) {
            int group = static_cast<int>(groups.indexOf(host));
            if (group < 0) {
                if (groups.size() >= kDockSiteCount - kSiteFirstGroup)
                    continue; // at most five floating groups are kept
                groups << host;
                group = static_cast<int>(groups.size()) - 1;
            }
            // Group entries are ordered by tab index; their tops and lefts are replaced by the
            // group's own position further down.
            sites[kSiteFirstGroup + group] << Entry{savedName(form), 0, 0, host->indexOf(form)};
        } else if (host) {
            sites[site] << Entry{savedName(form), host->indexOf(form) + 1, 0, host->indexOf(form)};
        } else if (site == kSiteFloating) {
            sites[site] << Entry{savedName(form), form->y(), form->x(), 0};
        } else if (site == kSiteP1) {
            // Bar tops are kept relative to the first bar window, so rows restore by their
            // relative order.
            const int top = bar.isEmpty() ? 0 : form->y() - bar.first()->y();
            sites[site] << Entry{savedName(form), top, form->x(), static_cast<int>(bar.indexOf(const_cast<TDockableForm*>(form)))};
        } else {
            sites[site] << Entry{savedName(form), 1, 0, 0};
        }
    }

    TDockLayout layout{};
    for (int s = 0; s < kDockSiteCount; ++s) {
        QList<Entry>& list = sites[s];
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
        TDockSiteRec& rec = layout[s];
        for (const Entry& e : list) {
            // Windows beyond kDockSiteWindows in one site are not saved.
            if (rec.Count >= kDockSiteWindows)
                break;
            rec.Names[rec.Count] = e.name;
            rec.Tops[rec.Count] = e.top;
            rec.Lefts[rec.Count] = e.left;
            ++rec.Count;
        }
        // A floating group records its own screen position in its first entry.
        if (s >= kSiteFirstGroup && rec.Count > 0) {
            const TTabDockHost* host = groups[s - kSiteFirstGroup];
            rec.Tops[0] = host->y();
            rec.Lefts[0] = host->x();
        }
    }
    return layout;
}

void TMainDockSites::restoreBar(const TDockSiteRec& rec, const OpenToolWindow& open)
{
    // The rows of the bar by their tops, each row from the left.
    const int count = std::clamp(rec.Count, 0, kDockSiteWindows);
    QList<int> order;
    for (int i = 0; i < count; ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&rec](int a, int b) {
        return rec.Tops[a] != rec.Tops[b] ? rec.Tops[a] < rec.Tops[b] : rec.Lefts[a] < rec.Lefts[b];
    });
    QList<QList<QDockWidget*>> rows;
    QList<QList<int>> rowLefts;
    int rowTop = 0;
    for (int i : order) {
        TDockableForm* form = open(false, rec.Names[i]);
        if (!form)
            continue;
        // A window starts a new row when its saved top differs from the current row's top; the
        // first row is added to the bar horizontally, each later one vertically below the rows
        // already placed.
        const bool newRow = rows.isEmpty() || rec.Tops[i] != rowTop;
        auto* rightOf = newRow ? nullptr : static_cast<TDockableForm*>(rows.last().last());
        // A window the bar refuses is skipped and begins no row.
        if (!dockIntoP1At(form, rightOf, newRow && !rows.isEmpty()))
            continue;
        if (newRow) {
            rows.append(QList<QDockWidget*>());
            rowLefts.append(QList<int>());
            rowTop = rec.Tops[i];
        }
        rows.last() << form;
        rowLefts.last() << rec.Lefts[i];
    }
    // Each window of a row reaches to where the next one began.
    const int gap = main_->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, main_);
    for (int r = 0; r < rows.size(); ++r) {
        QList<QDockWidget*> placed = rows[r];
        if (placed.size() < 2)
            continue;
        QList<int> widths;
        for (int i = 0; i + 1 < placed.size(); ++i)
            widths << std::max(placed[i]->minimumSizeHint().width(), rowLefts[r][i + 1] - rowLefts[r][i] - gap);
        placed.removeLast();
        main_->resizeDocks(placed, widths, Qt::Horizontal);
    }
}

void TMainDockSites::RestoreDocking(const TDockLayout& layout, const OpenToolWindow& open)
{
    for (int s = 0; s < kDockSiteCount; ++s) {
        const TDockSiteRec& rec = layout[s];
        // The clamp keeps a damaged count inside the record's arrays.
        const int count = std::clamp(rec.Count, 0, kDockSiteWindows);
        if (s == kSiteFloating) {
            for (int i = 0; i < count; ++i) {
                if (TDockableForm* form = open(true, rec.Names[i])) {
                    attach(form);
                    if (!form->isFloating())
                        form->floatAtScreenRect();
                    form->move(rec.Lefts[i], rec.Tops[i]);
                }
            }
        } else if (s == kSiteP1) {
            restoreBar(rec, open);
        } else {
            restoreGroup(s, rec, open);
        }
    }
}

void TMainDockSites::restoreGroup(int site, const TDockSiteRec& rec, const OpenToolWindow& open)
{
    // Sites below kSiteFirstGroup are panels; the others are floating groups.
    const bool panel = site < kSiteFirstGroup;
    const int count = std::clamp(rec.Count, 0, kDockSiteWindows);
    QList<TDockableForm*> forms;
    QStringList missing;
    for (int i = 0; i < count; ++i) {
        TDockableForm* form = open(true, rec.Names[i]);
        // A duplicate name counts as missing too, so that group is not made again.
        if (!form || forms.contains(form)) {
            missing << rec.Names[i];
            continue;
        }
        attach(form);
        forms << form;
    }
    if (forms.isEmpty())
        return;
    TDockableForm* first = forms.first();
    // The first window takes the group's place, docked into a panel or floating at the saved
    // position; the others then join it.
    if (panel) {
        dockIntoPanel(first);
    } else {
        if (!first->isFloating())
            first->floatAtScreenRect();
        first->move(rec.Lefts[0], rec.Tops[0]);
    }
    if (forms.size() < 2)
        return;
    // A group is made again only whole: with a window that cannot be opened, the others stay
    // on their own (where they opened) and the log says which one was missing.
    if (!missing.isEmpty()) {
        LogText(QStringLiteral("Tab group not restored, not opened: ") + missing.join(QStringLiteral(", ")));
        return;
    }
    TTabDockHost* host = nullptr;
    for (qsizetype i = 1; i < forms.size(); ++i) {
        TDockableForm* form = forms[i];
        if (!form->isFloating())
            form->floatAtScreenRect();
        if (!host) {
            // The first drop creates the group at the first window's place; without a group
            // nothing more is joined.
            host = first->dockClient(form);
            if (!host)
                return;
            // The new group is attached so that its own moves go through the same rules.
            attach(host);
            if (!panel)
                host->move(rec.Lefts[0], rec.Tops[0]);
        } else {
            // A false result, when the group is full, leaves that window floating on its own.
            host->dockWindow(form);
        }
    }
}

} // namespace kivo::shell

#include "moc_k4_main_docking.cpp"
