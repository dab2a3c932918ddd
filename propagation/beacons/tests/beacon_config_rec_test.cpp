/*
 * Checks the 560-byte layout of TBeaconConfigRec and its round trip. Each field is set alone and
 * compared byte for byte with a zero record patched at that field's offset. A full record must
 * read back equal, and long names are cut to 128 characters. The defaults must encode to known
 * bytes. Data of the wrong size is refused, and name lengths over the capacity are clamped.
 */
#include "propagation/beacons/beacon_records.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace kivo::propagation {
namespace {

// The offset test relies on a default TBeaconConfigRec, whose fields are all zero, false or empty,
// encoding to exactly these bytes.
QByteArray zeros() { return QByteArray(TBeaconConfigRec::kSize, '\0'); }

// Overwrites bytes.size() bytes starting at offset, so the result stays 560 bytes long as long as
// the patch fits inside the record.
QByteArray patched(int offset, const QByteArray& bytes)
{
    QByteArray data = zeros();
    data.replace(offset, bytes.size(), bytes);
    return data;
}

// One field set in an otherwise zero record lands at its offset in the stored bytes, and the
// stored bytes read back to the same record.
struct OffsetCase {
    const char* field;
    int offset;
    // Changes one field of a zeroed record; bytes is how that field should appear in storage.
    std::function<void(TBeaconConfigRec&)> set;
    QByteArray bytes;
};

// Offsets follow the field list. The 5 bands, 18 locations and 108 matrix bytes end at 130, and
// one pad byte puts PreferredRadio at 132, where it is stored low byte first. Each name takes a
// length byte plus 128 characters, so FileName spans 138-266 and FolderName 267-395. After
// ScheduleRecording at 529, six pad bytes put StartTime at 536.
const OffsetCase kOffsets[] = {
    {"MonitorBands first", 0, [](auto& r) { r.MonitorBands[0] = 1; }, test::bytesOf({1})},
    {"MonitorBands last", 4, [](auto& r) { r.MonitorBands[4] = 1; }, test::bytesOf({1})},
    {"MonitorLocations first", 5, [](auto& r) { r.MonitorLocations[0] = 1; }, test::bytesOf({1})},
    {"MonitorLocations last", 22, [](auto& r) { r.MonitorLocations[17] = 1; }, test::bytesOf({1})},
    {"MonitorMatrix first", 23, [](auto& r) { r.MonitorMatrix[0] = 1; }, test::bytesOf({1})},
    {"MonitorMatrix last", 130, [](auto& r) { r.MonitorMatrix[107] = 1; }, test::bytesOf({1})},
    {"PreferredRadio", 132, [](auto& r) { r.PreferredRadio = 0x01020304; }, test::bytesOf({4, 3, 2, 1})},
    {"DataPoints", 136, [](auto& r) { r.DataPoints = 2; }, test::bytesOf({2})},
    {"ScanMode", 137, [](auto& r) { r.ScanMode = 2; }, test::bytesOf({2})},
    {"FileName", 138, [](auto& r) { r.FileName = QStringLiteral("b.txt"); }, test::bytesOf({5, 'b', '.', 't', 'x', 't'})},
    {"FolderName", 267, [](auto& r) { r.FolderName = QStringLiteral("/tmp"); }, test::bytesOf({4, '/', 't', 'm', 'p'})},
    {"IncludePropagation", 396, [](auto& r) { r.IncludePropagation = true; }, test::bytesOf({1})},
    {"ScheduledBands first", 397, [](auto& r) { r.ScheduledBands[0] = 1; }, test::bytesOf({1})},
    {"ScheduledBands last", 401, [](auto& r) { r.ScheduledBands[4] = 1; }, test::bytesOf({1})},
    {"ScheduledLocations first", 402, [](auto& r) { r.ScheduledLocations[0] = 1; }, test::bytesOf({1})},
    {"ScheduledLocations last", 419, [](auto& r) { r.ScheduledLocations[17] = 1; }, test::bytesOf({1})},
    {"ScheduledMatrix first", 420, [](auto& r) { r.ScheduledMatrix[0] = 1; }, test::bytesOf({1})},
    {"ScheduledMatrix last", 527, [](auto& r) { r.ScheduledMatrix[107] = 1; }, test::bytesOf({1})},
    {"Metric", 528, [](auto& r) { r.Metric = 1; }, test::bytesOf({1})},
    {"ScheduleRecording", 529, [](auto& r) { r.ScheduleRecording = true; }, test::bytesOf({1})},
    // 0.5 days (12:00) as a little-endian IEEE double.
    {"StartTime", 536, [](auto& r) { r.StartTime = 0.5; }, test::bytesOf({0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
    {"StopTime", 544, [](auto& r) { r.StopTime = 0.5; }, test::bytesOf({0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
    {"UpdateMapAndProp", 552, [](auto& r) { r.UpdateMapAndProp = true; }, test::bytesOf({1})},
    {"SynchronizeClock", 553, [](auto& r) { r.SynchronizeClock = true; }, test::bytesOf({1})},
};

TEST(BeaconConfigRec, EveryFieldLiesAtItsOffset)
{
    for (const OffsetCase& c : kOffsets) {
        SCOPED_TRACE(c.field);
        TBeaconConfigRec rec;
        c.set(rec);
        const QByteArray stored = rec.encode();
        ASSERT_EQ(stored.size(), 560);
        // Comparing hex strings makes a failure print the bytes that differ.
        EXPECT_EQ(stored.toHex(' '), patched(c.offset, c.bytes).toHex(' '));
        const auto back = TBeaconConfigRec::decode(stored);
        ASSERT_TRUE(back);
        // The whole record is compared, so a field read from a wrong offset shows up here.
        EXPECT_EQ(*back, rec);
    }
}

TEST(BeaconConfigRec, AFullRecordReadsBackAsWritten)
{
    TBeaconConfigRec rec;
    for (int i = 0; i < kBeaconBandCount; ++i) {
        // Different repeating patterns in each array mean a shifted or swapped array would not
        // compare equal.
        rec.MonitorBands[i] = i % 2;
        rec.ScheduledBands[i] = 1 - i % 2;
    }
    for (int i = 0; i < kBeaconCount; ++i) {
        rec.MonitorLocations[i] = i % 3 == 0;
        rec.ScheduledLocations[i] = i % 2;
    }
    for (int i = 0; i < kMatrixSize; ++i) {
        rec.MonitorMatrix[i] = i % 5 == 0;
        rec.ScheduledMatrix[i] = i % 7 == 0;
    }
    rec.PreferredRadio = TBeaconConfigRec::kRadio2;
    rec.DataPoints = TBeaconConfigRec::kDataAverage;
    rec.ScanMode = TBeaconConfigRec::kScanMatrix;
    // A name of exactly the 128-character capacity must survive whole, and the folder name adds
    // non-ASCII characters to the round trip.
    rec.FileName = QString(128, u'f');
    rec.FolderName = QStringLiteral("/home/listener/Beacons \u00e9t\u00e9");
    rec.IncludePropagation = true;
    rec.Metric = TBeaconConfigRec::kMetricRatio;
    rec.ScheduleRecording = true;
    rec.StartTime = 0.25;
    rec.StopTime = 23.0 / 24.0;
    rec.UpdateMapAndProp = true;
    rec.SynchronizeClock = true;

    const auto back = TBeaconConfigRec::decode(rec.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, rec);
}

TEST(BeaconConfigRec, NamesLongerThan128CharactersAreCut)
{
    TBeaconConfigRec rec;
    // Only the first 128 characters are kept, so the 129th x and the tail are both lost.
    rec.FileName = QString(129, u'x') + QStringLiteral("tail");
    rec.FolderName = QString(200, u'y');
    const auto back = TBeaconConfigRec::decode(rec.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->FileName, QString(128, u'x'));
    EXPECT_EQ(back->FolderName, QString(128, u'y'));
}

TEST(BeaconConfigRec, DefaultsMonitorAllBandsAndKeepPeakValues)
{
    const TBeaconConfigRec rec = TBeaconConfigRec::Defaults();
    // Only the two band sets and DataPoints differ from zero in the defaults, so every other byte
    // stays zero.
    QByteArray expected = zeros();
    for (int b = 0; b < 5; ++b) {
        expected[0 + b] = 1;   // MonitorBands
        expected[397 + b] = 1; // ScheduledBands, a copy
    }
    expected[136] = 2; // DataPoints: Peak
    EXPECT_EQ(rec.encode().toHex(' '), expected.toHex(' '));
    EXPECT_EQ(rec.ScheduledLocations, rec.MonitorLocations);
    EXPECT_EQ(rec.ScheduledMatrix, rec.MonitorMatrix);
}

// Stored data that is not one whole record is no record; a text length over its capacity reads
// as far as the capacity.
TEST(BeaconConfigRec, DamagedDataIsRefusedOrClamped)
{
    const QByteArray good = TBeaconConfigRec::Defaults().encode();
    struct SizeCase {
        const char* name;
        QByteArray data;
    };
    // Sizes on both sides of 560, including two whole records back to back, must all give no
    // record.
    const SizeCase sizes[] = {
        {"empty", {}},
        {"one byte short", good.left(559)},
        {"one byte long", good + '\0'},
        {"two records", good + good},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TBeaconConfigRec::decode(c.data));
    }

    struct LengthCase {
        const char* name;
        int offset;
        int lengthByte;
        int expectedLength;
    };
    // Each case writes a length byte at a name's offset; lengths 129, 200 and 255 exceed the
    // capacity and must read as 128.
    const LengthCase lengths[] = {
        {"FileName at its capacity", 138, 128, 128},
        {"FileName over its capacity", 138, 129, 128},
        {"FileName length 255", 138, 255, 128},
        {"FolderName over its capacity", 267, 200, 128},
        {"FolderName length 255", 267, 255, 128},
    };
    for (const LengthCase& c : lengths) {
        SCOPED_TRACE(c.name);
        QByteArray data = zeros();
        data[c.offset] = static_cast<char>(c.lengthByte);
        // The field's characters, and the first byte of the next field, which must not be read
        // as part of the text.
        data.replace(c.offset + 1, 129, QByteArray(129, 'n'));
        const auto rec = TBeaconConfigRec::decode(data);
        ASSERT_TRUE(rec);
        // The offset tells which name the case damaged: 138 is FileName, 267 is FolderName.
        const QString text = c.offset == 138 ? rec->FileName : rec->FolderName;
        // For FileName the 129th n is FolderName's length byte, and for FolderName it is
        // IncludePropagation. Getting exactly 128 n's shows that byte was not taken as a
        // character.
        EXPECT_EQ(text, QString(c.expectedLength, u'n'));
    }
}

} // namespace
} // namespace kivo::propagation
