// The signal meter, drawn off screen: its layout, its bar and S-text at several levels, its trace,
// its indications, and its redraw on every level or on its own timer.

#include "shell/radio/KivoMeter.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using kivo::radio::ThvKivoMeter;

namespace {

const QColor kLow(0x00, 0x80, 0x00);
const QColor kHigh(0xFF, 0x00, 0x00);

// The colour in the middle of segment i (1..15) of the bitmap.
QColor segment(const ThvKivoMeter& m, int i)
{
    const int x = m.BarStrip().x() + (i - 1) * m.SegmentWidth() + m.SegmentWidth() / 2;
    return m.Bitmap().pixelColor(x, m.BarStrip().y() + 1);
}

int litSegments(const ThvKivoMeter& m)
{
    int lit = 0;
    for (int i = 1; i <= ThvKivoMeter::kSegments; ++i)
        if (segment(m, i) != m.Color())
            ++lit;
    return lit;
}

// How many pixels of `color` the meter shows in `area` (as painted, texts included).
int pixelsOf(ThvKivoMeter& m, const QRect& area, const QColor& color)
{
    const QImage shown = m.grab().toImage();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shown.pixelColor(x, y) == color)
                ++n;
    return n;
}

} // namespace

TEST(KivoMeter, LaysItselfOutFromItsSize)
{
    ThvKivoMeter m;
    m.show();
    EXPECT_EQ(m.size(), QSize(240, 120));
    EXPECT_EQ(m.BarStrip(), QRect(1, 1, 199, 4)); // right 240 - 40, bottom 5
    EXPECT_EQ(m.SegmentWidth(), 13);              // (240 - 40 - 1) / 15
    EXPECT_EQ(m.ScopeArea(), QRect(1, 6, 239, 107));
    EXPECT_LE(m.FreqFontSize(), 24);
    EXPECT_GE(m.FreqFontSize(), 10);
    EXPECT_LE(m.EntryFontSize(), 10);
    EXPECT_GE(m.EntryFontSize(), 8);
    EXPECT_LE(m.STextFontSize(), 9);
    EXPECT_GE(m.STextFontSize(), 4);
    QFont freq(m.FreqFont());
    freq.setPointSize(m.FreqFontSize());
    if (m.FreqFontSize() > 10) {
        EXPECT_LE(QFontMetrics(freq).horizontalAdvance("10,000.000"), m.BarStrip().width());
    }

    m.resize(600, 200);
    EXPECT_EQ(m.BarStrip(), QRect(1, 1, 499, 4));
    EXPECT_EQ(m.SegmentWidth(), 33);
    EXPECT_EQ(m.ScopeArea(), QRect(1, 6, 599, 187));
    EXPECT_EQ(m.Bitmap().size(), QSize(600, 200));
    m.resize(30, 10); // too small for anything: the smallest fonts, nothing breaks
    EXPECT_EQ(m.FreqFontSize(), 10);
    EXPECT_EQ(m.STextFontSize(), 4);
    m.SetInterval(0);
    m.SetPosition(149);
    (void)m.grab();

    // A hidden meter draws at its new size all the same.
    ThvKivoMeter hidden;
    hidden.resize(300, 90);
    hidden.SetInterval(0);
    hidden.SetPosition(100);
    EXPECT_EQ(hidden.Bitmap().size(), QSize(300, 90));
    EXPECT_EQ(hidden.SegmentWidth(), (300 - 50 - 1) / 15);
}

TEST(KivoMeter, TheBarAndTheSTextFollowTheLevel)
{
    struct Case {
        int position;
        int segments;
        const char* sText;
    };
    const Case cases[] = {{0, 0, ""}, {4, 0, ""}, {5, 1, "S1"}, {44, 4, "S4"}, {85, 9, "S9"}, {95, 10, "S9+5"},
                          {105, 11, "S9+10"}, {115, 12, "S9+20"}, {125, 13, "S9+30"}, {135, 14, "S9+40"},
                          {145, 15, "S9+60"}, {150, 15, "S9+60"}, {400, 15, ""}, {-30, 0, ""}, {INT_MAX, 15, ""},
                          {INT_MIN, 0, ""}};
    ThvKivoMeter m;
    m.SetInterval(0);
    for (const Case& c : cases) {
        m.SetPosition(c.position);
        EXPECT_EQ(litSegments(m), c.segments) << c.position;
        EXPECT_EQ(m.SText(), c.sText) << c.position;
    }
    m.SetPosition(95);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(segment(m, i), kLow) << i;
    EXPECT_EQ(segment(m, 10), kHigh) << "the tenth segment is red";
    EXPECT_EQ(segment(m, 11), m.Color());
    EXPECT_EQ(ThvKivoMeter::STextOf(16), "");
    EXPECT_EQ(ThvKivoMeter::STextOf(0), "");
}

TEST(KivoMeter, WithoutTheBarOrTheScopeNothingIsDrawnThere)
{
    ThvKivoMeter m;
    m.SetInterval(0);
    m.SetMeterOn(false);
    m.SetScopeOn(false);
    m.SetPosition(140);
    m.SetPosition(140);
    EXPECT_EQ(litSegments(m), 0);
    const QRect topRight(200, 0, 40, 20);
    EXPECT_EQ(pixelsOf(m, topRight, m.ColorLine()), 0) << "no S-text";
    EXPECT_EQ(pixelsOf(m, m.ScopeArea().adjusted(0, 0, -1, -1), m.ColorLine()), 0) << "no trace";
    m.SetMeterOn(true);
    m.SetPosition(140);
    EXPECT_EQ(litSegments(m), 14);
    EXPECT_GT(pixelsOf(m, topRight, m.ColorLine()), 0) << "S9+40 at the top right";
}

TEST(KivoMeter, TheTraceScrollsLeftByShiftWithEachRedraw)
{
    ThvKivoMeter m;
    m.SetInterval(0);
    m.SetColorLine(QColor(0x80, 0x80, 0x80));
    m.SetPosition(149); // the first redraw only remembers the bottom
    const int top = m.ScopeArea().y();
    EXPECT_EQ(m.TraceY(), top);
    m.SetPosition(149);
    m.SetPosition(149);
    const auto lineAt = [&](int x) {
        for (int y = m.ScopeArea().y(); y < m.ScopeArea().y() + m.ScopeArea().height(); ++y)
            if (m.Bitmap().pixelColor(x, y) == m.ColorLine())
                return y;
        return -1;
    };
    // Where the trace along the top begins.
    const auto topStart = [&] {
        for (int x = 0; x < m.width(); ++x)
            if (m.Bitmap().pixelColor(x, top) == m.ColorLine())
                return x;
        return -1;
    };
    EXPECT_EQ(lineAt(239), top) << "the newest point at the right edge, at the top for the highest level";
    m.SetPosition(149);
    const int start = topStart();
    ASSERT_GT(start, 200);
    m.SetPosition(0);
    EXPECT_EQ(topStart(), start - 2) << "two pixels further left after one more redraw";
    m.SetPosition(0);
    EXPECT_EQ(topStart(), start - 4);
    EXPECT_GT(m.TraceY(), top + m.ScopeArea().height() * 9 / 10) << "the lowest level near the bottom";

    EXPECT_FALSE(m.SetShift(-1));
    EXPECT_EQ(m.Shift(), 2);
    ASSERT_TRUE(m.SetShift(0)); // no scrolling at all
    m.SetPosition(70);
    ASSERT_TRUE(m.SetShift(1000)); // wider than the meter
    m.SetPosition(70);
    m.ClearScope();
    EXPECT_EQ(lineAt(239), -1);
}

TEST(KivoMeter, TheRangeCannotBeTurnedUpsideDown)
{
    ThvKivoMeter m;
    EXPECT_FALSE(m.SetMaxPos(-1));
    EXPECT_EQ(m.MaxPos(), 149);
    EXPECT_FALSE(m.SetMinPos(150));
    EXPECT_EQ(m.MinPos(), 0);
    EXPECT_TRUE(m.SetMinPos(149)); // one level: the range still divides
    m.SetInterval(0);
    m.SetPosition(149);
    EXPECT_EQ(m.TraceY(), m.ScopeArea().y());
    EXPECT_TRUE(m.SetMaxPos(149));
    EXPECT_TRUE(m.SetMinPos(0));
}

TEST(KivoMeter, TheIndicationsSayMuteAndAudioDelayed)
{
    ThvKivoMeter m;
    EXPECT_EQ(m.StatusText(), "");
    m.SetLatency(2000);
    EXPECT_EQ(m.StatusText(), " Audio Delayed");
    m.SetMuted(true);
    EXPECT_EQ(m.StatusText(), "Mute Audio Delayed");
    m.SetLatency(0);
    EXPECT_EQ(m.StatusText(), "Mute");
    const QRect bottomLeft(0, 100, 80, 20);
    EXPECT_GT(pixelsOf(m, bottomLeft, QColor(Qt::yellow)), 0);
    m.SetMuted(false);
    EXPECT_EQ(pixelsOf(m, bottomLeft, QColor(Qt::yellow)), 0);
}

TEST(KivoMeter, FrequencyAndEntryAreDrawnInTheTextColour)
{
    ThvKivoMeter m;
    m.SetColorText(QColor(0xFF, 0xD7, 0x00));
    const QRect texts(0, 6, 200, 60);
    EXPECT_EQ(pixelsOf(m, texts, m.ColorText()), 0);
    m.SetFreqString("9,580.000");
    const int frequency = pixelsOf(m, texts, m.ColorText());
    EXPECT_GT(frequency, 0);
    m.SetEnterString("7.3");
    EXPECT_GT(pixelsOf(m, texts, m.ColorText()), frequency);
    EXPECT_EQ(m.Bitmap().pixelColor(20, 20), m.Color()) << "the texts lie over the bitmap, not in it";
}

TEST(KivoMeter, RedrawsWithEveryLevelOrOnItsTimer)
{
    ThvKivoMeter m;
    QSignalSpy updates(&m, &ThvKivoMeter::OnUpdate);
    EXPECT_EQ(m.Interval(), 50);
    EXPECT_TRUE(m.TimerRunning());
    m.SetPosition(95);
    EXPECT_EQ(updates.count(), 0) << "the timer redraws";
    EXPECT_TRUE(kivo::test::waitUntil([&] { return updates.count() >= 1; }));
    EXPECT_EQ(litSegments(m), 10);

    m.SetInterval(0);
    EXPECT_FALSE(m.TimerRunning());
    updates.clear();
    m.SetPosition(50);
    m.SetPosition(60);
    EXPECT_EQ(updates.count(), 2);
    m.SetInterval(7); // any positive value: the same fixed period
    EXPECT_TRUE(m.TimerRunning());
    m.SetActive(true);
    EXPECT_TRUE(m.Active());
}

namespace {

// Counts the paint events of a widget and where they fell.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;
    QRegion painted;
    void clear()
    {
        paints = 0;
        painted = QRegion();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

// Lets the window system deliver what the meter asked for.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(KivoMeter, AnUnchangedLevelRepaintsNothingOnceTheTraceIsFlatAndAChangeRepaintsWhatChanged)
{
    ThvKivoMeter m;
    m.SetInterval(0);
    m.show();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return m.isVisible(); }));
    PaintCounter counter(&m);
    QSignalSpy updates(&m, &ThvKivoMeter::OnUpdate);

    // While the flat trace has not yet crossed the scope, each level scrolls it on.
    const int crossing = m.width() / m.Shift() + 4;
    for (int i = 0; i < crossing; ++i) {
        m.SetPosition(70);
        settle();
    }
    ASSERT_GT(counter.paints, 0);
    ASSERT_EQ(updates.count(), crossing);

    // From then on the same level leaves the picture as it is: no drawing, no paint.
    m.SetPosition(70);
    m.SetPosition(70);
    settle();
    const QImage steady = m.Bitmap();
    counter.clear();
    updates.clear();
    for (int i = 0; i < 5; ++i) {
        m.SetPosition(70);
        settle();
    }
    // Nor do the texts and indications that the receiver tells again with each poll.
    m.SetFreqString(m.FreqString());
    m.SetEnterString(m.EnterString());
    m.SetMuted(m.Muted());
    m.SetLatency(m.Latency());
    settle();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(m.Bitmap(), steady);
    // A redraw forced all the same gives that very picture: nothing was left out.
    m.SetColorLine(m.ColorLine());
    m.SetPosition(70);
    EXPECT_EQ(m.Bitmap(), steady);

    // A level of the same S-index moves the trace only: the scope is repainted, not the bar.
    settle();
    counter.clear();
    m.SetPosition(72);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return counter.paints > 0; }));
    EXPECT_FALSE(counter.painted.intersects(m.BarStrip())) << "the bar stays";
    EXPECT_TRUE(counter.painted.contains(m.ScopeArea().adjusted(0, 0, -1, -1)));
    // Another S-index repaints the bar and its text too.
    counter.clear();
    m.SetPosition(95);
    ASSERT_TRUE(kivo::test::waitUntil([&] { return counter.paints > 0; }));
    EXPECT_TRUE(counter.painted.intersects(m.BarStrip()));
    EXPECT_EQ(litSegments(m), 10);
    EXPECT_EQ(m.SText(), "S9+5");
}

// A meter redrawing on its timer lets the timer rest once the picture stays as it is (an idle
// radio wakes nothing), and the next change of what it shows is drawn all the same.
TEST(KivoMeter, ItsTimerRestsWhileThePictureStaysAndTheNextChangeIsDrawn)
{
    struct Case {
        const char* change;
        std::function<void(ThvKivoMeter&)> make;
        std::function<bool(const ThvKivoMeter&)> drawn;
    };
    // The newest point of the trace, at the right edge, lies at the level's height.
    const auto traceEndsIn = [](const ThvKivoMeter& m, const QColor& colour) {
        for (int y = m.TraceY() - 1; y <= m.TraceY() + 1; ++y)
            if (m.Bitmap().pixelColor(m.width() - 1, y) == colour)
                return true;
        return false;
    };
    const Case cases[] = {
        {"a level of another S-index", [](ThvKivoMeter& m) { m.SetPosition(95); },
         [](const ThvKivoMeter& m) { return litSegments(m) == 10; }},
        {"a level of the same S-index", [](ThvKivoMeter& m) { m.SetPosition(74); },
         [&](const ThvKivoMeter& m) { return traceEndsIn(m, m.ColorLine()); }},
        {"the trace's colour", [](ThvKivoMeter& m) { m.SetColorLine(Qt::cyan); },
         [&](const ThvKivoMeter& m) { return traceEndsIn(m, Qt::cyan); }},
        {"the background", [](ThvKivoMeter& m) { m.SetColor(Qt::blue); },
         [](const ThvKivoMeter& m) { return segment(m, ThvKivoMeter::kSegments) == QColor(Qt::blue); }},
        {"the bar switched off", [](ThvKivoMeter& m) { m.SetMeterOn(false); },
         [](const ThvKivoMeter& m) { return litSegments(m) == 0; }},
        {"the range", [](ThvKivoMeter& m) { m.SetMaxPos(300); },
         [&](const ThvKivoMeter& m) { return traceEndsIn(m, m.ColorLine()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ThvKivoMeter m;
        m.SetShift(60); // the flat trace crosses the scope in a few ticks
        m.show();
        ASSERT_TRUE(kivo::test::waitUntil([&] { return m.isVisible(); }));
        auto* timer = m.findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        m.SetPosition(70);
        ASSERT_TRUE(kivo::test::waitUntil([&] { return !timer->isActive(); })) << "the timer never rests";
        EXPECT_TRUE(m.TimerRunning()) << "the meter still redraws on its timer";
        ASSERT_EQ(litSegments(m), 7);

        // The same level again, as each poll brings it, leaves the timer resting.
        QSignalSpy updates(&m, &ThvKivoMeter::OnUpdate);
        m.SetPosition(70);
        EXPECT_FALSE(timer->isActive());

        c.make(m);
        EXPECT_TRUE(kivo::test::waitUntil([&] { return updates.count() > 0 && c.drawn(m); }));
        EXPECT_TRUE(m.TimerRunning());
    }
}

// A picture of meters as the radio window shows them, for a look at them. Runs only when
// KIVO_SCREENSHOT names the picture file (on a real display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb); skipped otherwise.
TEST(KivoMeterScreenshot, MetersAtSeveralLevelsAndStates)
{
    const QString target = qEnvironmentVariable("KIVO_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "set KIVO_SCREENSHOT to take the picture";
    QWidget window;
    window.setWindowTitle("Signal meters");
    auto* grid = new QGridLayout(&window);
    struct Shown {
        const char* caption;
        int level;
        const char* frequency;
        const char* entry;
        bool muted;
        int latency;
        bool bar;
    };
    const Shown shown[] = {{"S3, typing", 30, "9,580.000", "7.3", false, 0, true},
                           {"S9+5", 95, "15,190.00", "", false, 0, true},
                           {"S9+60, remote", 150, "5,025.0", "", false, 2000, true},
                           {"muted, delayed", 60, "11,735.000", "", true, 2000, true},
                           {"no signal", 0, "10,000.000", "", false, 0, true},
                           {"locked: bar and scope off", 120, "6,070.0", "", false, 0, false}};
    int n = 0;
    for (const Shown& s : shown) {
        auto* m = new ThvKivoMeter;
        m->setMinimumSize(240, 120);
        m->SetInterval(0);
        m->SetColorLine(QColor(0x80, 0x80, 0x80));
        m->SetColorText(Qt::yellow);
        m->SetFreqString(s.frequency);
        m->SetEnterString(s.entry);
        m->SetMuted(s.muted);
        m->SetLatency(s.latency);
        m->SetMeterOn(s.bar);
        m->SetScopeOn(s.bar);
        grid->addWidget(new QLabel(s.caption), (n / 3) * 2, n % 3);
        grid->addWidget(m, (n / 3) * 2 + 1, n % 3);
        ++n;
    }
    window.move(20, 20);
    window.show();
    kivo::test::waitUntil([] { return false; }, 500);
    n = 0;
    for (ThvKivoMeter* m : window.findChildren<ThvKivoMeter*>()) {
        // A signal that fades in towards the level shown.
        const int level = shown[n++].level;
        for (int step = 0; step <= 100; ++step)
            m->SetPosition(std::max(0, level - 40 + (step * 40) / 100 + ((step * 7) % 11) - 5));
        m->SetPosition(level);
    }
    kivo::test::waitUntil([] { return false; }, 500);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(shot.save(target));
}
