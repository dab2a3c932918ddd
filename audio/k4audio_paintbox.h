#pragma once

// The audio window's paint box as a pipeline sees it: its size, its colour, and the picture the
// display last copied onto it. The window gives it the size of its control and shows what it
// holds (audio/gui/k4audio_paintbox_view.h); the pipeline never touches a widget.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>

namespace kivo::audio {

class TK4PaintBox : public QObject {
    Q_OBJECT

public:
    explicit TK4PaintBox(QSize size = QSize(), QObject* parent = nullptr);

    QSize Size() const { return size_; }
    void SetSize(QSize size) { size_ = size; }
    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }

    // Its own colour; setting it wipes what was drawn, and it shows the colour.
    QColor Colour() const { return colour_; }
    void SetColour(const QColor& colour);

    // The picture copied onto it; null while it shows its colour.
    const QImage& Picture() const { return picture_; }
    // A drawing copied onto it.
    void ShowPicture(const QImage& picture);
    // Painted all over in a colour (its own colour stays).
    void Fill(const QColor& colour);

signals:
    // What it shows changed.
    void Changed();

private:
    QSize size_;
    QColor colour_ = Qt::black;
    QImage picture_;
};

} // namespace kivo::audio
