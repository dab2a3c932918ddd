/*
 * Checks the fixed binary layout of the settings records: the size each encoder produces, the byte
 * offset of each field, and that decoding returns an equal record. Numbers are little-endian
 * 32-bit integers, short strings are a length byte followed by characters in a fixed-width field,
 * flags are single bytes, and the date is a little-endian double. The main record is ten dock
 * sites of 236 bytes, then ten reopen entries of 152 bytes from 2360, a 740-byte zero block from
 * 3880, and the single settings from 4620 to the end at 5296. Decoding refuses any other length
 * and clamps string lengths to their field.
 */
#include "shell/config/k4_mainconfig.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace kivo::shell;

namespace {

// Reads the little-endian 32-bit integer that starts at offset; callers keep offset + 4 within b.
qint32 i32At(const QByteArray& b, int offset)
{
    return qFromLittleEndian<qint32>(b.constData() + offset);
}

TMainConfigRec mainConfigDefaults()
{
    TMainConfigRec c;
    SetConfigDefaults(c);
    return c;
}

} // namespace

TEST(MainConfigRecords, HaveTheirSizes)
{
    // A list of ten entries is 1520 = 10 × 152 bytes.
    EXPECT_EQ(encodeDockSite({}).size(), 236);
    EXPECT_EQ(encodeDatabaseEntry({}).size(), 152);
    EXPECT_EQ(encodeDatabaseList({}).size(), 1520);
    EXPECT_EQ(encodeMainConfig({}).size(), 5296);
}

TEST(MainConfigRecords, DockSiteFieldsLieAtTheirOffsets)
{
    TDockSiteRec s;
    s.Count = 2;
    s.Names[0] = "frmRecorder"; // cut to 10 characters
    s.Names[1] = "frmMap";
    s.Tops[0] = 17;
    s.Lefts[9] = -4;
    s.Slots[0] = 3;
    const QByteArray b = encodeDockSite(s);
    // The count sits at 0, followed by name slots of 11 bytes from 4, so frmRecorde's length byte
    // is at 4 and frmMap's at 4 + 11 = 15.
    EXPECT_EQ(i32At(b, 0), 2);
    EXPECT_EQ(quint8(b[4]), 10);
    EXPECT_EQ(b.mid(5, 10), QByteArray("frmRecorde"));
    EXPECT_EQ(quint8(b[15]), 6);
    // Tops, Lefts and Slots are ten integers each, from 116, 156 and 196, so Lefts[9] is at 156 +
    // 4 × 9 = 192 and the last Slots value ends at 236, the record size.
    EXPECT_EQ(i32At(b, 116), 17);
    EXPECT_EQ(i32At(b, 156 + 36), -4);
    EXPECT_EQ(i32At(b, 196), 3);

    // Decoding gives back the cut name, not the one that was set.
    const TDockSiteRec back = decodeDockSite(b);
    EXPECT_EQ(back.Names[0], "frmRecorde");
    EXPECT_EQ(back.Names[1], "frmMap");
    EXPECT_EQ(back.Tops[0], 17);
    EXPECT_EQ(back.Lefts[9], -4);
}

TEST(MainConfigRecords, DatabaseEntryFieldsLieAtTheirOffsets)
{
    // The path's 11 characters follow its length byte; the four numbers lie at 132 to 147, the
    // byte value at 148, and the flag, written as 1, at 149.
    TDatabaseEntryRec e{"/data/am.db", 10, 20, 310, 420, 2, true};
    const QByteArray b = encodeDatabaseEntry(e);
    EXPECT_EQ(quint8(b[0]), 11);
    EXPECT_EQ(b.mid(1, 11), QByteArray("/data/am.db"));
    EXPECT_EQ(i32At(b, 132), 10);
    EXPECT_EQ(i32At(b, 136), 20);
    EXPECT_EQ(i32At(b, 140), 310);
    EXPECT_EQ(i32At(b, 144), 420);
    EXPECT_EQ(quint8(b[148]), 2);
    EXPECT_EQ(quint8(b[149]), 1);
    EXPECT_EQ(decodeDatabaseEntry(b), e);
}

TEST(MainConfigRecords, DefaultsLieAtTheirOffsets)
{
    const QByteArray b = encodeMainConfig(mainConfigDefaults());
    struct {
        int offset;
        qint32 value;
    } const ints[] = {
        {4620, 0}, {4628, 51}, {4632, -115}, {4672, -999}, {4676, -999}, {4716, 100}, {4720, 47},
        {4724, 1}, {4760, 100}, {4764, 47}, {4768, 1}, {4792, 12}, {4796, 100000}, {4800, 10000000},
        {5184, 0x0000FFFF}, {5188, 0x00FFFF00}, {5192, 0x00808080}, {5196, 0x00808080}, {5280, 0}, {5288, 0},
    };
    for (const auto& f : ints)
        EXPECT_EQ(i32At(b, f.offset), f.value) << "offset " << f.offset;
    struct {
        int offset;
        quint8 value;
    } const bytes[] = {
        {4624, 1}, {4713, 1}, {4714, 0}, {4715, 1}, {4732, 1}, {4753, 1}, {4772, 1},
        {4804, 1}, {4805, 1}, {5284, 1}, {5292, 1},
    };
    for (const auto& f : bytes)
        EXPECT_EQ(quint8(b[f.offset]), f.value) << "offset " << f.offset;
    EXPECT_EQ(quint8(b[4636]), 7);
    EXPECT_EQ(b.mid(4637, 7), QByteArray("Calgary"));
    // 1 June 2000 as a day count
    EXPECT_EQ(qFromLittleEndian<double>(b.constData() + 4784), 36678.0);
    // the reserved block after the reopen list stays zero
    EXPECT_EQ(b.mid(3880, 740), QByteArray(740, '\0'));
}

TEST(MainConfigRecords, RoundTripKeepsEveryField)
{
    TMainConfigRec c = mainConfigDefaults();
    // Fields are changed from their defaults across the whole record, from a late dock site and
    // the last reopen entry to strings, the last recall slots, flags and the date, so the equality
    // shows each one survives encode and decode.
    c.DockSites[5].Count = 1;
    c.DockSites[5].Names[0] = "frmMap";
    c.Reopen[9] = {"/x/y.db", 1, 2, 3, 4, 1, false};
    c.TargetName = "Sackville";
    c.PlacesCountry = "Canada";
    c.PlacesLocation = "Montreal";
    c.RecallFrequencies[9] = 9580000;
    c.RecallModes[9] = 3;
    c.PropagationUpdateMode = 2;
    c.LongPath = true;
    c.MapAuroraSouth = true;
    c.PlacesDate = 40000.5;
    TMainConfigRec back;
    ASSERT_TRUE(decodeMainConfig(encodeMainConfig(c), back));
    EXPECT_EQ(back, c);
}

TEST(MainConfigRecords, EveryFieldLiesAtItsOffsetWithADistinctValue)
{
    // Every number differs from every other, and neighbouring flags differ, so two fields
    // that traded places in the field list show up here. Offsets as the file format fixes them.
    TMainConfigRec c;
    // Dock-site numbers carry the site and window in their digits; for example, site 2 window 3
    // has Lefts 200000 + 200 + 3 = 200203, so a value read from the wrong slot names the slot it
    // came from.
    for (int s = 0; s < kDockSiteCount; ++s) {
        TDockSiteRec& site = c.DockSites[s];
        site.Count = 1000 + s;
        for (int w = 0; w < kDockSiteWindows; ++w) {
            site.Names[w] = QString("s%1w%2").arg(s).arg(w);
            site.Tops[w] = 100000 + 100 * s + w;
            site.Lefts[w] = 200000 + 100 * s + w;
            site.Slots[w] = 300000 + 100 * s + w;
        }
    }
    // Each path "/db/e.db" is eight characters because e is a single digit, which is why the check
    // below expects a length byte of 8 followed by eight characters; the flags alternate with e's
    // parity.
    for (int e = 0; e < kDatabaseEntryCount; ++e)
        c.Reopen[e] = {QString("/db/%1.db").arg(e), 400000 + 10 * e, 400001 + 10 * e, 400002 + 10 * e,
                       400003 + 10 * e, std::uint8_t(0x40 + e), e % 2 == 0};
    c.ConfigPage = 501;
    c.DistanceUnit = 0x21;
    c.HomeLat = 502;
    c.HomeLon = -503;
    c.HomeName = "Home";
    c.TargetLat = 504;
    c.TargetLon = -505;
    c.TargetName = "Target";
    c.MapFlag = 0x22;
    c.MapProjection = 0x23;
    c.Reserved4715 = 0x24;
    c.Flux = 506;
    c.SunspotNumber = 507;
    c.KIndex = 508;
    c.RxGain = 509;
    c.NoiseClass = 0x25;
    c.TxGain = 510;
    c.Power = 511;
    c.StationFrequency = 512;
    // The one-byte fields from LongPath to MapAuroraSouth, at 4748 to 4756, alternate true and
    // false with MapPathDisplay's 0x26 among them, so two neighbours that trade places fail the
    // byte checks.
    c.LongPath = true;
    c.UseCompanionValues = false;
    c.UseAverageFlux = true;
    c.MapShowDistance = false;
    c.MapPathDisplay = 0x26;
    c.MapShowHome = true;
    c.MapShowAway = false;
    c.MapAuroraNorth = true;
    c.MapAuroraSouth = false;
    c.PlacesFlux = 513;
    c.PlacesSunspotNumber = 514;
    c.PlacesKIndex = 515;
    c.PlacesNoiseClass = 0x27;
    c.PlacesTxGain = 516;
    c.PlacesDate = 41234.75;
    c.PlacesHour = 517;
    c.PlacesPower = 518;
    c.PlacesFrequency = 519;
    c.Reserved4804 = {0x28, 0x29};
    c.PlacesCountry = "Country";
    c.PlacesLocation = "Location";
    c.Radio1DisplayColor = 0x00A1A2A3;
    c.Radio2DisplayColor = 0x00B1B2B3;
    c.Radio1GraphColor = 0x00C1C2C3;
    c.Radio2GraphColor = 0x00D1D2D3;
    for (int i = 0; i < 10; ++i) {
        c.RecallFrequencies[i] = 600 + i;
        c.RecallModes[i] = 700 + i;
    }
    c.ProgramUpdateMode = 520;
    c.ProgramUpdateAsk = true;
    c.PropagationUpdateMode = 521;
    c.PropagationUpdateAsk = false;

    const QByteArray b = encodeMainConfig(c);
    ASSERT_EQ(b.size(), 5296);
    for (int s = 0; s < kDockSiteCount; ++s) {
        // Dock site s starts at 236 × s; window w's name slot starts at at + 4 + 11 × w and holds
        // its length byte, then its characters.
        const int at = 236 * s;
        EXPECT_EQ(i32At(b, at), 1000 + s) << s;
        for (int w = 0; w < kDockSiteWindows; ++w) {
            const QByteArray name = QString("s%1w%2").arg(s).arg(w).toLatin1();
            EXPECT_EQ(b.mid(at + 4 + 11 * w, 1 + name.size()), char(name.size()) + name) << s << " " << w;
            EXPECT_EQ(i32At(b, at + 116 + 4 * w), 100000 + 100 * s + w);
            EXPECT_EQ(i32At(b, at + 156 + 4 * w), 200000 + 100 * s + w);
            EXPECT_EQ(i32At(b, at + 196 + 4 * w), 300000 + 100 * s + w);
        }
    }
    for (int e = 0; e < kDatabaseEntryCount; ++e) {
        // Reopen entries follow the ten dock sites at 2360, 152 bytes apart.
        const int at = 2360 + 152 * e;
        EXPECT_EQ(b.mid(at, 9), "\x08/db/" + QByteArray::number(e) + ".db") << e;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(i32At(b, at + 132 + 4 * k), 400000 + 10 * e + k) << e << " " << k;
        EXPECT_EQ(quint8(b[at + 148]), 0x40 + e);
        EXPECT_EQ(quint8(b[at + 149]), e % 2 == 0 ? 1 : 0);
    }
    const std::pair<int, qint32> ints[] = {
        {4620, 501}, {4628, 502}, {4632, -503}, {4672, 504}, {4676, -505}, {4716, 506}, {4720, 507},
        {4724, 508}, {4728, 509}, {4736, 510}, {4740, 511}, {4744, 512}, {4760, 513}, {4764, 514},
        {4768, 515}, {4776, 516}, {4792, 517}, {4796, 518}, {4800, 519}, {5184, 0x00A1A2A3},
        {5188, 0x00B1B2B3}, {5192, 0x00C1C2C3}, {5196, 0x00D1D2D3}, {5280, 520}, {5288, 521},
    };
    for (const auto& [offset, value] : ints)
        EXPECT_EQ(i32At(b, offset), value) << "offset " << offset;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(i32At(b, 5200 + 4 * i), 600 + i);
        EXPECT_EQ(i32At(b, 5240 + 4 * i), 700 + i);
    }
    const std::pair<int, quint8> bytes[] = {
        {4624, 0x21}, {4713, 0x22}, {4714, 0x23}, {4715, 0x24}, {4732, 0x25}, {4748, 1}, {4749, 0},
        {4750, 1},    {4751, 0},    {4752, 0x26}, {4753, 1},    {4754, 0},    {4755, 1}, {4756, 0},
        {4772, 0x27}, {4804, 0x28}, {4805, 0x29}, {5284, 1},    {5292, 0},
    };
    for (const auto& [offset, value] : bytes)
        EXPECT_EQ(quint8(b[offset]), value) << "offset " << offset;
    EXPECT_EQ(b.mid(4636, 5), "\x04Home");
    EXPECT_EQ(b.mid(4680, 7), "\x06Target");
    // The literal is split because a hex escape would swallow the C that follows, making \x07C a
    // single character.
    EXPECT_EQ(b.mid(4806, 8), "\x07" "Country");
    EXPECT_EQ(b.mid(4847, 9), "\x08Location");
    EXPECT_EQ(qFromLittleEndian<double>(b.constData() + 4784), 41234.75);
    // The reserved bytes stay zero.
    const std::pair<int, int> reserved[] = {{3880, 740}, {4625, 3}, {4669, 3}, {4733, 3}, {4757, 3}, {4773, 3},
                                            {4780, 4},   {4878, 306}, {5285, 3}, {5293, 3}};
    // The gaps between fields must be zero; for example, HomeName's length byte and 32 characters
    // take 4636 to 4668, leaving 4669 to 4671 before TargetLat at 4672, and the last gap, 5293
    // plus 3 bytes, ends the record at 5296.
    for (const auto& [offset, size] : reserved)
        EXPECT_EQ(b.mid(offset, size), QByteArray(size, '\0')) << "offset " << offset;

    TMainConfigRec back;
    ASSERT_TRUE(decodeMainConfig(b, back));
    EXPECT_EQ(back, c);
}

TEST(MainConfigRecords, DecodeRefusesAnyOtherLength)
{
    TMainConfigRec c = mainConfigDefaults();
    const QByteArray good = encodeMainConfig(c);
    TMainConfigRec untouched = c;
    // One byte short and one byte over are refused just like empty or far-too-short input, and the
    // record passed in keeps every field, so a refused decode writes nothing.
    for (int size : {0, 100, 5295, 5297}) {
        QByteArray b = good;
        b.resize(size, '\0');
        EXPECT_FALSE(decodeMainConfig(b, untouched)) << size;
    }
    EXPECT_EQ(untouched, c);
}

TEST(MainConfigRecords, OverlongShortStringLengthsAreClamped)
{
    QByteArray b = encodeMainConfig(mainConfigDefaults());
    // HomeName's length byte at 4636 is forced to 200.
    b[4636] = char(200); // HomeName claims 200 characters in a field of 32
    TMainConfigRec c;
    ASSERT_TRUE(decodeMainConfig(b, c));
    // The decoder takes no more than the field's 32 characters: the name begins with Calgary, and
    // its remaining characters come from the rest of the field.
    EXPECT_EQ(c.HomeName.size(), 32);
    EXPECT_TRUE(c.HomeName.startsWith("Calgary"));
}
