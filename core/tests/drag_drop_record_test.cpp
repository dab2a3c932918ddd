/*
 * Tests how a row record (TDragDropRecord) travels as a byte stream through TDragDropRecordObject,
 * how several such streams travel together as station-rows MIME data, and how ParseStationText
 * fills a record from pasted station text. A stream is made with LoadFromRecord then SaveToStream
 * and read back with LoadFromStream then SaveToRecord. The damage cases expect each bad stream to
 * be refused with its own DragStreamError and the receiving object to be left exactly as it was.
 * The byte offsets used to damage streams follow the fixed-part layout that SizeAndOffsets checks.
 */
#include "core/drag_drop_record.h"
#include "core/kivo4_common.h"
#include "shell/common/station_rows_mime.h"

#include "platform/records/le_codec.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace kivo;

namespace {

// Reads the 32-bit value at `offset` with the codec's own RecordReader, so the test and the code
// under test read the bytes the same way.
std::int32_t i32At(const QByteArray& bytes, int offset)
{
    records::RecordReader r(bytes);
    r.seek(offset);
    return r.i32();
}

// Writes `v` low byte first over four bytes that must already exist; the array never grows.
void putI32(QByteArray& bytes, int offset, std::int32_t v)
{
    for (int k = 0; k < 4; ++k)
        bytes[offset + k] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
}

// A row with every fixed field distinct and all 50 slots named.
TDragDropRecord fullRecord()
{
    TDragDropRecord r;
    r.Frequency = 9500000;
    r.Mode = 5;
    r.Start = 900;
    r.Stop = 1030;
    r.Location = QStringLiteral("Nauen");
    r.Lat = 52;
    r.Lon = 12;
    r.Power = 250000;
    r.Azimuth = 135;
    r.Days = QStringLiteral("1234567");
    r.TxGain = 21;
    r.Date = 46000.375;
    r.LogOn = QStringLiteral("Årsta");
    r.Receiver = QStringLiteral("R8B");
    r.Antenna = QStringLiteral("Longwire 30 m");
    r.Flux = 142;
    r.KIndex = 3;
    r.Audio = QStringLiteral("/home/u/rec 1.wav");
    // Every role bit is set, so the round trip can show which roles survive.
    r.RoleFieldSet = 0xFFFFFFFFU;
    for (int k = 0; k < kDragDropMaxFields; ++k) {
        TDragDropFieldStructure& e = r.Fields[static_cast<std::size_t>(k)];
        e.Name = QStringLiteral("FIELD%1").arg(k);
        // The three field types take turns, and the texts, integers and date-times all differ from
        // slot to slot, so a misplaced entry shows up in the comparison.
        e.FieldType = k % 3 == 0 ? kDragFieldText : (k % 3 == 1 ? kDragFieldInteger : kDragFieldDateTime);
        e.Text = QStringLiteral("text %1").arg(k);
        e.Int = -k * 1000;
        e.DateTime = 45000.5 + k;
    }
    return r;
}

QByteArray streamOf(const TDragDropRecord& record)
{
    TDragDropRecordObject o;
    o.LoadFromRecord(record);
    return o.SaveToStream();
}

} // namespace

TEST(DragDropRecord, FiftyEntriesSurviveTheStreamAndRolesAbove20AreLost)
{
    const TDragDropRecord original = fullRecord();
    TDragDropRecordObject in;
    ASSERT_EQ(in.LoadFromStream(streamOf(original)), DragStreamError::None);
    TDragDropRecord back;
    ASSERT_TRUE(in.SaveToRecord(back));

    TDragDropRecord expected = original;
    // Only roles 0 to 20 come back: (1U << 21) - 1 is 0x1FFFFF, the low 21 bits.
    expected.RoleFieldSet = (1U << 21) - 1;
    EXPECT_EQ(back, expected);
}

TEST(DragDropRecord, UnnamedSlotsAreLeftOutAndTheNamedOnesCloseUp)
{
    TDragDropRecord r;
    r.Fields[3] = {QStringLiteral("STATION"), kDragFieldText, QStringLiteral("DW"), 0, 0};
    r.Fields[40] = {QStringLiteral("QSL"), kDragFieldInteger, {}, 1, 0};
    TDragDropRecordObject o;
    o.LoadFromRecord(r);
    // The two named slots, 3 and 40, become the first two entries in slot order.
    ASSERT_EQ(o.entries().size(), 2U);
    TDragDropRecord back;
    o.SaveToRecord(back);
    EXPECT_EQ(back.Fields[0].Name, QStringLiteral("STATION"));
    EXPECT_EQ(back.Fields[1].Name, QStringLiteral("QSL"));
    EXPECT_TRUE(back.Fields[2].Name.isEmpty());

    // An entry without a name is not added.
    o.AddField(QString(), kDragFieldText, 0, 0, QStringLiteral("no name"));
    EXPECT_EQ(o.entries().size(), 2U);
}

TEST(DragDropRecord, SaveToRecordCopiesFiftyOfMoreAndSaysSo)
{
    TDragDropRecordObject o;
    for (int k = 0; k < 51; ++k)
        o.AddField(QStringLiteral("F%1").arg(k), kDragFieldInteger, 0, k, {});
    TDragDropRecord r;
    // 51 entries do not fit, so SaveToRecord returns false. It still copies the first 50, and
    // Fields[49].Int == 49 shows that the 50th entry arrived.
    EXPECT_FALSE(o.SaveToRecord(r));
    EXPECT_EQ(r.Fields[49].Int, 49);
}

// The stream of a row without entries, roles 0 and 4: every value at its place.
TEST(DragDropStream, SizeAndOffsets)
{
    // Each value is one tag byte followed by its data: tag 1 for a 4-byte integer, tag 2 for a
    // 4-byte length and then the text bytes, tag 3 for an 8-byte double. So the tag at 0 puts
    // Frequency at 1..4 and the next tag at 5.
    TDragDropRecord r;
    r.Frequency = 6000000;
    r.Mode = 1;
    r.Start = 1800;
    r.Stop = 1900;
    r.Lat = -33;
    r.Lon = 151;
    r.Power = 100;
    r.Azimuth = 270;
    r.TxGain = 18;
    r.Date = 45678.5;
    r.Flux = 150;
    r.KIndex = 2;
    r.setRole(0);
    r.setRole(4);
    const QByteArray s = streamOf(r);
    // 110 bytes = 12 integers of 5 bytes (60), six empty texts of 5 bytes (30), one date of 9
    // bytes, and the role text of 5 + 6 bytes (11). The last integer is the entry count at 106.
    ASSERT_EQ(s.size(), 110);

    const struct {
        int offset;
        std::int32_t value;
    } ints[] = {{1, 6000000}, {6, 1}, {11, 1800}, {16, 1900}, {26, -33}, {31, 151}, {36, 100},
                {41, 270},    {51, 18}, {80, 150}, {85, 2},     {106, 0}};
    for (const auto& [offset, value] : ints) {
        EXPECT_EQ(s[offset - 1], 1) << offset; // integer tag
        EXPECT_EQ(i32At(s, offset), value) << offset;
    }
    for (int offset : {20, 45, 64, 69, 74, 89}) { // the empty texts
        EXPECT_EQ(s[offset], 2) << offset;
        EXPECT_EQ(i32At(s, offset + 1), 0) << offset;
    }
    EXPECT_EQ(s[55], 3); // date-time tag
    records::RecordReader date(s);
    date.seek(56);
    EXPECT_EQ(date.f64(), 45678.5);
    EXPECT_EQ(s[94], 2); // the role set as text
    EXPECT_EQ(i32At(s, 95), 6);
    // Each set role is written as a decimal line ending in CR LF, lowest role first.
    EXPECT_EQ(s.mid(99, 6), QByteArray("0\r\n4\r\n"));
}

TEST(DragDropStream, RoleTextTakesZeroToThirtyOneAndIgnoresTheRest)
{
    // "3" and "31" are kept. "40" lies above bit 31, "x" is no number and "-1" is negative, so all
    // three are skipped. Going the other way, bit 21 is dropped, which matches the 21 roles that
    // survive the round trip.
    EXPECT_EQ(RoleSetFromText(QStringLiteral("3\r\n40\r\nx\r\n31\r\n-1\r\n")), (1U << 3) | (1U << 31));
    EXPECT_EQ(RoleSetToText((1U << 20) | (1U << 21) | 1U), QStringLiteral("0\r\n20\r\n"));
}

// A good stream of two entries to damage: fixed part 110 bytes with roles 0 and 4, then the
// entries.
namespace {

QByteArray twoEntryStream()
{
    TDragDropRecord r;
    r.setRole(0);
    r.setRole(4);
    r.Fields[0] = {QStringLiteral("STATION"), kDragFieldText, QStringLiteral("Radio Habana"), 0, 0};
    r.Fields[1] = {QStringLiteral("QRG"), kDragFieldInteger, {}, 6000, 0};
    return streamOf(r);
}

// The count's tag sits at 105, directly after the role text that ends at 104.
constexpr int kCountAt = 106;      // the entry count's value
// The Location text's tag is at 20, so its length starts at 21.
constexpr int kLocationLength = 21; // the Location text's byte count
// After the 110-byte fixed part, the first entry starts with its name as a text: a tag and length
// of 5 bytes plus the 7 bytes of "STATION". One more tag byte precedes the FieldType value.
constexpr int kFirstTypeAt = 110 + 5 + 7 + 1; // the first entry's FieldType value

// One damage case: a readable name, the change made to a good stream, and the error it must
// produce.
struct DamageCase {
    const char* what;
    std::function<void(QByteArray&)> damage;
    DragStreamError error;
};

class DragStreamDamage : public testing::TestWithParam<DamageCase> {};

} // namespace

TEST_P(DragStreamDamage, IsRefusedAndLeavesTheObjectAlone)
{
    QByteArray s = twoEntryStream();
    GetParam().damage(s);
    TDragDropRecordObject o;
    // The object already holds an entry and a frequency, so a refused load can be seen to change
    // neither.
    o.AddField(QStringLiteral("KEPT"), kDragFieldText, 0, 7, {});
    o.fixed().Frequency = 1234;
    EXPECT_EQ(o.LoadFromStream(s), GetParam().error);
    ASSERT_EQ(o.entries().size(), 1U);
    EXPECT_EQ(o.entries()[0].Name, QStringLiteral("KEPT"));
    EXPECT_EQ(o.fixed().Frequency, 1234);
}

// In these cases, a count of 3 with only two entries runs out of data (Truncated), whereas a count
// above 50 or below 0 is refused before anything is read. A text length past the data counts as
// Truncated, a negative length as BadLength, and a FieldType must fit in a byte. Overwriting the
// tag at 20 with the integer tag and putting 9 in the first tag both give WrongType.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragStreamDamage,
    testing::Values(
        DamageCase{"empty", [](QByteArray& s) { s.clear(); }, DragStreamError::Truncated},
        DamageCase{"cut inside a text", [](QByteArray& s) { s.truncate(100); }, DragStreamError::Truncated},
        DamageCase{"cut before the last entry", [](QByteArray& s) { s.truncate(s.size() - 9); },
                   DragStreamError::Truncated},
        DamageCase{"count one above the entries", [](QByteArray& s) { putI32(s, kCountAt, 3); },
                   DragStreamError::Truncated},
        DamageCase{"count 51", [](QByteArray& s) { putI32(s, kCountAt, 51); }, DragStreamError::TooManyFields},
        DamageCase{"count negative", [](QByteArray& s) { putI32(s, kCountAt, -1); }, DragStreamError::TooManyFields},
        DamageCase{"count huge", [](QByteArray& s) { putI32(s, kCountAt, 0x7FFFFFFF); },
                   DragStreamError::TooManyFields},
        DamageCase{"text longer than the data", [](QByteArray& s) { putI32(s, kLocationLength, 0x7FFFFFFF); },
                   DragStreamError::Truncated},
        DamageCase{"text length negative", [](QByteArray& s) { putI32(s, kLocationLength, -5); },
                   DragStreamError::BadLength},
        DamageCase{"integer tag on a text", [](QByteArray& s) { s[20] = 1; }, DragStreamError::WrongType},
        DamageCase{"unknown tag", [](QByteArray& s) { s[0] = 9; }, DragStreamError::WrongType},
        DamageCase{"field type beyond a byte", [](QByteArray& s) { putI32(s, kFirstTypeAt, 256); },
                   DragStreamError::BadFieldType},
        DamageCase{"bytes after the row", [](QByteArray& s) { s.append('\0'); }, DragStreamError::TrailingBytes}),
    [](const testing::TestParamInfo<DamageCase>& info) {
        // Googletest accepts only letters, digits and underscores in parameter names, so every
        // other character becomes '_'.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(DragDropStream, EveryCutIsRefused)
{
    const QByteArray s = twoEntryStream();
    TDragDropRecordObject whole;
    ASSERT_EQ(whole.LoadFromStream(s), DragStreamError::None);
    ASSERT_EQ(whole.entries().size(), 2U);
    // Every proper prefix, down to the empty stream, is refused and leaves no entries behind.
    for (int n = 0; n < s.size(); ++n) {
        TDragDropRecordObject o;
        EXPECT_NE(o.LoadFromStream(s.left(n)), DragStreamError::None) << n;
        EXPECT_TRUE(o.entries().empty()) << n;
    }
}

TEST(DragDropStream, AStreamWithMoreThanFiftyEntriesIsRefused)
{
    TDragDropRecordObject big;
    for (int k = 0; k < 51; ++k)
        big.AddField(QStringLiteral("F%1").arg(k), kDragFieldText, 0, 0, QStringLiteral("x"));
    TDragDropRecordObject o;
    EXPECT_EQ(o.LoadFromStream(big.SaveToStream()), DragStreamError::TooManyFields);

    // Appended to entries already held, the total counts.
    TDragDropRecordObject full;
    for (int k = 0; k < 49; ++k)
        full.AddField(QStringLiteral("F%1").arg(k), kDragFieldText, 0, 0, {});
    // The 49 entries already held plus the stream's two make 51, which is over the limit, so the
    // load is refused and all 49 stay.
    EXPECT_EQ(full.LoadFromStream(twoEntryStream()), DragStreamError::TooManyFields);
    EXPECT_EQ(full.entries().size(), 49U);
}

// ------------------------------------------------------------------ station rows as MIME data

TEST(StationRowsMime, RowsTravelUnderThePrivateType)
{
    // The third row is empty because rows travel as opaque bytes and come back unchanged, empty
    // ones included.
    const QList<QByteArray> rows {streamOf(fullRecord()), twoEntryStream(), QByteArray()};
    QMimeData mime;
    PutStationRows(mime, rows);
    EXPECT_TRUE(mime.hasFormat(QString::fromLatin1(kStationRowsMimeType)));
    const auto back = TakeStationRows(&mime);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, rows);

    QMimeData text;
    text.setText(QStringLiteral("Frequency: 9500"));
    // Data without the private type gives no rows, and so does a null pointer.
    EXPECT_FALSE(TakeStationRows(&text).has_value());
    EXPECT_FALSE(TakeStationRows(nullptr).has_value());
}

TEST(StationRowsMime, PayloadsFromElsewhereOrDamagedGiveNoRows)
{
    // The damages below treat byte 0 as part of the leading token, offset 16 as the row count and
    // offset 20 as the first row's length. A single extra byte is refused, and so is every cut.
    const QByteArray good = EncodeStationRows({twoEntryStream(), twoEntryStream()});
    ASSERT_TRUE(DecodeStationRows(good).has_value());

    QByteArray foreign = good;
    foreign[0] = static_cast<char>(foreign[0] ^ 0x55); // another program's token
    EXPECT_FALSE(DecodeStationRows(foreign).has_value());
    QByteArray manyRows = good;
    putI32(manyRows, 16, 0x7FFFFFFF);
    EXPECT_FALSE(DecodeStationRows(manyRows).has_value());
    QByteArray longRow = good;
    putI32(longRow, 20, 0x7FFFFFFF);
    EXPECT_FALSE(DecodeStationRows(longRow).has_value());
    EXPECT_FALSE(DecodeStationRows(good + 'x').has_value());
    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(DecodeStationRows(good.left(n)).has_value()) << n;
}

// ------------------------------------------------------------------ pasted station texts

namespace {

// The values ParseStationText should give for one pasted text. The three texts are the contents of
// entry slots 0, 1 and 4.
struct PastedCase {
    const char* what;
    const char* text;
    std::int32_t hz;
    std::int32_t mode;
    std::int32_t start;
    std::int32_t stop;
    const char* location;
    const char* station; // entry 0
    const char* country; // entry 1
    const char* remarks; // entry 4
};

class PastedStation : public testing::TestWithParam<PastedCase> {};

QString textOf(const TDragDropRecord& r, int slot) { return r.Fields[static_cast<std::size_t>(slot)].Text; }

} // namespace

// In these cases, a frequency without "[kHz]", or with a blank before its colon, is not taken, but
// the unit's case does not matter. A bare number is read as kHz, and a later Frequency line does
// not replace the first. "Call" comes before "Station" in slot 0. A Time range in dotted form
// gives start and stop; a single time gives only the start; colons give neither.
TEST_P(PastedStation, GivesTheRecord)
{
    const PastedCase& c = GetParam();
    TDragDropRecord r;
    r.Lat = 12; // whatever the caller held is replaced
    ParseStationText(QString::fromUtf8(c.text), r);
    EXPECT_EQ(r.Frequency, c.hz);
    EXPECT_EQ(r.Mode, c.mode);
    EXPECT_EQ(r.Start, c.start);
    EXPECT_EQ(r.Stop, c.stop);
    EXPECT_EQ(r.Location, QString::fromUtf8(c.location));
    EXPECT_EQ(textOf(r, 0), QString::fromUtf8(c.station));
    EXPECT_EQ(textOf(r, 1), QString::fromUtf8(c.country));
    EXPECT_EQ(textOf(r, 4), QString::fromUtf8(c.remarks));
    // Pasted text sets no roles, and every numeric field it does not name ends up kMissing.
    EXPECT_EQ(r.RoleFieldSet, 0U);
    for (std::int32_t v : {r.Lat, r.Lon, r.Power, r.Azimuth, r.TxGain, r.Flux, r.KIndex})
        EXPECT_EQ(v, kMissing);
}

// The mode stays 1 when no known modulation is found, including unknown names and a frequency of
// more than 32 bits. FAX and FAX/RTTY give 9, ISB 7, CW 10, SSB 5, and COMB followed by RTTY gives
// 8. Lower-case line names are not recognized.
INSTANTIATE_TEST_SUITE_P(
    Lines, PastedStation,
    testing::Values(
        PastedCase{"utility_fax",
                   "Frequency: 7880 [kHz]\r\nStation: Deutscher Wetterdienst\r\nCall: DDK3\r\n"
                   "Tx-Site: Pinneberg\r\nCountry: Germany\r\nModulation: FAX\r\nTime: 04.30-21.15\r\n"
                   "Remarks: weather charts 120/576\r\n(C) Klingenfuss Publications\r\nFrequency: 1 kHz\r\n",
                   7880000, 9, 430, 2115, "Pinneberg", "DDK3 Deutscher Wetterdienst", "Germany",
                   "weather charts 120/576"},
        PastedCase{"broadcast_with_decimals",
                   "Frequency: 15770.5 [KHZ]\nStation: WRMI\nCountry: USA\nLanguage: English\n"
                   "Target area: Europe\nTime: 0000-2400\nDetails: relay\nRemarks: via Okeechobee\n",
                   15770500, 1, 0, 2400, "", "WRMI", "USA", "via Okeechobee"},
        PastedCase{"blank_before_the_colon", "Frequency : 9500 [kHz]\nStation : X\n", kMissing, 1, kMissing, kMissing,
                   "", "", "", ""},
        PastedCase{"colons_in_the_time", "Frequency: 9500 [kHz]\nTime: 09:00-10:00\nModulation: ISB\n", 9500000, 7,
                   kMissing, kMissing, "", "", "", ""},
        PastedCase{"cw_and_no_stop", "Frequency: 8423 kHz\nModulation: CW\nTime: 11.00\n", kMissing, 10, 1100,
                   kMissing, "", "", "", ""},
        PastedCase{"ssb_and_lower_case_names", "frequency: 5000\nModulation: SSB\nstation: Shannon VOLMET\n",
                   kMissing, 5, kMissing, kMissing, "", "", "", ""},
        PastedCase{"comb_rtty", "Frequency: 10100.8\nModulation: COMB\nModulation: RTTY\n", 10100800, 8, kMissing,
                   kMissing, "", "", "", ""},
        PastedCase{"unknown_modulation_keeps_am", "Frequency: 6000 [kHz]\nModulation: PSK31\n", 6000000, 1,
                   kMissing, kMissing, "", "", "", ""},
        PastedCase{"frequency_beyond_32_bits", "Frequency: 9999999999 [kHz]\nModulation: FAX/RTTY\n", kMissing, 9,
                   kMissing, kMissing, "", "", "", ""},
        PastedCase{"nothing_known", "Klingenfuss 2026 Frequency List\n\nhello\n", kMissing, 1, kMissing, kMissing,
                   "", "", "", ""}),
    [](const testing::TestParamInfo<PastedCase>& info) { return std::string(info.param.what); });

TEST(PastedStation, NamedEntriesHaveTheirSlots)
{
    TDragDropRecord r;
    // Without a Country line, slot 1 stays unnamed. Remarks and Details share slot 4, so the later
    // line ("b") wins.
    ParseStationText(QStringLiteral("Call: 4XZ\nLanguage: Hebrew\nTarget area: Med\nRemarks: a\nDetails: b\n"), r);
    const struct {
        int slot;
        const char* name;
        const char* text;
    } expected[] = {{0, "STATION", "4XZ"}, {1, "", ""}, {2, "LANGUAGE", "Hebrew"}, {3, "TARGET", "Med"}, {4, "REMARKS", "b"}};
    for (const auto& e : expected) {
        EXPECT_EQ(r.Fields[static_cast<std::size_t>(e.slot)].Name, QString::fromLatin1(e.name)) << e.slot;
        EXPECT_EQ(r.Fields[static_cast<std::size_t>(e.slot)].Text, QString::fromLatin1(e.text)) << e.slot;
        // The type is checked only for slots that were given a name.
        if (*e.name) {
            EXPECT_EQ(r.Fields[static_cast<std::size_t>(e.slot)].FieldType, kDragFieldText);
        }
    }
}
