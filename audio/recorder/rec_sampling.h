#pragma once

// The sampling of a running event: its readings of the radios' signal levels, kept in a
// matrix of ten rows by thirty columns (Spectrum and Channel events: row 1 radio 1, row 2
// radio 2; MultiChannel events: row k channel k; a column per reading), and each row reduced
// to one value in dBm for a line of the data log.

#include <array>
#include <cstdint>

namespace kivo::recorder {

constexpr int kSampleRows = 10;
constexpr int kSampleColumns = 30;
// A cell without a reading, and the value of a row without any.
constexpr int kNoReading = -1;

// A raw signal level of the radios in dBm: round(level x 0.682353 - 130.6765), so that a row
// without readings (-1) gives -131.
int LevelToDbm(int level);

// How a row of readings is reduced (the event's Sampling).
enum class TSampleReduction : std::uint8_t { Instantaneous = 1, Peak = 2, Average = 3 };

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
    int Reduce(int row, int samples, TSampleReduction how) const;
    int ReduceToDbm(int row, int samples, TSampleReduction how) const { return LevelToDbm(Reduce(row, samples, how)); }

private:
    std::array<std::array<int, kSampleColumns>, kSampleRows> cells_{};
};

// The estimated running time of a Spectrum sweep from `startHz` to `stopHz` in steps of
// `stepHz`: (stop - start) div step + 1 points, each taking Sleep minutes, or without a
// sleep, Samples + 2 ticks of Interval ms. A sweep without a usable range or step counts one
// point.
std::int64_t SpectrumDurationSeconds(std::int32_t startHz, std::int32_t stopHz, std::int32_t stepHz, int samples,
                                     int intervalMs, int sleepMinutes);

} // namespace kivo::recorder
