#include "shell/main/MDIChildForm.h"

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
    QMdiSubWindow* sub = area->addSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    return sub;
}

QMdiSubWindow* TMDIChild::subWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}
