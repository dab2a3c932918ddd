#pragma once

// The recall list: the last ten frequencies that the radios left, each with its generic mode,
// most recent first. A radio window adds the tuning it leaves; recalling an entry takes it out
// (the radio, tuned to it, adds the tuning it leaves in turn). Kept in the settings record's
// RecallFrequencies and RecallModes.

#include <QList>

#include <array>
#include <cstdint>
#include <optional>

namespace kivo::shell {

struct TRecallData {
    std::int32_t Hz = 0;
    std::int32_t Mode = 0; // TGenericMode

    bool operator==(const TRecallData&) const = default;
};

class TRecallList {
public:
    static constexpr int Capacity = 10;

    // Adds a tuning: a frequency already listed keeps its place and takes the new mode; a new
    // one comes first and the eleventh goes; a frequency of 0 or below is not taken. True when
    // the list changed.
    bool Add(std::int32_t hz, std::int32_t mode);
    // Takes entry `n` (from 1) out of the list, or nothing when there is none.
    std::optional<TRecallData> Take(int n);
    void Clear() { entries_.clear(); }

    const QList<TRecallData>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }

    // From the stored pairs, in stored order, each with a frequency above 0.
    void Load(const std::array<std::int32_t, Capacity>& frequencies, const std::array<std::int32_t, Capacity>& modes);
    // Into the stored pairs: the entries with a frequency at their positions, the rest 0.
    void Save(std::array<std::int32_t, Capacity>& frequencies, std::array<std::int32_t, Capacity>& modes) const;

private:
    QList<TRecallData> entries_;
};

} // namespace kivo::shell
