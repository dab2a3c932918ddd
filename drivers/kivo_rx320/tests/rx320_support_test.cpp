// The RX320's tables and arithmetic: tuning factors, signal levels, squelch, command bytes,
// dial calibration, the ".usr" record and the default control table.

#include "drivers/kivo_rx320/rx320_support.h"

#include "platform/records/record_fields.h"
#include "tools/rxemu/tentec_rx320_model.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kivo::drivers;
using namespace kivo::drivers::rx320;

using kivo::test::bytesOf;

TEST(Rx320Support, TuningFactorsOfKnownCases)
{
    struct Case {
        const char* what;
        TuningInput in;
        TuningFactors want;
    };
    const Case cases[] = {
        // 10 MHz, 6.0 kHz filter: AM and USB as the receiver's reference works them out.
        {"AM 10 MHz", {10'000'000, modeAm, 6000, 0, 0, 0}, {21999, 6825, 30576}},
        {"USB 10 MHz", {10'000'000, modeUsb, 6000, 0, 0, 0}, {22000, 10647, 30576}},
        {"LSB 10 MHz 2.4 kHz", {10'000'000, modeLsb, 2400, 0, 0, 0}, {21998, 12831, 25662}},
        // CW takes the BFO offset and the filter correction below the dial.
        {"CW 10 MHz 600 Hz BFO 800", {10'000'000, modeCw, 600, 0, 800, 0}, {21998, 13377, 25389}},
        // The BFO offset counts in CW only.
        {"USB ignores the BFO", {10'000'000, modeUsb, 6000, 0, 800, 0}, {22000, 10647, 30576}},
        // Half hertz: 675 Hz has a half-hertz filter correction (537.5 Hz).
        {"USB 675 Hz", {7'000'000, modeUsb, 675, 0, 0, 0}, {20799, 9760, 23307}},
        {"LSB 675 Hz", {7'000'000, modeLsb, 675, 0, 0, 0}, {20799, 3890, 23307}},
        // Halves go to the even neighbour: T mod 2500 = 25 gives 136.5 -> 136, 75 gives
        // 409.5 -> 410.
        {"half down to even", {10'001'275, modeAm, 6000, 0, 0, 0}, {22000, 136, 30576}},
        {"half up to even", {10'001'325, modeAm, 6000, 0, 0, 0}, {22000, 410, 30576}},
        // The passband shift moves the sideband modes and the BFO factor, AM only the BFO.
        {"USB shift +500", {10'000'000, modeUsb, 6000, 500, 0, 0}, {22000, 13377, 31941}},
        {"AM shift +500", {10'000'000, modeAm, 6000, 500, 0, 0}, {21999, 6825, 31941}},
        {"LSB shift -2000", {10'000'000, modeLsb, 2400, -2000, 0, 0}, {21999, 10101, 20202}},
        // The dial correction tunes the receiver that much higher.
        {"AM corrected +30", {10'000'000, modeAm, 6000, 0, 0, 30}, {21999, 6989, 30576}},
        // Band edges.
        {"AM 100 kHz", {100'000, modeAm, 6000, 0, 0, 0}, {18039, 6825, 30576}},
        {"LSB 100 kHz 8 kHz", {100'000, modeLsb, 8000, -2000, 0, 0}, {18038, 8463, 27846}},
        {"CW 100 kHz BFO -1000", {100'000, modeCw, 300, 0, -1000, 0}, {18039, 10374, 20065}},
        {"USB 30 MHz 8 kHz +2000", {30'000'000, modeUsb, 8000, 2000, 0, 0}, {30001, 13377, 38766}},
        {"AM 30 MHz", {30'000'000, modeAm, 6000, 0, 0, 0}, {29999, 6825, 30576}},
    };
    for (const Case& c : cases) {
        const std::optional<TuningFactors> f = tuningFactors(c.in);
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(f->coarse, c.want.coarse) << c.what;
        EXPECT_EQ(f->fine, c.want.fine) << c.what;
        EXPECT_EQ(f->bfo, c.want.bfo) << c.what;
    }
    // The command: "N" and the three factors high byte first.
    EXPECT_EQ(tuneCommand(*tuningFactors({10'000'000, modeAm, 6000, 0, 0, 0})), QByteArray("N") + bytesOf({85, 239, 26, 169, 119, 112}));
    EXPECT_EQ(tuneCommand(*tuningFactors({10'000'000, modeUsb, 6000, 0, 0, 0})), QByteArray("N") + bytesOf({85, 240, 41, 151, 119, 112}));
    // Factors that do not fit their two bytes give no command.
    EXPECT_FALSE(tuningFactors({0, modeLsb, 8000, -2000, 0, 0}));
    EXPECT_FALSE(tuningFactors({200'000'000, modeAm, 6000, 0, 0, 0}));
}

TEST(Rx320Support, FrequencyWordsTuneExactlyAcrossTheBandInEveryMode)
{
    // Every frequency word read back by the emulated receiver gives the frequency asked for,
    // to the hertz, whatever the mode, filter (whole or half-hertz correction), shift or BFO:
    // nothing drifts by rounding, at the band edges or between.
    kivo::rxemu::TenTecRX320Model rx;
    const std::int64_t frequencies[] = {100'000, 100'001, 101'249, 101'250, 101'251, 102'499, 2'500'000, 9'999'999,
                                        10'000'000, 10'001'275, 10'001'325, 15'123'457, 29'997'500, 29'999'999, 30'000'000};
    const int bandwidths[] = {8000, 6000, 675, 525, 375, 300};
    const int shifts[] = {-2000, -5, 0, 1, 2000};
    int checked = 0;
    for (int mode = modeAm; mode <= modeCw; ++mode) {
        rx.receive(modeCommand(mode) + '\r');
        for (std::int64_t hz : frequencies)
            for (int bw : bandwidths)
                for (int shift : shifts)
                    for (int bfo : {-1000, 0, 800, 1000}) {
                        const auto f = tuningFactors({hz, mode, bw, shift, bfo, 0});
                        ASSERT_TRUE(f) << hz << " mode " << mode;
                        rx.receive(tuneCommand(*f) + '\r');
                        ASSERT_EQ(rx.tunedHz(), hz) << "mode " << mode << " bw " << bw << " shift " << shift << " bfo " << bfo;
                        ++checked;
                    }
    }
    EXPECT_EQ(rx.rejected(), 0);
    EXPECT_EQ(checked, 4 * 15 * 6 * 5 * 4);
}

TEST(Rx320Support, SignalReadingsAndLevels)
{
    struct Reading {
        int high, low, reading;
    };
    const Reading readings[] = {{39, 16, 0}, {0, 0, 10000}, {3, 232, 9000}, {255, 255, 0}, {13, 13, 6659}};
    for (const Reading& r : readings)
        EXPECT_EQ(readingFromBytes(r.high, r.low), r.reading) << r.high << "," << r.low;

    struct Level {
        int reading, level;
    };
    const Level levels[] = {
        // 15 steps or more, and the top of step 14
        {0, 149}, {99, 149}, {100, 149}, {499, 149}, {500, 149}, {501, 150}, {1000, 140},
        // ten times the steps at or above the reading, and the share of the next step
        {4000, 130}, {6659, 121}, {7000, 120}, {8000, 110}, {8500, 105}, {9000, 100}, {9001, 100},
        {9300, 90}, {9990, 20}, {9995, 15}, {10000, 10},
        // no reading is weaker than 10000
        {10001, 0},
    };
    for (const Level& l : levels)
        EXPECT_EQ(levelFromReading(l.reading), l.level) << l.reading;
    // The table descends: a stronger signal never reads lower.
    for (int r = 1; r <= 10000; ++r)
        ASSERT_GE(levelFromReading(r - 1) + (r - 1 == 500 ? 1 : 0), levelFromReading(r)) << r;
}

TEST(Rx320Support, SquelchThresholds)
{
    struct Case {
        int item, reading;
        bool closed;
    };
    const Case cases[] = {
        {1, 10000, false}, // "None" never closes
        {8, 9001, true},   {8, 9000, false}, // S9
        {2, 9901, true},   {2, 9900, false}, // S3
        {9, 8001, true},   {9, 8000, false}, // S9+5 between S9 and S9+10
        {11, 4001, true},  {11, 4000, false}, // S9+20
        {0, 10000, false}, {12, 10000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(squelchCloses(c.item, c.reading), c.closed) << "item " << c.item << " reading " << c.reading;
}

TEST(Rx320Support, CommandBytes)
{
    struct Case {
        QByteArray command;
        QByteArray want;
    };
    const Case cases[] = {
        {identifyCommand(), "?"},
        {pollCommand(), "X"},
        {modeCommand(modeAm), "M0"},
        {modeCommand(modeUsb), "M1"},
        {modeCommand(modeLsb), "M2"},
        {modeCommand(modeCw), "M3"},
        {modeCommand(9), "M0"},
        {filterCommand(33), bytesOf({'W', 33})},
        {filterCommand(0), bytesOf({'W', 0})},
        {filterCommand(27), bytesOf({'W', 27})},
        {agcCommand(1), "G1"},
        {agcCommand(2), "G2"},
        {agcCommand(3), "G3"},
        {lineVolumeCommand(0), bytesOf({'A', 127, 63})},
        {speakerVolumeCommand(63), bytesOf({'V', 127, 0})},
        {bothVolumesCommand(40), bytesOf({'C', 127, 23})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.command, c.want) << c.want.toHex().toStdString();

    struct Filter {
        int item, number, hz;
    };
    const Filter filters[] = {{1, 33, 8000}, {2, 0, 6000}, {3, 4, 4800}, {4, 15, 2250}, {5, 18, 1800}, {6, 27, 600}, {7, -1, 0}};
    for (const Filter& f : filters) {
        EXPECT_EQ(filterNumberOfFilterItem(f.item), f.number) << f.item;
        EXPECT_EQ(filterBandwidth(f.number), f.hz) << f.item;
    }
    EXPECT_EQ(filterNumberOfBandwidthItem(1), 33);
    EXPECT_EQ(filterNumberOfBandwidthItem(2), 0);
    EXPECT_EQ(filterNumberOfBandwidthItem(34), 32);
    EXPECT_EQ(filterBandwidth(32), 300);
    EXPECT_EQ(filterNumberOfBandwidthItem(35), -1);
}

TEST(Rx320Support, DialCalibration)
{
    DialCalibration c;
    // 5 MHz plus 30 Hz: the reference is the whole kHz, the offset the rest.
    EXPECT_EQ(c.record(1, 5'000'030), 5'000'000);
    EXPECT_EQ(c.offset1, 30);
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.correction(5'000'000), 0);
    // Halves of a kHz go to the even kHz.
    DialCalibration halves;
    EXPECT_EQ(halves.record(2, 5'000'500), 5'000'000);
    EXPECT_EQ(halves.record(2, 5'001'500), 5'002'000);
    EXPECT_EQ(halves.offset2, -500);
    // Two points: a straight line through both.
    EXPECT_EQ(c.record(2, 15'000'090), 15'000'000);
    ASSERT_TRUE(c.active);
    EXPECT_EQ(c.correction(5'000'000), 30);
    EXPECT_EQ(c.correction(15'000'000), 90);
    EXPECT_EQ(c.correction(10'000'000), 60);
    c.extraOffset = -7;
    EXPECT_EQ(c.correction(10'000'000), 53);
    EXPECT_EQ(calibrationText(c, 10'000'000), "Dial Calibration: 53 Hz at 10,000.00 kHz");
    EXPECT_EQ(calibrationText(c, 5'955'004), "Dial Calibration: 29 Hz at 5,955.00 kHz");
    EXPECT_EQ(calibrationText(c, 100'005), "Dial Calibration: -6 Hz at 100.01 kHz");
    // Clearing a point switches the correction off.
    c.clear(2);
    EXPECT_FALSE(c.active);
    EXPECT_EQ(c.reference2, 0);
    EXPECT_EQ(c.correction(10'000'000), 0);
    EXPECT_EQ(calibrationText(c, 10'000'000), "Dial Calibration Not Activated");
    // Both points on one kHz give no line.
    DialCalibration same;
    same.record(1, 7'000'010);
    same.record(2, 7'000'040);
    EXPECT_FALSE(same.active);
    EXPECT_EQ(same.correction(7'000'000), 0);
    // Numbers from a file that no line has.
    DialCalibration read;
    read.reference1 = 5'000'000;
    read.reference2 = 15'000'000;
    read.active = true;
    read.slope = std::numeric_limits<double>::quiet_NaN();
    read.sanitize();
    EXPECT_FALSE(read.active);
    read.slope = 1e300;
    read.intercept = 0;
    read.active = true;
    read.sanitize();
    EXPECT_EQ(read.correction(10'000'000), 0);
}

TEST(Rx320Support, UserSettingsRecordOffsets)
{
    TRX320UserSettings s;
    for (int m = 0; m < ModeCount; ++m) {
        const int base = 0x100 * (m + 1);
        s.Modes[m] = {static_cast<std::uint8_t>(m + 1), base + 1, base + 2, base + 3, base + 4, base + 5, base + 6};
    }
    s.AutoMode = 0x5A;
    s.Reference1 = 0x11111111;
    s.Offset1 = -2;
    s.Reference2 = 0x22222222;
    s.Offset2 = -3;
    s.Intercept = 1.5;
    s.Slope = -0.25;
    s.CalibrationActive = 0xA5;
    s.ExtraOffset = -77;
    const QByteArray b = kivo::records::encodeRecord(s);
    ASSERT_EQ(b.size(), 160);
    kivo::records::RecordReader r(b);
    for (int m = 0; m < ModeCount; ++m) {
        const int base = 0x100 * (m + 1);
        r.seek(28 * m);
        EXPECT_EQ(r.u8(), m + 1);
        EXPECT_EQ(r.u8(), 0);
        EXPECT_EQ(r.u8(), 0);
        EXPECT_EQ(r.u8(), 0);
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(r.i32(), base + k) << "mode " << m + 1 << " field " << k;
    }
    EXPECT_EQ(r.offset(), 112);
    EXPECT_EQ(r.u8(), 0x5A);
    for (int i = 113; i < 120; ++i)
        EXPECT_EQ(b[i], 0) << i;
    r.seek(120);
    EXPECT_EQ(r.i32(), 0x11111111);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.i32(), 0x22222222);
    EXPECT_EQ(r.i32(), -3);
    EXPECT_EQ(r.f64(), 1.5);
    EXPECT_EQ(r.f64(), -0.25);
    EXPECT_EQ(r.u8(), 0xA5);
    EXPECT_EQ(b.mid(153, 3), QByteArray(3, '\0'));
    r.seek(156);
    EXPECT_EQ(r.i32(), -77);
    EXPECT_EQ(kivo::records::decodeRecord<TRX320UserSettings>(b), s);
}

TEST(Rx320Support, ModeRecordsFromAFileAreChecked)
{
    const auto d = defaultModeRecords();
    EXPECT_EQ(d[modeAm - 1], (TRX320ModeRecord {0, 2, 2, 2, 0, 0, 0}));
    EXPECT_EQ(d[modeUsb - 1], (TRX320ModeRecord {0, 4, 17, 2, 0, 0, 0}));
    EXPECT_EQ(d[modeLsb - 1], (TRX320ModeRecord {0, 4, 17, 2, 0, 0, 0}));
    EXPECT_EQ(d[modeCw - 1], (TRX320ModeRecord {0, 6, 28, 2, 0, 800, 0}));
    // Each value out of its control's range takes the mode's default; the others stay.
    const TRX320ModeRecord bad {7, 8, 35, 4, 2001, -1001, 7};
    EXPECT_EQ(checkedModeRecord(bad, modeCw), d[modeCw - 1]);
    const TRX320ModeRecord good {1, 7, 34, 0, -2000, 1000, 6};
    EXPECT_EQ(checkedModeRecord(good, modeUsb), good);
}

TEST(Rx320Support, ResetButtons)
{
    EXPECT_EQ(presetOf(resetButtons(), ctlBfo), 800);
    for (int c : {ctlPbs, ctlVolPc, ctlVolSpkr, ctlVolBoth})
        EXPECT_EQ(presetOf(resetButtons(), c), 0) << c;
    for (int c : {0, int(ctlMode), int(ctlFilter), int(ctlVolume), int(ctlAgc), int(ctlMulti), int(ctlMute), int(ctlSquelch),
                  int(ctlBandwidth), 16, -1})
        EXPECT_FALSE(presetOf(resetButtons(), c)) << c;
}

TEST(Rx320Support, DefaultTable)
{
    TControlTable t;
    buildDefaultTable(t);
    EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    EXPECT_EQ(t.Frequency, 10'000'000);
    EXPECT_EQ(t.StepIndex, 0);
    EXPECT_EQ(t.ButtonControl, 1);
    EXPECT_EQ(t.AuxControl, 10);
    EXPECT_EQ(t.ControlCount, 15);
    EXPECT_EQ(t.SerialSettings.toBytes(), (std::array<std::uint8_t, 7> {3, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.SerialSettings.baudRate(), 1200);
    const int modeMap[13] = {0, 1, 1, 2, 3, 2, 3, 2, 2, 2, 4, 0, 0};
    for (int g = 0; g <= 12; ++g)
        EXPECT_EQ(t.modeMap(g), modeMap[g]) << g;
    EXPECT_EQ(t.memoryCount(), 0);

    // name, kind, min, max, value, step, enabled, scale, decimals, percent, link owner, parent,
    // settings
    struct Block {
        int n;
        const char* name;
        int kind, min, max, value, step, enabled, scale, decimals, percent, owner, parent, settings;
    };
    const Block blocks[] = {
        {1, "Mode", 1, 1, 4, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {2, "Filter", 3, 1, 7, 2, 1, 1, 0, 0, 0, 0, 0, 0},
        {3, "Volume", 0, 1, 3, 1, 1, 1, 0, 0, 1, 0, 0, 0},
        {4, "AGC", 1, 1, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0},
        {5, "Multi", 0, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {6, "BFO", 0, -1000, 1000, 0, 10, 0, 3, 2, 0, 5, 1, 0},
        {7, "PBS", 0, -2000, 2000, 0, 10, 0, 3, 2, 0, 5, 1, 0},
        {8, "Mute", 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {9, "Squelch", 3, 1, 11, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {10, "Vol PC", 0, 0, 63, 0, 1, 0, 0, 0, 1, 3, 0, 0},
        {11, "Vol Spkr", 0, 0, 63, 0, 1, 0, 0, 0, 1, 3, 0, 0},
        {12, "Vol Both", 0, 0, 63, 0, 1, 0, 0, 0, 1, 3, 0, 0},
        {13, "BW", 3, 1, 34, 1, 1, 0, 0, 0, 0, 0, 2, 0},
        {14, "Calibration F1", 1, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {15, "Calibration F2", 1, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const Block& e : blocks) {
        SCOPED_TRACE(e.name);
        const TControlBlock& b = t.control(e.n);
        EXPECT_EQ(b.Name, e.name);
        EXPECT_EQ(b.Kind, e.kind);
        EXPECT_EQ(b.Min, e.min);
        EXPECT_EQ(b.Max, e.max);
        EXPECT_EQ(b.Value, e.value);
        EXPECT_EQ(b.PrevValue, e.value);
        EXPECT_EQ(b.Step, e.step);
        EXPECT_EQ(b.Enabled, e.enabled);
        EXPECT_EQ(b.Scale, e.scale);
        EXPECT_EQ(b.Decimals, e.decimals);
        EXPECT_EQ(b.Percent, e.percent);
        EXPECT_EQ(b.LinkOwner, e.owner);
        EXPECT_EQ(b.Parent, e.parent);
        EXPECT_EQ(b.Settings, e.settings);
        EXPECT_EQ(b.Hidden, 0);
    }
    // The selectors and what they stand for.
    EXPECT_EQ(t.control(3).Multi, 1);
    EXPECT_EQ(t.control(3).ActiveLink, 1);
    EXPECT_EQ(t.control(3).Links, (std::array<std::int32_t, 6> {10, 11, 12, 0, 0, 0}));
    EXPECT_EQ(t.control(5).Multi, 1);
    EXPECT_EQ(t.control(5).Links, (std::array<std::int32_t, 6> {7, 6, 0, 0, 0, 0}));
    // Items.
    const QStringList filterLabels {"8.0 kHz", "6.0 kHz", "4.8 kHz", "2.3 kHz", "1.8 kHz", "0.6 kHz", "Var"};
    const int filterValues[] = {33, 0, 4, 15, 18, 27, -1};
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(t.control(2).itemLabel(k), filterLabels[k - 1]);
        EXPECT_EQ(t.control(2).itemValue(k), filterValues[k - 1]);
    }
    const QStringList squelchLabels {"None", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S9+5", "S9+10", "S9+20"};
    const int squelchValues[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(t.control(9).itemLabel(k), squelchLabels[k - 1]);
        EXPECT_EQ(t.control(9).itemValue(k), squelchValues[k - 1]);
    }
    const int bw[] = {8000, 6000, 5700, 5400, 5100, 4800, 4500, 4200, 3900, 3600, 3300, 3000, 2850, 2700, 2550, 2400, 2250,
                      2100, 1950, 1800, 1650, 1500, 1350, 1200, 1050, 900,  750,  675,  600,  525,  450,  375,  330,  300};
    for (int k = 1; k <= 34; ++k) {
        EXPECT_EQ(t.control(13).itemLabel(k), QString::number(bw[k - 1])) << k;
        EXPECT_EQ(t.control(13).itemValue(k), k == 1 ? 33 : k - 2) << k;
        EXPECT_EQ(filterBandwidth(t.control(13).itemValue(k)), bw[k - 1]) << k;
    }
    EXPECT_EQ(t.control(1).itemLabel(4), "CW");
    EXPECT_EQ(t.control(4).itemLabel(3), "Fast");
    EXPECT_EQ(t.control(8).itemLabel(2), "On");
    EXPECT_EQ(t.control(14).itemLabel(2), "Set");
    // Dependencies: the shift with the sidebands and CW, the BFO with CW, the bandwidth with
    // "Var".
    using Row = std::array<std::int32_t, 10>;
    EXPECT_EQ(t.control(1).Dependencies[0], Row {});
    EXPECT_EQ(t.control(1).Dependencies[1], (Row {7}));
    EXPECT_EQ(t.control(1).Dependencies[2], (Row {7}));
    EXPECT_EQ(t.control(1).Dependencies[3], (Row {6, 7}));
    EXPECT_EQ(t.control(2).Dependencies[6], (Row {13}));
    const auto enabled = t.enabledControls();
    EXPECT_FALSE(enabled[13]); // "6.0 kHz" is selected
    EXPECT_FALSE(enabled[6]);  // AM: no BFO, no shift
    EXPECT_FALSE(enabled[7]);
    EXPECT_TRUE(enabled[10]);  // linked by the Volume control
}
