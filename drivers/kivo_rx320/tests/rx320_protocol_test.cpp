// The RX320 driver against a fake host and a controllable clock, with the emulator's receiver
// model answering what the driver writes.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "drivers/kivo_rx320/rx320_base.h"
#include "tools/rxemu/tentec_rx320_model.h"

#include "platform/records/record_fields.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>
#include <random>

using namespace kivo::drivers;
using namespace kivo::drivers::rx320;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::rxemu::TenTecRX320Model;

using kivo::test::bytesOf;

namespace {

QByteArray cr(const QByteArray& command)
{
    return command + '\r';
}

// The tune command of a state.
QByteArray tuneOf(std::int64_t hz, int mode, int bandwidth, int shift = 0, int bfo = 0, std::int64_t correction = 0)
{
    const auto f = tuningFactors({hz, mode, bandwidth, shift, bfo, correction});
    EXPECT_TRUE(f);
    return cr(tuneCommand(f.value_or(TuningFactors {})));
}

const QByteArray kPoll = "X\r";

// One RX320 driver with an emulated receiver (ModelSession: the fake host, the fake clock and
// the host's call order). Like the radio window, the host answers the first contact with
// Command(0, 0, 1) and Command(0, 1, 1); every answer of the receiver must be taken.
class Rx320Session : public EmulatedSession<TKivoRX320, TenTecRX320Model> {
public:
    explicit Rx320Session(bool silentReceiver = false, bool hostEchoes = true)
        : EmulatedSession(silentReceiver)
    {
        if (hostEchoes)
            host->onNotify = FakeHost::echoFirstContact(driver.get());
    }
    ~Rx320Session() override { EXPECT_EQ(refused, 0) << "the driver refused what the receiver sent"; }

    void deliver(const QByteArray& b) { ASSERT_EQ(receive(b), S_OK); }
    bool open(const QString& name = QStringLiteral("Rx320Test")) { return EmulatedSession::open(name, QString(), 300); }
    // What the driver wrote since the last clear, one command each, the polls left out.
    QList<QByteArray> writes() const
    {
        QList<QByteArray> out;
        for (const QByteArray& w : host->writes())
            if (w != kPoll)
                out << w;
        return out;
    }
    int polls() const { return static_cast<int>(host->writes().count(kPoll)); }
    TControlTable state()
    {
        QByteArray b;
        EXPECT_EQ(driver->GetState(&b), S_OK);
        return TControlTable::decode(b).value_or(TControlTable());
    }
    // Notifications since the last clear, in order.
    QList<Notification> notes() const { return host->notifications(); }
};

const QByteArray kLineSilent = bytesOf({'A', 127, 63, 13});
const QByteArray kSpeakerSilent = bytesOf({'V', 127, 63, 13});
const QByteArray kBothSilent = bytesOf({'C', 127, 63, 13});

} // namespace

TEST(Rx320Protocol, ConnectsAndSendsTheWholeStateOnTheHostsEcho)
{
    Rx320Session s;
    ASSERT_TRUE(s.open()) << qPrintable(s.session->failedStep());
    const FakeHost& h = *s.host;
    EXPECT_TRUE(h.notified(0, 8, 0));
    EXPECT_TRUE(h.notified(0, 0, 1));
    EXPECT_TRUE(h.notified(0, 2, 10'000'000));
    EXPECT_FALSE(h.notified(0, 9, 0));
    EXPECT_EQ(s.session->serialMode(), 1);
    const QByteArray am6k = tuneOf(10'000'000, modeAm, 6000);
    const QList<QByteArray> want = {
        "?\r",
        // the mode, with the audio off meanwhile
        kLineSilent, kSpeakerSilent, "M0\r", am6k, kLineSilent, kSpeakerSilent,
        // filter, frequency, filter again, AGC, BFO, shift, line and speaker volumes
        am6k, bytesOf({'W', 0, 13}), am6k, am6k, bytesOf({'W', 0, 13}), "G2\r", am6k, am6k, kLineSilent, kSpeakerSilent,
    };
    EXPECT_EQ(s.writes(), want);
    EXPECT_GT(s.polls(), 0);
    // The mute around the mode command reaches the host's meter and mute control.
    const QList<Notification> n = s.notes();
    const Notification order[] = {{0, 0, 1}, {0, 10, 1}, {1, 8, 2}, {0, 10, 0}, {1, 8, 1}, {1, 1, 1}, {0, 2, 10'000'000}};
    qsizetype at = 0;
    for (const Notification& o : order) {
        at = n.indexOf(o, at);
        ASSERT_GE(at, 0) << o[0] << "," << o[1] << "," << o[2];
    }
    // The emulated receiver followed.
    EXPECT_EQ(s.emu.tunedHz(), 10'000'000);
    EXPECT_EQ(s.emu.state().mode, 0);
    EXPECT_EQ(s.emu.state().filter, 0);
    EXPECT_EQ(s.emu.state().agc, 2);
    EXPECT_EQ(s.emu.rejected(), 0);
    // Traces: every command but the poll, and every reply.
    const QStringList m = h.messages();
    EXPECT_TRUE(m.contains("First attempt to connect"));
    EXPECT_FALSE(m.contains("Second attempt to connect"));
    EXPECT_TRUE(m.contains("RX320: SS [63] [13] "));
    EXPECT_TRUE(m.contains("RX320: SS [77] [48] [13] "));
    EXPECT_FALSE(m.contains("RX320: SS [88] [13] "));
    EXPECT_TRUE(m.contains("RX320 PR: [86] [69] [82] [32] [49] [46] [48] [51] "));
    // The about text: the firmware line, the calibration, the driver.
    EXPECT_TRUE(s.session->aboutText().startsWith("RX320 Firmware  ER 1.03\rDial Calibration Not Activated\rTen-Tec  RX320 Driver Version "))
        << qPrintable(s.session->aboutText());
    QString name;
    ASSERT_EQ(s.driver->GetModelName(&name), S_OK);
    EXPECT_EQ(name, "Ten-Tec  RX320");
    ASSERT_EQ(s.driver->GetModelShortName(&name), S_OK);
    EXPECT_EQ(name, "RX320");
    ASSERT_EQ(s.driver->GetOptionsSpec(&name), S_OK);
    EXPECT_TRUE(name.isEmpty());
}

TEST(Rx320Protocol, SilentReceiverFailsTheConnect)
{
    Rx320Session s(true);
    // The connect timer runs from Run(1), after the host's 200 ms pause; the connect's own
    // wait of 400 ms and the 300 ms that open() lets pass are part of it.
    ASSERT_TRUE(s.open("Silent"));
    s.run(TRX320::kSecondAttemptMs);
    s.run(3280);
    EXPECT_FALSE(s.host->notified(0, 9, 0));
    s.run(20);
    EXPECT_TRUE(s.host->notified(0, 9, 0));
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    EXPECT_EQ(s.writes(), QList<QByteArray>({"?\r", "?\r"}));
    EXPECT_TRUE(s.host->messages().contains("Second attempt to connect"));
    // A late answer connects nothing: the driver waits for the next Run(1).
    s.deliver("VER 1.03\r");
    s.run(500);
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    EXPECT_EQ(s.polls(), 0);
    EXPECT_TRUE(s.session->close(true));
}

TEST(Rx320Protocol, SignalPollAndLevels)
{
    Rx320Session s(false, false);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.host->notified(0, 0, 1));
    // The poll runs from the first contact, every 150 ms; levels reach the host only after
    // Command(0, 1, 1).
    s.host->clear();
    s.run(1500);
    EXPECT_EQ(s.polls(), 10);
    EXPECT_TRUE(s.host->levels().isEmpty());
    EXPECT_FALSE(s.host->messages().contains("RX320: SS [88] [13] "));
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    struct Case {
        int raw, reading, level;
    };
    const Case cases[] = {
        {10000, 0, 149},      // "X" 39 16
        {0, 10000, 10},       // "X" 0 0: the lowest level a reading gives
        {1000, 9000, 100},
        {13 * 256 + 13, 6659, 121}, // both reading bytes are CRs
        {3 * 256 + 13, 9219, 93},   // the low byte is a CR
        {12000, 0, 149},      // beyond the scale
    };
    int previous = s.protocol().lastReading();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        s.emu.state().signalRaw = c.raw;
        s.host->clear();
        s.run(300);
        ASSERT_FALSE(s.host->levels().isEmpty());
        EXPECT_EQ(s.host->levels().last(), c.level);
        EXPECT_EQ(s.protocol().lastReading(), c.reading);
        EXPECT_FALSE(s.host->messages().contains("RX320 PR: Unrecognized"));
        previous = c.reading;
    }
    EXPECT_EQ(s.protocol().previousReading(), previous);
    // Off again: the poll goes on, the host gets no levels.
    ASSERT_EQ(s.command(0, 1, 0), S_OK);
    s.host->clear();
    s.run(600);
    EXPECT_GT(s.polls(), 0);
    EXPECT_TRUE(s.host->levels().isEmpty());
}

TEST(Rx320Protocol, FrequencyWordsInEveryModeAndAtTheBandEdges)
{
    Rx320Session s;
    ASSERT_TRUE(s.open());
    const std::int32_t frequencies[] = {MinFrequency, 5'955'000, 10'001'275, MaxFrequency};
    const int bandwidths[] = {6000, 6000, 6000, 600}; // AM, USB, LSB with 6.0 kHz; CW 0.6 kHz
    for (int mode = modeAm; mode <= modeCw; ++mode) {
        if (mode == modeCw) {
            ASSERT_EQ(s.command(1, ctlFilter, 6), S_OK);
        }
        ASSERT_EQ(s.command(1, ctlMode, mode), S_OK);
        for (std::int32_t hz : frequencies) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " at " << hz);
            s.host->clear();
            ASSERT_EQ(s.driver->SetFrequency(hz), S_OK);
            EXPECT_EQ(s.writes(), QList<QByteArray>({tuneOf(hz, mode, bandwidths[mode - 1], 0, 0)}));
            EXPECT_EQ(s.emu.tunedHz(), hz);
            std::int32_t now = 0;
            ASSERT_EQ(s.driver->GetFrequency(&now), S_OK);
            EXPECT_EQ(now, hz);
            EXPECT_EQ(s.state().Frequency, hz);
        }
    }
    // The RX320's own range: outside it nothing is sent and the host hears the frequency stays.
    for (std::int32_t hz : {MinFrequency - 1, MaxFrequency + 1}) {
        s.host->clear();
        EXPECT_NE(s.driver->SetFrequency(hz), S_OK) << hz;
        EXPECT_TRUE(s.writes().isEmpty());
        EXPECT_EQ(s.notes(), QList<Notification>({{0, 2, MaxFrequency}}));
        EXPECT_EQ(s.state().Frequency, MaxFrequency);
    }
    EXPECT_NE(s.driver->SetFrequency(-999), S_OK);
    EXPECT_EQ(s.emu.rejected(), 0);
}

TEST(Rx320Protocol, ControlCommands)
{
    Rx320Session s;
    ASSERT_TRUE(s.open());
    const std::int64_t hz = 10'000'000;
    struct Case {
        int control, value;
        QList<QByteArray> writes;
    };
    const Case cases[] = {
        {ctlAgc, 1, {"G1\r"}},
        {ctlAgc, 1, {}}, // the AGC it has already
        {ctlAgc, 3, {"G3\r"}},
        {ctlFilter, 1, {tuneOf(hz, modeAm, 8000), bytesOf({'W', 33, 13})}},
        {ctlFilter, 7, {tuneOf(hz, modeAm, 8000), bytesOf({'W', 33, 13})}}, // "Var": bandwidth item 1
        {ctlBandwidth, 5, {tuneOf(hz, modeAm, 5100), bytesOf({'W', 3, 13})}},
        {ctlFilter, 6, {tuneOf(hz, modeAm, 600), bytesOf({'W', 27, 13})}},
        {ctlBfo, 500, {tuneOf(hz, modeAm, 600)}}, // the BFO offset counts in CW only
        {ctlPbs, -300, {tuneOf(hz, modeAm, 600, -300)}},
        {ctlSquelch, 8, {}},
        {ctlVolPc, 40, {bytesOf({'A', 127, 23, 13})}},
        {ctlVolSpkr, 63, {bytesOf({'V', 127, 0, 13})}},
        {ctlVolBoth, 10, {bytesOf({'C', 127, 53, 13})}},
        {ctlVolume, 2, {}},
        {ctlMulti, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " value " << c.value);
        s.host->clear();
        ASSERT_EQ(s.command(1, c.control, c.value), S_OK);
        EXPECT_EQ(s.writes(), c.writes);
        EXPECT_EQ(s.state().control(c.control).Value, c.value);
    }
    EXPECT_EQ(s.emu.state().filter, 27);
    EXPECT_EQ(s.emu.state().agc, 3);
    EXPECT_EQ(s.emu.state().lineAttenuation, 53);
    EXPECT_EQ(s.emu.tunedHz(), hz);
    EXPECT_EQ(s.emu.rejected(), 0);
    // The selectors follow the control last changed: Vol Both (slot 3 of 10, 11, 12), PBS (slot 1
    // of 7, 6).
    TControlTable t = s.state();
    EXPECT_EQ(t.control(ctlVolume).ActiveLink, 3);
    EXPECT_EQ(t.control(ctlMulti).ActiveLink, 1);
    EXPECT_EQ(t.AuxControl, ctlMulti);
    EXPECT_EQ(t.ButtonControl, ctlSquelch);
    // Values outside a control's range fail and leave the table and the receiver alone.
    const std::pair<int, int> bad[] = {{ctlBfo, 1001}, {ctlPbs, -2001}, {ctlVolPc, 64}, {ctlVolBoth, -1},
                                       {ctlFilter, 8}, {ctlBandwidth, 35}, {ctlMode, 5}, {51, 1}, {0, 1}};
    s.host->clear();
    for (const auto& [control, value] : bad)
        EXPECT_NE(s.command(1, control, value), S_OK) << control << " " << value;
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_EQ(s.state().control(ctlBfo).Value, 500);
    EXPECT_EQ(s.state().control(ctlVolPc).Value, 40);
    // A control the RX320 does not have writes nothing.
    ASSERT_EQ(s.command(1, 16, 1), S_OK);
    EXPECT_TRUE(s.writes().isEmpty());
    // Kind 2 is not the RX320's.
    ASSERT_EQ(s.command(2, ctlAgc, 1), S_OK);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_EQ(s.state().control(ctlAgc).Value, 3);
}

TEST(Rx320Protocol, ModeChangesMuteAroundTheModeCommand)
{
    Rx320Session s;
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.command(1, ctlVolPc, 40), S_OK);
    ASSERT_EQ(s.command(1, ctlVolSpkr, 30), S_OK);
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeUsb), S_OK);
    EXPECT_EQ(s.writes(), QList<QByteArray>({kLineSilent, kSpeakerSilent, "M1\r", tuneOf(10'000'000, modeUsb, 6000),
                                             bytesOf({'A', 127, 23, 13}), bytesOf({'V', 127, 33, 13})}));
    EXPECT_EQ(s.notes(), QList<Notification>({{0, 10, 1}, {1, 8, 2}, {0, 10, 0}, {1, 8, 1}, {1, 1, 2}}));
    EXPECT_EQ(s.emu.tunedHz(), 10'000'000);
    // The same mode again writes nothing.
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeUsb), S_OK);
    EXPECT_TRUE(s.writes().isEmpty());
    // With the mute on, the audio stays off and nothing unmutes it.
    ASSERT_EQ(s.command(1, ctlMute, MuteOn), S_OK);
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeLsb), S_OK);
    EXPECT_EQ(s.writes(), QList<QByteArray>({"M2\r", tuneOf(10'000'000, modeLsb, 6000)}));
    EXPECT_EQ(s.notes(), QList<Notification>({{1, 1, 3}}));
    EXPECT_TRUE(s.emu.silent());
    // Generic modes through the mode map.
    s.host->clear();
    ASSERT_EQ(s.driver->SetModeIndex(gmCW), S_OK);
    EXPECT_EQ(s.writes().value(0), "M3\r");
    std::int32_t generic = -1;
    ASSERT_EQ(s.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(generic, gmCW);
    EXPECT_EQ(s.state().control(ctlMode).Value, modeCw);
    s.host->clear();
    ASSERT_EQ(s.driver->SetModeIndex(gmFM), S_OK); // no FM on the RX320
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_NE(s.driver->SetModeIndex(13), S_OK);
    EXPECT_EQ(s.emu.state().mode, 3);
}

TEST(Rx320Protocol, MuteAndSquelch)
{
    Rx320Session s;
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.command(1, ctlVolPc, 40), S_OK);
    ASSERT_EQ(s.command(1, ctlVolSpkr, 30), S_OK);
    const QByteArray line40 = bytesOf({'A', 127, 23, 13}), speaker30 = bytesOf({'V', 127, 33, 13});
    // Squelch S9: a reading above 9000 turns the audio off, 9000 or below on again.
    ASSERT_EQ(s.command(1, ctlSquelch, 8), S_OK);
    s.emu.state().signalRaw = 999; // reading 9001
    s.host->clear();
    s.run(300);
    EXPECT_EQ(s.writes(), QList<QByteArray>({kLineSilent, kSpeakerSilent}));
    EXPECT_TRUE(s.host->notified(0, 10, 1));
    EXPECT_FALSE(s.host->notified(1, 8, 2)); // the squelch is not the mute control
    EXPECT_TRUE(s.protocol().muted());
    EXPECT_TRUE(s.emu.silent());
    // A volume changed while the squelch holds the audio off waits for the squelch to open.
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlVolSpkr, 50), S_OK);
    EXPECT_TRUE(s.writes().isEmpty());
    s.emu.state().signalRaw = 1000; // reading 9000
    s.run(300);
    EXPECT_EQ(s.writes(), QList<QByteArray>({line40, bytesOf({'V', 127, 13, 13})}));
    EXPECT_TRUE(s.host->notified(0, 10, 0));
    EXPECT_FALSE(s.protocol().muted());

    // The mute control: the volumes go to 0; with the mute on the squelch does nothing.
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMute, MuteOn), S_OK);
    EXPECT_EQ(s.writes(), QList<QByteArray>({kLineSilent, kSpeakerSilent}));
    EXPECT_EQ(s.notes(), QList<Notification>({{0, 10, 1}, {1, 8, 2}}));
    s.host->clear();
    s.emu.state().signalRaw = 0;
    s.run(300);
    s.emu.state().signalRaw = 5000;
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    // Lowering a volume while muted keeps the audio off.
    ASSERT_EQ(s.command(1, ctlVolPc, 20), S_OK);
    EXPECT_TRUE(s.writes().isEmpty());
    // Raising Vol Spkr while muted unmutes first: the saved line and speaker values, then the
    // new speaker value.
    ASSERT_EQ(s.command(1, ctlVolSpkr, 60), S_OK);
    EXPECT_EQ(s.writes(), QList<QByteArray>({bytesOf({'A', 127, 43, 13}), bytesOf({'V', 127, 13, 13}), bytesOf({'V', 127, 3, 13})}));
    EXPECT_EQ(s.notes(), QList<Notification>({{0, 10, 0}, {1, 8, 1}}));
    EXPECT_EQ(s.state().control(ctlMute).Value, MuteOff);
    EXPECT_EQ(s.protocol().muteState(), MuteOff);
    // "None" never mutes.
    ASSERT_EQ(s.command(1, ctlSquelch, 1), S_OK);
    s.host->clear();
    s.emu.state().signalRaw = 0;
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_FALSE(s.protocol().muted());
}

TEST(Rx320Protocol, AutoModeRecallsEachModesSettings)
{
    Rx320Session s;
    ASSERT_TRUE(s.open());
    const std::int64_t hz = 10'000'000;
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    // USB from its defaults: the 2.3 kHz filter.
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeUsb), S_OK);
    EXPECT_EQ(s.writes().mid(2, 3), QList<QByteArray>({"M1\r", tuneOf(hz, modeUsb, 2250), bytesOf({'W', 15, 13})}));
    EXPECT_TRUE(s.host->notified(1, 2, 4));
    EXPECT_TRUE(s.host->notified(1, 13, 1));
    // The user's USB: 1.8 kHz, AGC fast, shift +300, step 3.
    ASSERT_EQ(s.command(1, ctlFilter, 5), S_OK);
    ASSERT_EQ(s.command(1, ctlAgc, 3), S_OK);
    ASSERT_EQ(s.command(1, ctlPbs, 300), S_OK);
    ASSERT_EQ(s.command(0, 6, 3), S_OK);
    EXPECT_EQ(s.protocol().modeRecord(modeUsb), (TRX320ModeRecord {0, 5, 17, 3, 300, 0, 3}));
    // AM recalls its own: 6.0 kHz, AGC medium, step 0; the shift stays (AM takes none).
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeAm), S_OK);
    EXPECT_TRUE(s.writes().contains("G2\r"));
    EXPECT_TRUE(s.host->notified(1, 2, 2));
    EXPECT_TRUE(s.host->notified(1, 4, 2));
    EXPECT_TRUE(s.host->notified(0, 6, 0));
    EXPECT_FALSE(s.host->notified(1, 7, 0));
    EXPECT_EQ(s.emu.state().filter, 0);
    // Back to USB: everything as the user left it.
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeUsb), S_OK);
    EXPECT_TRUE(s.host->notified(1, 2, 5));
    EXPECT_TRUE(s.host->notified(1, 4, 3));
    EXPECT_TRUE(s.host->notified(0, 6, 3));
    EXPECT_EQ(s.emu.state().filter, 18);
    EXPECT_EQ(s.emu.state().agc, 3);
    EXPECT_EQ(s.emu.tunedHz(), hz);
    TControlTable t = s.state();
    EXPECT_EQ(t.control(ctlFilter).Value, 5);
    EXPECT_EQ(t.control(ctlFilter).PrevValue, 2);
    EXPECT_EQ(t.control(ctlAgc).Value, 3);
    EXPECT_EQ(t.StepIndex, 3);
    // CW: 0.6 kHz, no shift, BFO 800.
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeCw), S_OK);
    EXPECT_TRUE(s.host->notified(1, 7, 0));
    EXPECT_TRUE(s.host->notified(1, 6, 800));
    EXPECT_TRUE(s.writes().contains(tuneOf(hz, modeCw, 600, 0, 800)));
    EXPECT_EQ(s.emu.tunedHz(), hz);
    // CW with the variable filter at 1.8 kHz (bandwidth item 20, filter 18).
    ASSERT_EQ(s.command(1, ctlFilter, 7), S_OK);
    ASSERT_EQ(s.command(1, ctlBandwidth, 20), S_OK);
    ASSERT_EQ(s.command(1, ctlMode, modeAm), S_OK);
    EXPECT_EQ(s.emu.state().filter, 0);
    // Back in CW the variable filter comes back with the bandwidth item in use.
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeCw), S_OK);
    EXPECT_TRUE(s.host->notified(1, 2, 7));
    EXPECT_TRUE(s.host->notified(1, 13, 20));
    EXPECT_EQ(s.emu.state().filter, 18);
    EXPECT_EQ(s.state().control(ctlFilter).Value, 7);
    // Without auto mode a mode change only retunes.
    ASSERT_EQ(s.command(0, 8, 0), S_OK);
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeUsb), S_OK);
    EXPECT_EQ(s.writes().mid(2, 2), QList<QByteArray>({"M1\r", tuneOf(hz, modeUsb, 1800, 0, 800)}));
    EXPECT_EQ(s.writes().size(), 6);
}

TEST(Rx320Protocol, RecallRetunesWhenTheRecordChangesNothing)
{
    // LSB and CW both on the variable filter with the same bandwidth, the same shift and AGC:
    // the recall has nothing to apply, yet the new mode tunes differently.
    Rx320Session s;
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    for (int mode : {modeCw, modeLsb}) {
        ASSERT_EQ(s.command(1, ctlMode, mode), S_OK);
        ASSERT_EQ(s.command(1, ctlFilter, 7), S_OK);
        ASSERT_EQ(s.command(1, ctlBandwidth, 20), S_OK);
        ASSERT_EQ(s.command(1, ctlAgc, 2), S_OK);
        ASSERT_EQ(s.command(1, ctlPbs, 0), S_OK);
        ASSERT_EQ(s.command(0, 6, 0), S_OK);
    }
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeCw), S_OK);
    EXPECT_EQ(s.writes().mid(2), QList<QByteArray>({"M3\r", tuneOf(10'000'000, modeCw, 1800, 0, 800), bytesOf({'A', 127, 63, 13}),
                                                    bytesOf({'V', 127, 63, 13})}));
    EXPECT_EQ(s.emu.tunedHz(), 10'000'000);
}

TEST(Rx320Protocol, DialCalibration)
{
    Rx320Session s;
    ASSERT_TRUE(s.open("Calibrated"));
    // Tuned to 5 MHz plus 30 Hz, the user sets point 1: the reference is 5 MHz and the dial
    // goes there.
    ASSERT_EQ(s.driver->SetFrequency(5'000'030), S_OK);
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlCalibration1, CalibrationSet), S_OK);
    EXPECT_EQ(s.writes(), QList<QByteArray>({tuneOf(5'000'000, modeAm, 6000)}));
    EXPECT_EQ(s.notes(), QList<Notification>({{0, 2, 5'000'000}}));
    EXPECT_EQ(s.protocol().calibration().reference1, 5'000'000);
    EXPECT_EQ(s.protocol().calibration().offset1, 30);
    EXPECT_FALSE(s.protocol().calibration().active);
    std::int32_t hz = 0;
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 5'000'000);
    EXPECT_EQ(s.state().Frequency, 5'000'000);
    // Point 2 at 15 MHz plus 90 Hz: the correction is on, and the receiver is tuned that much
    // higher than the dial says.
    ASSERT_EQ(s.driver->SetFrequency(15'000'090), S_OK);
    ASSERT_EQ(s.command(1, ctlCalibration2, CalibrationSet), S_OK);
    EXPECT_TRUE(s.protocol().calibration().active);
    EXPECT_EQ(s.emu.tunedHz(), 15'000'090);
    ASSERT_EQ(s.driver->SetFrequency(10'000'000), S_OK);
    EXPECT_EQ(s.emu.tunedHz(), 10'000'060);
    QString about;
    ASSERT_EQ(s.driver->GetAboutText(&about), S_OK);
    EXPECT_EQ(about.section('\r', 1, 1), "Dial Calibration: 60 Hz at 10,000.00 kHz");
    // Clearing point 1 switches the correction off and retunes.
    ASSERT_EQ(s.command(1, ctlCalibration1, CalibrationNotSet), S_OK);
    EXPECT_EQ(s.emu.tunedHz(), 10'000'000);
    ASSERT_EQ(s.driver->GetAboutText(&about), S_OK);
    EXPECT_EQ(about.section('\r', 1, 1), "Dial Calibration Not Activated");
    // Both points on one kHz give no correction (and no division by zero).
    ASSERT_EQ(s.driver->SetFrequency(15'000'020), S_OK);
    ASSERT_EQ(s.command(1, ctlCalibration1, CalibrationSet), S_OK);
    EXPECT_FALSE(s.protocol().calibration().active);
    EXPECT_EQ(s.emu.tunedHz(), 15'000'000);
    // Set again on another frequency, and kept in the ".usr".
    ASSERT_EQ(s.driver->SetFrequency(5'000'030), S_OK);
    ASSERT_EQ(s.command(1, ctlCalibration1, CalibrationSet), S_OK);
    EXPECT_TRUE(s.protocol().calibration().active);
    const QString usr = s.object->userSettingsPath();
    ASSERT_TRUE(s.session->close());
    QFile f(usr);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto saved = kivo::records::decodeRecord<TRX320UserSettings>(f.readAll());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Reference1, 5'000'000);
    EXPECT_EQ(saved->Offset1, 30);
    EXPECT_EQ(saved->Reference2, 15'000'000);
    EXPECT_EQ(saved->Offset2, 90);
    EXPECT_DOUBLE_EQ(saved->Slope, 60.0 / 10'000'000);
    EXPECT_DOUBLE_EQ(saved->Intercept, 0.0);
    EXPECT_EQ(saved->CalibrationActive, 1);

    // The next session corrects from the start, and its properties show both points set.
    Rx320Session again;
    ASSERT_TRUE(again.open("Calibrated"));
    EXPECT_EQ(again.emu.tunedHz(), 5'000'030);
    EXPECT_EQ(again.state().control(ctlCalibration1).Value, CalibrationSet);
    EXPECT_EQ(again.state().control(ctlCalibration2).Value, CalibrationSet);
}

TEST(Rx320Protocol, ResetButtons)
{
    Rx320Session s;
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.command(1, ctlMode, modeCw), S_OK);
    ASSERT_EQ(s.command(1, ctlBfo, -400), S_OK);
    ASSERT_EQ(s.command(1, ctlVolPc, 50), S_OK);
    s.host->clear();
    ASSERT_EQ(s.command(0, 13, ctlBfo), S_OK);
    EXPECT_EQ(s.writes(), QList<QByteArray>({tuneOf(10'000'000, modeCw, 6000, 0, 800)}));
    EXPECT_EQ(s.notes(), QList<Notification>({{1, ctlBfo, 800}}));
    EXPECT_EQ(s.state().control(ctlBfo).Value, -400); // the table keeps the host's value
    s.host->clear();
    ASSERT_EQ(s.command(0, 13, ctlVolPc), S_OK);
    EXPECT_EQ(s.writes(), QList<QByteArray>({kLineSilent}));
    EXPECT_TRUE(s.host->notified(1, ctlVolPc, 0));
    // A control without a reset value: nothing.
    s.host->clear();
    ASSERT_EQ(s.command(0, 13, ctlAgc), S_OK);
    ASSERT_EQ(s.command(0, 13, 99), S_OK);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_TRUE(s.notes().isEmpty());
}

TEST(Rx320Protocol, DisconnectSilencesTheReceiverAndSavesFiles)
{
    Rx320Session s;
    ASSERT_TRUE(s.open("Closing"));
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    ASSERT_EQ(s.command(1, ctlMode, modeUsb), S_OK);
    ASSERT_EQ(s.command(1, ctlFilter, 5), S_OK);
    ASSERT_EQ(s.command(0, 6, 2), S_OK);
    ASSERT_EQ(s.command(1, ctlVolSpkr, 45), S_OK);
    ASSERT_EQ(s.driver->SetFrequency(7'100'000), S_OK);
    s.host->clear();
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    EXPECT_EQ(s.writes(), QList<QByteArray>({kLineSilent, kSpeakerSilent, kBothSilent}));
    EXPECT_TRUE(s.emu.silent());
    // No poll after the disconnect.
    EXPECT_EQ(s.clock.activeTimers(), 0);

    QString why;
    const auto table = loadControlTableFile(s.object->controlTablePath(), &why);
    ASSERT_TRUE(table) << qPrintable(why);
    EXPECT_EQ(table->Frequency, 7'100'000);
    EXPECT_EQ(table->control(ctlMode).Value, modeUsb);
    EXPECT_EQ(table->control(ctlVolSpkr).Value, 45);
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::ReadOnly));
    const QByteArray record = usr.readAll();
    ASSERT_EQ(record.size(), 160);
    const auto settings = kivo::records::decodeRecord<TRX320UserSettings>(record);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->AutoMode, 1);
    EXPECT_EQ(settings->Modes[modeUsb - 1], (TRX320ModeRecord {0, 5, 17, 2, 0, 0, 2}));
    EXPECT_EQ(settings->Modes[modeCw - 1], defaultModeRecords()[modeCw - 1]);

    // The next session: auto mode as saved, the state sent from the saved table.
    Rx320Session again;
    ASSERT_TRUE(again.open("Closing"));
    EXPECT_TRUE(again.host->notified(0, 8, 1));
    EXPECT_EQ(again.emu.tunedHz(), 7'100'000);
    EXPECT_EQ(again.emu.state().mode, 1);
    EXPECT_EQ(again.emu.state().filter, 18);
    EXPECT_EQ(again.emu.state().speakerAttenuation, 18);
}

TEST(Rx320Protocol, UnusableSettingsFileValuesTakeTheDefaults)
{
    Rx320Session s;
    ASSERT_EQ(s.driver->SetInstanceName("Damaged"), S_OK);
    TRX320UserSettings bad;
    bad.Modes = defaultModeRecords();
    bad.Modes[modeUsb - 1] = {9, 99, 0, 7, 5000, 0, 40};
    bad.AutoMode = 1;
    bad.Reference1 = 5'000'000;
    bad.Reference2 = 15'000'000;
    bad.Slope = std::numeric_limits<double>::quiet_NaN();
    bad.CalibrationActive = 1;
    QFile f(s.object->userSettingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kivo::records::encodeRecord(bad));
    f.close();
    ASSERT_TRUE(s.open("Damaged"));
    EXPECT_FALSE(s.protocol().calibration().active);
    EXPECT_EQ(s.protocol().modeRecord(modeUsb), defaultModeRecords()[modeUsb - 1]);
    EXPECT_TRUE(s.session->aboutText().contains("Dial Calibration Not Activated"));
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlMode, modeUsb), S_OK);
    EXPECT_TRUE(s.host->notified(1, 2, 4));
    EXPECT_EQ(s.emu.tunedHz(), 10'000'000);
}

TEST(Rx320Protocol, GarbageAndOverlongRepliesNeverCrashOrGrow)
{
    Rx320Session s;
    ASSERT_TRUE(s.open());
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 9);
    const QByteArray fragments[] = {"\r", "X", "V", "Z", "VER 1.03\r", bytesOf({'X', 0, 13, 13}), "\r\r", "X\r", "?", "N"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray chunk;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            chunk += pick(random) == 0 ? fragments[pick(random)] : QByteArray(1, static_cast<char>(byte(random)));
        if (!chunk.isEmpty())
            s.deliver(chunk);
        if (i % 100 == 0)
            s.run(100);
    }
    for (int level : s.host->levels()) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 150);
    }
    // An endless line: the cutter keeps at most its limit and drops the rest.
    for (int i = 0; i < 100; ++i)
        s.deliver(QByteArray(10000, 'a'));
    EXPECT_LE(s.protocol().lineCutter().bufferSize(), TParseInput::kGrowLimit + TParseInput::kGrowStep);
    EXPECT_GT(s.protocol().lineCutter().overflows(), 0);
    // Still a working driver: a good reply after a CR is read, and it tunes.
    s.host->clear();
    s.deliver("\r");
    s.deliver(bytesOf({'X', 39, 16, 13}));
    ASSERT_FALSE(s.host->levels().isEmpty());
    EXPECT_EQ(s.host->levels().last(), 149);
    ASSERT_EQ(s.driver->SetFrequency(9'420'000), S_OK);
    EXPECT_EQ(s.emu.tunedHz(), 9'420'000);
}

TEST(Rx320Protocol, RepliesArriveInAnyPieces)
{
    Rx320Session s(false, false);
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    s.host->clear();
    // Byte by byte, each as a one-byte block (Value, no array).
    for (char c : bytesOf({'X', 3, 232, 13, 'Z', 'Z', 13, 'Q', 'Q', 13, 'X', 13}))
        s.deliver(QByteArray(1, c));
    EXPECT_EQ(s.host->levels(), QList<std::int32_t>({100}));
    const QStringList m = s.host->messages();
    EXPECT_TRUE(m.contains("RX320 PR: [88] [3] [232] "));
    EXPECT_TRUE(m.contains("RX320 PR: Z"));
    EXPECT_TRUE(m.contains("RX320 PR: Unrecognized"));
    // A count beyond the array fails; text has no effect.
    EXPECT_NE(s.session->serial()->ReceiveBytes(0, QByteArray("X"), 5), S_OK);
    EXPECT_EQ(s.session->serial()->ReceiveText(QStringLiteral("X\x27\x10\r")), S_OK);
    EXPECT_EQ(s.host->levels().size(), 1);
}

TEST(Rx320Protocol, TwoReceiversKeepTheirOwnLines)
{
    Rx320Session one(false, false);
    ASSERT_TRUE(one.open("Radio1"));
    Rx320Session two(false, false);
    ASSERT_TRUE(two.open("Radio2"));
    ASSERT_EQ(one.command(0, 1, 1), S_OK);
    ASSERT_EQ(two.command(0, 1, 1), S_OK);
    one.host->clear();
    two.host->clear();
    // Halves of two signal replies arrive interleaved.
    one.deliver(bytesOf({'X', 3}));
    two.deliver(bytesOf({'X', 39}));
    one.deliver(bytesOf({232, 13}));
    two.deliver(bytesOf({16, 13}));
    EXPECT_EQ(one.host->levels(), QList<std::int32_t>({100}));
    EXPECT_EQ(two.host->levels(), QList<std::int32_t>({149}));
}

TEST(Rx320Protocol, SequencesGoOutPacedAsBefore)
{
    // The receiver answers only at the times a case gives.
    using Case = kivo::drivers::testkit::PacedCase<Rx320Session>;
    const QList<Case> cases = {
        {"connect, no answer: a second attempt", nullptr, [](Rx320Session& s, qint64) { ASSERT_EQ(s.driver->Run(1), S_OK); },
         4500,
         {"0 ?\\x0d", "400 ?\\x0d"}},
        {"connect, answered within the first attempt", nullptr,
         [](Rx320Session& s, qint64 start) {
             s.releaseAt(start + 200);
             ASSERT_EQ(s.driver->Run(1), S_OK);
         },
         600,
         {"0 ?\\x0d", "350 X\\x0d", "500 X\\x0d"}},
        {"connect, answered after the second attempt, then the closing", nullptr,
         [](Rx320Session& s, qint64 start) {
             s.releaseAt(start + 500);
             ASSERT_EQ(s.driver->Run(1), S_OK);
             s.runUntil(start + 700);
             ASSERT_EQ(s.driver->Run(0), S_OK);
         },
         1500,
         {"0 ?\\x0d", "400 ?\\x0d", "650 X\\x0d", "700 A\\x7f?\\x0d", "700 V\\x7f?\\x0d", "700 C\\x7f?\\x0d"}},
    };
    kivo::drivers::testkit::checkPacedCases<Rx320Session>(cases, [] { return std::make_unique<Rx320Session>(false, false); });
}
