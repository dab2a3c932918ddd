/*
 * Implements the fake radios' bookkeeping. Tune and Select record every call but change only open
 * slots. Unless silent, Tune queues a report, so the frequency and then the level arrive after the
 * event loop runs again. Polling makes the same reports on a timer.
 */
#include "database/scanwindow/tests/scan_window_test_support.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QMetaObject>

namespace kivo::scanwindow::test {

void saveShot(QWidget& widget, const QString& name)
{
    kivo::test::screenshot(widget, name);
}

void FakeScanRadios::Tune(int slot, std::int32_t hz, std::int32_t m)
{
    tunes << TuneCall{slot, hz, m};
    if (!IsOpen(slot))
        return;
    // A zero or negative hz, or a zero mode, keeps the current value, so Tune(slot, 0, m) changes
    // only the mode.
    if (hz > 0)
        frequency[i(slot)] = hz;
    if (m != 0)
        mode[i(slot)] = m;
    if (!silent)
        QMetaObject::invokeMethod(this, [this, slot] { report(slot); }, Qt::QueuedConnection);
}

void FakeScanRadios::Select(const kivo::shell::TTuneRec& rec)
{
    selections << rec;
    if (rec.Tune && IsOpen(rec.Radio)) {
        frequency[i(rec.Radio)] = rec.Frequency;
        if (rec.Mode != 0)
            mode[i(rec.Radio)] = rec.Mode;
    }
}

void FakeScanRadios::setOpen(int slot, bool isOpen)
{
    open[i(slot)] = isOpen;
    emit radiosChanged();
}

void FakeScanRadios::report(int slot)
{
    if (!IsOpen(slot))
        return;
    ++reports;
    emit frequencyReported(slot, frequency[i(slot)]);
    // The level follows the frequency just reported.
    level[i(slot)] = levelAt(frequency[i(slot)]);
    emit signalReported(slot, level[i(slot)]);
}

void FakeScanRadios::startPolling(int ms)
{
    // Connecting only while the timer is idle keeps a call during polling from adding a second
    // handler; start then restarts the interval.
    if (!poll_.isActive())
        connect(&poll_, &QTimer::timeout, this, [this] {
            for (int slot : {1, 2})
                report(slot);
        });
    poll_.start(ms);
}

} // namespace kivo::scanwindow::test
