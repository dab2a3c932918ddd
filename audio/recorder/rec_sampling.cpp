#include "audio/recorder/rec_sampling.h"

#include "platform/rtl/number_format.h"

#include <algorithm>

namespace kivo::recorder {

int LevelToDbm(int level)
{
    return static_cast<int>(rtl::roundHalfEven(level * 0.682353 - 130.6765));
}

// ---- TSampleMatrix -------------------------------------------------------------------------

void TSampleMatrix::Clear()
{
    for (auto& row : cells_)
        row.fill(kNoReading);
}

void TSampleMatrix::Set(int row, int column, int level)
{
    if (row >= 1 && row <= kSampleRows && column >= 1 && column <= kSampleColumns)
        cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = level;
}

int TSampleMatrix::At(int row, int column) const
{
    if (row >= 1 && row <= kSampleRows && column >= 1 && column <= kSampleColumns)
        return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    return kNoReading;
}

int TSampleMatrix::Reduce(int row, int samples, TSampleReduction how) const
{
    const int last = std::clamp(samples, 0, kSampleColumns);
    switch (how) {
    case TSampleReduction::Instantaneous:
        for (int column = last; column >= 1; --column)
            if (At(row, column) >= 0)
                return At(row, column);
        return kNoReading;
    case TSampleReduction::Peak: {
        int peak = kNoReading;
        for (int column = 1; column <= last; ++column)
            peak = std::max(peak, At(row, column));
        return peak;
    }
    case TSampleReduction::Average: {
        std::int64_t sum = 0;
        int count = 0;
        for (int column = 1; column <= last; ++column)
            if (At(row, column) >= 0) {
                sum += At(row, column);
                ++count;
            }
        return count > 0 ? static_cast<int>(rtl::roundHalfEven(static_cast<double>(sum) / count)) : kNoReading;
    }
    }
    return kNoReading;
}

std::int64_t SpectrumDurationSeconds(std::int32_t startHz, std::int32_t stopHz, std::int32_t stepHz, int samples,
                                     int intervalMs, int sleepMinutes)
{
    std::int64_t points = 1;
    if (stepHz > 0 && stopHz > startHz)
        points = (static_cast<std::int64_t>(stopHz) - startHz) / stepHz + 1;
    if (sleepMinutes != 0)
        return points * sleepMinutes * 60;
    return rtl::roundHalfEven((samples + 2) * (intervalMs / 1000.0) * static_cast<double>(points));
}

} // namespace kivo::recorder
