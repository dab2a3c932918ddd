/*
 * Checks the byte layout and limits of the NCB event record, and the capacity of the audio packet
 * queue. Each record is built with the Rx* calls and encoded, and its fields are read back at
 * fixed offsets through the record reader and writer. Decode must refuse a record whose size or
 * counts disagree with its entries, and it must bound a text length byte to its field.
 */
#include "server/object/audio_packet_queue.h"
#include "drivers/host/ncb_event_rec.h"

#include "platform/records/le_codec.h"

#include <gtest/gtest.h>

using namespace kivo::server;

namespace {

// Reads the four bytes at offset as an i32 through RecordReader.
std::int32_t i32At(const QByteArray& bytes, int offset)
{
    kivo::records::RecordReader r(bytes);
    r.seek(offset);
    return r.i32();
}

// Takes bytes by value, so each damaged case starts from its own copy of the good record; the four
// bytes at offset are replaced with value as RecordWriter encodes it.
QByteArray withI32(QByteArray bytes, int offset, std::int32_t value)
{
    kivo::records::RecordWriter w(4);
    w.i32(value);
    bytes.replace(offset, 4, w.finish());
    return bytes;
}

} // namespace

TEST(NCBEventRec, SizeAndFieldOffsets)
{
    TNCBEventRec rec;
    rec.RxSignal(-77);
    rec.RxNotify(0, 2, 6055000);
    rec.RxNotify(1, 3, -4);
    rec.RxMessage(0, QStringLiteral("Connected"));
    rec.RxMessage(7, QStringLiteral("R8B"));
    const QByteArray b = rec.encode();
    // 2952 = 4 (Level) + 20 notify entries of 13 bytes (a used byte and three i32) + 4
    // (NotifyCount at 264) + 20 message entries of 134 bytes (used byte, i32 kind, length byte,
    // 128 characters) + 4 (MessageCount at 2948).
    ASSERT_EQ(b.size(), 2952);

    EXPECT_EQ(i32At(b, 0), -77);
    // Notify entry k at 4 + 13 (k - 1): Used, Kind, Id, Value.
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(i32At(b, 5), 0);
    EXPECT_EQ(i32At(b, 9), 2);
    EXPECT_EQ(i32At(b, 13), 6055000);
    EXPECT_EQ(b[4 + 13], 1);
    EXPECT_EQ(i32At(b, 4 + 13 + 1), 1);
    EXPECT_EQ(i32At(b, 4 + 13 + 5), 3);
    EXPECT_EQ(i32At(b, 4 + 13 + 9), -4);
    EXPECT_EQ(b[4 + 13 * 2], 0); // entry 3 unused
    EXPECT_EQ(i32At(b, 264), 2);
    // Message entry k at 268 + 134 (k - 1): Used, Kind, a length byte and 128 characters.
    EXPECT_EQ(b[268], 1);
    EXPECT_EQ(i32At(b, 269), 0);
    EXPECT_EQ(b[273], 9);
    EXPECT_EQ(b.mid(274, 9), "Connected");
    EXPECT_EQ(b[268 + 134], 1);
    EXPECT_EQ(i32At(b, 268 + 134 + 1), 7);
    EXPECT_EQ(b[268 + 134 + 5], 3);
    EXPECT_EQ(b.mid(268 + 134 + 6, 3), "R8B");
    EXPECT_EQ(i32At(b, 2948), 2);

    // An equal record comes back, so encode and decode agree on every field.
    EXPECT_EQ(TNCBEventRec::decode(b), rec);
}

TEST(NCBEventRec, EachKindKeepsTwentyEntriesUntilThePoll)
{
    TNCBEventRec rec;
    for (int k = 1; k <= 21; ++k)
        EXPECT_EQ(rec.RxNotify(0, k, k * 10), k <= 20) << k;
    EXPECT_EQ(rec.NotifyCount, 20);
    EXPECT_EQ(rec.Notify[19].Id, 20);
    // A text over 128 characters is accepted but cut to 128. It is the first of twenty messages,
    // so k from 2 to 20 fit and 21 is refused.
    EXPECT_TRUE(rec.RxMessage(0, QString(200, QLatin1Char('x'))));
    EXPECT_EQ(rec.Messages[0].Text.size(), 128);
    for (int k = 2; k <= 21; ++k)
        EXPECT_EQ(rec.RxMessage(0, QStringLiteral("m%1").arg(k)), k <= 20);
    EXPECT_EQ(rec.MessageCount, 20);

    rec.RxSignal(93);
    // clearButLevel empties both lists and resets their entries but keeps the last level, so the
    // next notify fits again.
    rec.clearButLevel();
    EXPECT_EQ(rec.Level, 93);
    EXPECT_EQ(rec.NotifyCount, 0);
    EXPECT_EQ(rec.MessageCount, 0);
    EXPECT_EQ(rec.Notify[0], TNCBNotifyEntry{});
    EXPECT_TRUE(rec.RxNotify(0, 0, 1));
}

// A record from the other computer is read only when its counts are what its entries hold.
TEST(NCBEventRec, DamagedRecordsAreRefused)
{
    TNCBEventRec rec;
    rec.RxNotify(0, 2, 1000);
    rec.RxMessage(0, QStringLiteral("ok"));
    const QByteArray good = rec.encode();
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"one byte short", good.left(2951)},
        {"one byte over", good + '\0'},
        {"empty", QByteArray()},
        {"notify count 21", withI32(good, 264, 21)},
        {"notify count -1", withI32(good, 264, -1)},
        {"notify count past the filled entries", withI32(good, 264, 2)},
        {"message count 1000000", withI32(good, 2948, 1000000)},
        {"message count past the filled entries", withI32(good, 2948, 3)},
    };
    // good holds one notify and one message, so counts of 2 or 3 pass a range check but point at
    // unfilled entries; every case must be refused.
    for (const auto& c : cases)
        EXPECT_FALSE(TNCBEventRec::decode(c.bytes)) << c.what;

    // A length byte over the text's capacity is bounded, never read past its field.
    QByteArray longText = good;
    // 0xFF claims 255 characters; decode reads at most the 128 the field holds.
    longText[273] = char(0xFF);
    const auto read = TNCBEventRec::decode(longText);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Messages[0].Text.size(), 128);
}

TEST(AudioPacketQueue, FifteenWaitTheSixteenthIsDropped)
{
    TAudioPacketQueue q;
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(q.push(QByteArray(1, char(k))), k <= 15) << k;
    // The refused 16th packet is counted by dropped(). take then gives the fifteen in push order,
    // and on an empty queue it converts to false.
    EXPECT_EQ(q.size(), 15);
    EXPECT_EQ(q.dropped(), 1);
    for (int k = 1; k <= 15; ++k)
        EXPECT_EQ(q.take(), QByteArray(1, char(k)));
    EXPECT_FALSE(q.take());
}
