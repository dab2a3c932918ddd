// The EK890 driver against a fake host and a controllable clock, with the emulator's receiver
// model answering what the driver writes.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_EK890/kivo_EK890_base.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "tools/rxemu/rs_ek890_model.h"

#include "platform/records/le_codec.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using namespace kivo::drivers;
using namespace kivo::drivers::ek890;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::rxemu::RsEk890Model;

namespace {

// One EK890 driver with the fake host and clock, and the emulator's model of the receiver.
class Ek890Session : public EmulatedSession<TKivoEK890, RsEk890Model> {
public:
    using EmulatedSession::EmulatedSession;
    // An instance that was used before: its ".usr" exists.
    void usedBefore(const QString& name)
    {
        ASSERT_EQ(driver->SetInstanceName(name), S_OK);
        saveUserSettingsFile(object->userSettingsPath(), QByteArray(TEK890::kUserSettingsSize, '\0').replace(0, 1, "\x01"));
    }
    bool open(const QString& name = QStringLiteral("EK890Test"))
    {
        return ModelSession::open(name, QString(), 1000); // the connect and its answer
    }
    // Writes since the last clear, each without its line feed and carriage return.
    QStringList writes() const
    {
        QStringList out;
        for (const QByteArray& w : host->writes())
            out << QString::fromLatin1(w).remove(u'\n').remove(u'\r');
        return out;
    }
};

int stateReads(const HostSession& s)
{
    return s.steps().count(QStringLiteral("GetState=S_OK"));
}

} // namespace

TEST(Ek890Protocol, FirstUseWaitsForTheReceiversBandwidths)
{
    Ek890Session s;
    s.emu.state().bandwidths = {"06", "31", "60", "80", "150"};
    ASSERT_TRUE(s.open("FirstUse")) << qPrintable(s.session->failedStep());
    // The host found no controls at first and asked again after 2000 ms.
    EXPECT_EQ(stateReads(*s.session), 2);
    EXPECT_EQ(s.writes().value(0), "FIB?");
    const TControlTable t = s.state();
    EXPECT_EQ(t.ControlCount, 6);
    EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    EXPECT_EQ(t.control(ctlBandwidth).Max, 5);
    EXPECT_EQ(t.control(ctlBandwidth).itemLabel(5), "150");
    EXPECT_EQ(TControlTable::decode(s.session->state())->control(ctlBandwidth).Max, 5);
    EXPECT_TRUE(s.host->notified(0, 0, 1));
    EXPECT_FALSE(s.host->notified(0, snControlsChanged, 0));
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());

    // The instance has its ".usr" now: the next run asks for no list and shows its controls
    // at once, the receiver's bandwidths among them.
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.exists());
    EXPECT_EQ(usr.size(), 24);
    Ek890Session again;
    ASSERT_TRUE(again.open("FirstUse"));
    EXPECT_EQ(stateReads(*again.session), 1);
    EXPECT_FALSE(again.writes().contains("FIB?"));
    EXPECT_EQ(again.state().control(ctlBandwidth).itemLabel(5), "150");
}

TEST(Ek890Protocol, FirstUseWithASilentReceiverGivesUp)
{
    Ek890Session s(true);
    EXPECT_FALSE(s.session->open("Mute", [&](int ms) { s.run(ms); }));
    EXPECT_EQ(s.session->failedStep(), "Cannot Load CTFile in BuildForm");
    EXPECT_EQ(stateReads(*s.session), 1 + HostSession::kStateRetries);
    EXPECT_EQ(s.writes(), QStringList({"FIB?"}));
    ASSERT_TRUE(s.session->close(true));
    // The table on disk keeps its controls, and the next run is a first use again.
    const auto saved = loadControlTableFile(s.object->controlTablePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ControlCount, 6);
    EXPECT_FALSE(QFile::exists(s.object->userSettingsPath()));
}

TEST(Ek890Protocol, ConnectsAndReportsFirstContact)
{
    Ek890Session s;
    s.usedBefore("Connect");
    ASSERT_TRUE(s.open("Connect")) << qPrintable(s.session->failedStep());
    const FakeHost& h = *s.host;
    EXPECT_EQ(stateReads(*s.session), 1);
    EXPECT_TRUE(h.notified(0, 8, 0));
    EXPECT_TRUE(h.notified(0, 0, 1));
    EXPECT_TRUE(h.notified(0, 2, 10000000));
    EXPECT_FALSE(h.notified(0, 9, 0));
    EXPECT_EQ(s.host->writes().value(0), "\nF?\r");
    EXPECT_TRUE(s.clock.waits().contains(TEK890::kConnectPauseMs));
    const QStringList m = h.messages();
    EXPECT_TRUE(m.contains("EK890: Connect To Receiver Sent"));
    EXPECT_TRUE(m.contains("EK890 SS: [10] [70] [63] [13] "));
    EXPECT_TRUE(m.contains("EK890: PR Connected"));
    EXPECT_TRUE(m.contains("EK890 PR: [70] [49] [48] [48] [48] [48] [48] [48] [48] "));
    EXPECT_TRUE(m.contains("EK890 S2B Data In: 11"));
    EXPECT_TRUE(s.session->aboutText().startsWith("EK890\rFirmware not available\rRhode & Schwarz EK890 Driver Version "))
        << qPrintable(s.session->aboutText());
    std::int32_t mode = -1;
    EXPECT_EQ(s.session->serialMode(), 1);
    ASSERT_EQ(s.driver->GetModeIndex(&mode), S_OK);
    EXPECT_EQ(mode, gmAM);
}

TEST(Ek890Protocol, SilentReceiverFailsTheConnect)
{
    Ek890Session s(true);
    s.usedBefore("Silent");
    ASSERT_TRUE(s.session->open("Silent", [&](int ms) { s.run(ms); }));
    // The connect timer starts after the 250 ms pause of the connect.
    s.run(TEK890::kConnectPauseMs);
    s.run(1900);
    EXPECT_FALSE(s.host->notified(0, 9, 0));
    s.run(200);
    EXPECT_TRUE(s.host->notified(0, 9, 0));
    EXPECT_TRUE(s.host->messages().contains("EK890: Start Clock Failure"));
    EXPECT_EQ(s.writes(), QStringList({"F?"}));
    // A frequency that arrives late updates the frequency and connects nothing.
    s.host->clear();
    ASSERT_EQ(s.receive("\nF5955000\r"), S_OK);
    EXPECT_TRUE(s.host->notified(0, 2, 5955000));
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    s.run(500);
    EXPECT_TRUE(s.writes().isEmpty()); // no queue timer
    EXPECT_TRUE(s.session->close(true));
}

TEST(Ek890Protocol, HostCommandsGoOutOneEveryTick)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Commands"));
    struct Case {
        int control, value;
        const char* write;
        QList<Notification> notes;
    };
    const Case cases[] = {
        {ctlMode, 2, "I2", {{1, 1, 2}}}, {ctlMode, 3, "I3", {{1, 1, 3}}}, {ctlMode, 4, "I5", {{1, 1, 4}}},
        {ctlMode, 1, "I1", {{1, 1, 1}}}, {ctlBandwidth, 2, "W31", {}},  {ctlBandwidth, 4, "W80", {}},
        {ctlAgc, 2, "R3", {}},           {ctlAgc, 3, "R1", {}},          {ctlAgc, 1, "R0", {}},
        {ctlDigitalGain, 120, "D120", {}}, {ctlDigitalGain, 45, "D45", {}},
        {ctlBfo, -50, "A-50", {}},       {ctlBfo, 0, "A0", {}},          {ctlPassband, -400, "PB-400", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        s.host->clear();
        ASSERT_EQ(s.command(1, c.control, c.value), S_OK);
        EXPECT_TRUE(s.writes().isEmpty()); // queued for the next tick
        s.run(100);
        EXPECT_EQ(s.writes(), QStringList({c.write}));
        for (const Notification& n : c.notes)
            EXPECT_TRUE(s.host->notified(n[0], n[1], n[2]));
        const TControlTable t = s.state();
        EXPECT_EQ(t.control(c.control).Value, c.value);
        EXPECT_EQ(c.control <= ctlAgc ? t.ButtonControl : t.AuxControl, c.control);
    }
    // The receiver followed.
    EXPECT_EQ(s.emu.state().mode, 1);
    EXPECT_EQ(s.emu.state().bandwidths.value(s.emu.state().bandwidth), "80");
    EXPECT_EQ(s.emu.state().agc, 0);
    EXPECT_EQ(s.emu.state().digitalGain, 45);
    EXPECT_EQ(s.emu.state().passband, -400);

    // Tuning while connected: LF, "F", the Hz, CR at the next tick; two commands take two.
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(14250000), S_OK);
    ASSERT_EQ(s.command(2, ctlBfo, 25), S_OK); // kind 2 as kind 1
    s.run(100);
    EXPECT_EQ(s.host->writes(), QList<QByteArray>({"\nF14250000\r"}));
    s.run(100);
    EXPECT_EQ(s.writes(), QStringList({"F14250000", "A25"}));
    std::int32_t hz = 0;
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 14250000);
    EXPECT_EQ(s.state().Frequency, 14250000);
    EXPECT_EQ(s.emu.state().frequencyHz, 14250000);

    // Values the receiver has no setting for fail and leave the table alone.
    EXPECT_NE(s.command(1, ctlMode, 5), S_OK);
    EXPECT_NE(s.command(1, ctlDigitalGain, 121), S_OK);
    EXPECT_NE(s.command(1, ctlBfo, -1000), S_OK);
    EXPECT_NE(s.command(1, 51, 1), S_OK);
    EXPECT_EQ(s.state().control(ctlDigitalGain).Value, 45);
    // A control this receiver does not have fails and writes nothing.
    s.host->clear();
    EXPECT_NE(s.command(1, 7, 1), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_EQ(s.state().AuxControl, ctlBfo);
}

TEST(Ek890Protocol, PassbandStaysWithinHalfTheBandwidth)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Passband"));
    ASSERT_EQ(s.command(1, ctlBandwidth, 2), S_OK); // "31"
    s.run(200);
    s.host->clear();
    ASSERT_EQ(s.command(1, ctlPassband, 150), S_OK);
    s.run(100);
    EXPECT_EQ(s.writes(), QStringList({"PB150"}));
    // 160 is beyond: it is not sent and nothing is reported back, no failure either (the host
    // would log one); the table keeps the 150 the receiver has.
    s.host->clear();
    EXPECT_EQ(s.command(1, ctlPassband, 160), S_OK);
    EXPECT_EQ(s.command(1, ctlPassband, -160), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_FALSE(s.host->notified(1, ctlPassband, 160));
    EXPECT_FALSE(s.host->notified(1, ctlPassband, -160));
    EXPECT_EQ(s.state().control(ctlPassband).Value, 150);
    // The limit follows the bandwidth the receiver reports.
    ASSERT_EQ(s.receive("\nW80\r"), S_OK);
    ASSERT_EQ(s.command(1, ctlPassband, 400), S_OK);
    s.run(100);
    EXPECT_EQ(s.writes(), QStringList({"PB400"}));
    // A bandwidth whose label is no number gives no limit: nothing is sent either.
    ASSERT_EQ(s.receive("\nFIBwide,31\r"), S_OK);
    ASSERT_EQ(s.receive("\nWwide\r"), S_OK);
    s.run(200);
    s.host->clear();
    EXPECT_EQ(s.command(1, ctlPassband, 20), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_FALSE(s.host->notified(1, ctlPassband, 20));
    EXPECT_EQ(s.state().control(ctlPassband).Value, 400);
}

TEST(Ek890Protocol, RepliesAreReported)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Replies"));
    struct Case {
        const char* bytes;
        QList<Notification> notes; // empty: nothing reported
    };
    const Case cases[] = {
        {"\nR3\r", {{1, 3, 2}}},          {"\nR1\r", {{1, 3, 3}}},          {"\nR0\r", {{1, 3, 1}}},
        {"\nD45\r", {{1, 5, 45}}},        {"\nW60\r", {{1, 2, 3}}},         {"\nW99\r", {}},
        {"\nA-50\r", {{1, 6, -50}}},      {"\nI5\r", {{1, 1, 4}}},          {"\nI2\r", {{1, 1, 2}}},
        {"\nI4\r", {}},                   {"\nPB-100\r", {{1, 4, -100}}},   {"\nF7100000\r", {{0, 2, 7100000}}},
        {"F7200000\r", {}},               {"x\nF7300000\r", {}},            {"\nX12\r", {}},
        {"\nD4\r\nA5\r", {{1, 5, 4}, {1, 6, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QByteArray(c.bytes).toPercentEncoding().toStdString());
        s.host->clear();
        ASSERT_EQ(s.receive(c.bytes), S_OK);
        EXPECT_EQ(s.host->notifications(), c.notes);
    }
    std::int32_t mode = -1;
    ASSERT_EQ(s.driver->GetModeIndex(&mode), S_OK);
    EXPECT_EQ(mode, gmUSB);
    // The firmware text goes to the about text.
    ASSERT_EQ(s.receive("\nV2.05\r"), S_OK);
    QString about;
    ASSERT_EQ(s.driver->GetAboutText(&about), S_OK);
    EXPECT_TRUE(about.startsWith("EK890\rFirmware 2.05\r")) << qPrintable(about);
    // The driver talks in bytes: text goes nowhere.
    s.host->clear();
    ASSERT_EQ(s.session->serial()->ReceiveText("\nF6000000\r"), S_OK);
    EXPECT_TRUE(s.host->notifications().isEmpty());
}

TEST(Ek890Protocol, UnknownAgcIsShownAsNormWithoutChangingTheReceiver)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Agc"));
    s.emu.state().agc = 3;
    s.host->clear();
    ASSERT_EQ(s.receive("\nR2\r"), S_OK);
    EXPECT_EQ(s.host->notifications(), QList<Notification>({{1, 3, 1}}));
    s.run(500);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_EQ(s.emu.state().agc, 3);
}

TEST(Ek890Protocol, SignalReportsPollTheLevel)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Level"));
    s.emu.state().level = 5;
    s.host->clear();
    s.run(1000);
    EXPECT_TRUE(s.writes().isEmpty()); // no polling before the host asks
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    s.run(1000);
    // An idle queue polls every 200 ms.
    EXPECT_EQ(s.writes().count("L?"), 5);
    ASSERT_FALSE(s.host->levels().isEmpty());
    EXPECT_EQ(s.host->levels().last(), 40);
    EXPECT_EQ(s.protocol().levelReading(), 5);
    // Level replies are not traced; everything else is.
    for (const QString& m : s.host->messages())
        EXPECT_FALSE(m.startsWith("EK890 PR: [76]")) << qPrintable(m);
    // Commands still go first.
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(9420000), S_OK);
    s.run(200);
    EXPECT_EQ(s.writes().value(0), "F9420000");
    ASSERT_EQ(s.command(0, 1, 0), S_OK);
    s.run(200);
    s.host->clear();
    s.run(1000);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_TRUE(s.host->levels().isEmpty());
}

TEST(Ek890Protocol, ResetButtonsSendTheResetValue)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Reset"));
    ASSERT_EQ(s.command(1, ctlBandwidth, 2), S_OK);
    ASSERT_EQ(s.command(1, ctlPassband, 100), S_OK);
    ASSERT_EQ(s.command(1, ctlBfo, 300), S_OK);
    s.run(500);
    struct Case {
        int control;
        QStringList writes;
        QList<Notification> notes;
    };
    const Case cases[] = {
        {ctlPassband, {"PB0"}, {{1, 4, 0}}},
        {ctlBfo, {"A0"}, {{1, 6, 0}}},
        {ctlDigitalGain, {}, {}},
        {ctlMode, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        s.host->clear();
        ASSERT_EQ(s.command(0, 13, c.control), S_OK);
        s.run(100);
        EXPECT_EQ(s.writes(), c.writes);
        EXPECT_EQ(s.host->notifications(), c.notes);
    }
    // The table keeps what the host set.
    EXPECT_EQ(s.state().control(ctlPassband).Value, 100);
    EXPECT_EQ(s.state().control(ctlBfo).Value, 300);
    // Commands 3 and 5 change nothing.
    s.host->clear();
    EXPECT_EQ(s.command(0, 3, 0), S_OK);
    EXPECT_EQ(s.command(0, 5, 12), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
}

TEST(Ek890Protocol, StepsAndAutoModeAreKeptInTheUserSettings)
{
    {
        Ek890Session s;
        ASSERT_TRUE(s.open("Steps"));
        ASSERT_EQ(s.command(0, 8, 1), S_OK);
        ASSERT_EQ(s.command(1, ctlMode, 4), S_OK);
        ASSERT_EQ(s.command(0, 6, 3), S_OK);
        EXPECT_EQ(s.state().StepIndex, 3);
        EXPECT_EQ(s.protocol().rememberedStep(4), 3);
        EXPECT_NE(s.command(0, 6, 7), S_OK); // steps are 0..6
        ASSERT_TRUE(s.session->close());
        QFile usr(s.object->userSettingsPath());
        ASSERT_TRUE(usr.open(QIODevice::ReadOnly));
        const QByteArray record = usr.readAll();
        ASSERT_EQ(record.size(), 24);
        kivo::records::RecordReader r(record);
        const std::int32_t steps[] = {r.i32(), r.i32(), r.i32(), r.i32()};
        EXPECT_EQ(steps[0], 1); // the receiver's list reset them all to 1 at first use
        EXPECT_EQ(steps[3], 3);
        EXPECT_EQ(r.u8(), 1);
    }
    Ek890Session again;
    ASSERT_TRUE(again.open("Steps"));
    EXPECT_TRUE(again.host->notified(0, 8, 1));
    EXPECT_EQ(again.protocol().rememberedStep(4), 3);
    // A bandwidth list from the receiver sets every remembered step back to 1 and gives the
    // host, which built its controls already, the new table.
    ASSERT_EQ(again.receive("\nFIB10,20\r"), S_OK);
    EXPECT_EQ(again.protocol().rememberedStep(4), 1);
    EXPECT_EQ(again.host->notifications().count(Notification {0, snControlsChanged, 0}), 1);
    EXPECT_EQ(TControlTable::decode(again.session->state())->control(ctlBandwidth).Max, 2);
}

TEST(Ek890Protocol, DisconnectSendsWhatIsQueuedAndSavesTheTable)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Closing"));
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    ASSERT_EQ(s.command(1, ctlAgc, 3), S_OK);
    ASSERT_EQ(s.command(1, ctlDigitalGain, 60), S_OK);
    ASSERT_EQ(s.driver->SetFrequency(6070000), S_OK);
    s.host->clear();
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    EXPECT_EQ(s.writes(), QStringList({"R1", "D60", "F6070000"}));
    EXPECT_TRUE(s.host->messages().contains("EK890: Diconnect From Receiver Sent"));
    const auto saved = loadControlTableFile(s.object->controlTablePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Frequency, 6070000);
    EXPECT_EQ(saved->control(ctlAgc).Value, 3);
    EXPECT_EQ(saved->control(ctlDigitalGain).Value, 60);
    EXPECT_EQ(saved->control(ctlBandwidth).Max, 4); // the receiver's list
}

TEST(Ek890Protocol, GenericModes)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Generic"));
    struct Case {
        int generic;
        const char* write; // nullptr: nothing
        int back;
    };
    const Case cases[] = {
        {gmAM, "I1", gmAM}, {gmUSB, "I2", gmUSB}, {gmLSB, "I3", gmLSB}, {gmCW, "I5", gmCW},
        {gmData, "I2", gmUSB}, {gmFax, "I2", gmUSB}, {gmISB, nullptr, gmUSB}, {gmWFM, nullptr, gmUSB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generic);
        s.host->clear();
        ASSERT_EQ(s.driver->SetModeIndex(c.generic), S_OK);
        s.run(200);
        EXPECT_EQ(s.writes(), c.write ? QStringList({c.write}) : QStringList());
        std::int32_t back = -1;
        ASSERT_EQ(s.driver->GetModeIndex(&back), S_OK);
        EXPECT_EQ(back, c.back);
    }
    EXPECT_NE(s.driver->SetModeIndex(13), S_OK);
}

TEST(Ek890Protocol, RandomBytesNeverCrashOrGrow)
{
    Ek890Session s;
    ASSERT_TRUE(s.open("Garbage"));
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> length(0, 200);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 13);
    const char* fragments[] = {"\n", "\r", "\nL", "\nR", "\nD", "\nFIB", "\nF", "\nW", "\nA", "\nI", "\nPB", "\nV", ",", "-"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray chunk;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            if (pick(random) == 0)
                chunk += fragments[pick(random)];
            else
                chunk += static_cast<char>(byte(random));
        }
        ASSERT_EQ(s.receive(chunk), S_OK);
        if (i % 100 == 0)
            s.run(100);
    }
    // A stream that never ends a line stays within the line cutter's buffer.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(s.receive(QByteArray(1000, 'x')), S_OK);
    EXPECT_LE(s.protocol().receiveBufferSize(), TParseInput::kGrowLimit + TParseInput::kGrowStep);
    // Still a working driver whose table a host can use.
    s.host->clear();
    // Whatever the cutter holds, three bytes and a CR end it; then a reply is understood.
    ASSERT_EQ(s.receive("xxx\r\nF9000000\r"), S_OK);
    EXPECT_TRUE(s.host->notified(0, 2, 9000000));
    ASSERT_EQ(s.driver->SetFrequency(9420000), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().contains("F9420000"));
    const TControlTable t = s.state();
    EXPECT_TRUE(t.problem().isEmpty()) << qPrintable(t.problem());
    EXPECT_LE(t.control(ctlBandwidth).Max, MaxBandwidths);
    for (const HostCall& call : s.host->calls()) {
        if (call.type == HostCall::Signal) {
            EXPECT_GE(call.value, 0);
            EXPECT_LE(call.value, 149);
        }
    }
}

TEST(Ek890Protocol, TwoReceiversKeepTheirOwnLines)
{
    Ek890Session one, two;
    ASSERT_TRUE(one.open("Radio1"));
    ASSERT_TRUE(two.open("Radio2"));
    one.host->clear();
    two.host->clear();
    // Halves of two different replies arrive interleaved.
    ASSERT_EQ(one.receive("\nF59"), S_OK);
    ASSERT_EQ(two.receive("\nF73"), S_OK);
    ASSERT_EQ(one.receive("55000\r"), S_OK);
    ASSERT_EQ(two.receive("25000\r"), S_OK);
    EXPECT_TRUE(one.host->notified(0, 2, 5955000));
    EXPECT_TRUE(two.host->notified(0, 2, 7325000));
    EXPECT_FALSE(one.host->notified(0, 2, 7325000));
}

TEST(Ek890Protocol, SequencesGoOutPacedAsBefore)
{
    // The receiver answers only at the times a case gives.
    using Case = kivo::drivers::testkit::PacedCase<Ek890Session>;
    const QList<Case> cases = {
        {"connect, no answer", nullptr, [](Ek890Session& s, qint64) { ASSERT_EQ(s.driver->Run(1), S_OK); }, 2500,
         {"0 \\x0aFIB?\\x0d", "250 \\x0aF?\\x0d"}},
        {"connect, answered, then the closing", nullptr,
         [](Ek890Session& s, qint64 start) {
             s.releaseAt(start + 300);
             ASSERT_EQ(s.driver->Run(1), S_OK);
             s.runUntil(start + 400);
             ASSERT_EQ(s.driver->SetFrequency(7100000), S_OK);
             ASSERT_EQ(s.driver->Run(0), S_OK);
         },
         1000,
         {"0 \\x0aFIB?\\x0d", "250 \\x0aF?\\x0d", "500 \\x0aF7100000\\x0d"}},
    };
    kivo::drivers::testkit::checkPacedCases<Ek890Session>(cases, [] { return std::make_unique<Ek890Session>(); });
}
