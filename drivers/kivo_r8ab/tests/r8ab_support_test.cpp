#include "drivers/kivo_r8ab/r8ab_support.h"

#include "platform/records/record_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

using namespace kivo::drivers::r8ab;

TEST(R8abSupport, SignalLevels)
{
    struct Case {
        int raw, level;
    };
    const Case cases[] = {{0, 10}, {1, 15}, {28, 52}, {34, 58}, {100, 100}, {157, 139}, {192, 150},
                          {193, 149}, {224, 149}, {255, 149}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(signalLevel(c.raw), c.level) << "raw " << c.raw;
}

TEST(R8abSupport, ReplyClassifierByLength)
{
    ReplyClassifier c;
    struct Case {
        const char* in;
        const char* tag; // nullptr = ignored
        const char* body;
    };
    const Case cases[] = {
        {"\n\r\r\n", "AK", ""},
        {"R8\r\n", "ID", "R8"},
        {"R8A.1\r\n", "ID", "R8A.1"},
        {"R8B.13\r\n", "ID", "R8B.13"},
        {"R8A.10\r\n", "ID", "R8A.10"},
        {"M202<9\r\n", "RM", "202<9"},
        {"S4F\r\n", "RS", "4F"},
        {"C123\r\n", "RC", "123"},
        {"NLABEL12\r\n", "RN", "LABEL12"},
        {"F10.00000 MHz\r\n", "RF", "10.00000 MHz"},
        {" 000 202<9  10.00000 MHz VFO     55\r\n", "RA", "000 202<9  10.00000 MHz VFO     55"},
        {"1\r\n", nullptr, nullptr},
        {"123456789\r\n", nullptr, nullptr},
        {"", "AK", ""},
        {"S4\r\nF\r\n", "RS", "4F"},  // every CR LF goes, not only the last
        {"\n\rS4F\r\n", "RS", "4F"}, // so does a LF CR at the start
        {"S4F", "RS", "4F"},
        {"S4F\r", "RC", "4F\r"},         // a CR alone stays
    };
    for (const Case& k : cases) {
        const auto r = c.classify(QString::fromLatin1(k.in));
        if (!k.tag) {
            EXPECT_FALSE(r) << k.in;
            continue;
        }
        ASSERT_TRUE(r) << k.in;
        EXPECT_EQ(r->tag, k.tag) << k.in;
        EXPECT_EQ(r->body, k.body) << k.in;
    }
}

TEST(R8abSupport, TimerRepliesAreNumberedAfterIdentification)
{
    ReplyClassifier c;
    c.classify(u"R8B.13\r\n");
    EXPECT_EQ(c.classify(u"07:30 E\r\n")->tag, "1O");
    EXPECT_EQ(c.classify(u"08:00 E\r\n")->tag, "1F");
    EXPECT_EQ(c.classify(u"00:00 D\r\n")->tag, "2O");
    EXPECT_EQ(c.classify(u"00:00 D\r\n")->tag, "2F");
    EXPECT_FALSE(c.classify(u"00:00 D\r\n")); // a fifth is ignored
    EXPECT_FALSE(c.classify(u"00:00 D\r\n"));
    c.classify(u"M202<9\r\n"); // a status reply starts the count again
    EXPECT_EQ(c.classify(u"07:30 E\r\n")->tag, "1O");
}

TEST(R8abSupport, CutterSplitsAtCrLf)
{
    ReplyCutter cut;
    const auto feed = [&](const QString& text) {
        cut.append(text);
        QStringList replies;
        while (const std::optional<QString> reply = cut.next())
            replies << *reply;
        return replies;
    };
    EXPECT_TRUE(feed("\r\nR8").isEmpty());
    EXPECT_EQ(cut.pending(), 2);
    EXPECT_EQ(feed("B.13\r\n\r\nS4F\r\nM2"), QStringList({"R8B.13\r\n", "S4F\r\n"}));
    EXPECT_EQ(feed("02<9\r\n"), QStringList({"M202<9\r\n"}));
    EXPECT_EQ(cut.pending(), 0);
    // A reply cut in the middle of another one's text waits for the rest.
    cut.append("F10.0");
    cut.append("0000 MHz\r\nS4");
    EXPECT_EQ(cut.next(), QString("F10.00000 MHz\r\n"));
    EXPECT_FALSE(cut.next());
    EXPECT_EQ(feed("F\r\n"), QStringList({"S4F\r\n"}));
    // Text that never ends is dropped instead of growing the buffer.
    feed(QString(ReplyCutter::MaxPending + 1, u'x'));
    EXPECT_EQ(cut.pending(), 0);
    EXPECT_EQ(feed("\r\nS4F\r\n"), QStringList({"S4F\r\n"}));
}

TEST(R8abSupport, StatusDecoding)
{
    struct Case {
        Model model;
        const char* text;
        Status want;
    };
    // nb, agc, ant, gain, notch, vfo, sync, further, displayRes, filter, mode
    const Case cases[] = {
        {Model::R8B, "202<9", {1, 2, 1, 2, 1, 1, false, false, 1, 1, 1}},
        {Model::R8B, "=:8008", {}}, // six characters: no status
        {Model::R8B, "=:800", {3, 1, 2, 1, 2, 2, false, false, 2, 5, 6}},
        {Model::R8B, "40499", {2, 3, 3, 2, 1, 1, false, false, 1, 4, 5}},
        {Model::R8B, "4049=", {2, 3, 3, 2, 1, 1, true, false, 1, 4, 3}},
        {Model::R8B, "2084=", {1, 2, 2, 2, 1, 1, true, false, 1, 1, 4}},
        {Model::R8B, "2024>", {1, 2, 1, 2, 1, 1, true, true, 2, 1, 9}},
        {Model::R8A, "2084=", {1, 2, 2, 2, 1, 1, true, false, 1, 1, 4}},
        {Model::R8A, "20499", {1, 2, 3, 2, 1, 1, false, false, 1, 4, 3}},
        {Model::R8A, "2012;", {1, 2, 1, 2, 1, 1, false, true, 1, 3, 5}},
        {Model::R8, "201;9", {1, 2, 1, 2, 1, 1, false, false, 1, 2, 6}},
        {Model::R8, "202<=", {1, 2, 1, 2, 1, 1, true, false, 1, 1, 2}},
        {Model::R8A, "2024;", {1, 2, 1, 2, 1, 1, false, true, 1, 1, 7}},
        // Characters beyond "?" fall into the "other" rows.
        {Model::R8B, "@@@@@", {1, 3, 2, 3, 1, 2, false, false, 2, 5, 6}},
    };
    for (const Case& c : cases) {
        const auto s = decodeStatus(QString::fromLatin1(c.text), modelTable(c.model));
        if (QByteArray(c.text).size() != 5) {
            EXPECT_FALSE(s);
            continue;
        }
        ASSERT_TRUE(s) << c.text;
        const Status& w = c.want;
        EXPECT_EQ(s->nb, w.nb) << c.text;
        EXPECT_EQ(s->agc, w.agc) << c.text;
        EXPECT_EQ(s->ant, w.ant) << c.text;
        EXPECT_EQ(s->gain, w.gain) << c.text;
        EXPECT_EQ(s->notch, w.notch) << c.text;
        EXPECT_EQ(s->vfo, w.vfo) << c.text;
        EXPECT_EQ(s->sync, w.sync) << c.text;
        EXPECT_EQ(s->further, w.further) << c.text;
        EXPECT_EQ(s->displayRes, w.displayRes) << c.text;
        EXPECT_EQ(s->filter, w.filter) << c.text;
        EXPECT_EQ(s->mode, w.mode) << c.text;
    }
}

TEST(R8abSupport, FrequencyTexts)
{
    EXPECT_EQ(frequencyFromText(u"10.00000 MHz"), 10000000);
    EXPECT_EQ(frequencyFromText(u"   5.95500 MHz"), 5955000);
    EXPECT_EQ(frequencyFromText(u"10000.01 kHz"), 10000010);
    EXPECT_EQ(frequencyFromText(u"  153.00 kHz"), 153000);
    EXPECT_FALSE(frequencyFromText(u"10.00000"));
    EXPECT_FALSE(frequencyFromText(u"xx.yy MHz"));
    EXPECT_FALSE(frequencyFromText(u"MHz"));
    EXPECT_FALSE(frequencyFromText(u"99999999 MHz")); // beyond 32 bits
}

// The frequency as the general number reading gives it (the reading every text once took).
std::optional<std::int32_t> frequencyByNumberReading(QStringView text)
{
    const qsizetype h = text.indexOf(u'H');
    if (h < 3)
        return std::nullopt;
    bool ok = false;
    const double number = text.left(h - 2).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const double hz = std::nearbyint(number * (text.contains(QLatin1String("MHz")) ? 1e6 : 1e3));
    if (hz < std::numeric_limits<std::int32_t>::min() || hz > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(hz);
}

// The receiver's own forms are read without the general number reading: every text gives the
// hertz that reading gives, at the limits of each form and for random texts of both units.
TEST(R8abSupport, FrequencyTextsReadAsTheGeneralNumberReadingReadsThem)
{
    const char* const texts[] = {
        "10.00000 MHz", "   5.95500 MHz", "10000.01 kHz", "  153.00 kHz", "0.000001 MHz", "0.0000001 MHz",
        "0.0000005 MHz", "0.0000015 MHz", "2147.483647 MHz", "2147.483648 MHz", "2147483.647 kHz",
        "2147483.648 kHz", "-5.00000 MHz", "+5.00000 MHz", "5. MHz", ".5 MHz", ". MHz", "5..0 MHz",
        "1e3 kHz", "0x10 kHz", "5 000 kHz", "inf MHz", "nan kHz", "999999999999 kHz", "9999999999999 kHz",
        "0000000000007.1 MHz", "30.000000 MHz", "29.9999999 MHz", "1.2345678 kHz", " 7.1 MHz ", "7.1  MHz",
        "\t7.1\tMHz", "12345.678 Hz", "7.10000 mHz", "153.0 MHzkHz", "\u0663.5 MHz",
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(frequencyFromText(text), frequencyByNumberReading(text)) << t;
    }
    std::mt19937 random(52);
    const QString alphabet = QStringLiteral("0123456789.. -+e");
    for (int n = 0; n < 60000; ++n) {
        QString number;
        const int length = int(random() % 14);
        for (int k = 0; k < length; ++k)
            number += n % 4 == 0 ? alphabet[int(random() % alphabet.size())] : (random() % 9 == 0 ? QChar(u'.') : QChar(u'0' + int(random() % 10)));
        const QString text = QString(int(random() % 4), u' ') + number + (n % 2 ? QStringLiteral(" MHz") : QStringLiteral(" kHz"));
        ASSERT_EQ(frequencyFromText(text), frequencyByNumberReading(text)) << qPrintable(text);
    }
}

// The S-meter's two hexadecimal digits.
TEST(R8abSupport, HexReadings)
{
    const struct {
        const char16_t* text;
        std::optional<int> raw;
    } cases[] = {{u"00", 0}, {u"7F", 127}, {u"ff", 255}, {u"0a", 10}, {u"", std::nullopt}, {u"G1", std::nullopt},
                 {u"-1", std::nullopt}, {u"+1", std::nullopt}, {u" 7", 7}, {u"7 ", 7}, {u" ", std::nullopt},
                 {u"7 F", std::nullopt}, {u"0x7F", 127}, {u"0x", std::nullopt}, {u"7FFFFFFF", 2147483647},
                 {u"80000000", std::nullopt}, {u"1FFFFFFFF", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(hexReading(c.text), c.raw) << QString::fromUtf16(c.text).toStdString();
}

TEST(R8abSupport, CommandTexts)
{
    EXPECT_EQ(frequencyCommand(5955000), "F05955000\r");
    EXPECT_EQ(frequencyCommand(0), "F00000000\r");
    EXPECT_FALSE(frequencyCommand(-999));
    EXPECT_FALSE(frequencyCommand(100'000'000));

    struct Case {
        int control, value;
        QStringList texts;
        bool immediate;
    };
    const Case cases[] = {
        {ctlFilter, 1, {"W6"}, false}, {ctlFilter, 4, {"W1"}, false}, {ctlFilter, 5, {"W0"}, false},
        {ctlGain, 1, {"G+"}, false},   {ctlGain, 3, {"G-"}, false},   {ctlAgc, 1, {"AF"}, false},
        {ctlAgc, 3, {"AO"}, false},    {ctlAnt, 2, {"A2"}, false},    {ctlNotch, 2, {"NO"}, false},
        {ctlVfo, 2, {"VB", "RA"}, false}, {ctlTimerRelay, 2, {"TO"}, true}, {ctlNb, 2, {"BN"}, false},
        {ctlDisplayRes, 2, {"SK"}, false}, {ctlTimer1, 2, {"TE1"}, false}, {ctlTimer2, 1, {"TD2"}, false},
        {ctlTurnOffOnExit, 2, {}, false}, {ctlSetClockOnExit, 2, {}, false},
        {ctlTimer1On, static_cast<int>(timerValue(u"07:30")), {"T1O0730"}, false},
        {ctlTimer2Off, static_cast<int>(timerValue(u"23:59")), {"T2F2359"}, false},
    };
    for (const Case& c : cases) {
        const auto cmd = controlCommand(c.control, c.value, false);
        ASSERT_TRUE(cmd) << c.control;
        EXPECT_EQ(cmd->texts, c.texts) << c.control;
        EXPECT_EQ(cmd->immediate, c.immediate) << c.control;
    }
    EXPECT_FALSE(controlCommand(ctlAnt, 3, false)); // "Conv" only with the VHF converter
    EXPECT_EQ(controlCommand(ctlAnt, 3, true)->texts, QStringList {"AC"});
    EXPECT_FALSE(controlCommand(ctlFilter, 6, false));
    EXPECT_FALSE(controlCommand(ctlFilter, 0, false));
    EXPECT_FALSE(controlCommand(ctlMode, 1, false));
    EXPECT_FALSE(controlCommand(23, 1, false));
}

TEST(R8abSupport, ModeSequences)
{
    using S = QList<Step>;
    const ModelTable& b = modelTable(Model::R8B);
    const ModelTable& a = modelTable(Model::R8A);
    // AM -> AMSU: synchronous detector on, then the sideband
    EXPECT_EQ(modeSequence(b, 1, 3), (S {{"SO", 100}, {"M1", 100}, {"RA", 0}}));
    // AMS -> USB
    EXPECT_EQ(modeSequence(b, 2, 5), (S {{"SF", 100}, {"M1", 100}, {"RA", 0}}));
    // R8A AM -> AMS
    EXPECT_EQ(modeSequence(a, 1, 2), (S {{"SO", 100}, {"RA", 0}}));
    // USB -> AMS and USB -> AMSL on the R8B
    EXPECT_EQ(modeSequence(b, 5, 2), (S {{"M6\rSO", 100}, {"RA", 0}}));
    EXPECT_EQ(modeSequence(b, 5, 4), (S {{"M6\rSO", 100}, {"M2", 100}, {"RA", 0}}));
    // AMSU -> AM, AMSU -> AMSL
    EXPECT_EQ(modeSequence(b, 3, 1), (S {{"SF", 100}, {"RA", 0}}));
    EXPECT_EQ(modeSequence(b, 3, 4), (S {{"M2", 100}, {"RA", 0}}));
    // On the R8A and R8, USB and LSB never switch the synchronous detector.
    EXPECT_EQ(modeSequence(a, 1, 3), (S {{"M1", 100}, {"RA", 0}}));
    EXPECT_EQ(modeSequence(a, 3, 5), (S {{"M3", 100}, {"RA", 0}}));
    // No mode: a bare CR; from no known mode, the mode text alone.
    EXPECT_EQ(modeSequence(b, 5, 0), (S {{"", 100}, {"RA", 0}}));
    EXPECT_EQ(modeSequence(b, 0, 9), (S {{"M5", 100}, {"RA", 0}}));
}

TEST(R8abSupport, ModelTables)
{
    const ModelTable& a = modelTable(Model::R8A);
    const ModelTable& b = modelTable(Model::R8B);
    const ModelTable& r8 = modelTable(Model::R8);
    EXPECT_EQ(a.modeLabels.size(), 7);
    EXPECT_EQ(b.modeLabels.size(), 9);
    EXPECT_EQ(b.modeMap[7], 5); // ISB -> USB
    EXPECT_EQ(a.modeMap[7], 3);
    EXPECT_EQ(a.memoryCount, 440);
    EXPECT_EQ(b.memoryCount, 1000);
    EXPECT_EQ(r8.memoryCount, 100);
    EXPECT_EQ(r8.serial, (std::array<std::uint8_t, 7> {6, 3, 0, 2, 0, 1, 1}));
    EXPECT_EQ(b.serial, (std::array<std::uint8_t, 7> {6, 4, 0, 0, 0, 1, 1}));
    EXPECT_FALSE(r8.polled);
    EXPECT_TRUE(a.polled);
    EXPECT_EQ(modelFromIdentification("R8"), Model::R8);
    EXPECT_EQ(modelFromIdentification("R8A.1"), Model::R8A);
    EXPECT_EQ(modelFromIdentification("R8B.13"), Model::R8B);
    EXPECT_FALSE(modelFromIdentification("R8C.1"));
}

TEST(R8abSupport, Options)
{
    EXPECT_EQ(optionsSpec(), "rg_R8A=N,R8A,rg_R8B=Y,R8B,rg_R8,R8,ck_VHF=N,\"VHF Convertor Installed\"");
    Options o = parseOptions(optionsSpec(), Model::R8A);
    EXPECT_EQ(o.model, Model::R8B);
    EXPECT_FALSE(o.vhfConverter);
    o = parseOptions("rg_R8A=Y,R8A,rg_R8B=Y,R8B,rg_R8=N,R8,ck_VHF=Y,\"VHF Convertor Installed\"", Model::R8B);
    EXPECT_EQ(o.model, Model::R8A);
    EXPECT_TRUE(o.vhfConverter);
    o = parseOptions("rg_R8A=N,rg_R8B=N,rg_R8=Y", Model::R8B);
    EXPECT_EQ(o.model, Model::R8);
    o = parseOptions("", Model::R8A);
    EXPECT_EQ(o.model, Model::R8A);
}

TEST(R8abSupport, TimerTimes)
{
    const std::uint32_t v = timerValue(u"07:30 E");
    EXPECT_EQ(v >> 16, ((1999u - 1980u) << 9) | (1u << 5) | 1u);
    EXPECT_EQ(timerTimeText(v), "0730");
    EXPECT_EQ(timerTimeText(timerValue(u"xx:45 E")), "0045");
    EXPECT_EQ(timerTimeText(timerValue(u"12")), "1200");
    EXPECT_EQ(timerTimeText(timerValue(u"99:99 E")), "0000");
    EXPECT_EQ(clockText(1, 2, 3), "010203");
    EXPECT_EQ(lockCommands(1), QStringList({"OF", "LO"}));
    EXPECT_EQ(lockCommands(2), QStringList({"LF", "RA", "OO"}));
    EXPECT_EQ(lockNotifyValue(1), 422);
    EXPECT_EQ(lockNotifyValue(2), 322);
}

TEST(R8abSupport, DefaultTables)
{
    for (Model m : {Model::R8A, Model::R8B, Model::R8}) {
        const ModelTable& mt = modelTable(m);
        const kivo::drivers::TControlTable t = defaultTable(mt, false);
        EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
        EXPECT_EQ(t.ControlCount, 22);
        EXPECT_EQ(t.Frequency, 10000000);
        EXPECT_EQ(t.ButtonControl, 1);
        EXPECT_EQ(t.AuxControl, 0);
        EXPECT_EQ(t.control(ctlMode).Max, mt.modeLabels.size());
        EXPECT_EQ(t.control(ctlMode).itemLabel(2), "AMS");
        EXPECT_EQ(t.SerialSettings.toBytes(), mt.serial);
        EXPECT_EQ(t.memoryCount(), mt.memoryCount);
        EXPECT_EQ(t.modeMap(7), mt.modeMap[7]);
        EXPECT_EQ(t.columnCount(), 9);
        EXPECT_EQ(t.labelLength(), 7);
        EXPECT_EQ(t.columnControl(0), ctlAgc);
        EXPECT_EQ(t.columnControl(8), ctlMemLockHidden);
        EXPECT_EQ(t.columnDefault(6), 2);
        EXPECT_EQ(t.control(ctlAnt).Max, 2);
        EXPECT_EQ(t.control(ctlVhfHidden).Value, 1);
        EXPECT_EQ(t.control(ctlVhfHidden).PrevValue, 2);
        EXPECT_EQ(t.control(ctlVhfHidden).Hidden, 1);
        EXPECT_EQ(t.control(ctlTimerRelay).Settings, 1);
        EXPECT_EQ(t.control(ctlTimerRelay).Enabled, 1);
        EXPECT_EQ(t.control(ctlDisplayRes).Enabled, 0);
        EXPECT_EQ(t.control(ctlTimer1On).Kind, kivo::drivers::ckDateTime);
        EXPECT_EQ(t.control(ctlTimer1On).Max, 0);
        EXPECT_EQ(t.control(ctlTimer1On).Name, " Timer 1 On");
        EXPECT_EQ(t.control(ctlLock).itemLabel(1), "On");
        EXPECT_EQ(t.encode().size(), 310014);
    }
    const kivo::drivers::TControlTable vhf = defaultTable(modelTable(Model::R8B), true);
    EXPECT_EQ(vhf.control(ctlAnt).Max, 3);
    EXPECT_EQ(vhf.control(ctlAnt).itemLabel(3), "Conv");
    EXPECT_EQ(vhf.control(ctlVhfHidden).Value, 2);
    // With the R8B's table, generic mode 7 (ISB) maps to the USB item.
    EXPECT_EQ(vhf.control(ctlMode).itemLabel(vhf.modeMap(7)), "USB");
}

TEST(R8abSupport, ApplyModelKeepsTheUsersValues)
{
    kivo::drivers::TControlTable t = defaultTable(modelTable(Model::R8B), false);
    t.control(ctlMode).Value = 9;
    t.control(ctlAgc).Value = 3;
    applyModel(t, modelTable(Model::R8A), false);
    EXPECT_EQ(t.control(ctlMode).Max, 7);
    EXPECT_EQ(t.control(ctlMode).itemLabel(8), "");
    EXPECT_EQ(t.control(ctlMode).Value, 1); // item 9 no longer exists
    EXPECT_EQ(t.control(ctlAgc).Value, 3);
    EXPECT_EQ(t.memoryCount(), 440);
}

TEST(R8abSupport, UserSettingsRecordKeepsEveryStepInItsPlace)
{
    TR8UserSettings settings;
    for (int k = 1; k <= 9; ++k)
        settings.Steps[k - 1] = 0x100 * k + k; // distinct per mode item
    settings.AutoStep = 0x5A;
    const QByteArray bytes = kivo::records::encodeRecord(settings);
    ASSERT_EQ(bytes.size(), 220);
    kivo::records::RecordReader r(bytes);
    for (int k = 1; k <= 9; ++k) {
        r.seek(24 * k - 4);
        EXPECT_EQ(r.i32(), 0x100 * k + k) << k;
    }
    r.seek(216);
    EXPECT_EQ(r.u8(), 0x5A);
    // Every other byte is 0.
    QByteArray rest = bytes;
    for (int k = 1; k <= 9; ++k)
        rest.replace(24 * k - 4, 4, QByteArray(4, '\0'));
    rest[216] = '\0';
    EXPECT_EQ(rest, QByteArray(220, '\0'));
    EXPECT_EQ(kivo::records::decodeRecord<TR8UserSettings>(bytes), settings);
}
