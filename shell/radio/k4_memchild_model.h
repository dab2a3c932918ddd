#pragma once

// What the memory-channel window shows and edits, without the window: the receiver's memory
// channels (TMemoryChannelRec, as GetAllMemories gives them) laid out by the memory layout in
// the trailer of the driver's control table, the grid's captions and cell texts, the editor each
// cell gets, the edits, and the ".mem" file the window saves.
//
// The layout comes from the driver, and through the radio server from another computer, so every
// number of it is bounded here before it is used as a count or an index: at most kMaxChannels
// channels from channel 0 .. kMaxChannels, at most 20 value columns, a label of at most 32
// characters; a value column that names no control shows the bare number, an item number
// outside the control's items shows nothing.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/control_table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace kivo::radio {

// The memory layout of a control table, bounded.
struct TMemoryLayout {
    static constexpr int kMaxChannels = 10000;

    struct Column {
        int control = 0; // 0: names no control of the table
        std::int32_t emptyValue = 0;
    };

    int count = 0; // N
    int first = 0; // F, the channel of the first row
    int labelLength = 0; // L, 0: no label column
    QList<Column> columns; // V

    static TMemoryLayout from(const drivers::TControlTable& table);
};

// The in-place editor of a cell.
struct TMemoryEditor {
    enum Kind {
        None, // the channel number
        Text, // the frequency in kHz
        Label, // text of at most maxLength characters
        Spin, // an integer min..max in steps of step
        List, // one of items, the item number being min + the index
    };
    Kind kind = None;
    int maxLength = 0;
    int min = 0;
    int max = 0;
    int step = 1;
    QStringList items;
    int current = 0; // Spin: the value; List: the index of the current item (-1: none)
};

class TMemoryChannels {
public:
    enum ColumnRole { NumberColumn, FreqColumn, LabelColumn, ValueColumn };

    explicit TMemoryChannels(const drivers::TControlTable& table);

    const TMemoryLayout& layout() const { return layout_; }
    // Rows of channels (the grid adds its header row).
    int rowCount() const { return layout_.count; }
    int columnCount() const;
    QStringList captions() const;
    ColumnRole role(int column) const;
    // The channel of row `row` (0-based).
    int channelOf(int row) const { return layout_.first + row; }

    // GetAllMemories' answer: record c at byte c * 121, copied into the channel table as far as
    // it reaches (whole records only).
    void load(const QByteArray& channels);
    // The whole channel table for SetAllMemories.
    QByteArray bytes() const;
    const drivers::TMemoryChannelRec& channel(int c) const { return channels_.at(c); }
    int channelTableSize() const { return static_cast<int>(channels_.size()); }

    QString cellText(int row, int column) const;
    TMemoryEditor editor(int row, int column) const;
    // An edit of the frequency (kHz, empty: the channel becomes empty) or label column; an
    // error text when the text is refused (nothing changes then).
    QString setText(int row, int column, const QString& text);
    // An edit of a value column: a range value or an item number; an error text when refused.
    QString setValue(int row, int column, std::int32_t value);

    // An empty channel c: no label, Frequency -1, each value column its empty value.
    drivers::TMemoryChannelRec emptyChannel(int c) const;
    // Puts the empty channel into row `row` and returns it (the erase sends it to the driver).
    drivers::TMemoryChannelRec clear(int row);

    // Whether channels were edited since they were read or written, and which.
    bool modified() const { return !edited_.empty(); }
    const std::set<int>& editedChannels() const { return edited_; }
    void markWritten() { edited_.clear(); }
    void markWritten(int c) { edited_.erase(c); }

    // The ".mem" file of the grid: CSV, a header row of the captions, then one row of cell
    // texts per channel.
    QByteArray memFile() const;
    // The rows of a ".mem" file (the header first); nothing when it is not one.
    static std::optional<QList<QStringList>> readMemFile(const QByteArray& data);
    // E = "_" + short model name + ".mem"; the file is the chosen name without its extension + E,
    // in the chosen folder.
    static QString memSuffix(const QString& modelShortName);
    static QString memFileName(const QString& chosen, const QString& modelShortName);

private:
    const drivers::TControlBlock* columnControl(int valueIndex) const;
    int valueIndex(int column) const;
    drivers::TMemoryChannelRec& rowChannel(int row);

    drivers::TControlTable table_;
    TMemoryLayout layout_;
    QList<drivers::TMemoryChannelRec> channels_;
    std::set<int> edited_;
};

} // namespace kivo::radio
