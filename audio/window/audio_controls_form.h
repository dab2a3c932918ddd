#pragma once

// The floating "Audio Controls" of the audio window's small display: a control frame of its
// own in a small tool window. The window listens to its frame as to the large display's; it
// tells where it was when it is hidden or closed, so that it opens there again.

#include "audio/window/audio_controls.h"

#include <QPoint>
#include <QWidget>

namespace kivo::audio {

class Taudiocontrolsform : public QWidget {
    Q_OBJECT

public:
    // A tool window above `owner`, at `at` (left and top of its frame).
    Taudiocontrolsform(QWidget* owner, QPoint at);

    Taudiocontrols* controls = nullptr;

signals:
    // Hidden or closed, at `at` (left and top of its frame).
    void Hidden(QPoint at);

protected:
    void hideEvent(QHideEvent* event) override;
};

} // namespace kivo::audio
