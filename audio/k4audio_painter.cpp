#include "audio/k4audio_painter.h"

#include "audio/k4audio_paintbox.h"
#include "audio/k4audioclasses_2.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/activity_log.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace kivo::audio {

namespace {

const QColor kAqua(0, 255, 255);
const QColor kTeal(0, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);

// The spectrogram's place, shared by every display of the program.
struct SpectrogramState {
    int column = 0;
    int columnWidth = 1;
    bool lastWasSeries = false;
};

SpectrogramState& spectrogram()
{
    static SpectrogramState state;
    return state;
}

std::int16_t sample16(const char* buffer, int i)
{
    return std::int16_t(std::uint8_t(buffer[2 * i]) | (std::uint8_t(buffer[2 * i + 1]) << 8));
}

} // namespace

TK4AudioPainter::TK4AudioPainter(TK4AudioContainer* container)
    : TK4AudioDisplay(container)
{
    if (container_ && container_->PaintBox())
        SetPaintBox(container_->PaintBox());
}

TK4AudioPainter::~TK4AudioPainter() = default;

void TK4AudioPainter::SetPaintBox(TK4PaintBox* paintBox)
{
    paintBox_ = paintBox;
    if (!paintBox) {
        h_ = w_ = maxPoints_ = 0;
        bitmap_ = QImage();
        return;
    }
    h_ = std::max(paintBox->Height() - 2, 0);
    w_ = std::max(paintBox->Width(), 0);
    scale8_ = h_ > 0 ? std::max(255 / h_, 1) : 1;
    scale16_ = h_ > 0 ? std::max(65535 / h_, 1) : 1;
    maxPoints_ = std::min(w_, kPoints);
    bitmap_ = paintBox->Size().isEmpty() ? QImage() : QImage(paintBox->Size(), QImage::Format_RGB32);
    if (!bitmap_.isNull())
        bitmap_.fill(background_);
    savedColour_ = paintBox->Colour();
}

void TK4AudioPainter::Open()
{
    caption_.clear();
    if (container_ && container_->Mode() == TAudioMode::Play)
        caption_ = QStringLiteral("Play ");
    else if (container_ && container_->Mode() == TAudioMode::Record)
        caption_ = QStringLiteral("Record ");
    open_ = true;
}

void TK4AudioPainter::Close()
{
    if (paintBox_)
        paintBox_->SetColour(savedColour_);
    open_ = false;
}

void TK4AudioPainter::ClearBitmap()
{
    if (!bitmap_.isNull())
        bitmap_.fill(background_);
}

void TK4AudioPainter::ClearPaintBox()
{
    if (paintBox_)
        paintBox_->Fill(background_);
}

void TK4AudioPainter::finish()
{
    if (bitmap_.isNull())
        return;
    const QString text = container_ && container_->Tuning() ? QStringLiteral("Tuning ")
        : !caption_.isEmpty()                                 ? caption_
                                                              : QString(15, u' ');
    {
        QPainter p(&bitmap_);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(9);
        p.setFont(font);
        p.setPen(kYellow);
        const QFontMetrics metrics(font, &bitmap_);
        const int width = metrics.horizontalAdvance(text);
        p.drawText(QRect(w_ - width, 2, width, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }
    if (paintBox_)
        paintBox_->ShowPicture(bitmap_);
}

void TK4AudioPainter::DrawScope(const char* buffer, int count)
{
    if (bitmap_.isNull() || !buffer || count <= 0)
        return;
    int n = 0;
    if (bits_ == 8) {
        n = std::min(count, maxPoints_);
        for (int i = 0; i < n; ++i)
            pointY_[std::size_t(i)] = std::uint8_t(buffer[i]) / scale8_;
    } else {
        n = std::min(count / 2, maxPoints_);
        for (int i = 0; i < n; ++i)
            pointY_[std::size_t(i)] = (sample16(buffer, i) + 32767) / scale16_;
    }
    ClearBitmap();
    if (n > 0) {
        QPainter p(&bitmap_);
        const bool monitoring = container_ && container_->Mode() == TAudioMode::Monitor;
        p.setPen(QPen(monitoring ? trace_ : kAqua, 1));
        QPolygon line(n);
        for (int i = 0; i < n; ++i)
            line.setPoint(i, i, pointY_[std::size_t(i)]);
        p.drawPolyline(line);
    }
    finish();
}

bool TK4AudioPainter::computeBars(const char* buffer, int count)
{
    TDsxLibrary* dsx = container_ ? &container_->Dsx() : nullptr;
    const int s = bits_ == 8 ? count : count / 2;
    if (s <= 0)
        return false;
    int order = int(std::lround(std::log2(double(s))));
    order = std::min(order, 20);
    if (order < 10)
        order = 10;
    const int n = 1 << order;
    fftLength_ = n;
    if (!dsx || !dsx->nspsMalloc || !dsx->nspcMalloc || !dsx->nspFree || !dsx->nspsRealFftNip || !dsx->nspcbPowerSpectr) {
        LogError(OperationError(QStringLiteral("the signal-processing library is not loaded")),
                 QStringLiteral("DrawSpectrumFromNSP"));
        return false;
    }
    float* samples = dsx->nspsMalloc(n);
    SCplx* spectrum = dsx->nspcMalloc(n / 2 + 1);
    float* power = dsx->nspsMalloc(n / 2);
    bool ok = false;
    try {
        if (!samples || !spectrum || !power)
            throw OutOfMemoryError(QStringLiteral("no buffers for the spectrum"));
        const int used = std::min(s, n);
        for (int i = 0; i < used; ++i)
            samples[i] = bits_ == 8 ? float(std::uint8_t(buffer[i])) - 127.0f : float(sample16(buffer, i));
        // What the buffer lacks is silence.
        for (int i = used; i < n; ++i)
            samples[i] = 0.0f;
        if (dsx->nspsRealFftNip(samples, spectrum, order, NSP_Forw) != NSP_StsOk
            || dsx->nspcbPowerSpectr(spectrum, power, n / 2) != NSP_StsOk)
            throw OperationError(QStringLiteral("the FFT failed"));
        hzPerBin_ = double(rate_) / n;
        const double a = (bits_ == 8 ? 127.0 : 32767.0) * n;
        binsPerBar_ = (n / 2) / 128;
        for (int j = 0; j < kBars; ++j) {
            long sum = 0;
            for (int k = j * binsPerBar_; k < (j + 1) * binsPerBar_; ++k)
                sum += std::lrint(20 * std::log10(std::max(1.0, std::sqrt(double(power[k]) / a))));
            bars_[std::size_t(j)] = int(sum / binsPerBar_);
        }
        ok = true;
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("DrawSpectrumFromNSP"));
    }
    dsx->nspFree(samples);
    dsx->nspFree(spectrum);
    dsx->nspFree(power);
    return ok;
}

void TK4AudioPainter::DrawSpectrum(const char* buffer, int count, bool series)
{
    if (bitmap_.isNull() || !buffer || count <= 0)
        return;
    if (!computeBars(buffer, count))
        return;
    SpectrogramState& state = spectrogram();
    if (!series) {
        ClearBitmap();
        drawBars();
    } else {
        if (!state.lastWasSeries)
            ClearBitmap();
        drawSpectrogramColumn();
    }
    state.lastWasSeries = series;
    finish();
}

void TK4AudioPainter::drawBars()
{
    QPainter p(&bitmap_);
    const int barWidth = w_ <= 230.4 ? 1 : 2;
    const bool monitoring = container_ && container_->Mode() == TAudioMode::Monitor;
    const QColor barColour = !monitoring ? kAqua : container_ && container_->ExternalSource() ? kGreen : kRed;
    markers_.clear();
    double threshold = 1000;
    for (int j = 0; j < kBars; ++j) {
        const int x = j * barWidth;
        if (j * binsPerBar_ * hzPerBin_ >= threshold) {
            // A dotted line marks each 1000 Hz.
            threshold += 1000;
            markers_ << j;
            for (int y = 0; y < h_; y += 2)
                if (x < bitmap_.width() && y < bitmap_.height())
                    bitmap_.setPixelColor(x, y, kTeal);
            continue;
        }
        const int height = bars_[std::size_t(j)];
        if (height > 0)
            p.fillRect(x, h_ - height, barWidth, height, barColour);
    }
}

void TK4AudioPainter::drawSpectrogramColumn()
{
    SpectrogramState& state = spectrogram();
    const int x = state.column;
    if (h_ > 0) {
        if (kSpectrogramRows > h_) {
            // Rows of k bars each, as far as the rows go.
            const int k = kSpectrogramRows / h_;
            for (int i = 0; i < h_ - k; ++i) {
                if (i % k != 0)
                    continue;
                int sum = 0;
                for (int j = i; j < i + k; ++j)
                    sum += bars_[std::size_t(j)];
                if (x < bitmap_.width() && h_ - i < bitmap_.height())
                    bitmap_.setPixelColor(x, h_ - i, LevelColour(sum / k));
            }
        } else {
            // A paint box taller than the bars: each bar takes its share of the rows.
            for (int i = 0; i < h_; ++i) {
                const int bar = i * kSpectrogramRows / h_;
                if (x < bitmap_.width() && h_ - i < bitmap_.height())
                    bitmap_.setPixelColor(x, h_ - i, LevelColour(bars_[std::size_t(bar)]));
            }
        }
    }
    state.column += state.columnWidth + 1;
    if (state.column >= w_)
        state.column = 0;
    // The cursor: where the next column goes, and the one after.
    QPainter p(&bitmap_);
    p.fillRect(state.column, 0, 2, h_, Qt::black);
}

QColor TK4AudioPainter::LevelColour(int level)
{
    if (level < 5)
        return QColor(0, 0, 0);
    if (level < 10)
        return QColor(64, 64, 64);
    if (level < 15)
        return QColor(0, 0, 128);
    if (level < 20)
        return QColor(0, 0, 255);
    if (level < 25)
        return QColor(0, 255, 0);
    if (level < 30)
        return QColor(255, 255, 0);
    if (level < 35)
        return QColor(0, 255, 0);
    if (level < 40)
        return QColor(128, 0, 0);
    if (level < 50)
        return QColor(255, 0, 0);
    return QColor(255, 255, 255);
}

int TK4AudioPainter::SpectrogramColumn()
{
    return spectrogram().column;
}

} // namespace kivo::audio
