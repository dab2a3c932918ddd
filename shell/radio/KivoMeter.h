#pragma once

// ThvKivoMeter: the signal meter of the radio window's large display. A bar of up to 15
// segments with the S-unit text beside it, a trace of the signal level scrolling to the left,
// the tuned frequency in large figures, the frequency being typed, and the "Mute" and
// "Audio Delayed" indications. The bar and the trace are drawn into an off-screen bitmap, which
// each paint copies to the screen in one go before the texts are drawn over it.
//
// The level runs from MinPos to MaxPos (0..149 as the radio window uses it; a driver reports
// 0..150). The S-index is (level + 5) div 10: 1..9 "S1".."S9", 10 "S9+5", 11 "S9+10",
// 12 "S9+20", 13 "S9+30", 14 "S9+40", 15 "S9+60"; each index lights one segment, green up to
// S9 and red above.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QTimer;

namespace kivo::radio {

class ThvKivoMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 15;
    static constexpr int kTimerPeriodMs = 250;

    explicit ThvKivoMeter(QWidget* parent = nullptr);
    ~ThvKivoMeter() override;

    // The S-index of a level and the text of an S-index (empty outside 1..15).
    static int SIndexOf(int position);
    static QString STextOf(int sIndex);

    // ---- properties; every setter stores the value and repaints
    bool Active() const { return active_; } // stored only
    void SetActive(bool active) { active_ = active; }
    int Position() const { return position_; }
    // Takes the level; redraws at once unless the meter's timer redraws.
    void SetPosition(int position);
    int MinPos() const { return minPos_; }
    int MaxPos() const { return maxPos_; }
    // False, and nothing changes, when MaxPos would lie below MinPos.
    bool SetMinPos(int minPos);
    bool SetMaxPos(int maxPos);
    // 0: a redraw with every new level; above 0: a redraw every 250 ms on the meter's timer.
    // The timer rests while its redraws would leave the picture as it is, and starts again
    // with the next level or change of the picture.
    int Interval() const { return interval_; }
    void SetInterval(int interval);
    // Whether the meter redraws on its timer (resting or not).
    bool TimerRunning() const;
    QColor Color() const { return color_; } // background
    void SetColor(const QColor& color);
    QColor ColorLine() const { return colorLine_; } // trace and S-text
    void SetColorLine(const QColor& color);
    QColor ColorText() const { return colorText_; } // frequency and entry
    void SetColorText(const QColor& color);
    QString FreqString() const { return freqString_; }
    void SetFreqString(const QString& text);
    QString EnterString() const { return enterString_; }
    void SetEnterString(const QString& text);
    QString FreqFont() const { return freqFont_; }
    void SetFreqFont(const QString& family);
    QString EnterFont() const { return enterFont_; }
    void SetEnterFont(const QString& family);
    // Pixels the trace scrolls with each redraw; false, and nothing changes, for a negative one.
    int Shift() const { return shift_; }
    bool SetShift(int shift);
    bool MeterOn() const { return meterOn_; } // draw the bar
    void SetMeterOn(bool on);
    bool ScopeOn() const { return scopeOn_; } // draw the trace
    void SetScopeOn(bool on);
    bool Muted() const { return muted_; }
    void SetMuted(bool muted);
    int Latency() const { return latency_; } // not 0: "Audio Delayed"
    void SetLatency(int latency);

    // One redraw of the bar and the trace, then a paint of what changed and OnUpdate. A redraw
    // that would leave the picture as it is (the same S-index, and a level that has stayed
    // put while the flat trace crossed the whole scope) draws, paints and signals nothing, and
    // answers false.
    bool DrawMeter();
    // Fills the whole bitmap with Color.
    void ClearScope();

    // ---- what the meter shows now
    int SIndex() const { return sIndex_; }
    QString SText() const { return STextOf(sIndex_); }
    // "Mute", "Mute Audio Delayed", " Audio Delayed" or empty.
    QString StatusText() const;
    int TraceY() const { return traceY_; }
    const QImage& Bitmap() const { return bitmap_; }
    // The layout of the last size change: the bar strip, one segment's width, the scope area
    // (rectangles whose right and bottom edges lie outside them), the three font sizes.
    QRect BarStrip() const { return strip_; }
    int SegmentWidth() const { return segmentWidth_; }
    QRect ScopeArea() const { return scope_; }
    int FreqFontSize() const { return freqSize_; }
    int EntryFontSize() const { return entrySize_; }
    int STextFontSize() const { return sSize_; }

    QSize sizeHint() const override { return {240, 120}; }

signals:
    // After every redraw.
    void OnUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    void updateTrace();
    // A tick of the timer: a redraw, and a rest once it drew nothing.
    void tick();
    // Starts the resting timer again: the next tick has something to draw.
    void wake();
    // The next redraw draws everything again (the picture or its colours changed).
    void redrawAll();
    // Where the S-text is painted.
    QRect sTextArea() const;

    bool active_ = false;
    int position_ = 0;
    int minPos_ = 0;
    int maxPos_ = 149;
    int interval_ = 50;
    QColor color_ = Qt::black;
    QColor colorLine_ = Qt::yellow;
    QColor colorText_;
    QString freqString_;
    QString enterString_;
    QString freqFont_ = QStringLiteral("Arial");
    QString enterFont_ = QStringLiteral("Arial");
    int shift_ = 2;
    bool meterOn_ = true;
    bool scopeOn_ = true;
    bool muted_ = false;
    int latency_ = 0;

    QTimer* timer_ = nullptr;
    QImage bitmap_;
    QRect strip_;
    int segmentWidth_ = 0;
    QRect scope_;
    int traceY_ = 0;
    int olderY_ = 0;
    int previousY_ = 0;
    bool firstPoint_ = true;
    int sIndex_ = 0;
    // What the bitmap shows: the S-index of its bar (kNoneDrawn: none yet), and how many
    // redraws in a row drew the trace flat at one height.
    static constexpr int kNoneDrawn = -1000000;
    int drawnSIndex_ = kNoneDrawn;
    int flatRedraws_ = 0;
    int freqSize_ = 24;
    int entrySize_ = 10;
    int sSize_ = 9;
};

} // namespace kivo::radio
