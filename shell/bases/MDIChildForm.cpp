#include "shell/bases/MDIChildForm.h"

#include <QMdiArea>

TMDIChild::TMDIChild(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Purple until the window paints its own contents, so an unfinished window stands out.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x00, 0x80));
    setPalette(pal);
}

TMDIChild::~TMDIChild() = default;

QMdiSubWindow* TMDIChild::showIn(QMdiArea* area)
{
    // A window that chose its size keeps it (the frame would otherwise shrink it to its
    // contents' hint), as far as the work area holds it.
    const bool sized = testAttribute(Qt::WA_Resized);
    const QSize wanted = size();
    QMdiSubWindow* sub = area->addSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    if (sized) {
        const QSize frame = sub->size() - size();
        sub->resize((wanted + frame).boundedTo(area->viewport()->size()).expandedTo(sub->minimumSizeHint()));
    }
    return sub;
}

QMdiSubWindow* TMDIChild::subWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

#include "moc_MDIChildForm.cpp"
