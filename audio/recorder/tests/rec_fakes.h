#pragma once

// The main window and the clock as the recorder's tests play them: every request is written
// down as a line, the radios answer what the test sets, and any request can be made to fail.

#include "audio/recorder/rec_clock.h"
#include "audio/recorder/rec_object.h"
#include "audio/recorder/k4_recorder_link.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kivo::recorder::test {

class FakeTimer : public TRecTimer {
public:
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
    void SetEnabled(bool on) override { enabled = on; }
    bool Enabled() const override { return enabled; }

    int interval = 0;
    bool enabled = false;
};

class FakeClock : public TRecClock {
public:
    std::unique_ptr<TRecTimer> MakeTimer() override
    {
        auto timer = std::make_unique<FakeTimer>();
        timers.push_back(timer.get());
        return timer;
    }
    QDateTime LocalNow() override { return local; }

    std::vector<FakeTimer*> timers;
    QDateTime local = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
};

class FakeMainWindow : public kivo::shell::TRecorderRequests {
public:
    void Log(bool error, const QString& text) override { logs << (error ? "E " : "I ") + text; }
    void Radio(int slot, bool report, std::int32_t& hz, std::int32_t& mode) override
    {
        fail(report ? QStringLiteral("report %1").arg(slot) : QStringLiteral("prepare %1").arg(slot));
        calls << (report ? QStringLiteral("report %1") : QStringLiteral("prepare %1")).arg(slot);
        if (report && (open & (slot == 1 ? 2 : 4))) {
            hz = radioHz[slot - 1];
            mode = radioMode[slot - 1];
        }
    }
    void ReleaseRadio(int slot, std::int32_t mode, std::int32_t hz) override
    {
        calls << QStringLiteral("release %1 mode %2 at %3").arg(slot).arg(mode).arg(hz);
        fail(QStringLiteral("release %1").arg(slot));
    }
    int SignalLevel(int slot) override { return 100 + slot; }
    void Tune(int slot, int recorderMode, std::int32_t hz) override
    {
        calls << QStringLiteral("tune %1 mode %2 at %3").arg(slot).arg(recorderMode).arg(hz);
    }
    void StatusText(int panel, const QString& event, const QString& text) override
    {
        status << QStringLiteral("%1|%2|%3").arg(panel).arg(event, text);
    }
    QDateTime UtcTime() override { return now; }
    void Propagation(std::int32_t& flux, std::int32_t& kIndex) override
    {
        flux = 120;
        kIndex = 3;
    }
    void Audio(bool start, const QString& fileName) override
    {
        fail(start ? QStringLiteral("audio start") : QStringLiteral("audio open"));
        calls << (start ? QStringLiteral("audio start ") + fileName : QStringLiteral("audio open"));
    }
    void AudioDone() override
    {
        calls << QStringLiteral("audio done");
        if (!failureAtTheEnd.isEmpty())
            audioFailure = failureAtTheEnd;
    }
    QString AudioFailure() override { return audioFailure; }

    // What the recording says went wrong (now, or once it is stopped).
    QString audioFailure;
    QString failureAtTheEnd;

    // The request that throws, as "prepare 1", "report 2", "audio start" ... name it.
    QString failing;
    QStringList calls;
    QStringList logs;
    QStringList status;
    QDateTime now;
    int open = 0; // radios open, 2 and 4
    std::int32_t radioHz[2] = {6070000, 9400000};
    std::int32_t radioMode[2] = {1, 5};

private:
    void fail(const QString& request)
    {
        if (request == failing)
            throw std::runtime_error(("the main window failed at " + request).toStdString());
    }
};

// An event that only tunes its radios to its first frequency and records: the scheduler's
// tests follow the requests without a data log.
class TuneOnlySampling : public TRecSampling {
public:
    TuneOnlySampling(TK4RecObject& event, TRecEventHost& host) : event_(event), host_(host) {}
    void StartSampling() override
    {
        Tune(event_.Frequency(1));
        host_.SetRecOn(true);
    }
    void StopSampling() override { host_.SetRecOn(false); }
    void Tune(std::int32_t hz) override
    {
        for (int radio = 1; radio <= 2; ++radio)
            if (event_.UsesRadio(radio))
                host_.Tune(radio, event_.Mode(), hz);
    }
    TRecClockState ClockState() const override { return TRecClockState::NotStarted; }
    bool SweepComplete() const override { return false; }

private:
    TK4RecObject& event_;
    TRecEventHost& host_;
};

inline std::unique_ptr<TRecSampling> makeTuneOnly(TK4RecObject& event, TRecEventHost& host)
{
    return std::make_unique<TuneOnlySampling>(event, host);
}

} // namespace kivo::recorder::test
