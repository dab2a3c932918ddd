#pragma once

// The sampling of a running event (TRecEventSampling): it tunes the event's radios, reads
// their signal levels on its own clock (a timer of the event's Interval), keeps the readings
// in a matrix of ten rows by thirty columns (Spectrum and Channel events: row 1 radio 1, row 2
// radio 2; MultiChannel events: row k channel k; a column per reading), reduces each row to
// one value in dBm and writes it as a line of the event's data log (rec_datalog.h).
//
// Its clock goes: not started (0) -> sampling (1): Samples readings, one a tick, then the line
// -> pausing (2) until Sleep minutes after the sampling began -> sampling ... A Channel event
// stays on its frequency; a MultiChannel event reads each of its channels Samples times in
// turn, then writes one line for the round; a Spectrum event moves one Step up after each
// pause and, past its stop frequency, reports its sweep complete and only waits for the
// scheduler to end it. An Audio event only tunes.

#include "audio/recorder/rec_datalog.h"
#include "audio/recorder/rec_object.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <memory>

namespace kivo::recorder {

constexpr int kSampleRows = 10;
constexpr int kSampleColumns = 30;
// A cell without a reading, and the value of a row without any.
constexpr int kNoReading = -1;

// A raw signal level of the radios in dBm: round(level x 0.682353 - 130.6765), so that a row
// without readings (-1) gives -131.
int LevelToDbm(int level);

class TSampleMatrix {
public:
    TSampleMatrix() { Clear(); }

    // Every cell without a reading.
    void Clear();
    // Row 1 .. 10, column 1 .. 30; a cell outside is ignored (reads as no reading).
    void Set(int row, int column, int level);
    int At(int row, int column) const;

    // The row over columns 1 .. samples as a raw level, kNoReading when it holds no reading:
    // Instantaneous, the last reading taken; Peak, the greatest; Average, the rounded mean of
    // the readings. Readings below 0 are not readings.
    int Reduce(int row, int samples, TRecSamplingKind how) const;
    int ReduceToDbm(int row, int samples, TRecSamplingKind how) const { return LevelToDbm(Reduce(row, samples, how)); }

private:
    std::array<std::array<int, kSampleColumns>, kSampleRows> cells_{};
};

// The estimated running time of a Spectrum sweep from `startHz` to `stopHz` in steps of
// `stepHz`: (stop - start) div step + 1 points, each taking Sleep minutes, or without a
// sleep, Samples + 2 ticks of Interval ms. A sweep without a usable range or step counts one
// point.
std::int64_t SpectrumDurationSeconds(std::int32_t startHz, std::int32_t stopHz, std::int32_t stepHz, int samples,
                                     int intervalMs, int sleepMinutes);
// The same for a Spectrum event, from its Frequencies 1 to 3, Samples, Interval and Sleep.
std::int64_t SpectrumDurationSeconds(const TK4RecObject& event);

class TRecEventSampling final : public TRecSampling {
public:
    // `dates` gives the data log's date and time texts (the user's, unless a test sets its own).
    TRecEventSampling(TK4RecObject& event, TRecEventHost& host,
                      rtl::DateFormatSettings dates = rtl::DateFormatSettings::system());
    ~TRecEventSampling() override;

    void StartSampling() override;
    void StopSampling() override;
    void Tune(std::int32_t hz) override;
    TRecClockState ClockState() const override { return state_; }
    bool SweepComplete() const override { return sweepComplete_; }

    std::int32_t CurrentFrequency() const { return currentHz_; }
    const TSampleMatrix& Matrix() const { return matrix_; }
    const TFreqList& Channels() const { return ring_; }
    const TRecDataLog& DataLog() const { return log_; }
    // Folder/FileName.txt; an event without a folder keeps its log in the user folder.
    QString DataLogPath() const;

private:
    void onTimer();
    void channelTick();
    void spectrumTick();
    void multiChannelTick();
    // A tick of a round of a Spectrum or Channel event: a reading of each radio, or after
    // Samples readings the line and the pause.
    void radiosTick();
    // The first tick, or the end of a pause: a new round of readings begins.
    void beginRound();
    bool pauseOver() const;
    void sample(int row, int radio);
    void progress(const QString& text);
    QString pausingText(const QString& head) const;
    QString radioValues() const;
    void beginLog();
    QDateTime now() const;
    QDateTime lineTime() const;

    TK4RecObject& event_;
    TRecEventHost& host_;
    rtl::DateFormatSettings dates_;
    TRecDataLogFormat format_;
    TRecDataLog log_;
    std::unique_ptr<TRecTimer> timer_;
    TSampleMatrix matrix_;
    TFreqList ring_;
    TRecClockState state_ = TRecClockState::NotStarted;
    bool running_ = false;
    bool sweepComplete_ = false;
    std::int32_t currentHz_ = kRecNoFrequency;
    int counter_ = 0;
    QDateTime wake_; // UTC
};

// The sampling unit of an event, as the scheduler asks for one (TK4RecContainer::SetSamplingFactory).
std::unique_ptr<TRecSampling> MakeRecSampling(TK4RecObject& event, TRecEventHost& host);

} // namespace kivo::recorder
