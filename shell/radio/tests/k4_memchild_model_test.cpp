// The memory-channel window without a window: the grid from a control table's memory layout
// and the driver's channels, the editors and edits, the ".mem" file, and layouts from a
// hostile table.

#include "shell/radio/k4_memchild_model.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kivo::radio;
using kivo::drivers::ckItemLabel;
using kivo::drivers::ckRange;
using kivo::drivers::TControlTable;
using kivo::drivers::TMemoryChannelRec;

namespace {

// Channels 1..4: a label of 8, the mode (items AM USB LSB CW), the bandwidth (items 2..3 of
// its list) and the squelch (0..100 in fives).
TControlTable memoryTable(int labelLength = 8)
{
    TControlTable t;
    auto& mode = t.control(1);
    mode.Name = QStringLiteral("Mode");
    mode.Kind = ckItemLabel;
    const char* modes[] = {"AM", "USB", "LSB", "CW"};
    for (int k = 1; k <= 4; ++k)
        mode.itemLabel(k) = QLatin1String(modes[k - 1]);
    mode.Min = 1;
    mode.Max = 4;
    auto& bw = t.control(2);
    bw.Name = QStringLiteral("BW");
    bw.Kind = ckItemLabel;
    bw.itemLabel(1) = QStringLiteral("6.0");
    bw.itemLabel(2) = QStringLiteral("2.4");
    bw.itemLabel(3) = QStringLiteral("0.5");
    bw.Min = 2;
    bw.Max = 3;
    auto& sq = t.control(5);
    sq.Name = QStringLiteral("Squelch");
    sq.Kind = ckRange;
    sq.Min = 0;
    sq.Max = 100;
    sq.Step = 5;
    t.Layout[TControlTable::kMemoryCount] = 4;
    t.Layout[TControlTable::kFirstChannel] = 1;
    t.Layout[TControlTable::kColumnCount] = 3;
    t.Layout[TControlTable::kLabelLength] = labelLength;
    t.Layout[TControlTable::kColumnControls + 0] = 1;
    t.Layout[TControlTable::kColumnControls + 1] = 2;
    t.Layout[TControlTable::kColumnControls + 2] = 5;
    t.Layout[TControlTable::kColumnDefaults + 0] = 1;
    t.Layout[TControlTable::kColumnDefaults + 1] = 2;
    t.Layout[TControlTable::kColumnDefaults + 2] = 50;
    return t;
}

TMemoryChannelRec channel(int c, int hz, const QString& label, std::initializer_list<int> values)
{
    TMemoryChannelRec r;
    r.Channel = c;
    r.Frequency = hz;
    r.Label = label;
    int j = 0;
    for (int v : values)
        r.Values[j++] = v;
    return r;
}

// Channels 0..5 as a driver gives them: 1 and 3 in use, the others empty.
QByteArray driverChannels()
{
    QList<TMemoryChannelRec> c(6);
    for (int i = 0; i < c.size(); ++i)
        c[i] = channel(i, -1, {}, {});
    c[1] = channel(1, 7100000, QStringLiteral("Forty "), {2, 3, 10});
    c[3] = channel(3, 15770500, QStringLiteral("Euro, \"1\""), {4, 2, 0});
    return kivo::drivers::encodeChannelArray(c);
}

QStringList row(const TMemoryChannels& m, int r)
{
    QStringList cells;
    for (int col = 0; col < m.columnCount(); ++col)
        cells << m.cellText(r, col);
    return cells;
}

} // namespace

TEST(MemoryChannels, GridFromTheLayoutAndTheChannels)
{
    TMemoryChannels m(memoryTable());
    m.load(driverChannels());
    EXPECT_EQ(m.captions(), QStringList({" ", "Freq", "Label", "Mode", "BW", "Squelch"}));
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(row(m, 0), QStringList({"1", "7,100.000", "Forty", "USB", "0.5", "10"}));
    // An empty channel shows only its number.
    EXPECT_EQ(row(m, 1), QStringList({"2", "", "", "", "", ""}));
    EXPECT_EQ(row(m, 2), QStringList({"3", "15,770.500", "Euro, \"1\"", "CW", "2.4", "0"}));
    // Channel 4 lies beyond what the driver gave: it stays empty.
    EXPECT_EQ(row(m, 3), QStringList({"4", "", "", "", "", ""}));
    EXPECT_FALSE(m.modified());
}

TEST(MemoryChannels, WithoutALabelTheValueColumnsStartAtColumnTwo)
{
    TMemoryChannels m(memoryTable(0));
    m.load(driverChannels());
    EXPECT_EQ(m.captions(), QStringList({" ", "Freq", "Mode", "BW", "Squelch"}));
    EXPECT_EQ(row(m, 0), QStringList({"1", "7,100.000", "USB", "0.5", "10"}));
    EXPECT_EQ(m.role(2), TMemoryChannels::ValueColumn);
}

TEST(MemoryChannels, NoChannelsGiveOnlyTheHeader)
{
    TControlTable t = memoryTable();
    t.Layout[TControlTable::kMemoryCount] = 0;
    TMemoryChannels m(t);
    m.load(driverChannels());
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.captions().size(), 6);
    EXPECT_EQ(TMemoryChannels::readMemFile(m.memFile())->size(), 1);
}

TEST(MemoryChannels, EditorsFollowTheColumnsControls)
{
    TMemoryChannels m(memoryTable());
    m.load(driverChannels());
    EXPECT_EQ(m.editor(0, 0).kind, TMemoryEditor::None);
    EXPECT_EQ(m.editor(0, 1).kind, TMemoryEditor::Text);
    EXPECT_EQ(m.editor(0, 2).kind, TMemoryEditor::Label);
    EXPECT_EQ(m.editor(0, 2).maxLength, 8);
    const TMemoryEditor mode = m.editor(0, 3);
    EXPECT_EQ(mode.kind, TMemoryEditor::List);
    EXPECT_EQ(mode.items, QStringList({"AM", "USB", "LSB", "CW"}));
    EXPECT_EQ(mode.current, 1); // USB, item 2
    // A list that starts at item 2: the index is the item less Min.
    const TMemoryEditor bw = m.editor(0, 4);
    EXPECT_EQ(bw.items, QStringList({"2.4", "0.5"}));
    EXPECT_EQ(bw.current, 1);
    EXPECT_EQ(bw.min, 2);
    const TMemoryEditor sq = m.editor(0, 5);
    EXPECT_EQ(sq.kind, TMemoryEditor::Spin);
    EXPECT_EQ(sq.min, 0);
    EXPECT_EQ(sq.max, 100);
    EXPECT_EQ(sq.step, 5);
    EXPECT_EQ(sq.current, 10);
}

TEST(MemoryChannels, EditsChangeTheChannelTableOrAreRefused)
{
    TMemoryChannels m(memoryTable());
    m.load(driverChannels());

    struct Case {
        int row, column;
        QString text;
        bool refused;
        QString shown;
    };
    const Case cases[] = {
        {0, 1, "7,150.5", false, "7,150.500"},
        {0, 1, " 9650 ", false, "9,650.000"},
        {0, 1, "abc", true, "9,650.000"},
        {0, 1, "0", true, "9,650.000"},
        {0, 1, "-5", true, "9,650.000"},
        {0, 1, "99999999999", true, "9,650.000"},
        {0, 2, "  A very long label  ", false, "A very l"},
        {0, 3, "x", true, "USB"}, // a value column is not edited as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(!m.setText(c.row, c.column, c.text).isEmpty(), c.refused);
        EXPECT_EQ(m.cellText(c.row, c.column), c.shown);
    }
    EXPECT_EQ(m.channel(1).Frequency, 9650000);

    EXPECT_TRUE(m.setValue(0, 3, 3).isEmpty());
    EXPECT_EQ(m.cellText(0, 3), "LSB");
    EXPECT_FALSE(m.setValue(0, 3, 5).isEmpty()); // beyond the items
    EXPECT_FALSE(m.setValue(0, 4, 1).isEmpty()); // below the list's Min
    EXPECT_FALSE(m.setValue(0, 5, 101).isEmpty());
    EXPECT_EQ(m.cellText(0, 3), "LSB");
    // An empty channel takes no values until it has a frequency, then starts from the defaults.
    EXPECT_FALSE(m.setValue(1, 3, 2).isEmpty());
    EXPECT_TRUE(m.setText(1, 1, "6000").isEmpty());
    EXPECT_EQ(row(m, 1), QStringList({"2", "6,000.000", "", "AM", "2.4", "50"}));
    EXPECT_EQ(m.channel(2).Channel, 2);
    // Clearing the frequency empties the channel.
    EXPECT_TRUE(m.setText(2, 1, "").isEmpty());
    EXPECT_EQ(m.channel(3).Frequency, -1);

    EXPECT_TRUE(m.modified());
    EXPECT_EQ(m.editedChannels(), (std::set<int>{1, 2, 3}));
    // What SetAllMemories gets is the table as edited.
    const auto sent = kivo::drivers::decodeChannelArray(m.bytes());
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), 6);
    EXPECT_EQ(sent->at(1).Frequency, 9650000);
    EXPECT_EQ(sent->at(1).Label, "A very l");
    EXPECT_EQ(sent->at(1).Values[0], 3);
    EXPECT_EQ(sent->at(2).Frequency, 6000000);
    m.markWritten();
    EXPECT_FALSE(m.modified());
}

TEST(MemoryChannels, AnEmptyChannelTakesTheLayoutsEmptyValues)
{
    TMemoryChannels m(memoryTable());
    m.load(driverChannels());
    const TMemoryChannelRec e = m.clear(0);
    EXPECT_EQ(e.Channel, 1);
    EXPECT_EQ(e.Frequency, -1);
    EXPECT_TRUE(e.Label.isEmpty());
    EXPECT_EQ(e.Values[0], 1);
    EXPECT_EQ(e.Values[1], 2);
    EXPECT_EQ(e.Values[2], 50);
    EXPECT_EQ(e.Values[3], 0);
    EXPECT_EQ(m.channel(1), e);
    EXPECT_EQ(row(m, 0), QStringList({"1", "", "", "", "", ""}));
}

TEST(MemoryChannels, MemFileRoundTrip)
{
    TMemoryChannels m(memoryTable());
    m.load(driverChannels());
    const QByteArray file = m.memFile();
    EXPECT_TRUE(file.startsWith(" ,Freq,Label,Mode,BW,Squelch\r\n"));
    EXPECT_TRUE(file.contains("1,\"7,100.000\",Forty,USB,0.5,10\r\n"));
    const auto rows = TMemoryChannels::readMemFile(file);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 5);
    EXPECT_EQ(rows->at(0), m.captions());
    for (int r = 0; r < m.rowCount(); ++r)
        EXPECT_EQ(rows->at(r + 1), row(m, r));

    // Not a memory file.
    EXPECT_FALSE(TMemoryChannels::readMemFile(""));
    EXPECT_FALSE(TMemoryChannels::readMemFile("a,b\r\n"));
    EXPECT_FALSE(TMemoryChannels::readMemFile(" ,Freq\r\n1,\"open"));
    EXPECT_FALSE(TMemoryChannels::readMemFile(" ,Freq\r\n1,2,3\r\n"));
}

TEST(MemoryChannels, MemFileName)
{
    EXPECT_EQ(TMemoryChannels::memSuffix("R8AB"), "_R8AB.mem");
    EXPECT_EQ(TMemoryChannels::memFileName("/home/u/mine.txt", "R8AB"), "/home/u/mine_R8AB.mem");
    EXPECT_EQ(TMemoryChannels::memFileName("/home/u/mine", "R8AB"), "/home/u/mine_R8AB.mem");
    EXPECT_EQ(TMemoryChannels::memFileName("/home/u/my.list.mem", "TEST"), "/home/u/my.list_TEST.mem");
}

TEST(MemoryChannels, HostileLayoutsAreBounded)
{
    struct Case {
        const char* what;
        int index;
        int value;
    };
    const Case cases[] = {
        {"negative count", TControlTable::kMemoryCount, -5},
        {"huge count", TControlTable::kMemoryCount, std::numeric_limits<int>::max()},
        {"negative first", TControlTable::kFirstChannel, -100},
        {"huge first", TControlTable::kFirstChannel, 2000000000},
        {"negative columns", TControlTable::kColumnCount, -1},
        {"too many columns", TControlTable::kColumnCount, 1000},
        {"huge label", TControlTable::kLabelLength, 100000},
        {"negative label", TControlTable::kLabelLength, -3},
        {"column names no control", TControlTable::kColumnControls, 99},
        {"column names control -1", TControlTable::kColumnControls, -1},
        {"column names a free block", TControlTable::kColumnControls, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TControlTable t = memoryTable();
        t.Layout[c.index] = c.value;
        TMemoryChannels m(t);
        m.load(driverChannels());
        const TMemoryLayout& l = m.layout();
        EXPECT_GE(l.count, 0);
        EXPECT_LE(l.count, TMemoryLayout::kMaxChannels);
        EXPECT_GE(l.first, 0);
        EXPECT_LE(l.first, TMemoryLayout::kMaxChannels);
        EXPECT_LE(l.columns.size(), TControlTable::kMaxColumns);
        EXPECT_LE(l.labelLength, TMemoryChannelRec::kLabelCapacity);
        EXPECT_EQ(m.channelTableSize(), l.first + l.count + 1);
        EXPECT_EQ(m.captions().size(), m.columnCount());
        // Every cell and editor can be asked for, and the file written.
        const int rows = std::min(m.rowCount(), 3);
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < m.columnCount(); ++col) {
                m.cellText(r, col);
                m.editor(r, col);
            }
        EXPECT_FALSE(m.memFile().isEmpty());
    }

    // A column that names no control shows the bare number and edits it freely.
    TControlTable t = memoryTable();
    t.Layout[TControlTable::kColumnControls + 0] = 99;
    TMemoryChannels m(t);
    m.load(driverChannels());
    EXPECT_EQ(m.captions().at(3), "");
    EXPECT_EQ(m.cellText(0, 3), "2");
    EXPECT_EQ(m.editor(0, 3).kind, TMemoryEditor::Spin);
}

TEST(MemoryChannels, HostileItemsAndChannelBytes)
{
    TControlTable t = memoryTable();
    t.control(1).Min = -50; // items beyond 1..100
    t.control(1).Max = 5000;
    t.control(5).Min = 100; // a range upside down
    t.control(5).Max = 0;
    t.control(5).Step = -3;
    TMemoryChannels m(t);
    QList<TMemoryChannelRec> c(3);
    c[1] = channel(1, 7000000, "x", {0, 99, 7});
    c[2] = channel(2, 7000000, "y", {101, -4, 200});
    m.load(kivo::drivers::encodeChannelArray(c) + QByteArray(50, '\x7f')); // a torn last record
    // Item numbers outside the items show nothing; the editor offers items 1..100 at most.
    EXPECT_EQ(m.cellText(0, 3), "");
    EXPECT_EQ(m.cellText(1, 3), "");
    EXPECT_EQ(m.cellText(1, 4), "");
    EXPECT_EQ(m.editor(0, 3).items.size(), 100);
    EXPECT_EQ(m.editor(0, 3).current, -1);
    const TMemoryEditor sq = m.editor(1, 5);
    EXPECT_EQ(sq.min, 0);
    EXPECT_EQ(sq.max, 100);
    EXPECT_EQ(sq.step, 1);
    EXPECT_EQ(sq.current, 100);
    // Channels 3 and 4 were not in the bytes: empty.
    EXPECT_EQ(m.channel(3).Frequency, -1);
    EXPECT_EQ(m.channel(4).Frequency, -1);
    // More bytes than the table holds are ignored.
    TMemoryChannels small(t);
    QList<TMemoryChannelRec> many(50);
    for (int i = 0; i < many.size(); ++i)
        many[i] = channel(i, 1000 + i, {}, {});
    small.load(kivo::drivers::encodeChannelArray(many));
    EXPECT_EQ(small.channelTableSize(), 6);
    EXPECT_EQ(small.channel(5).Frequency, 1005);
}
