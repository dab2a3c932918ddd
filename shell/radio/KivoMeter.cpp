/*
 * Draws the signal meter in two layers: setters change state and either ask for a plain repaint
 * (texts, painted fresh over the bitmap in paintEvent) or mark the bitmap for redrawing
 * (redrawAll, updateTrace, wake). DrawMeter renders the bar and scrolls the trace inside bitmap_;
 * SetPosition calls it directly when the interval is 0, otherwise the timer's tick does. A redraw
 * that changes nothing returns false and stops the timer, and wake starts it again. layOut derives
 * the geometry and font sizes from the widget size and keeps the bitmap the same size as the
 * widget.
 */
#include "shell/radio/KivoMeter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kivo::radio {

namespace {

// Rectangles are kept as left, top, right, bottom with the right and bottom edges outside.
QRect ltrb(int left, int top, int right, int bottom)
{
    // Turns the exclusive right and bottom edges into a size: ltrb(1, 1, 200, 5) is 199 wide and 4
    // high.
    return QRect(left, top, right - left, bottom - top);
}
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

const QColor kSegmentLow(0x00, 0x80, 0x00);  // green, up to S9
const QColor kSegmentHigh(0xFF, 0x00, 0x00); // red, above S9
const QString kWidestFrequency = QStringLiteral("10,000.000");
const QString kWidestSText = QStringLiteral("S9+30");
const QString kSTextFont = QStringLiteral("Arial");
constexpr int kStatusFontSize = 8;

QFont fontOf(const QString& family, int points)
{
    QFont font(family);
    font.setPointSize(points);
    return font;
}

// The largest size from `start` down to `least` at which `text` fits `width`.
int fittingSize(const QString& family, const QString& text, int width, int start, int least)
{
    int size = start;
    // Gives up at `least` even when the text is still too wide there.
    while (size > least && QFontMetrics(fontOf(family, size)).horizontalAdvance(text) > width)
        --size;
    return size;
}

} // namespace

ThvKivoMeter::ThvKivoMeter(QWidget* parent)
    : QWidget(parent)
    , colorText_(palette().color(QPalette::WindowText))
    , timer_(new QTimer(this))
{
    timer_->setInterval(kTimerPeriodMs);
    connect(timer_, &QTimer::timeout, this, &ThvKivoMeter::tick);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sizes the widget and lays it out before the first draw, so the bitmap exists; SetInterval
    // then starts the timer for the default interval of 50.
    resize(sizeHint());
    layOut();
    SetInterval(interval_);
}

ThvKivoMeter::~ThvKivoMeter() = default;

// Level 84 gives 8 (S8), 85 gives 9, 149 and 150 give 15, and 155 gives 16, which has no text.
int ThvKivoMeter::SIndexOf(int position)
{
    // Whole-number division towards zero, as the meter has always counted.
    return static_cast<int>((std::int64_t(position) + 5) / 10);
}

QString ThvKivoMeter::STextOf(int sIndex)
{
    static const char* const above[] = {"S9+5", "S9+10", "S9+20", "S9+30", "S9+40", "S9+60"};
    // Indexes 0 and below, and 16 and above, have no text.
    if (sIndex >= 1 && sIndex <= 9)
        return QStringLiteral("S%1").arg(sIndex);
    if (sIndex >= 10 && sIndex <= 15)
        return QString::fromLatin1(above[sIndex - 10]);
    return {};
}

// ---- properties ---------------------------------------------------------------------------------

void ThvKivoMeter::SetPosition(int position)
{
    position_ = position;
    updateTrace();
    // A new S-index restarts a resting timer; a moved trace does the same inside updateTrace.
    if (const int sIndex = SIndexOf(position); sIndex != sIndex_) {
        sIndex_ = sIndex;
        wake();
    }
    // With an interval of 0 this is the only place the level gets drawn.
    if (!TimerRunning())
        DrawMeter();
}

bool ThvKivoMeter::SetMinPos(int minPos)
{
    // Checked against the current maximum, so moving the range upward needs SetMaxPos first: with
    // 0..149, SetMinPos(200) fails until the maximum is at least 200.
    if (maxPos_ < minPos)
        return false;
    minPos_ = minPos;
    updateTrace();
    update();
    return true;
}

bool ThvKivoMeter::SetMaxPos(int maxPos)
{
    if (maxPos < minPos_)
        return false;
    maxPos_ = maxPos;
    updateTrace();
    update();
    return true;
}

void ThvKivoMeter::SetInterval(int interval)
{
    interval_ = interval;
    // The period is fixed; the interval only switches the timer.
    if (interval > 0)
        timer_->start();
    else
        timer_->stop();
}

bool ThvKivoMeter::TimerRunning() const
{
    // A timer that rests while the picture stays still runs all the same for the callers: the
    // next change is drawn on its next tick.
    return interval_ > 0;
}

void ThvKivoMeter::tick()
{
    // A tick that drew nothing stops the timer until wake starts it.
    if (!DrawMeter())
        timer_->stop();
}

void ThvKivoMeter::wake()
{
    // A meter with an interval of 0 never starts its timer from here.
    if (interval_ > 0 && !timer_->isActive())
        timer_->start();
}

void ThvKivoMeter::SetColor(const QColor& color)
{
    color_ = color;
    // The background and line colours are baked into the bitmap, so everything is drawn again.
    redrawAll();
    update();
}

void ThvKivoMeter::SetColorLine(const QColor& color)
{
    colorLine_ = color;
    redrawAll();
    update();
}

void ThvKivoMeter::SetColorText(const QColor& color)
{
    // The text colour is used only in paintEvent, so a repaint is enough.
    colorText_ = color;
    update();
}

void ThvKivoMeter::SetFreqString(const QString& text)
{
    if (freqString_ == text)
        return;
    freqString_ = text;
    update();
}

void ThvKivoMeter::SetEnterString(const QString& text)
{
    if (enterString_ == text)
        return;
    enterString_ = text;
    update();
}

void ThvKivoMeter::SetFreqFont(const QString& family)
{
    freqFont_ = family;
    // Font sizes are fitted per family, so the layout is worked out again.
    layOut();
    update();
}

void ThvKivoMeter::SetEnterFont(const QString& family)
{
    enterFont_ = family;
    layOut();
    update();
}

bool ThvKivoMeter::SetShift(int shift)
{
    if (shift < 0)
        return false;
    shift_ = shift;
    redrawAll();
    update();
    return true;
}

void ThvKivoMeter::SetMeterOn(bool on)
{
    meterOn_ = on;
    redrawAll();
    update();
}

void ThvKivoMeter::SetScopeOn(bool on)
{
    scopeOn_ = on;
    redrawAll();
    update();
}

void ThvKivoMeter::SetMuted(bool muted)
{
    if (muted_ == muted)
        return;
    muted_ = muted;
    update();
}

void ThvKivoMeter::SetLatency(int latency)
{
    if (latency_ == latency)
        return;
    latency_ = latency;
    update();
}

QString ThvKivoMeter::StatusText() const
{
    QString text;
    if (muted_)
        text = QStringLiteral("Mute");
    if (latency_ != 0)
        text += QStringLiteral(" Audio Delayed");
    return text;
}

// ---- layout and drawing -------------------------------------------------------------------------

void ThvKivoMeter::layOut()
{
    const int w = width();
    const int h = height();
    // At the default 240×120, w / 6 is 40: the strip runs from x 1 to 200, each of the 15 segments
    // is (240 − 40 − 1) / 15 = 13 wide, and the scope is rows 6 to 112.
    strip_ = ltrb(1, 1, w - w / 6, 5);
    segmentWidth_ = (w - w / 6 - 1) / kSegments;
    scope_ = ltrb(1, 6, w, h - 7);
    freqSize_ = fittingSize(freqFont_, kWidestFrequency, strip_.width(), 24, 10);
    entrySize_ = fittingSize(enterFont_, kWidestFrequency, strip_.width(), 10, 8);
    // The S-text gets the columns right of the strip: 40 at width 240.
    sSize_ = fittingSize(kSTextFont, kWidestSText, w - rightOf(strip_), 9, 4);
    // The picture so far stays where it was; what the new size adds is background.
    QImage resized(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    resized.fill(color_);
    if (!bitmap_.isNull()) {
        QPainter p(&resized);
        p.drawImage(0, 0, bitmap_);
    }
    bitmap_ = resized;
    // The scope's height changed, so the trace height is worked out again before everything is
    // redrawn.
    updateTrace();
    redrawAll();
}

void ThvKivoMeter::redrawAll()
{
    // No real S-index equals kNoneDrawn, and a flat count of 0 keeps the scope from counting as
    // still, so the next DrawMeter draws both.
    drawnSIndex_ = kNoneDrawn;
    flatRedraws_ = 0;
    wake();
}

QRect ThvKivoMeter::sTextArea() const
{
    // The whole top band as high as the S-text plus 2, which covers the S-text that paintEvent
    // draws there.
    return QRect(0, 0, width(), 2 + QFontMetrics(fontOf(kSTextFont, sSize_)).height());
}

void ThvKivoMeter::updateTrace()
{
    // In floating point: the share of the range is below 1.
    const double share = (double(maxPos_) - position_) / (double(maxPos_) - minPos_ + 1);
    // A level far outside the range only draws outside the scope.
    const double offset = std::clamp(share * (bottomOf(scope_) - scope_.y()), -1e6, 1e6);
    // With 0..149 and the scope at rows 6..112: level 149 gives share 0 and y 6; level 0 gives
    // 149/150 × 107 = 106.3, so y 112, the last row inside. The +1 in the denominator keeps the
    // lowest level inside the scope.
    const int y = scope_.y() + int(std::lround(offset));
    if (y != traceY_)
        wake();
    traceY_ = y;
}

bool ThvKivoMeter::DrawMeter()
{
    // A hidden meter learns of a new size only when shown; its bitmap follows the size anyway.
    if (bitmap_.size() != size())
        layOut();
    // Once the trace has been flat at one height across the whole scope, scrolling it gives
    // the same picture.
    const bool flat = olderY_ == previousY_ && previousY_ == traceY_;
    // At width 240 with shift 2, the scope counts as still after (240 + 4) / 2 = 122 flat redraws
    // in a row, about 30 s at 250 ms. A shift of 0 never lets it count as still.
    const bool scopeStays = !scopeOn_ || (!firstPoint_ && flat && shift_ > 0 && flatRedraws_ * shift_ >= width() + 2 * shift_);
    const bool barStays = sIndex_ == drawnSIndex_;
    if (scopeStays && barStays)
        return false;
    QRect changed;
    if (!barStays)
        changed = strip_.united(sTextArea());
    drawnSIndex_ = sIndex_;
    QPainter p(&bitmap_);
    // The strip is cleared and the bar drawn again from sIndex_ on every redraw, even when only
    // the scope moved.
    p.fillRect(strip_, color_);
    if (meterOn_) {
        // The strip holds 15 segments; a level above the range lights them all.
        for (int i = 1; i <= std::min(sIndex_, int(kSegments)); ++i) {
            const int left = strip_.x() + (i - 1) * segmentWidth_;
            // Each segment stops one pixel short of the next, leaving a gap; S-index 12 lights 9
            // green and 3 red segments.
            p.fillRect(ltrb(left, strip_.y(), left + segmentWidth_ - 1, bottomOf(strip_)), i <= 9 ? kSegmentLow : kSegmentHigh);
        }
    }
    if (scopeOn_) {
        const int w = width();
        const int top = scope_.y();
        const int bottom = bottomOf(scope_);
        // Scrolls the scope left by `shift_` within the bitmap; a shift as wide as the scope
        // copies nothing.
        if (shift_ > 0 && scope_.x() + shift_ < w) {
            const QImage moved = bitmap_.copy(ltrb(scope_.x() + shift_, top, w, bottom));
            p.drawImage(scope_.x(), top, moved);
        }
        // Clears the columns the scroll left free on the right, never left of the scope.
        p.fillRect(ltrb(std::max(w - shift_, scope_.x()), top, w, bottom), color_);
        changed = changed.united(ltrb(scope_.x(), top, w, bottom));
        // Counts flat redraws in a row; any move of the trace, and the first point, start the
        // count again.
        flatRedraws_ = !firstPoint_ && flat ? flatRedraws_ + 1 : 0;
        if (firstPoint_) {
            // The first point only seeds the history at the scope's bottom row and draws no line,
            // so the first drawn line rises from the bottom.
            olderY_ = previousY_ = bottom - 1;
            firstPoint_ = false;
        } else {
            p.setPen(QPen(colorLine_, 1));
            // The last two steps, each `shift_` wide and ending at the right edge; the older step
            // is drawn again over its scrolled copy.
            const QPoint points[] = {{w - 2 * shift_, olderY_}, {w - shift_, previousY_}, {w, traceY_}};
            p.drawPolyline(points, 3);
            olderY_ = previousY_;
            previousY_ = traceY_;
        }
    }
    p.end();
    // Only the changed area is repainted; paintEvent then redraws the texts inside it.
    update(changed);
    emit OnUpdate();
    return true;
}

void ThvKivoMeter::ClearScope()
{
    // ClearScope may run before the widget has seen its resize, so the bitmap is first fitted to
    // the size.
    if (bitmap_.size() != size())
        layOut();
    // The trace's history is kept, so the next line continues from the last height.
    bitmap_.fill(color_);
    redrawAll();
    update();
}

void ThvKivoMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void ThvKivoMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, bitmap_);

    const QFont freq = fontOf(freqFont_, freqSize_);
    const QFontMetrics freqMetrics(freq);
    const int freqTop = bottomOf(strip_) + 1;
    p.setFont(freq);
    p.setPen(colorText_);
    // The frequency's first line begins one pixel below the strip.
    p.drawText(1, freqTop + freqMetrics.ascent(), freqString_);

    // The entry ends where the frequency ends, one line below it.
    const QFont entry = fontOf(enterFont_, entrySize_);
    const QFontMetrics entryMetrics(entry);
    const int freqEnd = 1 + freqMetrics.horizontalAdvance(freqString_);
    p.setFont(entry);
    // Right-aligned to the frequency's end: a 100-pixel frequency ends at x 101, so a 40-pixel
    // entry starts at x 61.
    p.drawText(freqEnd - entryMetrics.horizontalAdvance(enterString_), freqTop + freqMetrics.height() + entryMetrics.ascent(),
               enterString_);

    const QString status = StatusText();
    if (!status.isEmpty()) {
        const QFont font = fontOf(enterFont_, kStatusFontSize);
        const QFontMetrics metrics(font);
        p.setFont(font);
        p.setPen(Qt::yellow);
        // Always 8 pt in the entry's family, in yellow, on the widget's bottom line.
        p.drawText(4, height() - 1 - metrics.descent(), status);
    }

    if (scopeOn_ || meterOn_) {
        const QString sText = SText();
        const QFont font = fontOf(kSTextFont, sSize_);
        const QFontMetrics metrics(font);
        p.setFont(font);
        p.setPen(colorLine_);
        // Right-aligned 2 pixels from the right edge at the top, whenever either the bar or the
        // scope is shown.
        p.drawText(width() - 2 - metrics.horizontalAdvance(sText), 1 + metrics.ascent(), sText);
    }
}

} // namespace kivo::radio

#include "moc_KivoMeter.cpp"
