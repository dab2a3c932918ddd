// The desktop overlay: a new time of the same form repaints the time alone, with nothing laid
// out again; a longer one makes room.

#include "netcompanion/window/k4_net3.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>

using kivo::net::TfrmKnetDesk;

namespace {

// Counts the layout and size events and the paints that reach the watched widgets.
class EventCounter : public QObject {
public:
    int relayouts = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize)
            ++relayouts;
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(DeskOverlay, ANewTimeRepaintsTheTimeWithoutLayingTheWindowOut)
{
    TfrmKnetDesk desk;
    desk.SetDeskTime("12:00:00 UTC");
    desk.SetDeskLine("SFI 150  A 8  K 2");
    desk.show();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return desk.isVisible(); }));
    settle();
    auto* time = desk.findChild<QLabel*>("lblTime");
    ASSERT_NE(time, nullptr);
    const QSize size = desk.size();
    EventCounter counter;
    desk.installEventFilter(&counter);
    time->installEventFilter(&counter);

    for (const char* next : {"12:00:01 UTC", "12:11:11 UTC", "23:59:58 UTC", "00:00:00 UTC"}) {
        SCOPED_TRACE(next);
        const int paintsBefore = counter.paints;
        desk.SetDeskTime(next);
        EXPECT_EQ(desk.DeskTime(), next);
        ASSERT_TRUE(kivo::test::waitUntil([&] { return counter.paints > paintsBefore; })) << "the new time is painted";
        EXPECT_EQ(counter.relayouts, 0);
        EXPECT_EQ(desk.size(), size);
        EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance(next));
    }

    // A longer form makes the window grow to hold it.
    desk.SetDeskTime("Mon 15 Dec 2026 12:00:00 UTC");
    settle();
    EXPECT_GT(desk.width(), size.width());
    EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance("Mon 15 Dec 2026 12:00:00 UTC"));
}

TEST(DeskOverlay, FitsEachDeskLineItShowsInTurnAndMeasuresAgainAfterAFontChange)
{
    TfrmKnetDesk desk;
    desk.SetDeskTime("12:00:00 UTC");
    desk.show();
    ASSERT_TRUE(kivo::test::waitUntil([&] { return desk.isVisible(); }));
    auto* line = desk.findChild<QLabel*>("lblProp");
    ASSERT_NE(line, nullptr);

    // Each line in turn, twice round: the overlay holds it, and a line seen before gets the
    // size it had then.
    const QStringList lines = {"K 3  Flux 150",
                               "Geomagnetic field was quiet to unsettled; solar activity was low",
                               "Normal  (IPS)"};
    QList<QSize> first;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].toStdString());
            desk.SetDeskLine(lines[i]);
            settle();
            EXPECT_EQ(desk.DeskLine(), lines[i]);
            EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(lines[i]));
            if (round == 0)
                first << desk.size();
            else
                EXPECT_EQ(desk.size(), first[i]);
        }
    }
    EXPECT_GT(first[1].width(), first[0].width()) << "the long line widens the overlay";
    EXPECT_LT(first[2].width(), first[1].width()) << "and a short one narrows it again";

    // A larger font: the lines are measured again, not taken from before.
    QFont larger = desk.font();
    larger.setPixelSize(26);
    desk.setFont(larger);
    desk.SetDeskLine(lines[1]);
    settle();
    EXPECT_GE(line->width(), QFontMetrics(larger).horizontalAdvance(lines[1]));
    EXPECT_GT(desk.width(), first[1].width());
}
