#pragma once

// The audio window's paint box: a control that shows what a pipeline's display drew into its
// TK4PaintBox, and gives the paint box its size.

#include "audio/k4audio_paintbox.h"

#include <QPointer>
#include <QWidget>

namespace kivo::audio {

class TK4PaintBoxView : public QWidget {
    Q_OBJECT

public:
    explicit TK4PaintBoxView(TK4PaintBox* paintBox, QWidget* parent = nullptr);

    TK4PaintBox* PaintBox() const { return paintBox_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<TK4PaintBox> paintBox_;
};

} // namespace kivo::audio
