#pragma once

// A clock moved by hand and a radio whose signal level is a function of frequency and time.

#include "database/scan/k4scan_container.h"

#include <functional>
#include <vector>

namespace kivo::scan::testing {

class FakeTiming final : public ScanTiming {
public:
    std::uint32_t nowMs() const override { return now_; }
    void start(int ms) override
    {
        interval_ = ms;
        due_ = now_ + static_cast<std::uint32_t>(ms);
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }
    // Moves the clock by `ms`, firing the timer whenever it is due.
    void advance(std::uint32_t ms)
    {
        const std::uint32_t end = now_ + ms;
        while (active_ && due_ <= end) {
            now_ = due_;
            due_ = now_ + static_cast<std::uint32_t>(interval_ > 0 ? interval_ : 1);
            fire();
        }
        now_ = end;
    }
    int interval() const { return interval_; }

private:
    std::uint32_t now_ = 100000;
    std::uint32_t due_ = 0;
    int interval_ = 0;
    bool active_ = false;
};

struct Tune {
    int radio;
    int mode;
    int frequency;
    std::uint32_t at;
};

class FakeRadio final : public ScanEvents {
public:
    explicit FakeRadio(FakeTiming& timing) : timing_(timing) {}

    // The level at a frequency and time; none set: no level to give.
    std::function<int(int frequency, std::uint32_t now)> level;
    // Runs inside tune / readSignal (an owner that stops the scan from there).
    std::function<void(TK4ScanContainer&)> onTune, onRead;

    std::vector<Tune> tunes;
    std::vector<std::pair<int, int>> levels; // channel, level
    std::vector<int> channels;
    std::vector<QString> stops;
    int reads = 0;

    void tune(TK4ScanContainer& sender, int radio, int mode, int frequency) override
    {
        tunes.push_back({radio, mode, frequency, timing_.nowMs()});
        tuned_ = frequency;
        if (onTune)
            onTune(sender);
    }
    bool readSignal(TK4ScanContainer& sender, int, int& out) override
    {
        if (!level)
            return false;
        ++reads;
        out = level(tuned_, timing_.nowMs());
        if (onRead)
            onRead(sender);
        return true;
    }
    void signal(TK4ScanContainer&, int index, int lvl) override { levels.emplace_back(index, lvl); }
    void channel(TK4ScanContainer&, int index) override { channels.push_back(index); }
    void stopped(TK4ScanContainer&, const QString& why) override { stops.push_back(why); }

    std::vector<int> frequencies() const
    {
        std::vector<int> f;
        for (const Tune& t : tunes)
            f.push_back(t.frequency);
        return f;
    }

private:
    FakeTiming& timing_;
    int tuned_ = 0;
};

} // namespace kivo::scan::testing
