// The desktop overlay: a new time of the same form repaints the time alone, with nothing laid
// out again; a longer one makes room.

#include "netcompanion/window/k4_net3.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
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
