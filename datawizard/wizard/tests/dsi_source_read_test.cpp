// Reading a source off the window's thread: the window's timers go on while a read waits at a
// gate, Cancel in the progress box stops a read (waiting for it, or leaving it), and the box's
// bar follows the read to its end. The reads are held by gates the test opens, never by time.

#include "datawizard/wizard/dsi_source_read.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace kivo::dsi;

namespace {

constexpr auto kGateDeadline = std::chrono::seconds(60);

// A gate a read waits at until the window's thread opens it.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> waited = opened.get_future().share();
    void open() { opened.set_value(); }
    bool pass() const { return waited.wait_for(kGateDeadline) == std::future_status::ready; }
};

// What a read saw, shared with the test beyond the read's end.
struct ReadLog {
    std::atomic<bool> passedGate{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> ended{false};
};

QProgressDialog* visibleBox(QWidget& window)
{
    auto* box = window.findChild<QProgressDialog*>(QStringLiteral("dlgSourceRead"));
    return box && box->isVisible() ? box : nullptr;
}

void shoot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget.grab().save(dir + QStringLiteral("/kivo4dsi_") + name + QStringLiteral(".png"));
}

} // namespace

TEST(SourceRead, TheWindowGoesOnWhileAReadRunsAndCancelStopsIt)
{
    QWidget window;
    window.resize(400, 300);
    window.show();

    struct Case {
        const char* what;
        TAfterCancel afterCancel;
        // The read; it reports to `log`, and may wait at `gate`.
        std::function<void(TImportProgress&, Gate&, ReadLog&)> read;
        // Called by the window's timer every few milliseconds while the read runs; true once
        // it has done its part.
        std::function<bool(QWidget&, Gate&)> drive;
        bool ranToItsEnd;
    };
    const Case cases[] = {
        {"a slow read: a timer of the window opens its gate", TAfterCancel::WaitForTheWork,
         [](TImportProgress&, Gate& gate, ReadLog& log) { log.passedGate = gate.pass(); },
         [](QWidget&, Gate& gate) { gate.open(); return true; }, true},
        {"the bar follows the read to its end", TAfterCancel::WaitForTheWork,
         [](TImportProgress& progress, Gate& gate, ReadLog& log) {
             progress.range(0, 5000);
             for (qint64 row = 1000; row <= 5000; row += 1000)
                 progress.position(row);
             log.passedGate = gate.pass();
         },
         [](QWidget& window, Gate& gate) {
             QProgressDialog* box = window.findChild<QProgressDialog*>(QStringLiteral("dlgSourceRead"));
             if (!box || box->maximum() != 5000 || box->value() != 5000)
                 return false;
             gate.open();
             return true;
         },
         true},
        {"Cancel: the window waits for the read to stop", TAfterCancel::WaitForTheWork,
         [](TImportProgress& progress, Gate&, ReadLog& log) {
             progress.range(0, 1000);
             progress.position(1);
             // The read goes on until it is told to stop (paced, not to flood the window).
             const auto deadline = std::chrono::steady_clock::now() + kGateDeadline;
             while (!progress.cancelled() && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             log.sawCancel = progress.cancelled();
         },
         [](QWidget& window, Gate&) {
             QProgressDialog* box = visibleBox(window);
             if (!box)
                 return false;
             shoot(*box, QStringLiteral("source_read"));
             box->findChild<QPushButton*>()->click();
             return true;
         },
         false},
        {"Cancel: the window leaves a read that cannot stop", TAfterCancel::LeaveTheWork,
         [](TImportProgress&, Gate& gate, ReadLog& log) { log.passedGate = gate.pass(); },
         [](QWidget& window, Gate&) {
             QProgressDialog* box = visibleBox(window);
             if (!box)
                 return false;
             box->findChild<QPushButton*>()->click();
             return true;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto gate = std::make_shared<Gate>();
        auto log = std::make_shared<ReadLog>();
        bool driven = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!driven)
                driven = c.drive(window, *gate);
        });
        timer.start(5);
        const bool ran = RunSourceRead(&window, QStringLiteral("Reading"),
                                       [read = c.read, gate, log](TImportProgress& progress) {
                                           read(progress, *gate, *log);
                                           log->ended = true;
                                       },
                                       c.afterCancel);
        timer.stop();
        EXPECT_TRUE(driven);
        EXPECT_EQ(ran, c.ranToItsEnd);
        if (c.ranToItsEnd) {
            EXPECT_TRUE(log->passedGate) << "the window's timer did not open the gate";
            EXPECT_TRUE(log->ended);
        } else if (c.afterCancel == TAfterCancel::WaitForTheWork) {
            EXPECT_TRUE(log->sawCancel);
            EXPECT_TRUE(log->ended) << "the window went on before the read had stopped";
        } else {
            EXPECT_FALSE(log->ended) << "the read was left at its gate";
            gate->open();
            EXPECT_TRUE(kivo::test::waitUntil([&] { return log->ended.load(); }, 60000));
            EXPECT_TRUE(log->passedGate);
        }
        EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr);
    }
}
