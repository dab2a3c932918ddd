#include "audio/gui/paintbox_view.h"

#include "audio/k4audio_paintbox.h"

#include <QPainter>
#include <QResizeEvent>

namespace kivo::audio {

TK4PaintBoxView::TK4PaintBoxView(TK4PaintBox* paintBox, QWidget* parent)
    : QWidget(parent)
    , paintBox_(paintBox)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (paintBox) {
        connect(paintBox, &TK4PaintBox::Changed, this, qOverload<>(&QWidget::update));
        if (!paintBox->Size().isEmpty())
            resize(paintBox->Size());
    }
}

void TK4PaintBoxView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!paintBox_) {
        p.fillRect(rect(), palette().window());
        return;
    }
    p.fillRect(rect(), paintBox_->Colour());
    if (!paintBox_->Picture().isNull())
        p.drawImage(0, 0, paintBox_->Picture());
}

void TK4PaintBoxView::resizeEvent(QResizeEvent* event)
{
    if (paintBox_)
        paintBox_->SetSize(event->size());
    QWidget::resizeEvent(event);
}

} // namespace kivo::audio

#include "moc_paintbox_view.cpp"
