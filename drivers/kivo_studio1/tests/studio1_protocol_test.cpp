// The Studio 1 driver against a fake host and a controllable clock, with the emulator's model
// of the program's CAT port answering what the driver writes.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_studio1/kivo_studio1_base.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"
#include "tools/rxemu/studio1_model.h"

#include "platform/records/record_fields.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using namespace kivo::drivers;
using namespace kivo::drivers::studio1;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::rxemu::Studio1Model;

namespace {

// One Studio 1 driver with the fake host and clock, and the emulator's model of the program's
// CAT port.
class Studio1Session : public EmulatedSession<TKivoStudio1, Studio1Model> {
public:
    using EmulatedSession::EmulatedSession;
    // Opens the session and delivers the answer to the connect: first contact.
    bool open(const QString& name = QStringLiteral("Studio1Test"))
    {
        return ModelSession::open(name, QString(), TStudio1::kConnectPauseMs + 10); // the connect's pause
    }
    HRESULT receive(const QString& text) { return ModelSession::receive(text.toLatin1()); }
    // Writes since the last clear, each without its ";".
    QStringList writes() const
    {
        QStringList out;
        for (const QByteArray& w : host->writes())
            out << QString::fromLatin1(w).remove(u';');
        return out;
    }
    // The writes since the last clear that are no query of the poll cycle.
    QStringList commandsWritten() const
    {
        static const QStringList queries = {"SM0", "FR", "FA", "FB", "MD", "AG", "SQ"};
        QStringList out;
        for (const QString& w : writes())
            if (!queries.contains(w))
                out << w;
        return out;
    }
    // From now on the program answers nothing (its answers to the poll would mix with the
    // replies a test hands the driver itself).
    void silence() { silent = true; }
};

const QStringList kFirstTenQueries = {"SM0", "FR", "SM0", "FA", "SM0", "MD", "SM0", "AG", "SM0", "SQ"};

} // namespace

TEST(Studio1Protocol, ConnectsOnTheFirstReply)
{
    Studio1Session s;
    ASSERT_TRUE(s.open()) << qPrintable(s.session->failedStep());
    const FakeHost& h = *s.host;
    EXPECT_EQ(s.session->serialMode(), 0);
    EXPECT_EQ(s.host->writes().value(0), "FR;");
    EXPECT_TRUE(s.clock.waits().contains(TStudio1::kConnectPauseMs));
    EXPECT_TRUE(h.notified(0, 8, 0));
    EXPECT_TRUE(h.notified(0, 0, 1));
    EXPECT_TRUE(h.notified(1, 2, 1)); // the answer "FR0" names VFO A
    EXPECT_FALSE(h.notified(0, 9, 0));
    const QStringList m = h.messages();
    EXPECT_TRUE(m.contains("Studio1: Request Sent: FR"));
    EXPECT_TRUE(m.contains("Studio1: ConnectToReceiver Sent"));
    EXPECT_TRUE(m.contains("Studio1: SIn FR0;"));
    EXPECT_TRUE(m.contains("Studio1: Start Message Received"));
    EXPECT_TRUE(s.session->aboutText().startsWith("Studio 1 SDR\r\rStudio 1 SDR Driver Version ")) << qPrintable(s.session->aboutText());
}

TEST(Studio1Protocol, SilentProgramFailsTheConnect)
{
    Studio1Session s(true);
    ASSERT_TRUE(s.session->open("Silent", [&](int ms) { s.run(ms); }));
    s.run(TStudio1::kConnectPauseMs);
    s.run(1900);
    EXPECT_FALSE(s.host->notified(0, 9, 0));
    s.run(200);
    EXPECT_TRUE(s.host->notified(0, 9, 0));
    EXPECT_TRUE(s.host->messages().contains("Studio1: Start Clock Fire Failure"));
    EXPECT_EQ(s.writes(), QStringList({"FR"}));
    // A reply that comes late is handled but connects nothing.
    s.host->clear();
    ASSERT_EQ(s.receive("FA00007100000;"), S_OK);
    EXPECT_TRUE(s.host->notified(0, 2, 7100000));
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    s.run(500);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_TRUE(s.session->close(true));
}

TEST(Studio1Protocol, PollsInAFixedCycle)
{
    Studio1Session s;
    ASSERT_TRUE(s.open());
    s.host->clear();
    // One query every 200 ms, the signal at every other turn.
    for (int i = 0; i < 10; ++i) {
        s.run(200);
        EXPECT_EQ(s.writes().size(), i + 1) << "after " << 200 * (i + 1) << " ms";
    }
    EXPECT_EQ(s.writes(), kFirstTenQueries);
    s.host->clear();
    s.run(2000);
    EXPECT_EQ(s.writes(), kFirstTenQueries); // and again
    // On VFO B the frequency query asks for B.
    ASSERT_EQ(s.command(1, ctlVfo, 2), S_OK);
    s.run(100);
    s.host->clear();
    s.run(2000);
    EXPECT_TRUE(s.writes().contains("FB"));
    EXPECT_FALSE(s.writes().contains("FA"));
}

TEST(Studio1Protocol, TwoDriversKeepTheirOwnPollCycles)
{
    Studio1Session one, two;
    ASSERT_TRUE(one.open("Radio1"));
    ASSERT_TRUE(two.open("Radio2"));
    one.host->clear();
    two.host->clear();
    // Both clocks move together here, as two radio windows on one message loop would.
    for (int t = 0; t < 2000; t += 10) {
        one.run(10);
        two.run(10);
    }
    EXPECT_EQ(one.writes(), kFirstTenQueries);
    EXPECT_EQ(two.writes(), kFirstTenQueries);
}

TEST(Studio1Protocol, HostCommands)
{
    Studio1Session s;
    ASSERT_TRUE(s.open("Commands"));
    struct Case {
        int control, value;
        const char* write;
        QList<Notification> notes;
    };
    const Case cases[] = {
        {ctlMode, 2, "MD2", {{1, 1, 2}}}, {ctlMode, 3, "MD1", {{1, 1, 3}}}, {ctlMode, 4, "MD3", {{1, 1, 4}}},
        {ctlMode, 5, "MD6", {{1, 1, 5}}}, {ctlMode, 6, "MD4", {{1, 1, 6}}}, {ctlMode, 7, "MD7", {{1, 1, 7}}},
        {ctlMode, 8, "MD9", {{1, 1, 8}}}, {ctlMode, 1, "MD5", {{1, 1, 1}}}, {ctlVfo, 2, "FR1", {}},
        {ctlVfo, 1, "FR0", {}},            {ctlVolume, 64, "AG064", {}},     {ctlSquelch, 0, "SQ000", {}},
        {ctlSquelch, 255, "SQ255", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        s.host->clear();
        ASSERT_EQ(s.command(1, c.control, c.value), S_OK);
        // Queued: the command goes out at the next tick, before any query.
        s.run(100);
        ASSERT_FALSE(s.writes().isEmpty());
        EXPECT_EQ(s.writes().first(), c.write);
        for (const Notification& n : c.notes)
            EXPECT_TRUE(s.host->notified(n[0], n[1], n[2]));
        EXPECT_EQ(s.state().control(c.control).Value, c.value);
    }
    EXPECT_EQ(s.emu.state().mode, 5);
    EXPECT_EQ(s.emu.state().volume, 64);
    EXPECT_EQ(s.emu.state().squelch, 255);

    // Tuning on VFO A, then on VFO B.
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(14250000), S_OK);
    s.run(100);
    EXPECT_EQ(s.host->writes().value(0), "FA00014250000;");
    EXPECT_EQ(s.emu.state().vfoAHz, 14250000);
    ASSERT_EQ(s.command(2, ctlVfo, 2), S_OK); // kind 2 as kind 1
    ASSERT_EQ(s.driver->SetFrequency(7100000), S_OK);
    s.run(300);
    EXPECT_EQ(s.emu.state().vfoBHz, 7100000);
    EXPECT_EQ(s.emu.state().vfoAHz, 14250000);
    std::int32_t hz = 0;
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 7100000);

    // Values outside the controls fail and leave the table alone.
    EXPECT_NE(s.command(1, ctlVolume, 256), S_OK);
    EXPECT_NE(s.command(1, ctlSquelch, -1), S_OK);
    EXPECT_NE(s.command(1, ctlMode, 9), S_OK);
    EXPECT_NE(s.command(1, 5, 1), S_OK);
    EXPECT_EQ(s.state().control(ctlVolume).Value, 64);
    EXPECT_EQ(s.state().AuxControl, ctlSquelch);
}

TEST(Studio1Protocol, RepliesAreReported)
{
    Studio1Session s;
    ASSERT_TRUE(s.open("Replies"));
    s.silence();
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    struct Case {
        const char* text;
        QList<Notification> notes;
        QList<std::int32_t> levels;
        QStringList writes; // what the reply makes the driver write
    };
    const Case cases[] = {
        {"FA00014250000;SM00015;", {{0, 2, 14250000}}, {95}, {}},
        {"MD9;", {{1, 1, 8}}, {}, {}},
        {"MD8;", {{1, 1, 1}}, {}, {}},
        {"MD2;", {{1, 1, 2}}, {}, {}},
        {"FB00007000000;", {}, {}, {}}, // the other VFO's frequency
        {"FR1;", {{1, 2, 2}}, {}, {}},
        {"FB00007000000;", {{0, 2, 7000000}}, {}, {}},
        {"FR2;", {{1, 2, 1}}, {}, {"FR0"}},
        {"SQ010;AG200;", {{1, 4, 10}, {1, 3, 200}}, {}, {}},
        {"SM00030;SM00000;", {}, {150, 0}, {}},
        {"MDx;FAabc;XY12;", {}, {}, {}},
        {"FA0001", {}, {}, {}}, // half a reply waits
        {"4250000;", {{0, 2, 14250000}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s.host->clear();
        ASSERT_EQ(s.receive(c.text), S_OK);
        EXPECT_EQ(s.host->notifications(), c.notes);
        EXPECT_EQ(s.host->levels(), c.levels);
        s.run(200);
        EXPECT_EQ(s.commandsWritten(), c.writes);
    }
    std::int32_t generic = -1;
    ASSERT_EQ(s.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(generic, gmUSB);
}

TEST(Studio1Protocol, TwoLetterReplyIsSkippedAndTheRestStillCounts)
{
    Studio1Session s;
    ASSERT_TRUE(s.open("TwoLetters"));
    s.host->clear();
    ASSERT_EQ(s.receive("ID;FA00007100000;"), S_OK);
    EXPECT_TRUE(s.host->notified(0, 2, 7100000));
    bool logged = false;
    for (const QString& m : s.host->messages())
        logged = logged || m.startsWith("Studio1: Invalid A Received");
    EXPECT_TRUE(logged);
    // Before the first contact a two-letter reply connects nothing either.
    Studio1Session early(true);
    ASSERT_TRUE(early.session->open("Early", [&](int ms) { early.run(ms); }));
    early.run(TStudio1::kConnectPauseMs); // the connect's pause
    ASSERT_EQ(early.receive("FR;"), S_OK);
    EXPECT_FALSE(early.host->notified(0, 0, 1));
    ASSERT_EQ(early.receive("FR0;"), S_OK);
    EXPECT_TRUE(early.host->notified(0, 0, 1));
}

TEST(Studio1Protocol, SignalOnlyWhileTheHostWantsIt)
{
    Studio1Session s;
    ASSERT_TRUE(s.open("Signal"));
    s.emu.state().signal = 12;
    s.host->clear();
    s.run(1000);
    // Signal reports are on from the first contact.
    ASSERT_FALSE(s.host->levels().isEmpty());
    EXPECT_EQ(s.host->levels().last(), 72);
    ASSERT_EQ(s.command(0, 1, 0), S_OK);
    s.host->clear();
    s.run(1000);
    EXPECT_TRUE(s.writes().contains("SM0")); // still polled
    EXPECT_TRUE(s.host->levels().isEmpty());
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    s.run(1000);
    EXPECT_FALSE(s.host->levels().isEmpty());
}

TEST(Studio1Protocol, ResetButtonsAndSystemCommands)
{
    Studio1Session s;
    ASSERT_TRUE(s.open("Reset"));
    ASSERT_EQ(s.command(1, ctlVolume, 100), S_OK);
    ASSERT_EQ(s.command(1, ctlSquelch, 50), S_OK);
    s.run(300);
    struct Case {
        int control;
        const char* write; // nullptr: nothing
        QList<Notification> notes;
    };
    const Case cases[] = {
        {ctlVolume, "AG000", {{1, 3, 0}}},
        {ctlSquelch, "SQ000", {{1, 4, 0}}},
        {ctlMode, nullptr, {}},
    };
    s.silence();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        s.host->clear();
        ASSERT_EQ(s.command(0, 13, c.control), S_OK);
        EXPECT_EQ(s.host->notifications(), c.notes);
        s.run(200);
        EXPECT_EQ(s.commandsWritten(), c.write ? QStringList({c.write}) : QStringList());
    }
    EXPECT_EQ(s.state().control(ctlVolume).Value, 100);
    EXPECT_EQ(s.state().control(ctlSquelch).Value, 50);
    // Steps, automatic steps, and the commands the driver takes without effect.
    ASSERT_EQ(s.command(0, 6, 4), S_OK);
    EXPECT_EQ(s.state().StepIndex, 4);
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    EXPECT_TRUE(s.protocol().autoMode());
    EXPECT_EQ(s.command(0, 5, 3), S_OK);
    EXPECT_EQ(s.command(0, 3, 0), S_OK);
    EXPECT_NE(s.command(0, 6, 9), S_OK);
}

TEST(Studio1Protocol, GenericModes)
{
    Studio1Session s;
    ASSERT_TRUE(s.open("Generic"));
    struct Case {
        int generic;
        const char* write; // nullptr: nothing
        int back;
    };
    const Case cases[] = {
        {gmAM, "MD5", gmAM}, {gmAMSync, "MD5", gmAM}, {gmUSB, "MD2", gmUSB}, {gmLSB, "MD1", gmLSB},
        {gmData, "MD6", gmData}, {gmFax, "MD2", gmUSB}, {gmCW, "MD3", gmCW}, {gmFM, "MD4", gmFM},
        {gmISB, nullptr, gmFM}, {gmWFM, nullptr, gmFM},
    };
    s.silence();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generic);
        s.host->clear();
        ASSERT_EQ(s.driver->SetModeIndex(c.generic), S_OK);
        s.run(200);
        EXPECT_EQ(s.commandsWritten(), c.write ? QStringList({c.write}) : QStringList());
        std::int32_t back = -1;
        ASSERT_EQ(s.driver->GetModeIndex(&back), S_OK);
        EXPECT_EQ(back, c.back);
    }
}

TEST(Studio1Protocol, DisconnectSendsWhatIsQueuedAndKeepsTheUserSettings)
{
    Studio1Session s;
    ASSERT_EQ(s.driver->SetInstanceName("Closing"), S_OK);
    // Values the driver keeps for each mode from run to run.
    TStudio1UserSettings settings;
    for (int i = 0; i < 12; ++i)
        settings.PerMode[i] = 10 + i;
    saveUserSettingsFile(s.object->userSettingsPath(), kivo::records::encodeRecord(settings));
    ASSERT_TRUE(s.open("Closing"));
    ASSERT_EQ(s.command(1, ctlVolume, 80), S_OK);
    ASSERT_EQ(s.driver->SetFrequency(6070000), S_OK);
    s.host->clear();
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    // The queued commands went out, and no query after them.
    EXPECT_EQ(s.writes(), QStringList({"AG080", "FA00006070000"}));
    EXPECT_TRUE(s.clock.waits().contains(TStudio1::kDisconnectPauseMs));
    const auto saved = loadControlTableFile(s.object->controlTablePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Frequency, 6070000);
    EXPECT_EQ(saved->control(ctlVolume).Value, 80);
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::ReadOnly));
    EXPECT_EQ(usr.readAll(), kivo::records::encodeRecord(settings));
    EXPECT_EQ(s.emu.transmitRequests(), 0);
}

TEST(Studio1Protocol, OptionsAndTheTableBeforeAttach)
{
    Studio1Session s;
    QByteArray state = "untouched";
    EXPECT_EQ(s.driver->GetState(&state), S_OK);
    EXPECT_EQ(state, "untouched");
    QString text;
    ASSERT_EQ(s.driver->GetOptionsSpec(&text), S_OK);
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(s.driver->SetOptions("ck_Opt=Y"), S_OK);
    ASSERT_EQ(s.driver->GetOptionsSpec(&text), S_OK);
    EXPECT_EQ(text, "ck_Opt=Y");
    std::int32_t hz = 0;
    EXPECT_NE(s.driver->GetFrequency(&hz), S_OK); // every other member needs Attach
}

TEST(Studio1Protocol, RandomTextNeverCrashesGrowsOrTransmits)
{
    Studio1Session s;
    ASSERT_TRUE(s.open("Garbage"));
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 11);
    const char* fragments[] = {";", "FA", "FB", "FR", "MD", "SM", "SQ", "AG", "TX", "0", "99999999999", "-"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray chunk;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            if (pick(random) == 0)
                chunk += fragments[pick(random)];
            else
                chunk += static_cast<char>(byte(random));
        }
        ASSERT_EQ(s.receive(QString::fromLatin1(chunk)), S_OK);
        if (i % 100 == 0)
            s.run(100);
    }
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(s.receive(QString(1000, u'x')), S_OK);
    EXPECT_LE(s.protocol().pendingText(), ReplyCutter::MaxPending);
    for (const HostCall& call : s.host->calls()) {
        if (call.type == HostCall::Signal) {
            EXPECT_GE(call.value, 0);
            EXPECT_LE(call.value, 150);
        }
        if (call.type == HostCall::Notify && call.kind == 1) {
            EXPECT_TRUE(call.id >= 1 && call.id <= 4) << call.id;
            if (call.id <= 2) {
                EXPECT_TRUE(call.value >= 1 && call.value <= (call.id == 1 ? 8 : 2)) << call.id << " " << call.value;
            }
        }
        if (call.type == HostCall::SendText) {
            EXPECT_FALSE(call.bytes.startsWith("TX")) << call.bytes.toStdString();
        }
    }
    EXPECT_EQ(s.emu.transmitRequests(), 0);
    // Still a working driver.
    s.host->clear();
    ASSERT_EQ(s.receive(";FA00009000000;"), S_OK);
    ASSERT_EQ(s.driver->SetFrequency(9420000), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().contains("FA00009420000") || s.writes().contains("FB00009420000"));
}

TEST(Studio1Protocol, SequencesGoOutPacedAsBefore)
{
    // The program answers only at the times a case gives.
    using Case = kivo::drivers::testkit::PacedCase<Studio1Session>;
    const QList<Case> cases = {
        {"connect, no answer", nullptr, [](Studio1Session& s, qint64) { ASSERT_EQ(s.driver->Run(1), S_OK); }, 2500,
         {"250 FR;"}},
        {"connect, answered, then the closing", nullptr,
         [](Studio1Session& s, qint64 start) {
             s.releaseAt(start + 300);
             ASSERT_EQ(s.driver->Run(1), S_OK);
             s.runUntil(start + 400);
             ASSERT_EQ(s.driver->SetFrequency(7100000), S_OK);
             ASSERT_EQ(s.driver->Run(0), S_OK);
         },
         1000,
         {"250 FR;", "500 SM0;", "600 FA00007100000;"}},
    };
    kivo::drivers::testkit::checkPacedCases<Studio1Session>(cases, [] { return std::make_unique<Studio1Session>(); });
}
