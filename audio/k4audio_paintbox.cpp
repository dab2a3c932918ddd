#include "audio/k4audio_paintbox.h"

namespace kivo::audio {

TK4PaintBox::TK4PaintBox(QSize size, QObject* parent)
    : QObject(parent)
    , size_(size)
{
}

void TK4PaintBox::SetColour(const QColor& colour)
{
    colour_ = colour;
    picture_ = QImage();
    emit Changed();
}

void TK4PaintBox::ShowPicture(const QImage& picture)
{
    picture_ = picture;
    emit Changed();
}

void TK4PaintBox::Fill(const QColor& colour)
{
    if (size_.isEmpty())
        return;
    QImage filled(size_, QImage::Format_RGB32);
    filled.fill(colour);
    ShowPicture(filled);
}

} // namespace kivo::audio

#include "moc_k4audio_paintbox.cpp"
