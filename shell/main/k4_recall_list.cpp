#include "shell/main/k4_recall_list.h"

namespace kivo::shell {

bool TRecallList::Add(std::int32_t hz, std::int32_t mode)
{
    // No frequency known (a radio that has not reported yet): nothing to come back to, as when
    // the list is loaded.
    if (hz <= 0)
        return false;
    for (TRecallData& e : entries_) {
        if (e.Hz != hz)
            continue;
        if (e.Mode == mode)
            return false;
        e.Mode = mode;
        return true;
    }
    entries_.prepend(TRecallData{hz, mode});
    if (entries_.size() > Capacity)
        entries_.removeLast();
    return true;
}

std::optional<TRecallData> TRecallList::Take(int n)
{
    if (n < 1 || n > entries_.size())
        return std::nullopt;
    return entries_.takeAt(n - 1);
}

void TRecallList::Load(const std::array<std::int32_t, Capacity>& frequencies,
                       const std::array<std::int32_t, Capacity>& modes)
{
    entries_.clear();
    for (int i = 0; i < Capacity; ++i)
        if (frequencies[i] > 0)
            entries_.append(TRecallData{frequencies[i], modes[i]});
}

void TRecallList::Save(std::array<std::int32_t, Capacity>& frequencies, std::array<std::int32_t, Capacity>& modes) const
{
    frequencies.fill(0);
    modes.fill(0);
    for (int i = 0; i < entries_.size() && i < Capacity; ++i) {
        if (entries_[i].Hz == 0)
            continue;
        frequencies[i] = entries_[i].Hz;
        modes[i] = entries_[i].Mode;
    }
}

} // namespace kivo::shell
