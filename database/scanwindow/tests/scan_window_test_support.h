#pragma once

// What the scan window's tests share: radios whose receivers report a level that depends on
// the frequency, and screenshots of the windows when KIVO_SCREENSHOT_DIR names a folder.

#include "database/scanwindow/scan_radios.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace kivo::scanwindow::test {

// Saves a picture of `widget` as <KIVO_SCREENSHOT_DIR>/<name>.png when that variable is set.
void saveShot(QWidget& widget, const QString& name);

struct TuneCall {
    int slot;
    std::int32_t hz;
    std::int32_t mode;
    bool operator==(const TuneCall&) const = default;
};

// Two radio slots. A tuned receiver reports its frequency and then its level once the event
// loop runs again, as a driver's status reply would; `silent` ones report nothing.
class FakeScanRadios final : public TScanRadios {
public:
    std::array<bool, 2> open{};
    std::array<std::int32_t, 2> frequency{10000000, 10000000};
    std::array<std::int32_t, 2> mode{1, 1};
    std::array<int, 2> level{};
    bool silent = false;
    // The level at a frequency.
    std::function<int(std::int32_t hz)> levelAt = [](std::int32_t) { return 0; };
    QList<TuneCall> tunes;
    // How many reports the receivers made.
    int reports = 0;
    QList<kivo::shell::TTuneRec> selections;

    bool IsOpen(int slot) const override { return valid(slot) && open[i(slot)]; }
    std::int32_t Frequency(int slot) const override { return IsOpen(slot) ? frequency[i(slot)] : 0; }
    std::int32_t Mode(int slot) const override { return IsOpen(slot) ? mode[i(slot)] : 0; }
    int SignalLevel(int slot, int defaultLevel) const override { return IsOpen(slot) ? level[i(slot)] : defaultLevel; }
    void Tune(int slot, std::int32_t hz, std::int32_t m) override;
    void Select(const kivo::shell::TTuneRec& rec) override;
    // Opens or closes radio `slot`, as a radio window would.
    void setOpen(int slot, bool isOpen);
    // The receiver of `slot` reports where it is and what it hears.
    void report(int slot);
    // Every open receiver reports every `ms` as well, as a polled one does.
    void startPolling(int ms);

private:
    QTimer poll_;
    static bool valid(int slot) { return slot == 1 || slot == 2; }
    static std::size_t i(int slot) { return static_cast<std::size_t>(slot - 1); }
};

} // namespace kivo::scanwindow::test
