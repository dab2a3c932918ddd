#pragma once

// The audio window's control frame: the tape buttons (Play, Pause, Stop, Record), the sliders
// of the noise reduction (depth and level) and of the band-pass (low and high cut), and the
// buttons that drop down the DSP and band-pass menus. One sits in the window's large display,
// another in the floating controls of the small display; the window listens to both.

#include "audio/window/audio_window_model.h"

#include <QWidget>

class QMenu;
class QSlider;
class QToolButton;

namespace kivo::audio {

class Taudiocontrols : public QWidget {
    Q_OBJECT

public:
    explicit Taudiocontrols(QWidget* parent = nullptr);

    // The tape buttons that can be pressed (a set of TTapeButton).
    void SetEnabledButtons(unsigned buttons);
    unsigned EnabledButtons() const;
    QToolButton* TapeButton(TTapeButton button) const;

    // The sliders' positions without their change signals.
    void ShowSliders(int depth, int levelPosition, int lowCut, int highCut);

    // The drop-down menus of the two buttons (the window's, moved between the frames).
    void SetMenus(QMenu* dsp, QMenu* bandPass);

    QWidget* navTape = nullptr;
    QSlider* trackDSPA = nullptr;  // 1 .. 10: depth
    QSlider* trackDSPB = nullptr;  // 1 .. 100: level = maximum - position
    QSlider* trackLowF = nullptr;  // 10 .. 5000 Hz
    QSlider* trackHighF = nullptr; // 100 .. 5500 Hz
    QToolButton* btnDSP = nullptr;
    QToolButton* btnBP = nullptr;

signals:
    // A tape button was clicked.
    void TapeClicked(kivo::audio::TTapeButton button);

private:
    void updateHints();

    QToolButton* tape_[4] {};
};

// A slider's hint: the text and the position ("#0", or "#,##0" with thousands separated).
QString SliderHint(const QString& text, int position, bool thousands);

} // namespace kivo::audio
