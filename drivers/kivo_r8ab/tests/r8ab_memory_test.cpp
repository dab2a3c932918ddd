// The R8 family's memory channels: channel lines and channel commands, the reading on
// Command(0, 3) for each model, the write-back with its progress, and a receiver that stops
// answering in the middle of a reading.

#include "drivers/kivo_r8ab/r8ab_base.h"
#include "drivers/kivo_r8ab/r8ab_memory.h"
#include "drivers/kivo_r8ab/tests/r8ab_session.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <utility>

using namespace kivo::drivers;
using namespace kivo::drivers::r8ab;
using namespace kivo::drivers::r8ab::r8test;
using kivo::com::S_OK;
using kivo::drivers::testkit::Notification;

namespace {

constexpr int kAgc = 0, kAnt = 1, kFilter = 2, kMode = 3, kNotch = 5; // default column order

// Fetches the whole channel array through the driver and decodes it. An array that does not decode
// becomes an empty list instead of failing here.
QList<TMemoryChannelRec> channelsOf(ModelSession& s)
{
    QByteArray all;
    EXPECT_EQ(s.driver->GetAllMemories(&all), S_OK);
    return decodeChannelArray(all).value_or(QList<TMemoryChannelRec> {});
}

// Collects, in order, the value of every memory-progress notification of kind 0. A notification
// holds its kind, id and value at 0, 1 and 2.
QList<int> progressOf(const ModelSession& s)
{
    QList<int> out;
    for (const auto& n : s.host->notifications())
        if (n[0] == 0 && n[1] == snMemoryProgress)
            out << n[2];
    return out;
}

// The progress expected for count channels, one report per ten: count 25 gives {0, 10, 20}, and
// 1000 gives 0 up to 990.
QList<int> everyTenth(int count)
{
    QList<int> out;
    for (int c = 0; c < count; c += 10)
        out << c;
    return out;
}

// Reads the channels and lets the reading run to its end.
void readAll(R8Session& s, int ms = 30000)
{
    // Clearing first means the loop below sees only this reading's end notification, not one left
    // from an earlier reading.
    s.host->clear();
    ASSERT_EQ(s.command(0, scReadMemories, 0), S_OK);
    // Runs the clock in 100 ms steps until the reading ends with value 3 or ms is spent (300 steps
    // by default). It never fails by itself, so callers assert the notification.
    for (int t = 0; t < ms && !s.host->notified(0, snMemoriesRead, 3); t += 100)
        s.run(100);
}

} // namespace

// ---- Channel lines and commands -------------------------------------------------------------

TEST(R8abMemoryFormat, ChannelLineBecomesARecord)
{
    DrakeR8Model emu(DrakeR8Model::Model::R8B);
    // Eight filled channels make channel 7 a used one and channel 9 an empty one.
    emu.fillChannels(8);
    const MemoryLayout layout = MemoryLayout::of(defaultTable(modelTable(Model::R8B), false));
    const QString line = QString::fromLatin1(emu.channelLine(7));
    // A channel line has 35 characters, and its first character is dropped before parsing.
    ASSERT_EQ(line.size(), 35);
    const auto rec = channelFromReply(QStringView(line).mid(1), modelTable(Model::R8B), layout);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Channel, 7);
    // 5,000,000 + 5,000 × 7, the same formula the reading test checks for every used channel.
    EXPECT_EQ(rec->Frequency, 5035000);
    EXPECT_EQ(rec->Label, "CH7");
    EXPECT_EQ(rec->Values[kMode], 8);   // CW on the R8B
    EXPECT_EQ(rec->Values[kFilter], 3); // filter code 2: 2.3 kHz
    EXPECT_EQ(rec->Values[kAgc], 1);    // fast
    EXPECT_EQ(rec->Values[kNotch], 2);  // on (channel 7)

    const QString empty = QString::fromLatin1(emu.channelLine(9));
    const auto none = channelFromReply(QStringView(empty).mid(1), modelTable(Model::R8B), layout);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Channel, 9);
    // An empty channel still parses, with frequency -1 marking it unused.
    EXPECT_EQ(none->Frequency, -1);

    // A channel field that is not all digits, or a line that ends after the channel number, gives
    // no record.
    EXPECT_FALSE(channelFromReply(u"x12 0000  10.00000 MHz  ABC     55", modelTable(Model::R8B), layout));
    EXPECT_FALSE(channelFromReply(u"012", modelTable(Model::R8B), layout));
}

TEST(R8abMemoryFormat, RecordBecomesTheCommandsThatStoreIt)
{
    const MemoryLayout layout = MemoryLayout::of(defaultTable(modelTable(Model::R8B), false));
    TMemoryChannelRec rec;
    rec.Channel = 42;
    rec.Frequency = 9580000;
    rec.Values = {1, 2, 4, 3, 1, 2, 3, 1, 1}; // AGC fast, Ant 2, 1.8 kHz, AMSU, NB off, notch on
    // Only the leading commands and the closing store pair are compared. The commands between them
    // are not checked.
    const QStringList c = channelCommands(rec, modelTable(Model::R8B), layout, false);
    const QStringList expected {"M6", "SO", "M1", "F09580000\r", "AF", "A2", "W1"};
    ASSERT_GE(c.size(), expected.size() + 2);
    EXPECT_EQ(c.mid(0, expected.size()), expected);
    // The store ends with "PR" and the channel as three digits, so 42 becomes "042".
    EXPECT_EQ(c.mid(c.size() - 2), (QStringList {"PR", "042"}));

    TMemoryChannelRec empty = rec;
    empty.Frequency = -1;
    // An empty record (frequency -1) writes nothing.
    EXPECT_TRUE(channelCommands(empty, modelTable(Model::R8B), layout, false).isEmpty());
    TMemoryChannelRec outside = rec;
    outside.Channel = 1000;
    // Channel 1000 lies past the R8B's channels 0 to 999.
    EXPECT_TRUE(channelCommands(outside, modelTable(Model::R8B), layout, false).isEmpty());
    // Items that are no items of their controls write nothing for them.
    TMemoryChannelRec bad = rec;
    // Every item here is out of its control's range or zero, so only the frequency and the store
    // remain.
    bad.Values = {99, -4, 77, 55, 0, 0, 0, 0, 0};
    EXPECT_EQ(channelCommands(bad, modelTable(Model::R8B), layout, false),
              (QStringList {"F09580000\r", "PR", "042"}));
    EXPECT_EQ(eraseCommand(7), "EC007");
}

TEST(R8abMemoryFormat, HostileLayoutIsBounded)
{
    struct Case {
        const char* what;
        int index;
        std::int32_t value;
        std::function<bool(const MemoryLayout&)> check;
    };
    // Each case sets one Layout entry and checks that MemoryLayout::of bounds it. Counts and the
    // first channel are capped at 10000, columns at 20 and label length at 32. Unknown controls
    // and defaults become 0, and a negative count still leaves an array of one record.
    const Case cases[] = {
        {"huge memory count", TControlTable::kMemoryCount, 1'000'000'000, [](const MemoryLayout& l) { return l.count == 10000; }},
        {"negative memory count", TControlTable::kMemoryCount, -7, [](const MemoryLayout& l) { return l.count == 0 && l.arraySize() == 1; }},
        {"huge first channel", TControlTable::kFirstChannel, 2'000'000'000, [](const MemoryLayout& l) { return l.firstChannel == 10000; }},
        {"50 columns", TControlTable::kColumnCount, 50, [](const MemoryLayout& l) { return l.columns.size() == 20; }},
        {"negative columns", TControlTable::kColumnCount, -1, [](const MemoryLayout& l) { return l.columns.isEmpty(); }},
        {"column control 99", TControlTable::kColumnControls + 1, 99, [](const MemoryLayout& l) { return l.columns[1] == 0; }},
        {"column default 500", TControlTable::kColumnDefaults, 500, [](const MemoryLayout& l) { return l.defaults[0] == 0; }},
        {"label length 1000", TControlTable::kLabelLength, 1000, [](const MemoryLayout& l) { return l.labelLength == 32; }},
    };
    for (const Case& c : cases) {
        // A fresh table per case keeps one case's change out of the next.
        TControlTable t = defaultTable(modelTable(Model::R8B), false);
        t.Layout[c.index] = c.value;
        EXPECT_TRUE(c.check(MemoryLayout::of(t))) << c.what;
    }
}

// ---- Reading --------------------------------------------------------------------------------

TEST(R8abMemory, ReadsEveryChannelOfEachModel)
{
    // The R8 is included although it is not polled, so the poll check at the end is skipped for
    // it.
    for (Model m : {Model::R8A, Model::R8B, Model::R8}) {
        SCOPED_TRACE(modelTable(m).modelText);
        R8Session s(m);
        const int count = modelTable(m).memoryCount;
        s.emu.fillChannels(count);
        // Empties channels 3, 7, 11 and so on, the ones the c % 4 == 3 branch below expects empty.
        for (int c = 3; c < count; c += 4)
            s.emu.channels()[c] = {}; // every fourth channel empty
        ASSERT_TRUE(s.open(optionsFor(m)));
        s.answerFirstContact(true);
        readAll(s);
        ASSERT_TRUE(s.host->notified(0, snMemoriesRead, 3));
        EXPECT_FALSE(s.protocol().readingMemories());
        const QList<TMemoryChannelRec> channels = channelsOf(s);
        // The array holds count channels plus one record more, which stays 121 zero bytes.
        ASSERT_EQ(channels.size(), count + 1);
        for (int c = 0; c < count; ++c) {
            ASSERT_EQ(channels[c].Channel, c);
            if (c % 4 == 3) {
                EXPECT_EQ(channels[c].Frequency, -1) << c;
            } else {
                EXPECT_EQ(channels[c].Frequency, 5'000'000 + 5'000 * c) << c;
                // Labels are compared only on used channels.
                EXPECT_EQ(channels[c].Label, QStringLiteral("CH%1").arg(c).left(7)) << c;
            }
        }
        EXPECT_EQ(channels[count], TMemoryChannelRec::decode(QByteArray(121, '\0')));
        EXPECT_EQ(progressOf(s), everyTenth(count));
        // Polling and the command timer are back: the poll is written again where the model
        // is polled, and the commands of the reading's end went out.
        EXPECT_EQ(s.protocol().polling, modelTable(m).polled);
        EXPECT_TRUE(s.protocol().commandTimer().isActive());
        s.run(500);
        const QStringList writes = s.writes();
        // Each command of the model's reading end must have gone out within the 500 ms run.
        for (const QString& c : modelTable(m).memoryReading.end)
            EXPECT_TRUE(writes.contains(c)) << qPrintable(c);
        if (modelTable(m).polled) {
            s.host->clear();
            s.run(1000);
            // Either poll command counts, since the lock decides whether the whole status or only
            // the signal is read.
            EXPECT_FALSE(s.writes().filter(QRegularExpression("^(RA|RSS)$")).isEmpty());
        }
    }
}

TEST(R8abMemory, EmptyArrayBeforeReadingAndBoundedIndexes)
{
    R8Session s(Model::R8);
    ASSERT_TRUE(s.open(optionsFor(Model::R8)));
    QByteArray rec;
    ASSERT_EQ(s.driver->GetMemory(0, &rec), S_OK);
    // Before any reading, every record is 121 zero bytes.
    EXPECT_EQ(rec, QByteArray(121, '\0'));
    // The R8's 100 channels give valid indexes 0 to 100, the last being the extra record, so 101
    // and -1 fail.
    ASSERT_EQ(s.driver->GetMemory(100, &rec), S_OK);
    EXPECT_NE(s.driver->GetMemory(101, &rec), S_OK);
    EXPECT_NE(s.driver->GetMemory(-1, &rec), S_OK);
    QByteArray all;
    ASSERT_EQ(s.driver->GetAllMemories(&all), S_OK);
    // 101 records of 121 bytes each.
    EXPECT_EQ(all.size(), 101 * 121);
}

TEST(R8abMemory, ReceiverThatStopsAnsweringEndsTheReading)
{
    for (Model m : {Model::R8A, Model::R8B}) {
        SCOPED_TRACE(modelTable(m).modelText);
        R8Session s(m);
        s.emu.fillChannels(100);
        // The emulator answers 25 channel lines, for channels 0 to 24, and then goes silent.
        s.emu.channelLinesBeforeSilence = 25;
        ASSERT_TRUE(s.open(optionsFor(m)));
        s.answerFirstContact(true);
        s.host->clear();
        ASSERT_EQ(s.command(0, scReadMemories, 0), S_OK);
        // At 500 ms short of the read timeout, the reading still waits and polling stays off.
        s.run(TR8AB::kMemoryReadTimeoutMs - 500);
        EXPECT_TRUE(s.protocol().readingMemories());
        EXPECT_FALSE(s.protocol().polling);
        // Running past the timeout ends the reading with its usual end notification and a message
        // naming the first channel that never came.
        s.run(1000);
        EXPECT_FALSE(s.protocol().readingMemories());
        EXPECT_TRUE(s.host->notified(0, snMemoriesRead, 3));
        EXPECT_FALSE(s.host->messages().filter("reading ended before channel 25").isEmpty());
        const QList<TMemoryChannelRec> channels = channelsOf(s);
        EXPECT_EQ(channels[24].Frequency, 5'000'000 + 5'000 * 24);
        // Channel 25 keeps the zeroed record: frequency 0, not the -1 of an empty channel.
        EXPECT_EQ(channels[25].Frequency, 0); // never read
        // Progress reached only 0, 10 and 20 before the silence.
        EXPECT_EQ(progressOf(s), (QList<int> {0, 10, 20}));
        EXPECT_TRUE(s.protocol().polling);
        EXPECT_TRUE(s.protocol().commandTimer().isActive());
        s.host->clear();
        s.run(1000);
        EXPECT_FALSE(s.writes().filter(QRegularExpression("^(RA|RSS)$")).isEmpty());
    }
}

// ---- Writing --------------------------------------------------------------------------------

TEST(R8abMemory, WritesUsedChannelsBackWithProgress)
{
    R8Session s(Model::R8B);
    s.emu.fillChannels(30);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    s.answerFirstContact(true);
    readAll(s);
    QList<TMemoryChannelRec> channels = channelsOf(s);
    // Channel 5 is changed, 7 is emptied, and 500, unused so far, is filled with channel 0's
    // items.
    channels[5].Frequency = 6'070'000;
    channels[5].Values[kMode] = 6; // LSB
    channels[7].Frequency = -1;    // emptied
    channels[500].Channel = 500;
    channels[500].Frequency = 15'000'000;
    channels[500].Values = channels[0].Values;
    s.host->clear();
    ASSERT_EQ(s.driver->SetAllMemories(encodeChannelArray(channels)), S_OK);
    // The write-back is done once the busy state ends.
    ASSERT_TRUE(s.runUntil([&] { return s.host->notified(0, snBusy, BusyEnds); }));
    // Nothing of a channel is written before "EAY".
    EXPECT_EQ(s.writes().value(0), "EAY");
    const QList<Notification> n = s.host->notifications();
    ASSERT_FALSE(n.isEmpty());
    EXPECT_EQ(n.first(), (Notification {0, snBusy, BusyStarts}));
    EXPECT_EQ(n.last(), (Notification {0, snBusy, BusyEnds}));
    // Progress covers all 1000 R8B channels, used or not.
    EXPECT_EQ(progressOf(s), everyTenth(1000));
    // Of the 30 filled channels, 7 is now empty, which leaves 29; with channel 500 that makes 30
    // stores.
    EXPECT_EQ(s.writes().count("PR"), 30); // 29 of the 30 filled, and channel 500
    s.run(500);

    // What the receiver holds now reads back as written (labels are not written).
    readAll(s);
    const QList<TMemoryChannelRec> again = channelsOf(s);
    // Channels 12 and 29 are unchanged, and 30 was never filled, so it stays empty.
    for (int c : {0, 5, 7, 12, 29, 30, 500}) {
        EXPECT_EQ(again[c].Frequency, channels[c].Frequency) << c;
        // Empty channels are compared by frequency alone.
        if (channels[c].Frequency > 0)
            EXPECT_EQ(again[c].Values, channels[c].Values) << c;
    }
}

TEST(R8abMemory, EmptyArrayWritesOnlyTheErase)
{
    R8Session s(Model::R8);
    ASSERT_TRUE(s.open(optionsFor(Model::R8)));
    s.answerFirstContact(false);
    // 101 records make up the R8's 100 channels and the extra one, all empty.
    QList<TMemoryChannelRec> channels(101);
    for (int c = 0; c < channels.size(); ++c)
        channels[c].Channel = c;
    s.host->clear();
    // A partial record at the end is left out; so are records beyond the array.
    QByteArray bytes = encodeChannelArray(channels) + encodeChannelArray(channels.mid(0, 5)) + "xyz";
    ASSERT_EQ(s.driver->SetAllMemories(bytes), S_OK);
    ASSERT_TRUE(s.runUntil([&] { return s.host->notified(0, snBusy, BusyEnds); }));
    // With no used channel, "EAY" is the only write.
    EXPECT_EQ(s.writes(), QStringList {"EAY"});
    // Progress runs over the R8's 100 channels, from 0 to 90.
    EXPECT_EQ(progressOf(s), everyTenth(100));
    EXPECT_TRUE(s.host->notified(0, snBusy, BusyEnds));
}

TEST(R8abMemory, SetMemoryWritesOrErasesOneChannel)
{
    R8Session s(Model::R8);
    ASSERT_TRUE(s.open(optionsFor(Model::R8)));
    s.answerFirstContact(false);
    TMemoryChannelRec rec;
    rec.Channel = 5;
    rec.Frequency = 7'250'000;
    rec.Values = {2, 1, 1, 1, 1, 1, 2, 1, 1};
    s.host->clear();
    // The index argument 77 is ignored, and channel 5 from the record is written.
    ASSERT_EQ(s.driver->SetMemory(77, rec.encode()), S_OK); // the record's own number counts
    EXPECT_EQ(s.writes().mid(s.writes().size() - 2), (QStringList {"PR", "005"}));
    s.run(300);
    ASSERT_TRUE(s.emu.channels()[5].used);
    EXPECT_EQ(s.emu.channels()[5].settings.frequencyHz, 7'250'000);
    QByteArray got;
    // The driver's own array holds the record exactly as written.
    ASSERT_EQ(s.driver->GetMemory(5, &got), S_OK);
    EXPECT_EQ(got, rec.encode());

    rec.Frequency = -1;
    s.host->clear();
    ASSERT_EQ(s.driver->SetMemory(0, rec.encode()), S_OK);
    // A record with frequency -1 erases its channel with a single command.
    EXPECT_EQ(s.writes(), QStringList {"EC005"});
    s.run(300);
    EXPECT_FALSE(s.emu.channels()[5].used);

    rec.Channel = 100; // the R8 has channels 0..99
    EXPECT_NE(s.driver->SetMemory(0, rec.encode()), S_OK);
    // A record one byte short of 121 is refused too.
    EXPECT_NE(s.driver->SetMemory(0, rec.encode().left(120)), S_OK);
}

TEST(R8abMemory, ChannelWrittenDuringTheWriteBackFollowsIt)
{
    // A host call while the channels are being written: its channel goes out after the last
    // one, never between the commands of the write-back.
    struct Case {
        const char* what;
        bool nested; // the call comes as the pause after the first channel starts (as from a wait)
    };
    // The call is made either from inside the driver's wait during the write-back or from outside
    // it, 150 ms in.
    for (const Case& c : {Case {"as a pause starts", true}, Case {"between two channels", false}}) {
        SCOPED_TRACE(c.what);
        R8Session s(Model::R8);
        ASSERT_TRUE(s.open(optionsFor(Model::R8)));
        s.answerFirstContact(false);
        QList<TMemoryChannelRec> channels(101);
        for (int ch = 0; ch < channels.size(); ++ch)
            channels[ch].Channel = ch;
        // Only channels 3, 4 and 12 are used, so the write-back stores three channels.
        for (int ch : {3, 4, 12}) {
            channels[ch].Frequency = 6'000'000 + 5'000 * ch;
            channels[ch].Values = {2, 1, 1, 1, 1, 1, 2, 1, 1};
        }
        TMemoryChannelRec extra = channels[3];
        extra.Channel = 20;
        extra.Frequency = 9'500'000;
        s.host->clear();
        bool called = false;
        const auto hostCall = [&] {
            // std::exchange lets the call happen once, however many waits or runs follow.
            if (std::exchange(called, true))
                return;
            EXPECT_EQ(s.driver->SetMemory(20, extra.encode()), S_OK);
        };
        int pauses = 0;
        if (c.nested)
            s.clock.onWait = [&](int) {
                // Counting waits picks the second one for the call, and pump runs on every wait,
                // with or without the call.
                if (++pauses == 2)
                    hostCall();
                s.pump();
            };
        ASSERT_EQ(s.driver->SetAllMemories(encodeChannelArray(channels)), S_OK);
        if (!c.nested) {
            s.run(150);
            hostCall();
        }
        ASSERT_TRUE(s.runUntil([&] { return s.host->notified(0, snBusy, BusyEnds); }));
        s.run(500);
        const QStringList w = s.writes();
        // The position of a three-digit channel number among the writes, or -1 if it is absent.
        const auto slot = [&](const char* number) { return w.indexOf(QString::fromLatin1(number)); };
        ASSERT_GE(slot("012"), 0) << qPrintable(w.join(' '));
        ASSERT_GE(slot("020"), 0) << qPrintable(w.join(' '));
        EXPECT_LT(slot("003"), slot("004"));
        EXPECT_LT(slot("012"), slot("020")) << qPrintable(w.join(' ')); // after the write-back
        // The three channels of the write-back and the host's channel 20 make four stores.
        EXPECT_EQ(w.count("PR"), 4);
    }
}
