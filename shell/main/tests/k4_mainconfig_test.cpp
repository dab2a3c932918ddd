#include "shell/main/k4_mainconfig.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace kivo::shell;

namespace {

qint32 i32At(const QByteArray& b, int offset)
{
    return qFromLittleEndian<qint32>(b.constData() + offset);
}

TMainConfigRec defaults()
{
    TMainConfigRec c;
    SetConfigDefaults(c);
    return c;
}

} // namespace

TEST(MainConfigRecords, HaveTheirSizes)
{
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
    EXPECT_EQ(i32At(b, 0), 2);
    EXPECT_EQ(quint8(b[4]), 10);
    EXPECT_EQ(b.mid(5, 10), QByteArray("frmRecorde"));
    EXPECT_EQ(quint8(b[15]), 6);
    EXPECT_EQ(i32At(b, 116), 17);
    EXPECT_EQ(i32At(b, 156 + 36), -4);
    EXPECT_EQ(i32At(b, 196), 3);

    const TDockSiteRec back = decodeDockSite(b);
    EXPECT_EQ(back.Names[0], "frmRecorde");
    EXPECT_EQ(back.Names[1], "frmMap");
    EXPECT_EQ(back.Tops[0], 17);
    EXPECT_EQ(back.Lefts[9], -4);
}

TEST(MainConfigRecords, DatabaseEntryFieldsLieAtTheirOffsets)
{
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
    const QByteArray b = encodeMainConfig(defaults());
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
    TMainConfigRec c = defaults();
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

TEST(MainConfigRecords, DecodeRefusesAnyOtherLength)
{
    TMainConfigRec c = defaults();
    const QByteArray good = encodeMainConfig(c);
    TMainConfigRec untouched = c;
    for (int size : {0, 100, 5295, 5297}) {
        QByteArray b = good;
        b.resize(size, '\0');
        EXPECT_FALSE(decodeMainConfig(b, untouched)) << size;
    }
    EXPECT_EQ(untouched, c);
}

TEST(MainConfigRecords, OverlongShortStringLengthsAreClamped)
{
    QByteArray b = encodeMainConfig(defaults());
    b[4636] = char(200); // HomeName claims 200 characters in a field of 32
    TMainConfigRec c;
    ASSERT_TRUE(decodeMainConfig(b, c));
    EXPECT_EQ(c.HomeName.size(), 32);
    EXPECT_TRUE(c.HomeName.startsWith("Calgary"));
}
