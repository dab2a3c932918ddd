// The FTDX driver against a fake host and a controllable clock, with the emulator's radio
// model answering what the driver writes.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_base.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"
#include "tools/rxemu/yaesu_ftdx_model.h"

#include "platform/records/le_codec.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using namespace kivo::drivers;
using namespace kivo::drivers::ftdx5000;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::rxemu::YaesuFtdxModel;

namespace {

// One FTDX driver with an emulated radio (ModelSession: the fake host, the fake clock and
// the host's call order).
class FtdxSession : public EmulatedSession<TKivoFTDX5000, YaesuFtdxModel> {
public:
    explicit FtdxSession(YaesuFtdxModel::Model radio = YaesuFtdxModel::Model::FTDX5000, bool silentRadio = false)
        : EmulatedSession(silentRadio, radio)
    {
    }

    // The host's whole opening order, the connect's replies and the host's answer to the first
    // contact.
    bool open(const QString& name = QStringLiteral("FtdxTest"), bool signalReports = false)
    {
        const bool ok = ModelSession::open(name);
        answerFirstContact(signalReports);
        return ok;
    }
    // The writes since the last clear, each without its ";", a block of several commands split.
    QStringList writes() const
    {
        QStringList out;
        for (const QByteArray& w : host->writes())
            for (const QString& c : QString::fromLatin1(w).split(u';', Qt::SkipEmptyParts))
                out << c;
        return out;
    }
    // What the radio says when its operator changes something, as the port hands it on.
    void fromRadio(const QByteArray& text) { receive(text); }
};

} // namespace

TEST(Ftdx5000Protocol, ConnectSwitchesOnIdentifiesAndReadsEverything)
{
    FtdxSession s;
    s.emu.state().frequencyA = 7100000;
    s.emu.state().mode = '1';
    s.emu.state().agc = 1;
    s.emu.state().attenuator = 2;
    s.emu.state().afGain = 128;
    s.emu.state().shift = -100;
    ASSERT_TRUE(s.open()) << qPrintable(s.session->failedStep());
    const FakeHost& h = *s.host;
    EXPECT_TRUE(h.notified(0, 0, 1));
    EXPECT_FALSE(h.notified(0, 9, 0));
    const QStringList w = s.writes();
    EXPECT_EQ(w.mid(0, 4), QStringList({"PS1", "PS1", "PS", "ID"}));
    EXPECT_EQ(w.mid(4, 3), QStringList({"FR0", "RT0", "AC000"}));
    QStringList readAll;
    for (const QByteArray& c : readAllCommands())
        readAll << QString::fromLatin1(c);
    EXPECT_EQ(w.mid(7, 16), readAll);
    // The waits of the connect: 1100 ms after the first power command, 100 ms after the
    // second, 100 ms before the query; 100 ms after the first contact.
    EXPECT_EQ(s.clock.waits().mid(0, 4), QList<int>({1100, 100, 100, 100}));
    // What the read reported.
    EXPECT_TRUE(h.notified(0, 2, 7100000));
    EXPECT_TRUE(h.notified(1, 1, 1));
    EXPECT_TRUE(h.notified(1, 2, 4));
    EXPECT_TRUE(h.notified(1, 5, 3));
    EXPECT_TRUE(h.notified(1, 10, 128));
    EXPECT_TRUE(h.notified(1, 12, -100));
    EXPECT_TRUE(h.notified(1, 11, 255));
    EXPECT_TRUE(h.notified(1, 3, 1)); // the width, read as "NA0"
    EXPECT_TRUE(h.notified(1, 9, 1)); // antenna 1
    // Traces.
    const QStringList m = h.messages();
    EXPECT_TRUE(m.contains("FTDX5000: Request Sent: PS1"));
    EXPECT_TRUE(m.contains("FTDX5000: Request Sent: RL0"));
    EXPECT_TRUE(m.contains("FTDX5000: ConnectToReceiver Sent"));
    EXPECT_TRUE(m.contains("FTDX5000: Start Message Received"));
    EXPECT_TRUE(m.contains("FTDX5000: SIn PS1;ID0362;"));
    EXPECT_TRUE(m.contains("FTDX5000: PR PS 1"));
    EXPECT_TRUE(m.contains("FTDX5000: PR ID 0362"));
    EXPECT_TRUE(m.contains("FTDX5000: PR FA 07100000"));
    // The about text follows the identification.
    QString about;
    ASSERT_EQ(s.driver->GetAboutText(&about), S_OK);
    EXPECT_TRUE(about.startsWith("Yaesu FTDX5000\rFTDX5000 mode\rYaesu 950 2000 3000 5000 9000 Driver Driver Version "))
        << qPrintable(about);
    EXPECT_FALSE(s.emu.state().transmitted);
}

TEST(Ftdx5000Protocol, RadioThatIsOffIsSwitchedOn)
{
    FtdxSession s;
    s.emu.state().powered = false;
    ASSERT_TRUE(s.open());
    EXPECT_TRUE(s.emu.state().powered);
    EXPECT_TRUE(s.host->notified(0, 0, 1));
}

TEST(Ftdx5000Protocol, SilentRadioFailsTheConnect)
{
    FtdxSession s(YaesuFtdxModel::Model::FTDX5000, true);
    s.session->open("Silent", [&](int ms) { s.run(ms); });
    // The connect timer starts 1200 ms into the connect and runs 2000 ms; the connect's
    // writing ends 1300 ms into it.
    s.run(1300);
    s.run(1800);
    EXPECT_FALSE(s.host->notified(0, 9, 0));
    s.run(200);
    EXPECT_TRUE(s.host->notified(0, 9, 0));
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    EXPECT_EQ(s.writes(), QStringList({"PS1", "PS1", "PS", "ID"}));
    // Answers that come after the failure connect nothing.
    s.host->clear();
    s.fromRadio("PS1;");
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    EXPECT_TRUE(s.session->close(true));
}

TEST(Ftdx5000Protocol, PowerOffAnswerOnlyTellsTheLog)
{
    FtdxSession s(YaesuFtdxModel::Model::FTDX5000, true);
    s.session->open("Off", [&](int ms) { s.run(ms); });
    s.run(1300); // the connect's writing
    s.fromRadio("PS0;");
    EXPECT_TRUE(s.host->messages().contains("FTDX5000: PR Power Off"));
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    s.fromRadio("PSx;");
    s.run(2500);
    EXPECT_TRUE(s.host->notified(0, 9, 0));
}

TEST(Ftdx5000Protocol, ModelDifferences)
{
    struct Case {
        YaesuFtdxModel::Model radio;
        const char* about;
    };
    const Case cases[] = {
        {YaesuFtdxModel::Model::FT950, "Yaesu FTDX5000\rFT950 mode"},
        {YaesuFtdxModel::Model::FT2000, "Yaesu FTDX5000\rFT2000 mode"},
        {YaesuFtdxModel::Model::FTDX3000, "Yaesu FTDX5000\rFTDX3000 mode"},
        {YaesuFtdxModel::Model::FTDX5000, "Yaesu FTDX5000\rFTDX5000 mode"},
        {YaesuFtdxModel::Model::FTDX9000, "Yaesu FTDX5000\rFTDX9000 mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        FtdxSession s(c.radio);
        ASSERT_TRUE(s.open(QStringLiteral("Model%1").arg(static_cast<int>(c.radio))));
        EXPECT_EQ(s.protocol().modelText(), c.about);
        // The same table and the same commands for every model.
        EXPECT_EQ(s.state().ControlCount, 17);
        s.host->clear();
        ASSERT_EQ(s.command(1, 5, 3), S_OK);
        s.run(300);
        EXPECT_EQ(s.writes(), QStringList({"RA02"}));
        EXPECT_EQ(s.emu.state().attenuator, 2);
    }
}

TEST(Ftdx5000Protocol, ControlCommands)
{
    struct Case {
        int control, value;
        const char* text; // nullptr: nothing written
    };
    const Case cases[] = {
        {2, 1, "GT04"}, {2, 5, "GT00"}, {3, 2, "NA01"}, {4, 3, "PA02"}, {5, 4, "RA03"}, {6, 2, "BC01"},
        {7, 2, "NR01"}, {8, 3, "NB02"}, {9, 2, "AN02"}, {10, 200, "AG0200"}, {11, 100, "RG0100"},
        {12, -100, "IS0-0100"}, {12, 250, "IS0+0250"}, {13, 51, "SQ0051"}, {14, 40, "NL0040"},
        {15, 9, "RL009"}, {16, 2, nullptr}, {30, 1, nullptr},
    };
    FtdxSession s;
    ASSERT_TRUE(s.open());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " value " << c.value);
        s.host->clear();
        ASSERT_EQ(s.command(1, c.control, c.value), S_OK);
        s.run(300);
        EXPECT_EQ(s.writes(), c.text ? QStringList({c.text}) : QStringList());
        if (c.control <= 17) {
            const TControlTable t = s.state();
            EXPECT_EQ(t.control(c.control).Value, c.value);
            EXPECT_EQ(c.control >= 10 && c.control <= 15 ? t.AuxControl : t.ButtonControl, c.control);
        }
    }
    // The radio followed.
    const YaesuFtdxModel::State& r = s.emu.state();
    EXPECT_EQ(r.agc, 0);
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.preamp, 2);
    EXPECT_EQ(r.attenuator, 3);
    EXPECT_EQ(r.antenna, 2);
    EXPECT_EQ(r.shift, 250);
    EXPECT_EQ(r.nrLevel, 9);
    // Kind 2 is handled like kind 1.
    s.host->clear();
    ASSERT_EQ(s.command(2, 2, 3), S_OK);
    s.run(300);
    EXPECT_EQ(s.writes(), QStringList({"GT02"}));
    // Values a control does not take fail and leave the table as it was.
    EXPECT_NE(s.command(1, 10, 256), S_OK);
    EXPECT_NE(s.command(1, 12, -1001), S_OK);
    EXPECT_NE(s.command(1, 2, 6), S_OK);
    EXPECT_NE(s.command(1, 51, 1), S_OK);
    const TControlTable t = s.state();
    EXPECT_EQ(t.control(10).Value, 200);
    EXPECT_EQ(t.control(12).Value, 250);
    EXPECT_EQ(t.control(2).Value, 3);
}

TEST(Ftdx5000Protocol, ModesAndGenericModes)
{
    FtdxSession s;
    ASSERT_TRUE(s.open());
    struct Case {
        int generic;
        const char* text;
        int item;
    };
    const Case cases[] = {
        {gmAM, "MD05", 5}, {gmUSB, "MD02", 2}, {gmLSB, "MD01", 1}, {gmData, "MD06", 6},
        {gmFax, "MD02", 2}, {gmCW, "MD03", 3}, {gmFM, "MD0B", 11}, {gmWFM, "MD04", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s.host->clear();
        ASSERT_EQ(s.driver->SetModeIndex(c.generic), S_OK);
        s.run(300);
        EXPECT_EQ(s.writes(), QStringList({c.text}));
        EXPECT_EQ(s.emu.state().mode, c.text[3]);
        // The panel is locked: the radio reports nothing, the driver tells the host.
        EXPECT_TRUE(s.host->notified(1, 1, c.item));
        std::int32_t g = -1;
        ASSERT_EQ(s.driver->GetModeIndex(&g), S_OK);
        EXPECT_EQ(s.state().modeMap(g), c.item);
    }
    // ISB is none of these radios' modes: the driver asks the radio for its mode, which it
    // answers and the driver reports.
    s.emu.state().mode = '3';
    s.host->clear();
    ASSERT_EQ(s.driver->SetModeIndex(gmISB), S_OK);
    s.run(300);
    EXPECT_EQ(s.writes(), QStringList({"MD0"}));
    EXPECT_TRUE(s.host->notified(1, 1, 3));
    std::int32_t g = -1;
    ASSERT_EQ(s.driver->GetModeIndex(&g), S_OK);
    EXPECT_EQ(g, gmCW);
    // The mode control's items.
    s.host->clear();
    ASSERT_EQ(s.command(1, 1, 12), S_OK);
    s.run(300);
    EXPECT_EQ(s.writes(), QStringList({"MD0C"}));
    EXPECT_NE(s.command(1, 1, 13), S_OK);
    EXPECT_NE(s.driver->SetModeIndex(13), S_OK);
    EXPECT_NE(s.driver->SetModeIndex(-1), S_OK);
}

TEST(Ftdx5000Protocol, FrequencyCommandsAndReports)
{
    FtdxSession s;
    ASSERT_TRUE(s.open());
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(14250000), S_OK);
    s.run(200);
    EXPECT_EQ(s.writes(), QStringList({"FA14250000"}));
    EXPECT_EQ(s.emu.state().frequencyA, 14250000);
    EXPECT_EQ(s.state().Frequency, 14250000);
    std::int32_t hz = 0;
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 14250000);
    // Quick tunes: the latest frequency wins.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(s.driver->SetFrequency(6000000 + 1000 * i), S_OK);
    s.run(500);
    EXPECT_EQ(s.emu.state().frequencyA, 6000000 + 1000 * 299);
    // Frequencies that do not fit eight digits fail and write nothing.
    s.host->clear();
    EXPECT_NE(s.driver->SetFrequency(-999), S_OK);
    EXPECT_NE(s.driver->SetFrequency(0), S_OK);
    EXPECT_NE(s.driver->SetFrequency(100000000), S_OK);
    s.run(200);
    EXPECT_TRUE(s.writes().isEmpty());
    // The largest that fits goes out.
    EXPECT_EQ(s.driver->SetFrequency(99999999), S_OK);
    s.run(200);
    EXPECT_TRUE(s.writes().contains("FA99999999")) << qPrintable(s.writes().join(';'));
}

TEST(Ftdx5000Protocol, PollingReportsTheSignal)
{
    FtdxSession s;
    ASSERT_TRUE(s.open(QStringLiteral("Poll"), true));
    s.emu.state().smeter = 28;
    s.host->clear();
    s.run(1000);
    // An idle driver polls every 200 ms, each poll traced.
    EXPECT_NEAR(s.writes().count("SM0"), 5, 1);
    EXPECT_NEAR(s.host->messages().count("FTDX5000: Request Sent: SM0"), 5, 1);
    ASSERT_FALSE(s.host->levels().isEmpty());
    EXPECT_EQ(s.host->levels().last(), 52);
    // Signal reports off: no more polls, and a late reading is not passed on.
    ASSERT_EQ(s.command(0, 1, 0), S_OK);
    s.run(300);
    s.host->clear();
    s.run(1000);
    EXPECT_TRUE(s.writes().isEmpty());
    s.fromRadio("SM0100;");
    EXPECT_TRUE(s.host->levels().isEmpty());
}

TEST(Ftdx5000Protocol, LockHandsThePanelToTheRadioAndBack)
{
    FtdxSession s;
    ASSERT_TRUE(s.open());
    s.host->clear();
    const int waits = s.clock.waits().size();
    ASSERT_EQ(s.command(1, 17, 2), S_OK);
    s.run(300);
    EXPECT_EQ(s.writes(), QStringList({"LK0", "AI1"}));
    EXPECT_EQ(s.clock.waits().mid(waits), QList<int>({50}));
    EXPECT_TRUE(s.host->notified(0, 14, -317));
    EXPECT_TRUE(s.emu.state().autoInformation);
    // The radio's operator turns the dial and changes the mode: the host follows.
    s.host->clear();
    s.fromRadio(s.emu.turnDial(9500000));
    s.fromRadio(s.emu.pressMode('5'));
    EXPECT_TRUE(s.host->notified(0, 2, 9500000));
    EXPECT_TRUE(s.host->notified(1, 1, 5));
    s.host->clear();
    ASSERT_EQ(s.command(1, 17, 1), S_OK);
    s.run(300);
    EXPECT_EQ(s.writes(), QStringList({"LK1", "AI0"}));
    EXPECT_TRUE(s.host->notified(0, 14, -417));
    EXPECT_FALSE(s.emu.state().autoInformation);
    EXPECT_TRUE(s.emu.turnDial(9600000).isEmpty());
}

TEST(Ftdx5000Protocol, PresetsOfTheRangeControls)
{
    FtdxSession s;
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.command(1, 10, 100), S_OK);
    s.run(300);
    struct Case {
        int control;
        const char* text; // nullptr: no preset
        int value;
    };
    const Case cases[] = {{10, "AG0000", 0}, {11, "RG0255", 255}, {12, "IS0+0000", 0}, {13, "SQ0000", 0},
                          {14, "NL0000", 0}, {15, "RL000", 0},     {2, nullptr, 0},     {16, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        s.host->clear();
        ASSERT_EQ(s.command(0, 13, c.control), S_OK);
        s.run(300);
        EXPECT_EQ(s.writes(), c.text ? QStringList({c.text}) : QStringList());
        EXPECT_EQ(s.host->notified(1, c.control, c.value), c.text != nullptr);
    }
    // The table keeps the host's value.
    EXPECT_EQ(s.state().control(10).Value, 100);
}

TEST(Ftdx5000Protocol, RemembersTheStepOfEachMode)
{
    FtdxSession s;
    ASSERT_TRUE(s.open(QStringLiteral("Steps")));
    // The read at connect reported USB, whose step is the default 1.
    EXPECT_TRUE(s.host->notified(0, 6, 1));
    ASSERT_EQ(s.command(1, 1, 3), S_OK); // CW
    ASSERT_EQ(s.command(0, 6, 4), S_OK);
    ASSERT_EQ(s.command(1, 1, 2), S_OK); // USB
    ASSERT_EQ(s.command(0, 6, 2), S_OK);
    EXPECT_EQ(s.state().StepIndex, 2);
    s.run(300);
    // The radio reports CW: its step comes back; reported once, not again for the same step.
    s.host->clear();
    s.fromRadio("MD03;");
    EXPECT_TRUE(s.host->notified(0, 6, 4));
    s.host->clear();
    s.fromRadio("MD03;");
    EXPECT_FALSE(s.host->notified(0, 6, 4));
    EXPECT_EQ(s.protocol().rememberedStep(3), 4);
    // Command 0/3, 0/5 and 0/8 are accepted without effect.
    s.host->clear();
    EXPECT_EQ(s.command(0, 3, 0), S_OK);
    EXPECT_EQ(s.command(0, 5, 12), S_OK);
    EXPECT_EQ(s.command(0, 8, 1), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_NE(s.command(0, 6, 7), S_OK);
    // The steps are saved in the ".usr" at the disconnect.
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::ReadOnly));
    const QByteArray record = usr.readAll();
    ASSERT_EQ(record.size(), 48);
    kivo::records::RecordReader r(record);
    r.seek(4 * 2);
    EXPECT_EQ(r.i32(), 4); // CW
    r.seek(4 * 1);
    EXPECT_EQ(r.i32(), 2); // USB
    r.seek(0);
    EXPECT_EQ(r.i32(), 1); // LSB: never chosen
}

TEST(Ftdx5000Protocol, UserSettingsAreReadWithCare)
{
    FtdxSession s;
    ASSERT_EQ(s.driver->SetInstanceName("Careful"), S_OK);
    kivo::records::RecordWriter w(48);
    w.i32(3);  // LSB: step 3
    w.i32(99); // USB: no such step
    w.zeros(48 - w.offset());
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::WriteOnly));
    usr.write(w.finish());
    usr.close();
    ASSERT_TRUE(s.open("Careful"));
    EXPECT_EQ(s.protocol().rememberedStep(1), 3);
    EXPECT_EQ(s.protocol().rememberedStep(2), 1);
    EXPECT_EQ(s.protocol().rememberedStep(3), 0);
    s.host->clear();
    s.fromRadio("MD01;");
    EXPECT_TRUE(s.host->notified(0, 6, 3));
}

TEST(Ftdx5000Protocol, DisconnectLocksThePanelAndSwitchesOffWhenAsked)
{
    FtdxSession s;
    ASSERT_TRUE(s.open("Closing"));
    ASSERT_EQ(s.command(1, 17, 2), S_OK); // lock off
    ASSERT_EQ(s.command(1, 16, 2), S_OK); // off on exit
    ASSERT_EQ(s.command(1, 2, 4), S_OK);
    s.run(500);
    s.host->clear();
    const int waits = s.clock.waits().size();
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    EXPECT_EQ(s.writes(), QStringList({"LK1", "AI0", "PS0"}));
    EXPECT_TRUE(s.host->notified(0, 14, -417));
    EXPECT_EQ(s.clock.waits().mid(waits, 2), QList<int>({50, 60}));
    EXPECT_FALSE(s.emu.state().powered);
    EXPECT_FALSE(s.emu.state().autoInformation);
    // The saved table: the host's values, and the lock as the radio is left.
    QString why;
    const auto saved = loadControlTableFile(s.object->controlTablePath(), &why);
    ASSERT_TRUE(saved) << qPrintable(why);
    EXPECT_EQ(saved->control(2).Value, 4);
    EXPECT_EQ(saved->control(16).Value, 2);
    EXPECT_EQ(saved->control(17).Value, 1);
}

TEST(Ftdx5000Protocol, DisconnectWithOffOnExitNoWritesNoPowerOff)
{
    FtdxSession s;
    ASSERT_TRUE(s.open("Stays"));
    ASSERT_EQ(s.command(1, 10, 50), S_OK);
    s.host->clear();
    ASSERT_TRUE(s.session->close());
    // What the host asked for still goes out; the radio stays on.
    EXPECT_EQ(s.writes(), QStringList({"AG0050"}));
    EXPECT_TRUE(s.emu.state().powered);
}

TEST(Ftdx5000Protocol, GarbageAnswersNeverCrashOrGrow)
{
    FtdxSession s;
    ASSERT_TRUE(s.open(QStringLiteral("Garbage"), true));
    std::mt19937 random(20250117);
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 19);
    const char* fragments[] = {";", ";;", "PS", "ID", "FA", "SM0", "MD0", "GT0", "AN0", "IS0", "IS0-", "RA0", "NB0",
                               "AG0", "RL0", "0", "9", "+", "-", "D"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray chunk;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            if (pick(random) < 4)
                chunk += fragments[pick(random)];
            else
                chunk += static_cast<char>(byte(random));
        }
        ASSERT_EQ(s.session->serial()->ReceiveText(QString::fromLatin1(chunk)), S_OK);
        if (i % 100 == 0)
            s.run(100);
    }
    // An endless answer without its ";" is dropped at the cutter's limit.
    for (int i = 0; i < 100; ++i)
        s.fromRadio(QByteArray(1000, 'x'));
    s.fromRadio(";FA07000000;");
    EXPECT_TRUE(s.host->notified(0, 2, 7000000));
    // Levels stay within the host's meter and reported items within their controls.
    for (int level : s.host->levels()) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 150);
    }
    const TControlTable t = defaultTable();
    for (const HostCall& call : s.host->calls()) {
        if (call.type != HostCall::Notify || call.kind != 1)
            continue;
        ASSERT_TRUE(call.id >= 1 && call.id <= 17) << call.id;
        EXPECT_GE(call.value, t.control(call.id).Min) << "control " << call.id;
        EXPECT_LE(call.value, t.control(call.id).Max) << "control " << call.id;
    }
    // Still a working driver, which never transmits.
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(9420000), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().contains("FA09420000"));
    EXPECT_FALSE(s.emu.state().transmitted);
}

TEST(Ftdx5000Protocol, NoCommandEverKeysTheTransmitter)
{
    // Every path that writes: connect, every control item and level, presets, modes, lock,
    // disconnect.
    FtdxSession s;
    ASSERT_TRUE(s.open(QStringLiteral("Receive"), true));
    const TControlTable t = defaultTable();
    for (int n = 1; n <= 17; ++n) {
        const TControlBlock& b = t.control(n);
        for (int v = b.Min; v <= b.Max; v += std::max(1, b.Step * 10))
            ASSERT_EQ(s.command(1, n, v), S_OK) << n << " " << v;
        s.run(2000);
        EXPECT_EQ(s.command(0, 13, n), S_OK);
    }
    for (int g = 0; g <= 12; ++g)
        ASSERT_EQ(s.driver->SetModeIndex(g), S_OK);
    s.run(1000);
    ASSERT_TRUE(s.session->close());
    for (const QString& c : s.writes())
        EXPECT_FALSE(c.startsWith("TX")) << qPrintable(c);
    EXPECT_FALSE(s.emu.state().transmitted);
}

TEST(Ftdx5000Protocol, TwoRadiosKeepTheirOwnAnswers)
{
    FtdxSession one;
    FtdxSession two(YaesuFtdxModel::Model::FT950);
    ASSERT_TRUE(one.open("Radio1"));
    ASSERT_TRUE(two.open("Radio2"));
    one.host->clear();
    two.host->clear();
    one.fromRadio("FA059");
    two.fromRadio("FA073");
    one.fromRadio("55000;");
    two.fromRadio("25000;");
    EXPECT_TRUE(one.host->notified(0, 2, 5955000));
    EXPECT_TRUE(two.host->notified(0, 2, 7325000));
    EXPECT_FALSE(one.host->notified(0, 2, 7325000));
    EXPECT_EQ(one.protocol().model().model, Model::FTDX5000);
    EXPECT_EQ(two.protocol().model().model, Model::FT950);
}

TEST(Ftdx5000Protocol, SequencesGoOutPacedAsBefore)
{
    // The radio answers only at the times a case gives.
    using Case = kivo::drivers::testkit::PacedCase<FtdxSession>;
    const auto connected = [](FtdxSession& s) {
        s.releaseAt(s.clock.tickCount() + 1400);
        ASSERT_EQ(s.driver->Run(1), S_OK);
        s.run(4000);
    };
    const QList<Case> cases = {
        {"connect, no answer", nullptr, [](FtdxSession& s, qint64) { ASSERT_EQ(s.driver->Run(1), S_OK); }, 4000,
         {"0 PS1;", "1100 PS1;", "1300 PS;", "1300 ID;"}},
        {"connect, answered", nullptr,
         [](FtdxSession& s, qint64 start) {
             s.releaseAt(start + 1400);
             ASSERT_EQ(s.driver->Run(1), S_OK);
         },
         4000,
         {"0 PS1;", "1100 PS1;", "1300 PS;", "1300 ID;", "1600 FR0;", "1700 RT0;", "1800 AC000;", "1900 FA;",
          "2000 AG0;", "2100 MD0;", "2200 NA0;", "2300 GT0;", "2400 AN0;", "2500 RA0;", "2600 RG0;",
          "2700 IS0;", "2800 SQ0;", "2900 BC0;", "3000 PA0;", "3100 NB0;", "3200 NL0;", "3300 NR0;",
          "3400 RL0;"}},
        {"lock, then unlock", connected,
         [](FtdxSession& s, qint64) {
             ASSERT_EQ(s.command(ckControl, ctlLock, 2), S_OK);
             ASSERT_EQ(s.command(ckControl, ctlLock, 1), S_OK);
         },
         1000,
         {"100 LK0;", "200 AI1;", "300 LK1;", "400 AI0;"}},
        {"closing commands, locked and switched off", connected,
         [](FtdxSession& s, qint64) {
             ASSERT_EQ(s.command(ckControl, ctlOffOnExit, 2), S_OK);
             ASSERT_EQ(s.command(ckControl, ctlLock, 2), S_OK);
             ASSERT_EQ(s.driver->Run(0), S_OK);
         },
         3000,
         {"100 LK0;", "200 AI1;", "300 LK1;", "400 AI0;", "500 PS0;"}},
    };
    kivo::drivers::testkit::checkPacedCases<FtdxSession>(cases, [] { return std::make_unique<FtdxSession>(); });
}
