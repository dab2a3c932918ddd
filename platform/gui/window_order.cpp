/*
 * Restores a window's stacking above its owner when the window was shown before its owner reached
 * the desktop. KeepAboveOwnerOnceMapped gives the owner its native window and leaves at once if
 * that window is already exposed. Otherwise it attaches one TRemapOnOwnerExposed per window to the
 * owner's QWindow. That object filters the owner's events and, at the owner's first real exposure,
 * hides the window, sets the owner as its transient parent and shows it again, then deletes
 * itself.
 */
#include "platform/gui/window_order.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kivo {

namespace {

// Waits for the owner's first exposure, then maps the window again; ends itself.
class TRemapOnOwnerExposed : public QObject {
public:
    TRemapOnOwnerExposed(QWidget* window, QWindow* owner)
        : QObject(owner)
        , window_(window)
    {
        setObjectName(QStringLiteral("kivoRemapOnOwnerExposed"));
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed only on the owner's QWindow, so `watched` is always that window.
        auto* owner = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && owner->isExposed()) {
            owner->removeEventFilter(this);
            if (window_ && window_->isVisible()) {
                // The geometry is kept across hide and show so the window comes back at its place
                // and size.
                const QRect geometry = window_->geometry();
                window_->hide();
                if (window_->windowHandle())
                    window_->windowHandle()->setTransientParent(owner);
                window_->setGeometry(geometry);
                window_->show();
            }
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void KeepAboveOwnerOnceMapped(QWidget* window, QWidget* owner)
{
    if (!window || !owner || !window->isWindow())
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    owner = owner->window();
    // winId() creates the owner's native window, so windowHandle() is not null even before the
    // owner is shown.
    owner->winId();
    QWindow* ownerWindow = owner->windowHandle();
    if (!ownerWindow || ownerWindow->isExposed())
        return;
    // One wait per window.
    for (auto* wait : ownerWindow->findChildren<QObject*>(QStringLiteral("kivoRemapOnOwnerExposed"),
                                                         Qt::FindDirectChildrenOnly))
        if (wait->property("kivoWindow").value<QObject*>() == window)
            return;
    auto* wait = new TRemapOnOwnerExposed(window, ownerWindow);
    // Records which window this wait is for; the duplicate check above reads it.
    wait->setProperty("kivoWindow", QVariant::fromValue<QObject*>(window));
}

} // namespace kivo
