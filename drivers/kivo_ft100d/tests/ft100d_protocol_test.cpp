// The FT-100D driver against a fake host and a controllable clock, with the emulator's radio
// model answering what the driver writes.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_ft100d/kivo_ft100d_base.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"
#include "tools/rxemu/yaesu_ft100d_model.h"

#include "platform/records/le_codec.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using namespace kivo::drivers;
using namespace kivo::drivers::ft100d;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::rxemu::YaesuFt100dModel;

namespace {

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// One FT-100D driver with an emulated radio (ModelSession: the fake host, the fake clock and
// the host's call order).
class Ft100dSession : public EmulatedSession<TKIVOFT100D, YaesuFt100dModel> {
public:
    explicit Ft100dSession(bool silentRadio = false, YaesuFt100dModel::Options options = {})
        : EmulatedSession(silentRadio, options)
    {
    }

    // The host's whole opening order, the connect's replies and the host's answer to the first
    // contact.
    bool open(const QString& name = QStringLiteral("Ft100dTest"), bool signalReports = false)
    {
        const bool ok = ModelSession::open(name, QString(), 1000);
        answerFirstContact(signalReports);
        return ok;
    }
    // Every command written since the last clear, as hexadecimal bytes.
    QStringList writes() const
    {
        QStringList out;
        for (const QByteArray& w : host->writes())
            out << hex(w);
        return out;
    }
    void fromRadio(const QByteArray& bytes) { receive(bytes); }
};

const char kFlags[] = "00 00 00 01 fa";
const char kStatus[] = "00 00 00 00 10";
const char kMeter[] = "00 00 00 00 f7";

} // namespace

TEST(Ft100dProtocol, ConnectsAndReadsTheRadio)
{
    Ft100dSession s;
    s.emu.state().vfoB = true;
    s.emu.current() = {14577160, 1, 1}; // USB, 6.0 kHz
    ASSERT_TRUE(s.open()) << qPrintable(s.session->failedStep());
    const FakeHost& h = *s.host;
    EXPECT_EQ(s.session->serialMode(), 1);
    EXPECT_TRUE(h.notified(0, 8, 0));
    EXPECT_TRUE(h.notified(0, 0, 1));
    EXPECT_FALSE(h.notified(0, 9, 0));
    // The flags read connects; then split off, VFO A, the flags and the status.
    EXPECT_EQ(s.writes(), QStringList({kFlags, "00 00 00 00 01", "00 00 00 00 05", kFlags, kStatus}));
    // The first flags reply saw VFO B; the driver selected VFO A, and the status read of it
    // (14.25 MHz, USB, 2.4 kHz).
    EXPECT_TRUE(h.notified(1, 3, 2));
    EXPECT_TRUE(h.notified(1, 3, 1));
    EXPECT_TRUE(h.notified(0, 2, 14250000));
    EXPECT_TRUE(h.notified(1, 1, 2));
    EXPECT_TRUE(h.notified(1, 2, 1));
    EXPECT_FALSE(h.notified(0, 2, 14577160));
    const QStringList m = h.messages();
    EXPECT_TRUE(m.contains("FT100D: First attempt to connect"));
    EXPECT_FALSE(m.contains("FT100D: Second attempt to connect"));
    s.host->clear();
    ASSERT_EQ(s.command(1, 3, 2), S_OK);
    ASSERT_EQ(s.command(0, 0, 1), S_OK); // the host's echo reports the frequency again
    s.run(300);
    EXPECT_TRUE(h.notified(0, 2, 14250000));
    EXPECT_TRUE(s.emu.state().vfoB);
    EXPECT_TRUE(s.session->aboutText().startsWith("Yaesu FT100D\rYaesu FT-100D Receive Only Driver Version "));
    EXPECT_FALSE(s.emu.state().transmitted);
}

TEST(Ft100dProtocol, ConnectTraces)
{
    Ft100dSession s;
    s.emu.current() = {14577160, 1, 1};
    ASSERT_TRUE(s.open());
    const QStringList m = s.host->messages();
    EXPECT_TRUE(m.contains("FT100D: Start Message Received"));
    EXPECT_TRUE(m.contains("FT100D SS: [0] [0] [0] [1] [250] "));
    EXPECT_TRUE(m.contains("FT100D SS: [0] [0] [0] [0] [16] "));
    EXPECT_TRUE(m.contains("FT100D PR: [0] [0] [22] [62] [52] [17] [0] [0] [0] [0] [0] [0] [0] [0] [0] [1] "));
    EXPECT_TRUE(s.host->notified(0, 2, 14577160));
    EXPECT_TRUE(s.host->notified(1, 1, 2));
    EXPECT_TRUE(s.host->notified(1, 2, 2));
}

TEST(Ft100dProtocol, SilentRadioFailsTheConnectAfterTwoAttempts)
{
    Ft100dSession s(true);
    s.session->open("Silent", [&](int ms) { s.run(ms); });
    s.run(100); // the second attempt comes 100 ms into the connect
    EXPECT_TRUE(s.host->messages().contains("FT100D: Second attempt to connect"));
    EXPECT_EQ(s.writes(), QStringList({kFlags, kStatus}));
    // The connect timer runs 4000 ms from Run(1).
    s.run(3800);
    EXPECT_FALSE(s.host->notified(0, 9, 0));
    s.run(200);
    EXPECT_TRUE(s.host->notified(0, 9, 0));
    // A frame that comes afterwards is handled, but does not connect.
    s.host->clear();
    s.fromRadio(QByteArray(16, '\0'));
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_TRUE(s.session->close(true));
}

TEST(Ft100dProtocol, ControlCommands)
{
    struct Case {
        int control, item;
        const char* bytes; // nullptr: nothing written
    };
    const Case cases[] = {
        {1, 1, "00 00 00 04 0c"}, {1, 2, "00 00 00 01 0c"}, {1, 3, "00 00 00 00 0c"}, {1, 4, "00 00 00 02 0c"},
        {1, 5, "00 00 00 03 0c"}, {1, 6, "00 00 00 05 0c"}, {1, 7, "00 00 00 06 0c"}, {1, 8, "00 00 00 07 0c"},
        {2, 1, "00 00 00 00 8c"}, {2, 2, "00 00 00 01 8c"}, {2, 3, "00 00 00 02 8c"}, {2, 4, "00 00 00 03 8c"},
        {3, 2, "00 00 00 01 05"}, {3, 1, "00 00 00 00 05"}, {20, 1, nullptr},
    };
    Ft100dSession s;
    ASSERT_TRUE(s.open());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " item " << c.item);
        s.host->clear();
        ASSERT_EQ(s.command(1, c.control, c.item), S_OK);
        s.run(300);
        EXPECT_EQ(s.writes(), c.bytes ? QStringList({c.bytes}) : QStringList());
        if (c.control <= 3) {
            EXPECT_EQ(s.state().control(c.control).Value, c.item);
            EXPECT_EQ(s.state().ButtonControl, c.control);
        }
        if (c.control == 3) {
            EXPECT_EQ(s.emu.state().vfoB, c.item == 2);
        }
    }
    EXPECT_EQ(s.emu.current().mode, 7);
    EXPECT_EQ(s.emu.current().filter, 3);
    // Settings commands (kind 2) are not the FT-100D's: nothing is written or changed.
    s.host->clear();
    ASSERT_EQ(s.command(2, 2, 1), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_EQ(s.state().control(2).Value, 4);
    // Items the controls do not have fail and leave the table alone.
    EXPECT_NE(s.command(1, 2, 5), S_OK);
    EXPECT_NE(s.command(1, 1, 9), S_OK);
    EXPECT_NE(s.command(1, 3, 3), S_OK);
    EXPECT_EQ(s.state().control(2).Value, 4);
}

TEST(Ft100dProtocol, FrequencyAndGenericModes)
{
    Ft100dSession s;
    ASSERT_TRUE(s.open());
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(14250000), S_OK);
    // Queued as kind 0 with the five bytes, written on the next tick.
    EXPECT_EQ(s.protocol().queue().peek(), QByteArray::fromHex("00 00 50 42 01 0a"));
    s.run(200);
    EXPECT_EQ(s.writes(), QStringList({"00 50 42 01 0a"}));
    EXPECT_EQ(s.emu.current().frequencyHz, 14250000);
    EXPECT_EQ(s.state().Frequency, 14250000);
    // Quick tunes: the latest frequency wins.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(s.driver->SetFrequency(7000000 + 100 * i), S_OK);
    s.run(300);
    EXPECT_EQ(s.emu.current().frequencyHz, 7000000 + 100 * 299);
    EXPECT_NE(s.driver->SetFrequency(1'000'000'000), S_OK);

    struct Case {
        int generic;
        int item;
    };
    const Case cases[] = {{gmAM, 1}, {gmUSB, 2}, {gmLSB, 3}, {gmData, 3}, {gmFax, 2}, {gmCW, 4}, {gmFM, 7}, {gmWFM, 8}};
    for (const Case& c : cases) {
        s.host->clear();
        ASSERT_EQ(s.driver->SetModeIndex(c.generic), S_OK);
        // The radio reports nothing by itself: the driver tells the host the new mode.
        EXPECT_TRUE(s.host->notified(1, 1, c.item)) << c.generic;
        std::int32_t g = -1;
        ASSERT_EQ(s.driver->GetModeIndex(&g), S_OK);
        EXPECT_EQ(s.state().modeMap(g), c.item) << c.generic;
    }
    s.run(1500);
    EXPECT_EQ(s.emu.current().mode, 7); // WFM
    // ISB is not the FT-100D's: nothing is selected.
    s.host->clear();
    ASSERT_EQ(s.driver->SetModeIndex(gmISB), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
}

TEST(Ft100dProtocol, StatusFramesAsTheRadioSendsThem)
{
    Ft100dSession s;
    ASSERT_TRUE(s.open());
    s.host->clear();
    // A status frame of bit 3 in byte 5 reports no mode, and the filter of its high nibble.
    QByteArray frame(16, '\0');
    frame.replace(1, 5, QByteArray::fromHex("00163e3408"));
    s.protocol().ParseFrame(ReplyKind::Status, frame);
    EXPECT_TRUE(s.host->notified(0, 2, 14577160));
    EXPECT_TRUE(s.host->notified(1, 2, 1));
    for (const HostCall& c : s.host->calls())
        EXPECT_FALSE(c.type == HostCall::Notify && c.kind == 1 && c.id == 1);
    // Frames of the wrong length for their kind are ignored.
    s.host->clear();
    s.protocol().ParseFrame(ReplyKind::Status, frame.left(15));
    s.protocol().ParseFrame(ReplyKind::Flags, QByteArray(9, '\x04'));
    s.protocol().ParseFrame(ReplyKind::Meter, QByteArray(8, '\x04'));
    s.protocol().ParseFrame(ReplyKind::None, QByteArray());
    EXPECT_TRUE(s.host->calls().isEmpty());
}

TEST(Ft100dProtocol, MeterReadsReportTheSignal)
{
    Ft100dSession s;
    ASSERT_TRUE(s.open(QStringLiteral("Meter"), true));
    s.emu.state().smeter = 20;
    s.host->clear();
    s.run(1000);
    // An idle driver reads the meter every 200 ms; each 9-byte reply gives a level.
    EXPECT_NEAR(s.writes().count(kMeter), 5, 1);
    ASSERT_FALSE(s.host->levels().isEmpty());
    EXPECT_EQ(s.host->levels().last(), 25);
    EXPECT_TRUE(s.host->messages().contains("FT100D PR: [0] [0] [0] [20] [0] [0] [0] [0] [0] "));
    // Commands go out between the meter reads.
    s.host->clear();
    ASSERT_EQ(s.command(1, 1, 4), S_OK);
    s.run(400);
    EXPECT_TRUE(s.writes().contains("00 00 00 02 0c"));
    // Signal reports off: no more reads.
    ASSERT_EQ(s.command(0, 1, 0), S_OK);
    s.run(300);
    s.host->clear();
    s.run(1000);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_TRUE(s.host->levels().isEmpty());
}

TEST(Ft100dProtocol, LongerStatusRepliesLeaveTheNextReplyIntact)
{
    // A radio that sends a 32-byte status: the second record arrives as single bytes, which
    // are ignored, and the meter reply after it is read right.
    YaesuFt100dModel::Options options;
    options.statusLength = 32;
    Ft100dSession s(false, options);
    s.emu.current() = {14577160, 1, 1};
    ASSERT_TRUE(s.open(QStringLiteral("Long"), true));
    EXPECT_TRUE(s.host->notified(0, 2, 14577160));
    s.emu.state().smeter = 25;
    s.run(600);
    ASSERT_FALSE(s.host->levels().isEmpty());
    EXPECT_EQ(s.host->levels().last(), 30);
}

TEST(Ft100dProtocol, AutomaticStepsFollowTheMode)
{
    Ft100dSession s;
    ASSERT_TRUE(s.open("Steps"));
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    ASSERT_EQ(s.command(1, 1, 4), S_OK); // CW: its step is the default 2, as the current one
    ASSERT_EQ(s.command(0, 6, 3), S_OK); // remembered for CW
    ASSERT_EQ(s.command(1, 1, 1), S_OK); // AM: back to 2
    EXPECT_TRUE(s.host->notified(0, 6, 2));
    s.run(500);
    s.host->clear();
    std::size_t queuedAtNotify = 0;
    s.host->onNotify = [&](std::int32_t kind, std::int32_t id, std::int32_t) {
        if (kind == ckSystem && id == snTuningStep)
            queuedAtNotify = static_cast<std::size_t>(s.protocol().queue().count());
    };
    ASSERT_EQ(s.command(1, 1, 4), S_OK);
    // The mode command first, then the step.
    EXPECT_TRUE(s.host->notified(0, 6, 3));
    EXPECT_EQ(queuedAtNotify, 1u);
    EXPECT_EQ(s.state().StepIndex, 3);
    s.host->onNotify = nullptr;
    // Without automatic steps nothing is reported.
    ASSERT_EQ(s.command(0, 8, 0), S_OK);
    ASSERT_EQ(s.command(1, 1, 1), S_OK);
    s.host->clear();
    ASSERT_EQ(s.command(1, 1, 4), S_OK);
    EXPECT_FALSE(s.host->notified(0, 6, 3));
    EXPECT_EQ(s.protocol().rememberedStep(4), 3);
    // Presets name no control of the FT-100D.
    s.run(300);
    s.host->clear();
    ASSERT_EQ(s.command(0, 13, 1), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
}

TEST(Ft100dProtocol, DisconnectDrainsAndSavesFiles)
{
    Ft100dSession s;
    ASSERT_TRUE(s.open("Closing"));
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    ASSERT_EQ(s.command(1, 1, 4), S_OK);
    ASSERT_EQ(s.command(0, 6, 5), S_OK);
    ASSERT_EQ(s.command(1, 2, 3), S_OK);
    ASSERT_EQ(s.driver->SetFrequency(3500000), S_OK);
    s.host->clear();
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    // What was still queued went out before the disconnect ended.
    EXPECT_EQ(s.writes(), QStringList({"00 00 00 02 0c", "00 00 00 02 8c", "00 00 35 00 0a"}));
    QString why;
    const auto saved = loadControlTableFile(s.object->controlTablePath(), &why);
    ASSERT_TRUE(saved) << qPrintable(why);
    EXPECT_EQ(saved->control(2).Value, 3);
    EXPECT_EQ(saved->Frequency, 3500000);
    EXPECT_EQ(saved->StepIndex, 5);
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::ReadOnly));
    const QByteArray record = usr.readAll();
    ASSERT_EQ(record.size(), 52);
    kivo::records::RecordReader r(record);
    r.seek(4 * 3);
    EXPECT_EQ(r.i32(), 5); // CW
    r.seek(0);
    EXPECT_EQ(r.i32(), 2); // AM: the default
    r.seek(48);
    EXPECT_EQ(r.u8(), 1);

    // The next session reads them back: automatic steps on, CW's step.
    Ft100dSession again;
    ASSERT_TRUE(again.open("Closing"));
    EXPECT_TRUE(again.host->notified(0, 8, 1));
    EXPECT_TRUE(again.protocol().autoMode());
    EXPECT_EQ(again.protocol().rememberedStep(4), 5);
}

TEST(Ft100dProtocol, UserSettingsAreReadWithCare)
{
    Ft100dSession s;
    ASSERT_EQ(s.driver->SetInstanceName("Careful"), S_OK);
    kivo::records::RecordWriter w(52);
    w.i32(4);  // AM: 4
    w.i32(-3); // USB: no such step
    w.zeros(52 - w.offset());
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::WriteOnly));
    usr.write(w.finish());
    usr.close();
    ASSERT_TRUE(s.open("Careful"));
    EXPECT_EQ(s.protocol().rememberedStep(1), 4);
    EXPECT_EQ(s.protocol().rememberedStep(2), 2);
    EXPECT_FALSE(s.protocol().autoMode());
}

TEST(Ft100dProtocol, GarbageBytesNeverCrashOrGrow)
{
    Ft100dSession s;
    ASSERT_TRUE(s.open(QStringLiteral("Garbage"), true));
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int i = 0; i < 3000; ++i) {
        QByteArray chunk;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            chunk += static_cast<char>(byte(random));
        s.fromRadio(chunk);
        // Frames of every kind and its exact length, with random contents.
        const auto k = static_cast<ReplyKind>(kind(random));
        QByteArray frame;
        for (int b = 0; b < frameLength(k); ++b)
            frame += static_cast<char>(byte(random));
        s.protocol().ParseFrame(k, frame);
        EXPECT_LE(s.protocol().parser().pending(), 16);
        if (i % 100 == 0)
            s.run(100);
    }
    for (int level : s.host->levels()) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 150);
    }
    const TControlTable t = defaultTable();
    for (const HostCall& call : s.host->calls()) {
        if (call.type != HostCall::Notify || call.kind != 1)
            continue;
        ASSERT_TRUE(call.id >= 1 && call.id <= 3) << call.id;
        EXPECT_GE(call.value, 1) << "control " << call.id;
        EXPECT_LE(call.value, t.control(call.id).Max) << "control " << call.id;
    }
    // Still a working driver.
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(7050000), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().contains("00 50 70 00 0a"));
}

TEST(Ft100dProtocol, NoCommandEverKeysTheTransmitter)
{
    Ft100dSession s;
    ASSERT_TRUE(s.open(QStringLiteral("Receive"), true));
    for (int n = 1; n <= 3; ++n)
        for (int v = 1; v <= defaultTable().control(n).Max; ++v)
            ASSERT_EQ(s.command(1, n, v), S_OK);
    for (int g = 0; g <= 12; ++g)
        ASSERT_EQ(s.driver->SetModeIndex(g), S_OK);
    s.run(3000);
    ASSERT_TRUE(s.session->close());
    for (const QByteArray& w : s.host->writes()) {
        ASSERT_EQ(w.size(), 5);
        EXPECT_NE(static_cast<std::uint8_t>(w[4]), OpPtt) << hex(w).toStdString();
    }
    EXPECT_FALSE(s.emu.state().transmitted);
}

TEST(Ft100dProtocol, TwoRadiosKeepTheirOwnFrames)
{
    Ft100dSession one;
    Ft100dSession two;
    one.emu.current() = {3500000, 1, 1};
    two.emu.current() = {7000000, 1, 1};
    ASSERT_TRUE(one.open("Radio1"));
    ASSERT_TRUE(two.open("Radio2"));
    EXPECT_TRUE(one.host->notified(0, 2, 3500000));
    EXPECT_FALSE(one.host->notified(0, 2, 7000000));
    EXPECT_TRUE(two.host->notified(0, 2, 7000000));
}

TEST(Ft100dProtocol, SequencesGoOutPacedAsBefore)
{
    // The radio answers only at the times a case gives.
    using Case = kivo::drivers::testkit::PacedCase<Ft100dSession>;
    const QList<Case> cases = {
        {"connect, no answer: a second attempt", nullptr, [](Ft100dSession& s, qint64) { ASSERT_EQ(s.driver->Run(1), S_OK); },
         4500,
         {"0 \\x00\\x00\\x00\\x01\\xfa", "100 \\x00\\x00\\x00\\x00\\x10"}},
        {"connect, answered at 50 ms, then the closing", nullptr,
         [](Ft100dSession& s, qint64 start) {
             s.releaseAt(start + 50);
             ASSERT_EQ(s.driver->Run(1), S_OK);
             s.runUntil(start + 400);
             ASSERT_EQ(s.driver->SetFrequency(7100000), S_OK);
             ASSERT_EQ(s.driver->Run(0), S_OK);
         },
         1000,
         {"0 \\x00\\x00\\x00\\x01\\xfa", "150 \\x00\\x00\\x00\\x00\\x01", "250 \\x00\\x00\\x00\\x00\\x05",
          "350 \\x00\\x00\\x00\\x01\\xfa", "450 \\x00\\x00\\x00\\x00\\x10", "550 \\x00\\x00q\\x00\\x0a"}},
    };
    kivo::drivers::testkit::checkPacedCases<Ft100dSession>(cases, [] { return std::make_unique<Ft100dSession>(); });
}
