#include "shell/bases/DockForm.h"

#include "shell/bases/TabHost.h"
#include "shell/bases/dock_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TVerticalCaption

TVerticalCaption::TVerticalCaption(QWidget* parent)
    : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Active, QPalette::Highlight).darker(140));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

QSize TVerticalCaption::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.height() + 6, fm.horizontalAdvance(text()) + 12};
}

QSize TVerticalCaption::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.height() + 6, 20};
}

void TVerticalCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
    p.setPen(palette().color(QPalette::WindowText));
    p.translate(0, height());
    p.rotate(-90);
    const QRect r(4, 0, height() - 8, width());
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

// ---------------------------------------------------------------- TDockTitleBar

TDockTitleBar::TDockTitleBar(QDockWidget* dock)
    : QWidget(dock)
    , dock_(dock)
{
    setObjectName(QStringLiteral("titleBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->addStretch(1);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("btnClose"));
    closeButton->setAutoRaise(true);
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton->setIconSize(QSize(10, 10));
    closeButton->setToolTip(tr("Close"));
    connect(closeButton, &QToolButton::clicked, dock, &QWidget::close);
    layout->addWidget(closeButton);
    connect(dock, &QWidget::windowTitleChanged, this, qOverload<>(&QWidget::update));
}

QSize TDockTitleBar::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(dock_->windowTitle()) + 40, fm.height() + 6};
}

void TDockTitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool active = dock_->isFloating() ? dock_->isActiveWindow() : true;
    const QColor base = palette().color(QPalette::Active, QPalette::Highlight);
    QLinearGradient g(rect().topLeft(), rect().topRight());
    g.setColorAt(0, active ? base : base.lighter(150));
    g.setColorAt(1, (active ? base : base.lighter(150)).lighter(130));
    p.fillRect(rect(), g);
    p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect().adjusted(6, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(dock_->windowTitle(), Qt::ElideRight, width() - 30));
}

void TDockTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click takes the window out of its site (or back in): Qt's own behaviour.
    event->ignore();
}

// ---------------------------------------------------------------- TDockableForm

TDockableForm::TDockableForm(QMainWindow* owner)
    : QDockWidget(owner)
    , owner_(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A tool window floats beside the main window, which mostly has the focus: its controls'
    // tips show while the pointer rests on them, active or not.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::TopDockWidgetArea | Qt::LeftDockWidgetArea);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlSmall = new QFrame(content_);
    pnlSmall->setObjectName(QStringLiteral("pnlSmall"));
    pnlSmall->setMinimumSize(300, 50);
    pnlSmall->hide();
    layout->addWidget(pnlSmall);

    pnlLarge = new QFrame(content_);
    pnlLarge->setObjectName(QStringLiteral("pnlLarge"));
    pnlLarge->setMinimumSize(300, 200);
    pnlLarge->setAutoFillBackground(true);
    QPalette pal = pnlLarge->palette();
    pal.setColor(QPalette::Window, QColor(0x1E, 0x2A, 0x36));
    pal.setColor(QPalette::WindowText, Qt::white);
    pnlLarge->setPalette(pal);
    layout->addWidget(pnlLarge, 1);
    Label1 = new QLabel(pnlLarge);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* largeLayout = new QVBoxLayout(pnlLarge);
    largeLayout->addStretch(1);
    largeLayout->addWidget(Label1, 0, Qt::AlignLeft | Qt::AlignBottom);

    // The small display's caption doubles as the handle by which the window is dragged out of
    // the control bar.
    lblCaption = new TVerticalCaption(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->hide();
    connect(this, &QWidget::windowTitleChanged, lblCaption, &QLabel::setText);

    titleBar_ = new TDockTitleBar(this);
    setWidget(content_);
    updateTitleBar();
}

TDockableForm::~TDockableForm()
{
    delete dropMarker_.data();
}

TTabDockHost* TDockableForm::tabHost() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* host = qobject_cast<TTabDockHost*>(w))
            return host;
    return nullptr;
}

void TDockableForm::updateTitleBar()
{
    QWidget* wanted = titleBar_;
    QDockWidget::DockWidgetFeatures f = features();
    if (tabHost()) {
        wanted = nullptr; // the tab shows the caption
    } else if (!displayLarge_) {
        f |= QDockWidget::DockWidgetVerticalTitleBar;
        wanted = displayCaption_ ? static_cast<QWidget*>(lblCaption) : nullptr;
    }
    if (displayLarge_ || tabHost())
        f &= ~QDockWidget::DockWidgetVerticalTitleBar;
    setFeatures(f);
    if (!wanted) {
        if (!emptyTitle_)
            emptyTitle_ = new QWidget(this);
        wanted = emptyTitle_;
    }
    if (titleBarWidget() != wanted) {
        if (QWidget* old = titleBarWidget())
            old->hide();
        setTitleBarWidget(wanted);
        wanted->show();
    }
}

void TDockableForm::SetDisplayLarge(bool value)
{
    const bool changed = value != displayLarge_ || pnlLarge->isHidden() == value;
    displayLarge_ = value;
    pnlSmall->setVisible(!value);
    pnlLarge->setVisible(value);
    updateTitleBar();
    // A floating window takes the size of its new display; asked for the display it shows
    // already (a window reopened at start), it keeps the size it was given.
    if (changed) {
        content_->adjustSize();
        if (isFloating())
            adjustSize();
    }
    if (OnDisplayChange)
        OnDisplayChange(this);
}

void TDockableForm::SetDisplayCaption(bool value)
{
    displayCaption_ = value;
    updateTitleBar();
}

void TDockableForm::setLargePanelBorder(bool value)
{
    pnlLarge->setFrameStyle(value ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
}

bool TDockableForm::largePanelBorder() const
{
    return pnlLarge->frameShape() != QFrame::NoFrame;
}

bool TDockableForm::inDropZone(const QRect& rect, const QPoint& p)
{
    const QRect zone(rect.left() + rect.width() / 5, rect.top() + rect.height() / 5,
                     rect.width() * 3 / 5, rect.height() * 3 / 5);
    return zone.contains(p);
}

bool TDockableForm::acceptsDrop(const QWidget* dragged, const QPoint& globalPos) const
{
    const auto* form = qobject_cast<const TDockableForm*>(dragged);
    if (!form || form == this || !dockSite_ || !isVisible())
        return false;
    return inDropZone(QRect(mapToGlobal(QPoint(0, 0)), size()), globalPos);
}

void TDockableForm::floatAtScreenRect()
{
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    if (TTabDockHost* host = tabHost())
        host->undockWindow(this);
    if (parentWidget() != owner_)
        setParent(owner_);
    if (!isFloating()) {
        if (owner_->dockWidgetArea(this) == Qt::NoDockWidgetArea)
            owner_->addDockWidget(Qt::LeftDockWidgetArea, this);
        setFloating(true);
    }
    dockSite_ = true;
    setLargePanelBorder(false);
    updateTitleBar();
    setGeometry(screenRect);
    show();
}

TTabDockHost* TDockableForm::dockClient(TDockableForm* dropped)
{
    if (!dropped || dropped == this || tabHost())
        return nullptr;
    const bool wasFloating = isFloating();
    const Qt::DockWidgetArea area = wasFloating ? Qt::NoDockWidgetArea : owner_->dockWidgetArea(this);

    auto* host = new TTabDockHost(owner_);
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    if (area == Qt::LeftDockWidgetArea) {
        // The group takes this window's place in its panel.
        owner_->splitDockWidget(this, host, Qt::Vertical);
    } else {
        owner_->addDockWidget(Qt::LeftDockWidgetArea, host);
        host->setFloating(true);
        host->setGeometry(screenRect.adjusted(0, 0, 0, host->tabRowHeight()));
    }
    host->dockWindow(this);
    host->dockWindow(dropped);
    host->show();
    return host;
}

void TDockableForm::closeEvent(QCloseEvent* event)
{
    if (OnCloseRequest && !Closing) {
        // The owner's command closes the window, so that its menu state follows.
        // Called once the close has been refused, so that the command may close the window.
        event->ignore();
        QMetaObject::invokeMethod(this, [this] {
            if (OnCloseRequest)
                OnCloseRequest(this);
        }, Qt::QueuedConnection);
        return;
    }
    if (TTabDockHost* host = tabHost())
        host->undockWindow(this);
    emit closed(this);
    event->accept();
}

bool TDockableForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        // While the window manager frames a window that was just mapped, the toolkit can read
        // the window's place before the frame has moved there and keep the screen's top left
        // corner as its place (its pop-up menus then open there). Asked again for the place it
        // shows at, the window manager answers with the place itself.
        if (firstPlace_ && isWindow()) {
            const QPoint place = *firstPlace_;
            firstPlace_.reset();
            QMetaObject::invokeMethod(
                this, [this, place] {
                    if (isFloating() && pos() != place)
                        move(place);
                },
                Qt::QueuedConnection);
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QWidget* title = titleBarWidget();
        titlePressed_ = mouse->button() == Qt::LeftButton && title && title->isVisible()
            && title->geometry().contains(mouse->position().toPoint());
        dragMoved_ = false;
        pressGlobal_ = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        if (!titlePressed_)
            break;
        const QPoint globalPos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (!dragMoved_ && (globalPos - pressGlobal_).manhattanLength() >= QApplication::startDragDistance())
            dragMoved_ = true;
        // Before the sites see the move, so that they show no marker of their own there.
        if (dragMoved_)
            updateDropMarker(globalPos);
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool deliberate = titlePressed_ && dragMoved_;
        titlePressed_ = false;
        dragMoved_ = false;
        const QPoint globalPos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (deliberate)
            updateDropMarker(globalPos);
        const QPointer<QDockWidget> target = dropTarget_;
        const bool result = QDockWidget::event(event);
        hideDropMarker();
        // A window dragged by its title and let go where the marker showed it in the middle of
        // another tool window joins it in a tab group; a click, or a drop anywhere else, never.
        if (deliberate && target && isFloating() && !tabHost()) {
            if (auto* form = qobject_cast<TDockableForm*>(target.data()))
                form->dockClient(this);
            else if (auto* host = qobject_cast<TTabDockHost*>(target.data()))
                host->dockWindow(this);
        }
        return result;
    }
    default:
        break;
    }
    return QDockWidget::event(event);
}

void TDockableForm::updateDropMarker(const QPoint& globalPos)
{
    QDockWidget* target = isFloating() && !tabHost() ? dockTargetAt(owner_, this, globalPos) : nullptr;
    if (!target) {
        hideDropMarker();
        return;
    }
    if (!areasBeforeMarker_) {
        areasBeforeMarker_ = allowedAreas();
        setAllowedAreas(Qt::NoDockWidgetArea);
    }
    if (!dropMarker_) {
        auto* marker = new QRubberBand(QRubberBand::Rectangle);
        marker->setObjectName(QStringLiteral("dropMarker"));
        dropMarker_ = marker;
    }
    dropMarker_->setGeometry(dropZoneOf(target));
    dropMarker_->show();
    dropMarker_->raise();
    dropTarget_ = target;
}

void TDockableForm::hideDropMarker()
{
    dropTarget_ = nullptr;
    if (dropMarker_)
        dropMarker_->hide();
    if (areasBeforeMarker_) {
        setAllowedAreas(*areasBeforeMarker_);
        areasBeforeMarker_.reset();
    }
}

void TDockableForm::setVisible(bool visible)
{
    // A window shown floating for the first time, at no place of its own, goes where it covers
    // no other tool window while the work area has room (rows from the top right). It is placed
    // before it shows: moved while it is mapped, the window manager puts it there but the
    // toolkit keeps the place it was mapped at as the window's own, and reckons the places of
    // its pop-up menus from there (they opened at the screen's top left corner).
    if (visible && !shownBefore_ && isFloating() && !testAttribute(Qt::WA_Moved)) {
        // At the size it shows with: what showing does first (polish, layout, a window never
        // sized takes the size it asks for).
        ensurePolished();
        if (layout())
            layout()->activate();
        if (!testAttribute(Qt::WA_Resized)) {
            adjustSize();
            setAttribute(Qt::WA_Resized, false);
        }
        if (const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen()) {
            QList<QRect> taken;
            if (owner_)
                for (QDockWidget* other : owner_->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
                    if (other != this && other->isFloating() && other->isVisible())
                        taken << other->frameGeometry();
            firstPlace_ = kivo::shell::FirstOpeningPlace(screen->availableGeometry(), frameGeometry().size(), taken);
            move(*firstPlace_);
        }
    }
    QDockWidget::setVisible(visible);
}

void TDockableForm::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    shownBefore_ = true;
}

void TDockableForm::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    if (isFloating() && displayLarge_)
        undockedSize_ = size();
}

void UseNormalBarColours(QWidget* bar)
{
    // Every role set, so nothing is taken from the coloured window around the bar.
    const QPalette normal = QApplication::palette(bar);
    QPalette pal = bar->palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            pal.setColor(g, r, normal.color(g, r));
        }
    bar->setPalette(pal);
    bar->setAutoFillBackground(true);
}

QRect dropZoneOf(const QWidget* target)
{
    const QRect r(target->mapToGlobal(QPoint(0, 0)), target->size());
    return QRect(r.left() + r.width() / 5, r.top() + r.height() / 5, r.width() * 3 / 5, r.height() * 3 / 5);
}

QDockWidget* dockTargetAt(QMainWindow* owner, const QDockWidget* dragged, const QPoint& globalPos)
{
    if (!owner)
        return nullptr;
    for (TTabDockHost* host : owner->findChildren<TTabDockHost*>())
        if (host != dragged && host->isVisible() && host->acceptsDrop(dragged, globalPos))
            return host;
    for (TDockableForm* form : owner->findChildren<TDockableForm*>())
        if (form != dragged && !form->tabHost() && form->acceptsDrop(dragged, globalPos))
            return form;
    return nullptr;
}

#include "moc_DockForm.cpp"
