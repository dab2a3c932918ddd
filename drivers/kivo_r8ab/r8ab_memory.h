#pragma once

// The memory channels of the R8 family as data: the memory layout of a table (bounded, so a
// damaged ".ctr" cannot size the channel array or pick columns beyond reason), a channel line
// of the receiver (the "RA" format: channel number, five status characters, frequency, label)
// as a channel record, and a channel record as the commands that store it in the receiver
// (the receiver's settings, then "PR" and the channel number, as the receiver's front-panel
// "program" key does).

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/kivo_r8ab/r8ab_support.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kivo::drivers::r8ab {

struct MemoryLayout {
    static constexpr int kMaxChannels = 10000;

    int firstChannel = 0;
    int count = 0;
    int labelLength = 0;
    QList<int> columns;  // control number of each column; 0 = a column that names no control
    QList<int> defaults; // item of each column for a channel that does not say

    // The layout of `table`, each number bounded: channels 0..kMaxChannels, at most 20
    // columns, control numbers 1..50, items 0..100, labels up to 32 characters.
    static MemoryLayout of(const TControlTable& table);
    // Records in the channel array: FirstChannel + MemoryCount + 1.
    int arraySize() const { return firstChannel + count + 1; }
    int lastChannel() const { return firstChannel + count - 1; }
    bool holds(int channel) const { return channel >= firstChannel && channel <= lastChannel(); }
};

// The record of a channel line ("RA" body without its first character: channel number in
// characters 0..2, status 4..8, frequency 9..22, label 24..30). A channel whose frequency does
// not read is empty (Frequency -1). Nothing when the channel number does not read.
std::optional<TMemoryChannelRec> channelFromReply(QStringView body, const ModelTable& model, const MemoryLayout& layout);

// The commands that store `channel` in the receiver; empty when there is nothing to store (an
// empty channel, a channel number outside the layout, a frequency the receiver cannot tune).
// A column value that is not an item of its control writes nothing for that control.
QStringList channelCommands(const TMemoryChannelRec& channel, const ModelTable& model, const MemoryLayout& layout,
                            bool vhfConverter);

// The command that empties a channel of the receiver ("EC" and three digits).
QString eraseCommand(int channel);
// The command that empties every channel of the receiver.
inline constexpr char EraseAllCommand[] = "EAY";

} // namespace kivo::drivers::r8ab
