#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/common/control_table.h"
#include "drivers/common/driver_files.h"
#include "platform/rtl/kivo_exceptions.h"
#include "tests/support/kivo_test_support.h"
#include "platform/records/le_codec.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kivo::drivers;

namespace {

std::int32_t i32At(const QByteArray& bytes, int offset)
{
    kivo::records::RecordReader r(bytes);
    r.seek(offset);
    return r.i32();
}

// A small table as a driver builds it: two list controls, a range, the R8B's line settings.
TControlTable sampleTable()
{
    TControlTable t;
    t.Frequency = TControlTable::kDefaultFrequency;
    t.ButtonControl = 1;
    TControlBlock& mode = t.control(1);
    mode.Name = "Mode";
    mode.Kind = ckItemLabel;
    mode.Enabled = 1;
    const char* labels[] = {"AM", "AMS", "USB", "LSB", "CW"};
    for (int k = 1; k <= 5; ++k)
        mode.itemLabel(k) = labels[k - 1];
    mode.Value = mode.PrevValue = 1;
    mode.Step = 1;
    mode.Min = 1;
    mode.Max = 5;
    mode.Dependencies[4][0] = 3; // BFO only in CW
    TControlBlock& filter = t.control(2);
    filter.Name = "Filter";
    filter.Kind = ckItemValue;
    filter.Enabled = 1;
    filter.itemValue(1) = 6000;
    filter.itemValue(2) = 2300;
    filter.Value = filter.PrevValue = 1;
    filter.Step = 1;
    filter.Min = 1;
    filter.Max = 2;
    TControlBlock& bfo = t.control(3);
    bfo.Name = "BFO";
    bfo.Kind = ckRange;
    bfo.Value = bfo.PrevValue = 0;
    bfo.Step = 10;
    bfo.Min = -2000;
    bfo.Max = 2000;
    bfo.Scale = 3;
    bfo.Decimals = 2;
    bfo.Parent = 1;
    t.SerialSettings = TSerialSettings::fromBytes({6, 4, 0, 0, 0, 1, 1});
    t.setModeMap(gmAM, 1);
    t.setModeMap(gmUSB, 3);
    t.setModeMap(gmISB, 3);
    t.setModeMap(gmLSB, 4);
    t.setModeMap(gmCW, 5);
    t.recount();
    return t;
}

} // namespace

TEST(ControlBlock, SizeAndFieldOffsets)
{
    TControlBlock b;
    b.Name = "Attenuator";
    b.Kind = ckItemValueByLabel;
    b.HostButtonId = 11;
    b.HostMenuId = 12;
    b.Multi = 1;
    b.Enabled = 1;
    b.itemLabel(1) = "Off";
    b.itemLabel(100) = "Last";
    b.itemValue(1) = 21;
    b.itemValue(100) = 22;
    b.Value = 31;
    b.PrevValue = 32;
    b.Step = 33;
    b.Min = 34;
    b.Max = 35;
    b.Scale = 36;
    b.Decimals = 37;
    b.Percent = 1;
    b.ActiveLink = 38;
    b.LinkOwner = 39;
    b.Links = {41, 42, 43, 44, 45, 46};
    b.Dependencies[0][0] = 51;
    b.Dependencies[99][9] = 52;
    b.Settings = 1;
    b.Parent = 53;
    b.Hidden = 1;

    kivo::records::RecordWriter w(TControlBlock::kSize);
    b.write(w);
    const QByteArray bytes = w.finish();
    ASSERT_EQ(bytes.size(), 6195);

    namespace o = block_offset;
    EXPECT_EQ(bytes[o::Name], 10);
    EXPECT_EQ(bytes.mid(o::Name + 1, 10), "Attenuator");
    EXPECT_EQ(bytes[o::Kind], 3);
    EXPECT_EQ(i32At(bytes, o::HostButtonId), 11);
    EXPECT_EQ(i32At(bytes, o::HostMenuId), 12);
    EXPECT_EQ(bytes[o::Multi], 1);
    EXPECT_EQ(bytes[o::Enabled], 1);
    EXPECT_EQ(bytes.mid(o::ItemLabels, 4), QByteArray("\x03Off"));
    EXPECT_EQ(bytes.mid(o::ItemLabels + 17 * 99, 5), QByteArray("\x04Last"));
    EXPECT_EQ(i32At(bytes, o::ItemValues), 21);
    EXPECT_EQ(i32At(bytes, o::ItemValues + 4 * 99), 22);
    EXPECT_EQ(i32At(bytes, o::Value), 31);
    EXPECT_EQ(i32At(bytes, o::PrevValue), 32);
    EXPECT_EQ(i32At(bytes, o::Step), 33);
    EXPECT_EQ(i32At(bytes, o::Min), 34);
    EXPECT_EQ(i32At(bytes, o::Max), 35);
    EXPECT_EQ(i32At(bytes, o::Scale), 36);
    EXPECT_EQ(i32At(bytes, o::Decimals), 37);
    EXPECT_EQ(bytes[o::Percent], 1);
    EXPECT_EQ(i32At(bytes, o::ActiveLink), 38);
    EXPECT_EQ(i32At(bytes, o::LinkOwner), 39);
    EXPECT_EQ(i32At(bytes, o::Links), 41);
    EXPECT_EQ(i32At(bytes, o::Links + 20), 46);
    EXPECT_EQ(i32At(bytes, o::Dependencies), 51);
    EXPECT_EQ(i32At(bytes, o::Dependencies + 4 * 999), 52);
    EXPECT_EQ(bytes[o::Settings], 1);
    EXPECT_EQ(i32At(bytes, o::Parent), 53);
    EXPECT_EQ(bytes[o::Hidden], 1);

    kivo::records::RecordReader r(bytes);
    EXPECT_EQ(TControlBlock::read(r), b);
    EXPECT_TRUE(r.ok());
}

TEST(ControlBlock, FieldOffsetsAreTheFileFormats)
{
    // The offsets as the file format fixes them, written out rather than taken from the code.
    namespace o = block_offset;
    const std::pair<int, int> offsets[] = {
        {o::Name, 0}, {o::Kind, 17}, {o::HostButtonId, 18}, {o::HostMenuId, 22}, {o::Multi, 26},
        {o::Enabled, 27}, {o::ItemLabels, 28}, {o::ItemValues, 1728}, {o::Value, 2128},
        {o::PrevValue, 2132}, {o::Step, 2136}, {o::Min, 2140}, {o::Max, 2144}, {o::Scale, 2148},
        {o::Decimals, 2152}, {o::Percent, 2156}, {o::ActiveLink, 2157}, {o::LinkOwner, 2161},
        {o::Links, 2165}, {o::Dependencies, 2189}, {o::Settings, 6189}, {o::Parent, 6190},
        {o::Hidden, 6194},
    };
    for (const auto& [code, format] : offsets)
        EXPECT_EQ(code, format);
    EXPECT_EQ(TControlBlock::kSize, 6195);
    EXPECT_EQ(TControlTable::kSerialOffset, 309770);
    EXPECT_EQ(TControlTable::kLayoutOffset, 309777);
    EXPECT_EQ(TControlTable::kSize, 310014);
}

TEST(ControlTable, SizeAndOffsets)
{
    TControlTable t = sampleTable();
    t.StepIndex = 4;
    t.AuxControl = 3;
    t.control(50).Name = "Last";
    t.Layout[58] = 77;
    t.Reserved = 0;
    const QByteArray bytes = t.encode();
    ASSERT_EQ(bytes.size(), 310014);
    EXPECT_EQ(i32At(bytes, 0), 10000000);
    EXPECT_EQ(i32At(bytes, 4), 4);
    EXPECT_EQ(i32At(bytes, 8), 1);
    EXPECT_EQ(i32At(bytes, 12), 3);
    EXPECT_EQ(i32At(bytes, 16), 3);
    // Control n lies at 20 + (n - 1) * 6195.
    EXPECT_EQ(bytes.mid(20, 5), QByteArray("\x04Mode"));
    EXPECT_EQ(bytes.mid(20 + 6195, 7), QByteArray("\x06" "Filter"));
    EXPECT_EQ(i32At(bytes, 20 + 6195 + block_offset::ItemValues + 4), 2300);
    EXPECT_EQ(bytes.mid(20 + 49 * 6195, 5), QByteArray("\x04Last"));
    EXPECT_EQ(bytes.mid(309770, 7), QByteArray("\x06\x04\x00\x00\x00\x01\x01", 7));
    EXPECT_EQ(i32At(bytes, 309777), 0);              // Layout[0]
    EXPECT_EQ(i32At(bytes, 309777 + 4 * gmUSB), 3);  // ModeMap[USB]
    EXPECT_EQ(i32At(bytes, 309777 + 4 * 58), 77);
    EXPECT_EQ(bytes[310013], 0);
}

TEST(ControlTable, EveryFieldKeepsItsPlaceWithDistinctValues)
{
    // Each field holds a value no other field holds, so two fields that traded places show.
    TControlTable t;
    t.Frequency = 101;
    t.StepIndex = 102;
    t.ButtonControl = 103;
    t.AuxControl = 104;
    t.ControlCount = 105;
    t.SerialSettings = TSerialSettings::fromBytes({111, 112, 113, 114, 115, 116, 117});
    for (int i = 0; i < TControlTable::kLayoutCount; ++i)
        t.Layout[i] = 200 + i;
    t.Reserved = 118;
    TControlBlock& b = t.control(2);
    b.Name = "N";
    b.Kind = 121;
    b.HostButtonId = 122;
    b.HostMenuId = 123;
    b.Multi = 124;
    b.Enabled = 125;
    for (int k = 1; k <= 100; ++k) {
        b.itemLabel(k) = QString::number(k);
        b.itemValue(k) = 1000 + k;
    }
    b.Value = 126;
    b.PrevValue = 127;
    b.Step = 128;
    b.Min = 129;
    b.Max = 130;
    b.Scale = 131;
    b.Decimals = 132;
    b.Percent = 133;
    b.ActiveLink = 134;
    b.LinkOwner = 135;
    b.Links = {141, 142, 143, 144, 145, 146};
    for (int row = 0; row < 100; ++row)
        for (int col = 0; col < 10; ++col)
            b.Dependencies[row][col] = 10000 + 10 * row + col;
    b.Settings = 136;
    b.Parent = 137;
    b.Hidden = 138;
    const QByteArray bytes = t.encode();
    ASSERT_EQ(bytes.size(), 310014);

    const int header[] = {101, 102, 103, 104, 105};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i32At(bytes, 4 * i), header[i]) << i;
    EXPECT_EQ(bytes.mid(309770, 7), QByteArray("\x6F\x70\x71\x72\x73\x74\x75"));
    for (int i = 0; i < 59; ++i)
        EXPECT_EQ(i32At(bytes, 309777 + 4 * i), 200 + i) << i;
    EXPECT_EQ(quint8(bytes[310013]), 118);

    const int at = 20 + 6195; // control 2
    EXPECT_EQ(bytes.mid(at, 2), QByteArray("\x01N"));
    const std::pair<int, int> byteFields[] = {{17, 121}, {26, 124}, {27, 125}, {2156, 133}, {6189, 136}, {6194, 138}};
    for (const auto& [offset, value] : byteFields)
        EXPECT_EQ(quint8(bytes[at + offset]), value) << offset;
    const std::pair<int, int> intFields[] = {{18, 122},   {22, 123},   {2128, 126}, {2132, 127}, {2136, 128},
                                             {2140, 129}, {2144, 130}, {2148, 131}, {2152, 132}, {2157, 134},
                                             {2161, 135}, {6190, 137}};
    for (const auto& [offset, value] : intFields)
        EXPECT_EQ(i32At(bytes, at + offset), value) << offset;
    for (int k = 1; k <= 100; ++k) {
        EXPECT_EQ(bytes.mid(at + 28 + 17 * (k - 1) + 1, QString::number(k).size()), QString::number(k).toLatin1()) << k;
        EXPECT_EQ(i32At(bytes, at + 1728 + 4 * (k - 1)), 1000 + k) << k;
    }
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(i32At(bytes, at + 2165 + 4 * s), 141 + s) << s;
    for (int row = 0; row < 100; ++row)
        for (int col = 0; col < 10; ++col)
            ASSERT_EQ(i32At(bytes, at + 2189 + 40 * row + 4 * col), 10000 + 10 * row + col) << row << " " << col;

    const auto back = TControlTable::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
}

TEST(ControlTable, RoundTripsByteForByte)
{
    const TControlTable t = sampleTable();
    const QByteArray bytes = t.encode();
    const auto back = TControlTable::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    EXPECT_EQ(back->encode(), bytes);
}

TEST(ControlTable, DecodeNeedsExactlyOneTable)
{
    const QByteArray bytes = sampleTable().encode();
    EXPECT_FALSE(TControlTable::decode(bytes.left(310013)));
    EXPECT_FALSE(TControlTable::decode(bytes + '\0'));
    EXPECT_FALSE(TControlTable::decode(QByteArray()));
}

TEST(ControlTable, ControlNumbersOutsideOneToFiftyAreRangeErrors)
{
    TControlTable t;
    EXPECT_THROW(t.control(0), kivo::RangeError);
    EXPECT_THROW(t.control(51), kivo::RangeError);
    EXPECT_NO_THROW(t.control(50));
    EXPECT_THROW(t.control(1).itemLabel(101), kivo::RangeError);
}

TEST(ControlTable, GenericModeOfAnItemIsTheSmallestCodeMappingToIt)
{
    const TControlTable t = sampleTable();
    EXPECT_EQ(t.genericModeOf(3), gmUSB); // ISB shares the USB item and comes back as USB
    EXPECT_EQ(t.genericModeOf(4), gmLSB);
    EXPECT_EQ(t.genericModeOf(2), gmNone); // no map entry names item 2
    EXPECT_EQ(t.genericModeOf(0), gmNone); // not AMSync, which this receiver lacks (entry 0)
    EXPECT_EQ(t.modeMap(gmISB), 3);
    EXPECT_THROW(t.modeMap(13), kivo::RangeError);
}

TEST(ControlTable, SerialSettingsOrdinals)
{
    TSerialSettings s = TSerialSettings::fromBytes({5, 4, 2, 0, 0, 1, 2});
    EXPECT_EQ(s.baudRate(), 4800);
    EXPECT_EQ(s.StopBits, 2);
    EXPECT_EQ(s.RTSControl, 2);
    EXPECT_TRUE(s.valid());
    s.FlowControl = 4;
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(TSerialSettings::fromBytes({15, 0, 0, 0, 0, 0, 0}).baudRate(), 0);
}

TEST(ControlBlock, DisplayTextByKind)
{
    const TControlTable t = sampleTable();
    auto range = [](std::int32_t value, std::int32_t min, std::int32_t max, std::uint8_t percent, int scale, int decimals) {
        TControlBlock b;
        b.Name = "Level";
        b.Kind = ckRange;
        b.Value = value;
        b.Min = min;
        b.Max = max;
        b.Percent = percent;
        b.Scale = scale;
        b.Decimals = decimals;
        return b.displayText();
    };
    EXPECT_EQ(range(128, 0, 255, 1, 0, 0), "Level 50%");
    EXPECT_EQ(range(5, 5, 5, 1, 0, 0), "Level 0%"); // Min = Max
    EXPECT_EQ(range(1, 0, 8, 1, 0, 0), "Level 12%"); // 12.5 rounds to the even neighbour
    EXPECT_EQ(range(-1250, -2000, 2000, 0, 3, 2), "Level -1.25");
    EXPECT_EQ(range(1500, 0, 2000, 0, 2, 0), "Level 15");
    EXPECT_EQ(range(-7, -10, 10, 0, 0, 0), "Level -7");
    EXPECT_EQ(t.control(1).displayText(), "Mode AM");
    TControlBlock filter = t.control(2);
    filter.Value = 2;
    EXPECT_EQ(filter.displayText(), "Filter 2300");
    filter.Value = 0; // no item selected
    EXPECT_EQ(filter.displayText(), "Filter ");
    TControlBlock clock;
    clock.Name = "Clock";
    clock.Kind = ckDateTime;
    EXPECT_EQ(clock.displayText(), "Clock");
}

TEST(ControlTable, EnabledControlsFollowTheParentsSelectedItem)
{
    TControlTable t = sampleTable(); // BFO (3) depends on Mode (1): enabled only in CW (item 5)
    t.control(3).Enabled = 1;
    t.control(4).Name = "Squelch";
    t.control(4).LinkOwner = 2; // linked: enabled whatever its Enabled byte
    t.control(1).Dependencies[0][5] = 2; // names Filter, which does not name Mode as parent
    t.recount();
    auto enabled = t.enabledControls();
    EXPECT_FALSE(enabled[3]); // item 1 (AM) does not list BFO
    EXPECT_TRUE(enabled[1]);
    EXPECT_TRUE(enabled[2]); // no effect: Filter has no parent
    EXPECT_TRUE(enabled[4]);
    EXPECT_FALSE(enabled[5]); // an unused block
    t.control(1).Value = 5;
    EXPECT_TRUE(t.enabledControls()[3]);
    t.control(1).Value = 0; // no item selected: no row lists it
    EXPECT_FALSE(t.enabledControls()[3]);
}

struct DamageCase {
    const char* what;
    std::function<void(TControlTable&)> damage;
};

class ControlTableDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(ControlTableDamage, IsFoundBeforeTheNumbersAreUsed)
{
    TControlTable t = sampleTable();
    ASSERT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    GetParam().damage(t);
    EXPECT_FALSE(t.problem().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlTableDamage,
    testing::Values(
        DamageCase{"count above 50", [](TControlTable& t) { t.ControlCount = 51; }},
        DamageCase{"negative count", [](TControlTable& t) { t.ControlCount = -1; }},
        DamageCase{"count below the named blocks", [](TControlTable& t) { t.ControlCount = 2; }},
        DamageCase{"gap in the named blocks", [](TControlTable& t) { t.control(5).Name = "X"; }},
        DamageCase{"unknown kind", [](TControlTable& t) { t.control(2).Kind = 9; }},
        DamageCase{"list item beyond 100", [](TControlTable& t) { t.control(1).Max = 101; }},
        DamageCase{"list value negative", [](TControlTable& t) { t.control(2).Value = -3; }},
        DamageCase{"parent beyond 50", [](TControlTable& t) { t.control(3).Parent = 51; }},
        DamageCase{"link beyond 50", [](TControlTable& t) { t.control(3).Links[2] = 99; }},
        DamageCase{"active link beyond 6", [](TControlTable& t) { t.control(3).ActiveLink = 7; }},
        DamageCase{"dependency beyond 50", [](TControlTable& t) { t.control(1).Dependencies[7][3] = 1000; }},
        DamageCase{"step index 7", [](TControlTable& t) { t.StepIndex = 7; }},
        DamageCase{"aux control beyond 50", [](TControlTable& t) { t.AuxControl = 60; }},
        DamageCase{"baud ordinal 15", [](TControlTable& t) { t.SerialSettings.Baud = 15; }},
        DamageCase{"mode map beyond 100", [](TControlTable& t) { t.setModeMap(gmCW, 200); }},
        DamageCase{"21 memory columns", [](TControlTable& t) { t.Layout[TControlTable::kColumnCount] = 21; }},
        DamageCase{"negative memory count", [](TControlTable& t) { t.Layout[TControlTable::kMemoryCount] = -5; }},
        DamageCase{"column names control 51", [](TControlTable& t) { t.Layout[TControlTable::kColumnControls + 4] = 51; }},
        DamageCase{"memory count above 10000", [](TControlTable& t) { t.Layout[TControlTable::kMemoryCount] = 10001; }},
        DamageCase{"first channel negative", [](TControlTable& t) { t.Layout[TControlTable::kFirstChannel] = -1; }},
        DamageCase{"label length 33", [](TControlTable& t) { t.Layout[TControlTable::kLabelLength] = 33; }},
        DamageCase{"column default item 101", [](TControlTable& t) { t.Layout[TControlTable::kColumnDefaults + 2] = 101; }},
        DamageCase{"column default item negative", [](TControlTable& t) { t.Layout[TControlTable::kColumnDefaults] = -1; }}),
    [](const testing::TestParamInfo<DamageCase>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

class ControlTableFile : public testing::Test {
protected:
    QString path() const { return kivo::test::homeFolder() + "/Radio 1.ctr"; }
    void writeRaw(const QByteArray& data) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST_F(ControlTableFile, SavedTableLoadsBack)
{
    const TControlTable t = sampleTable();
    saveControlTableFile(path(), t);
    EXPECT_EQ(QFileInfo(path()).size(), 310014);
    const auto back = loadControlTableFile(path());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
}

TEST_F(ControlTableFile, MissingShortAndDamagedFilesAreRefusedWithAReason)
{
    QString why;
    EXPECT_FALSE(loadControlTableFile(path(), &why));
    EXPECT_FALSE(why.isEmpty());

    writeRaw(sampleTable().encode().left(310013));
    EXPECT_FALSE(loadControlTableFile(path(), &why));
    EXPECT_TRUE(why.contains("310013")) << qPrintable(why);

    QByteArray damaged = sampleTable().encode();
    damaged[16] = char(0xFF); // ControlCount 255
    writeRaw(damaged);
    EXPECT_FALSE(loadControlTableFile(path(), &why));
    EXPECT_TRUE(why.contains("control count")) << qPrintable(why);

    writeRaw(QByteArray(310014, char(0xA5)));
    EXPECT_FALSE(loadControlTableFile(path(), &why));
}

TEST_F(ControlTableFile, WriteToAFolderThatDoesNotExistIsAnInputOutputError)
{
    EXPECT_THROW(saveControlTableFile(kivo::test::homeFolder() + "/no/such/folder/x.ctr", sampleTable()), kivo::InOutError);
}

TEST(UserSettingsFile, ReadsTheFirstRecordAndIgnoresShortFiles)
{
    const QString path = kivo::test::homeFolder() + "/Radio 1.usr";
    EXPECT_FALSE(loadUserSettingsFile(path, 48));
    saveUserSettingsFile(path, QByteArray(48, '\x01'));
    EXPECT_EQ(loadUserSettingsFile(path, 48), QByteArray(48, '\x01'));
    EXPECT_FALSE(loadUserSettingsFile(path, 220));
}

TEST(ControlBlock, ItemListOffersItsLabelsWithTheFirstChosen)
{
    const TControlBlock b = TControlBlock::itemList("AGC", {"Fast", "Slow", "Off"});
    EXPECT_EQ(b.Name, "AGC");
    EXPECT_EQ(b.Kind, ckItemLabel);
    EXPECT_EQ(b.Enabled, 1);
    EXPECT_EQ(b.itemLabel(1), "Fast");
    EXPECT_EQ(b.itemLabel(3), "Off");
    EXPECT_TRUE(b.itemLabel(4).isEmpty());
    EXPECT_EQ(std::tuple(b.Value, b.PrevValue, b.Step, b.Min, b.Max), std::tuple(1, 1, 1, 1, 3));
    EXPECT_EQ(b.displayText(), "AGC Fast");
}

TEST(ControlTable, PresetOfAControl)
{
    constexpr TControlPreset presets[] = {{5, 800}, {7, 0}};
    EXPECT_EQ(presetOf(presets, 5), 800);
    EXPECT_EQ(presetOf(presets, 7), 0);
    EXPECT_FALSE(presetOf(presets, 6));
    EXPECT_FALSE(presetOf({}, 5));
}
