#pragma once

// The display of a pipeline: the audio that passes drawn into the audio window's paint box as
// an oscilloscope trace ("Audio"), a spectrum of 127 bars ("Spectrum") or a spectrogram that
// scrolls one column a buffer ("Spectrum Series"), with a caption at the top right ("Play ",
// "Record ", "Tuning "). It draws into a picture of its own and copies it onto the paint box.
// The filter calls it before or after filtering, the playback stage at the output; always on
// the pipeline's thread. Spectra come from the signal-processing library's FFT.

#include "audio/k4audio_base.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>

#include <array>

namespace kivo::audio {

class TK4AudioPainter : public TK4AudioDisplay {
public:
    static constexpr int kPoints = 2048;
    static constexpr int kBars = 127;
    static constexpr int kSpectrogramRows = 126;

    // Takes the container's paint box at once when it has one.
    explicit TK4AudioPainter(TK4AudioContainer* container);
    ~TK4AudioPainter() override;

    // Sizes the picture to the paint box: H = height - 2, W = width, and the scales of the
    // scope (255 div H for 8-bit audio, 65535 div H for 16-bit).
    void SetPaintBox(TK4PaintBox* paintBox) override;
    void SetTraceColour(const QColor& colour) override { trace_ = colour; }
    void SetBackground(const QColor& colour) override { background_ = colour; }
    void SetBits(int bits) override { bits_ = bits; }
    void SetSampleRate(int rate) override { rate_ = rate; }

    // Open takes the caption of the container's mode; Close gives the paint box its colour back.
    void Open() override;
    void Close() override;

    void DrawScope(const char* buffer, int count) override;
    void DrawSpectrum(const char* buffer, int count, bool series) override;
    // The picture, or the paint box, filled with the background.
    void ClearBitmap();
    void ClearPaintBox() override;

    // What was drawn last, and what it was drawn from.
    const QImage& Bitmap() const { return bitmap_; }
    int DrawHeight() const { return h_; }
    int DrawWidth() const { return w_; }
    QString Caption() const { return caption_; }
    const std::array<int, kBars>& Bars() const { return bars_; }
    int BinsPerBar() const { return binsPerBar_; }
    int FftLength() const { return fftLength_; }
    double HzPerBin() const { return hzPerBin_; }
    // The bars drawn as 1000 Hz markers in the last spectrum view.
    const QList<int>& Markers() const { return markers_; }

    // The colour of a spectrogram level.
    static QColor LevelColour(int level);
    // Where the next spectrogram column goes (one position for the whole program, so that a
    // new pipeline goes on where the last one stopped).
    static int SpectrogramColumn();

private:
    // The spectrum's 127 bars of one buffer, by the library; false (logged) when it failed.
    bool computeBars(const char* buffer, int count);
    void drawBars();
    void drawSpectrogramColumn();
    void finish();

    QPointer<TK4PaintBox> paintBox_;
    QColor savedColour_;
    QImage bitmap_;
    int h_ = 0;
    int w_ = 0;
    int scale8_ = 1;
    int scale16_ = 1;
    int maxPoints_ = 0;
    int bits_ = 16;
    int rate_ = 11025;
    QColor trace_ = QColor(0, 255, 0);
    QColor background_ = Qt::black;
    QString caption_;
    std::array<int, kPoints> pointY_ {};
    std::array<int, kBars> bars_ {};
    int binsPerBar_ = 0;
    int fftLength_ = 0;
    double hzPerBin_ = 0;
    QList<int> markers_;
};

} // namespace kivo::audio
