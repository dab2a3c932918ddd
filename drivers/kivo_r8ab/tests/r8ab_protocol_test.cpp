// The R8 driver against a fake host and a controllable clock, with the emulator's receiver
// model answering what the driver writes.

#include "tools/rxemu/drake_r8_model.h"
#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/model_session.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "drivers/kivo_r8ab/r8ab_base.h"
#include "drivers/kivo_r8ab/tests/r8ab_session.h"

#include "tests/support/kivo_test_support.h"
#include "platform/records/le_codec.h"

#include <gtest/gtest.h>

#include <QFile>

#include <random>

using namespace kivo::drivers;
using namespace kivo::drivers::r8ab;
using kivo::com::ComPtr;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::rxemu::DrakeR8Model;
using namespace kivo::drivers::r8ab::r8test;

TEST(R8abProtocol, ConnectsAndReportsFirstContact)
{
    R8Session s(Model::R8B);
    s.emu.state().timers[0] = {true, 7 * 60 + 30, 8 * 60};
    s.emu.state().timers[1] = {false, 22 * 60 + 5, 23 * 60 + 59};
    ASSERT_TRUE(s.open(optionsFor(Model::R8B))) << qPrintable(s.session->failedStep());
    const FakeHost& h = *s.host;
    EXPECT_TRUE(h.notified(0, 8, 0));
    EXPECT_TRUE(h.notified(0, 0, 1));
    EXPECT_TRUE(h.notified(0, 14, 422));
    EXPECT_TRUE(h.notified(1, 22, 1));
    EXPECT_TRUE(h.notified(0, 12, 300));
    EXPECT_FALSE(h.notified(0, 15, 0));
    EXPECT_FALSE(h.notified(0, 9, 0));
    // The status read at connect: AM, 6.0 kHz, AGC slow, VFO A, 10 MHz.
    EXPECT_TRUE(h.notified(1, 1, 1));
    EXPECT_TRUE(h.notified(1, 2, 1));
    EXPECT_TRUE(h.notified(1, 4, 2));
    EXPECT_TRUE(h.notified(1, 7, 1));
    EXPECT_TRUE(h.notified(2, 10, 1));
    EXPECT_TRUE(h.notified(0, 2, 10000000));
    // The timers read at connect, each reply to its own control.
    EXPECT_TRUE(h.notified(2, 17, static_cast<int>(timerValue(u"07:30"))));
    EXPECT_TRUE(h.notified(2, 18, static_cast<int>(timerValue(u"08:00"))));
    EXPECT_TRUE(h.notified(2, 20, static_cast<int>(timerValue(u"22:05"))));
    EXPECT_TRUE(h.notified(2, 21, static_cast<int>(timerValue(u"23:59"))));
    EXPECT_EQ(s.writes().mid(0, 9), QStringList({"ID", "PO", "OF", "LO", "RA", "T1O", "T1F", "T2O", "T2F"}));
    EXPECT_TRUE(h.messages().contains("R8AB: First attempt to connect"));
    EXPECT_FALSE(h.messages().contains("R8AB: Second attempt to connect"));
    EXPECT_TRUE(h.messages().contains("R8AB SS: ID"));
    EXPECT_TRUE(h.messages().contains("R8AB SS: T2F")); // written from the queue
    EXPECT_TRUE(h.messages().contains("R8AB PR: IDR8B.13"));
    EXPECT_EQ(s.session->aboutText().section('\r', 0, 1), "Drake R8B\rFirmware R8B.13");
    EXPECT_TRUE(s.emu.state().powered);
    EXPECT_TRUE(s.emu.state().locked);
}

TEST(R8abProtocol, SilentReceiverFailsTheConnect)
{
    R8Session s(Model::R8B, false, true);
    // The connect timer runs from Run(1); the first wait of the connect (500 ms) is part of it.
    s.session->open("Silent", [&](int ms) { s.run(ms); }, optionsFor(Model::R8B));
    s.run(500); // the first wait, which Run(1) no longer spends itself
    s.run(2900);
    EXPECT_FALSE(s.host->notified(0, 9, 0));
    s.run(200);
    EXPECT_TRUE(s.host->notified(0, 9, 0));
    EXPECT_FALSE(s.host->notified(0, 0, 1));
    EXPECT_EQ(s.writes(), QStringList({"ID", "ID"}));
    EXPECT_TRUE(s.host->messages().contains("R8AB: Second attempt to connect"));
    EXPECT_TRUE(s.session->close(true));
}

TEST(R8abProtocol, ModelDifferences)
{
    struct Case {
        Model model;
        int modes;
        int memories;
        std::array<std::uint8_t, 7> serial;
        const char* about;
    };
    const Case cases[] = {
        {Model::R8A, 7, 440, {6, 4, 0, 0, 0, 1, 1}, "Drake R8A\rFirmware R8A.1"},
        {Model::R8B, 9, 1000, {6, 4, 0, 0, 0, 1, 1}, "Drake R8B\rFirmware R8B.13"},
        {Model::R8, 7, 100, {6, 3, 0, 2, 0, 1, 1}, "Drake R8\rFirmware R8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        R8Session s(c.model);
        ASSERT_TRUE(s.open(optionsFor(c.model), QStringLiteral("Model%1").arg(static_cast<int>(c.model))));
        const TControlTable t = s.state();
        EXPECT_EQ(t.control(1).Max, c.modes);
        EXPECT_EQ(t.memoryCount(), c.memories);
        EXPECT_EQ(t.SerialSettings.toBytes(), c.serial);
        EXPECT_EQ(s.session->aboutText().section('\r', 0, 1), c.about);
        // Signal reports: the R8 is never polled and says it gives no readings.
        s.host->clear();
        ASSERT_EQ(s.command(0, 1, 1), S_OK);
        s.run(1000);
        const bool polled = s.writes().contains("RSS");
        EXPECT_EQ(polled, c.model != Model::R8);
        EXPECT_EQ(!s.host->levels().isEmpty(), c.model != Model::R8);
    }
    R8Session r8(Model::R8);
    ASSERT_TRUE(r8.open(optionsFor(Model::R8)));
    EXPECT_TRUE(r8.host->notified(0, 15, 0));
}

TEST(R8abProtocol, IdentificationOverridesTheModelOfTheOptions)
{
    R8Session s(Model::R8A);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    EXPECT_EQ(s.session->aboutText().section('\r', 0, 1), "Drake R8A\rFirmware R8A.1");
    const TControlTable t = s.state();
    EXPECT_EQ(t.control(1).Max, 7);
    EXPECT_EQ(t.memoryCount(), 440);
    // The host is told that the table changed, once, and its own copy follows.
    EXPECT_EQ(s.host->notifications().count(Notification{0, snControlsChanged, 0}), 1);
    const auto seen = TControlTable::decode(s.session->state());
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, t);
    // Item 5 is the R8A's RTTY now.
    s.host->clear();
    ASSERT_EQ(s.command(1, 1, 5), S_OK);
    s.run(500);
    EXPECT_TRUE(s.writes().contains("M3"));
}

TEST(R8abProtocol, IdentificationOfTheTablesOwnModelChangesNothing)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    EXPECT_TRUE(s.host->notified(0, 0, 1));
    EXPECT_FALSE(s.host->notified(0, snControlsChanged, 0));
}

TEST(R8abProtocol, PollingReportsSignalAndFollowsTheLock)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    s.emu.state().signalRaw = 28;
    s.host->clear();
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    s.run(1000);
    EXPECT_TRUE(s.writes().contains("RSS"));
    EXPECT_FALSE(s.writes().contains("RA"));
    ASSERT_FALSE(s.host->levels().isEmpty());
    EXPECT_EQ(s.host->levels().last(), 52);
    // Lock "Off": the host locks every control but the lock; the poll reads everything.
    s.host->clear();
    ASSERT_EQ(s.command(1, 22, 2), S_OK);
    s.run(1000);
    EXPECT_TRUE(s.host->notified(0, 14, 322));
    const QStringList w = s.writes();
    ASSERT_GE(w.size(), 4);
    EXPECT_EQ(w.mid(0, 3), QStringList({"LF", "RA", "OO"}));
    EXPECT_FALSE(w.mid(3).contains("RSS"));
    EXPECT_TRUE(w.mid(3).contains("RA"));
    // The same lock item again writes nothing.
    s.host->clear();
    ASSERT_EQ(s.command(1, 22, 2), S_OK);
    EXPECT_FALSE(s.host->notified(0, 14, 322));
    // Polling off: nothing more is written.
    ASSERT_EQ(s.command(0, 1, 0), S_OK);
    s.run(300);
    s.host->clear();
    s.run(1000);
    EXPECT_TRUE(s.writes().isEmpty());
}

TEST(R8abProtocol, ModeChanges)
{
    struct Case {
        Model model;
        int from, to;
        QStringList writes;
    };
    const Case cases[] = {
        {Model::R8B, 1, 3, {"SO", "M1", "RA"}}, // AM -> AMSU
        {Model::R8B, 2, 5, {"SF", "M1", "RA"}}, // AMS -> USB
        {Model::R8A, 1, 2, {"SO", "RA"}},       // AM -> AMS
        {Model::R8B, 5, 4, {"M6SO", "M2", "RA"}}, // USB -> AMSL: "M6", CR, "SO" as one command
        {Model::R8B, 1, 9, {"M5", "RA"}},       // AM -> FM
        {Model::R8, 3, 6, {"M4", "RA"}},        // USB -> CW
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.model) << ": " << c.from << " -> " << c.to);
        R8Session s(c.model);
        ASSERT_TRUE(s.open(optionsFor(c.model)));
        ASSERT_EQ(s.command(1, 1, c.from), S_OK);
        s.run(1000);
        s.host->clear();
        const int waitsBefore = s.clock.waits().size();
        ASSERT_EQ(s.command(1, 1, c.to), S_OK);
        s.run(500);
        EXPECT_EQ(s.writes(), c.writes);
        const QList<int> waits = s.clock.waits().mid(waitsBefore);
        EXPECT_EQ(waits.count(100), c.writes.size() - 1);
        // The status that the driver reads back reports the new mode.
        EXPECT_TRUE(s.host->notified(1, 1, c.to));
        std::int32_t generic = -1;
        ASSERT_EQ(s.driver->GetModeIndex(&generic), S_OK);
        EXPECT_EQ(s.state().modeMap(generic), c.to);
    }
}

TEST(R8abProtocol, GenericModes)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    ASSERT_EQ(s.driver->SetModeIndex(gmISB), S_OK);
    s.run(500);
    std::int32_t g = -1;
    ASSERT_EQ(s.driver->GetModeIndex(&g), S_OK);
    EXPECT_EQ(g, gmUSB); // ISB maps to the USB item and comes back as USB
    // WFM has no item on these receivers: nothing is selected.
    s.host->clear();
    ASSERT_EQ(s.driver->SetModeIndex(gmWFM), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
    EXPECT_NE(s.driver->SetModeIndex(13), S_OK);
    EXPECT_NE(s.command(1, 1, 10), S_OK); // no tenth mode item
}

TEST(R8abProtocol, ControlCommands)
{
    struct Case {
        int control, item;
        QStringList writes;
    };
    const Case cases[] = {
        {2, 3, {"W2"}}, {2, 5, {"W0"}}, {3, 1, {"G+"}}, {3, 3, {"G-"}}, {4, 1, {"AF"}}, {4, 3, {"AO"}},
        {5, 2, {"A2"}}, {6, 2, {"NO"}}, {7, 2, {"VB", "RA"}}, {9, 3, {"BW"}}, {10, 2, {"SK"}},
        {16, 2, {"TE1"}}, {19, 1, {"TD2"}}, {11, 2, {}}, {15, 2, {}}, {12, 2, {}}, {30, 1, {}},
    };
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " item " << c.item);
        s.host->clear();
        ASSERT_EQ(s.command(1, c.control, c.item), S_OK);
        s.run(300);
        EXPECT_EQ(s.writes(), c.writes);
        if (c.control <= 22) {
            const TControlTable t = s.state();
            EXPECT_EQ(t.control(c.control).Value, c.item);
            EXPECT_EQ(t.ButtonControl, c.control);
        }
    }
    // The emulated receiver followed.
    EXPECT_EQ(s.emu.state().filterCode, 0);
    EXPECT_EQ(s.emu.state().agc, DrakeR8Model::Agc::Off);
    EXPECT_FALSE(s.emu.state().vfoA);
    // Kind 2 is handled like kind 1.
    s.host->clear();
    ASSERT_EQ(s.command(2, 4, 2), S_OK);
    s.run(300);
    EXPECT_EQ(s.writes(), QStringList({"AS"}));
    // Items out of range and control numbers outside 1..50 fail and leave the table alone.
    EXPECT_NE(s.command(1, 2, 6), S_OK);
    EXPECT_EQ(s.state().control(2).Value, 5);
    EXPECT_NE(s.command(1, 5, 3), S_OK); // "Conv" needs the converter
    EXPECT_NE(s.command(1, 51, 1), S_OK);
    EXPECT_NE(s.command(1, 0, 1), S_OK);
}

TEST(R8abProtocol, TimerRelayIsWrittenAtOnce)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    s.host->clear();
    ASSERT_EQ(s.command(1, 8, 2), S_OK);
    // No tick has passed: the command did not wait for the queue.
    EXPECT_EQ(s.writes(), QStringList({"TO"}));
}

TEST(R8abProtocol, TimerTimesAndReplies)
{
    R8Session s(Model::R8A);
    ASSERT_TRUE(s.open(optionsFor(Model::R8A)));
    s.host->clear();
    ASSERT_EQ(s.command(1, 17, static_cast<int>(timerValue(u"07:30"))), S_OK);
    ASSERT_EQ(s.command(1, 21, static_cast<int>(timerValue(u"23:59"))), S_OK);
    s.run(300);
    EXPECT_EQ(s.writes(), QStringList({"T1O0730", "T2F2359"}));
    EXPECT_EQ(s.emu.state().timers[0].onMinutes, 7 * 60 + 30);
    // A receiver that reports its timers after an identification.
    s.host->clear();
    s.session->serial()->ReceiveText("R8A.1\r\n06:15 E\r\n");
    EXPECT_TRUE(s.host->notified(2, 17, static_cast<int>(timerValue(u"06:15"))));
}

TEST(R8abProtocol, FrequencyCommands)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(5955000), S_OK);
    s.run(200);
    ASSERT_FALSE(s.host->writes().isEmpty());
    EXPECT_EQ(s.host->writes().first(), "F05955000\r\r");
    std::int32_t hz = 0;
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 5955000);
    EXPECT_EQ(s.state().Frequency, 5955000);
    EXPECT_EQ(s.emu.state().frequencyHz, 5955000);
    // The receiver's reports: "RF" replies and "RA" replies in MHz and kHz.
    s.host->clear();
    s.session->serial()->ReceiveText("F 7.10000 MHz\r\n");
    EXPECT_TRUE(s.host->notified(0, 2, 7100000));
    s.session->serial()->ReceiveText("F15000.01 kHz\r\n");
    EXPECT_TRUE(s.host->notified(0, 2, 15000010));
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 15000010);
    // Frequencies that do not fit the command fail and write nothing.
    s.host->clear();
    EXPECT_NE(s.driver->SetFrequency(-999), S_OK);
    EXPECT_NE(s.driver->SetFrequency(100000000), S_OK);
    s.run(200);
    EXPECT_TRUE(s.writes().isEmpty());
}

TEST(R8abProtocol, QuickTunesLeaveDriverTableAndReceiverOnOneFrequency)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    // A knob turned fast: far more tunes than the queue holds, between two ticks.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(s.driver->SetFrequency(6000000 + 5000 * i), S_OK) << i;
    s.run(1000);
    const std::int32_t last = 6000000 + 5000 * 399;
    std::int32_t hz = 0;
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, last);
    EXPECT_EQ(s.state().Frequency, last);
    EXPECT_EQ(s.emu.state().frequencyHz, last);
}

TEST(R8abProtocol, ModeThatTheFullQueueCannotTakeFailsAndStays)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    ASSERT_EQ(s.driver->SetModeIndex(gmUSB), S_OK);
    s.run(1000);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(s.command(1, 6, i % 2 + 1), S_OK) << i; // notch off, on, ...
    EXPECT_NE(s.driver->SetModeIndex(gmAM), S_OK);
    EXPECT_NE(s.command(1, 2, 3), S_OK);
    std::int32_t generic = 0;
    ASSERT_EQ(s.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(generic, gmUSB);
    EXPECT_EQ(s.state().control(2).Value, 1);
}

TEST(R8abProtocol, ListeningPreset)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    ASSERT_EQ(s.command(1, 1, 5), S_OK); // USB
    ASSERT_EQ(s.command(1, 4, 3), S_OK); // AGC off
    ASSERT_EQ(s.command(1, 2, 2), S_OK); // 4.0 kHz
    ASSERT_EQ(s.driver->SetFrequency(6070000), S_OK);
    ASSERT_EQ(s.command(1, 7, 1), S_OK); // VFO A, and a status read that reports all of it
    s.run(1000);
    s.host->clear();
    ASSERT_EQ(s.command(0, 12, 1), S_OK);
    s.run(500);
    EXPECT_EQ(s.writes(), QStringList({"M6", "RA", "AF", "W1"}));
    EXPECT_FALSE(s.host->notified(0, 12, 300));
    s.host->clear();
    ASSERT_EQ(s.command(0, 12, 2), S_OK);
    s.run(500);
    EXPECT_EQ(s.writes(), QStringList({"M1", "RA", "AO", "W4", "F06070000"}));
    s.host->clear();
    ASSERT_EQ(s.command(0, 12, 7), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().isEmpty());
}

TEST(R8abProtocol, AutomaticStepsFollowTheMode)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    ASSERT_EQ(s.command(1, 1, 8), S_OK); // CW
    s.run(500);
    ASSERT_EQ(s.command(0, 6, 2), S_OK); // remembered for CW
    ASSERT_EQ(s.command(1, 1, 1), S_OK); // AM: remembered 0
    s.run(500);
    s.host->clear();
    ASSERT_EQ(s.command(1, 1, 8), S_OK);
    s.run(500);
    EXPECT_TRUE(s.host->notified(0, 6, 2));
    EXPECT_EQ(s.state().StepIndex, 2);
    // Without automatic steps nothing is reported.
    ASSERT_EQ(s.command(0, 8, 0), S_OK);
    ASSERT_EQ(s.command(1, 1, 1), S_OK);
    s.run(500);
    s.host->clear();
    ASSERT_EQ(s.command(1, 1, 8), S_OK);
    s.run(500);
    EXPECT_FALSE(s.host->notified(0, 6, 2));
}

TEST(R8abProtocol, DisconnectWritesClosingCommandsAndSavesFiles)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B), "Closing"));
    ASSERT_EQ(s.command(0, 8, 1), S_OK);
    ASSERT_EQ(s.command(1, 1, 8), S_OK);
    s.run(500);
    ASSERT_EQ(s.command(0, 6, 4), S_OK);
    ASSERT_EQ(s.command(1, 11, 2), S_OK); // turn off on exit
    ASSERT_EQ(s.command(1, 15, 2), S_OK); // set the clock on exit
    ASSERT_EQ(s.command(1, 4, 3), S_OK);
    s.run(500);
    s.host->clear();
    ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    const QStringList w = s.writes();
    ASSERT_EQ(w.size(), 5);
    EXPECT_TRUE(w[0].startsWith("TU"));
    EXPECT_TRUE(w[1].startsWith("TL"));
    EXPECT_EQ(w.mid(2), QStringList({"OF", "LF", "PF"}));
    EXPECT_FALSE(s.emu.state().powered);
    EXPECT_EQ(s.emu.state().utcClock.size(), 6);

    QString why;
    const auto saved = loadControlTableFile(s.object->controlTablePath(), &why);
    ASSERT_TRUE(saved) << qPrintable(why);
    EXPECT_EQ(saved->control(4).Value, 3);
    EXPECT_EQ(saved->control(11).Value, 2);
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::ReadOnly));
    const QByteArray record = usr.readAll();
    ASSERT_EQ(record.size(), 220);
    kivo::records::RecordReader r(record);
    r.seek(24 * 8 - 4);
    EXPECT_EQ(r.i32(), 4); // the step remembered for CW
    r.seek(216);
    EXPECT_EQ(r.u8(), 1);
}

TEST(R8abProtocol, OptionsOnlyUntilTheInstanceHasItsTable)
{
    R8Session s(Model::R8A);
    ASSERT_EQ(s.driver->SetInstanceName("Opts"), S_OK);
    QString description;
    ASSERT_EQ(s.driver->GetOptionsSpec(&description), S_OK);
    EXPECT_EQ(description, optionsSpec());
    ASSERT_EQ(s.driver->SetOptions(optionsFor(Model::R8A, true)), S_OK);
    ASSERT_EQ(s.driver->Attach(s.host.get()), S_OK);
    const TControlTable t = s.state();
    EXPECT_EQ(t.control(5).Max, 3); // "Conv"
    EXPECT_EQ(t.control(12).Value, 2);
    EXPECT_EQ(t.control(1).Max, 7);
    ASSERT_EQ(s.driver->GetOptionsSpec(&description), S_OK);
    EXPECT_TRUE(description.isEmpty());
    ASSERT_EQ(s.driver->Detach(), S_OK);

    // A second object of the same instance finds the table, converter included.
    R8Session again(Model::R8A, true);
    ASSERT_TRUE(again.open(QString(), "Opts"));
    EXPECT_TRUE(again.session->optionsSpec().isEmpty());
    EXPECT_EQ(again.state().control(5).Max, 3);
}

TEST(R8abProtocol, GarbageRepliesNeverCrashOrGrow)
{
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 9);
    const char* fragments[] = {"\r\n", "\n\r", "R8A.", "R8B.", "M", "F", " MHz", "kHz", "@@@@@", "H"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray chunk;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            if (pick(random) == 0)
                chunk += fragments[pick(random)];
            else
                chunk += static_cast<char>(byte(random));
        }
        ASSERT_EQ(s.session->serial()->ReceiveText(QString::fromLatin1(chunk)), S_OK);
        if (i % 100 == 0)
            s.run(100);
    }
    // Still a working driver: it tunes and reads back.
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(9420000), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().contains("F09420000"));
    // Levels stay within the host's meter.
    for (int level : s.host->levels()) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 150);
    }
}

TEST(R8abProtocol, ReplyCutterStaysBoundedOnEndlessText)
{
    TR8AB protocol("Bounded", DriverClock::system());
    for (int i = 0; i < 1000; ++i)
        protocol.receiveText(QString(1000, u'x'));
    // The receive buffer is cut at its limit; a good reply after it is still understood.
    protocol.receiveText("\r\nF10.00000 MHz\r\n");
    EXPECT_EQ(protocol.frequency, 10000000);
}

TEST(R8abProtocol, TwoReceiversKeepTheirOwnReplies)
{
    R8Session one(Model::R8B);
    R8Session two(Model::R8A);
    ASSERT_TRUE(one.open(optionsFor(Model::R8B), "Radio1"));
    ASSERT_TRUE(two.open(optionsFor(Model::R8A), "Radio2"));
    one.host->clear();
    two.host->clear();
    // Halves of two different replies arrive interleaved.
    one.session->serial()->ReceiveText("F 5.9");
    two.session->serial()->ReceiveText("F 7.3");
    one.session->serial()->ReceiveText("5500 MHz\r\n");
    two.session->serial()->ReceiveText("2500 MHz\r\n");
    EXPECT_TRUE(one.host->notified(0, 2, 5955000));
    EXPECT_TRUE(two.host->notified(0, 2, 7325000));
    EXPECT_FALSE(one.host->notified(0, 2, 7325000));
}

TEST(R8abProtocol, UserSettingsAreReadWithCare)
{
    R8Session s(Model::R8B);
    ASSERT_EQ(s.driver->SetInstanceName("Steps"), S_OK);
    kivo::records::RecordWriter w(220);
    w.seek(24 * 1 - 4);
    w.i32(3);  // AM: step 3
    w.seek(24 * 8 - 4);
    w.i32(99); // CW: no such step
    w.seek(216);
    w.u8(1);
    w.zeros(220 - w.offset());
    QFile usr(s.object->userSettingsPath());
    ASSERT_TRUE(usr.open(QIODevice::WriteOnly));
    usr.write(w.finish());
    usr.close();
    ASSERT_TRUE(s.open(optionsFor(Model::R8B), "Steps"));
    EXPECT_TRUE(s.host->notified(0, 8, 1));
    // The status read at connect reports AM, and with it AM's step.
    EXPECT_TRUE(s.host->notified(0, 6, 3));
    s.host->clear();
    ASSERT_EQ(s.command(1, 1, 8), S_OK);
    s.run(500);
    EXPECT_TRUE(s.host->notified(0, 6, 0));
}

TEST(R8abProtocol, StatusRepliesByModel)
{
    struct Case {
        Model model;
        const char* reply;
        QList<std::array<int, 3>> notifications;
    };
    const Case cases[] = {
        // NB wide, AGC fast, antenna 2, preamp, notch on, VFO B, kHz, 0.5 kHz, LSB
        {Model::R8B, "M=:800\r\n", {{1, 9, 3}, {1, 4, 1}, {1, 5, 2}, {1, 3, 1}, {1, 6, 2}, {1, 7, 2}, {2, 10, 2}, {1, 2, 5}, {1, 1, 6}}},
        // the same mode bits with the synchronous detector: AMSL on the R8B, LSB on the R8A
        {Model::R8B, "M2080=\r\n", {{1, 1, 4}}},
        {Model::R8A, "M2080=\r\n", {{1, 1, 4}}},
        {Model::R8A, "M20809\r\n", {{1, 1, 4}}},
        // USB with the detector: AMSU on the R8B, USB (item 3) on the R8A
        {Model::R8B, "M2049=\r\n", {{1, 1, 3}, {1, 5, 3}, {1, 2, 4}}},
        {Model::R8A, "M2049=\r\n", {{1, 1, 3}}},
        {Model::R8, "M201;9\r\n", {{1, 1, 6}, {1, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        R8Session s(c.model);
        ASSERT_TRUE(s.open(optionsFor(c.model)));
        s.host->clear();
        ASSERT_EQ(s.session->serial()->ReceiveText(c.reply), S_OK);
        for (const auto& n : c.notifications)
            EXPECT_TRUE(s.host->notified(n[0], n[1], n[2])) << n[0] << "," << n[1] << "," << n[2];
        EXPECT_TRUE(s.host->messages().contains(QStringLiteral("R8AB PR: RM") + QString(c.reply).mid(1, 5)));
    }
}

TEST(R8abProtocol, ConnectSetsTheLockOnWhateverTheTableHeld)
{
    {
        R8Session s(Model::R8B);
        ASSERT_TRUE(s.open(optionsFor(Model::R8B), "Locked"));
        ASSERT_EQ(s.command(1, 22, 2), S_OK);
        s.run(500);
        ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    }
    R8Session again(Model::R8B);
    ASSERT_TRUE(again.open(QString(), "Locked"));
    EXPECT_EQ(again.state().control(22).Value, 2); // the saved table says "Off"
    EXPECT_EQ(again.writes().mid(0, 4), QStringList({"ID", "PO", "OF", "LO"}));
    EXPECT_TRUE(again.host->notified(0, 14, 422));
    EXPECT_TRUE(again.host->notified(1, 22, 1));
    // The poll follows the lock the receiver has now.
    again.host->clear();
    ASSERT_EQ(again.command(0, 1, 1), S_OK);
    again.run(500);
    EXPECT_TRUE(again.writes().contains("RSS"));
}

TEST(R8abProtocol, RandomRepliesOfEveryClassifiedLength)
{
    // Random contents at exactly the lengths the driver sorts replies by, so the status,
    // frequency, signal and timer decoders all see garbage (random lengths rarely hit them).
    R8Session s(Model::R8B);
    ASSERT_TRUE(s.open(optionsFor(Model::R8B)));
    ASSERT_EQ(s.command(0, 1, 1), S_OK);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 8);
    const int lengths[] = {2, 3, 4, 5, 6, 7, 8, 13, 35};
    for (int i = 0; i < 4000; ++i) {
        QByteArray reply;
        const int n = lengths[pick(random)];
        for (int k = 0; k < n; ++k) {
            char c = static_cast<char>(byte(random));
            if (c == '\r' || c == '\n')
                c = 'H';
            reply += c;
        }
        ASSERT_EQ(s.session->serial()->ReceiveText(QString::fromLatin1(reply + "\r\n")), S_OK);
    }
    for (int level : s.host->levels()) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 150);
    }
    // Every reported item is an item of its control (the R8B's nine modes, at most five
    // filters).
    for (const HostCall& call : s.host->calls()) {
        if (call.type == HostCall::Notify && call.kind == 1 && call.id >= 1 && call.id <= 9) {
            EXPECT_GE(call.value, 1) << "control " << call.id;
            EXPECT_LE(call.value, call.id == 1 ? 9 : 5) << "control " << call.id;
        }
    }
    // Still a working driver.
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(6000000), S_OK);
    s.run(300);
    EXPECT_TRUE(s.writes().contains("F06000000"));
}

TEST(R8abProtocol, SavedTableKeepsItsModelWhenTheIdentificationNamesNone)
{
    {
        R8Session s(Model::R8A);
        ASSERT_TRUE(s.open(optionsFor(Model::R8A), "Unnamed"));
        ASSERT_TRUE(s.session->close()) << qPrintable(s.session->failedStep());
    }
    // The same receiver with a firmware text that names no model; no options once the table
    // exists.
    R8Session again(Model::R8A, false, false, "V2.01");
    ASSERT_TRUE(again.open(QString(), "Unnamed"));
    EXPECT_TRUE(again.host->notified(0, 0, 1));
    EXPECT_EQ(again.session->aboutText().section('\r', 0, 1), "Drake R8A\rFirmware V2.01");
    EXPECT_EQ(again.state().control(1).Max, 7);
    // Item 5 of the R8A's mode list is RTTY.
    again.host->clear();
    ASSERT_EQ(again.command(1, 1, 5), S_OK);
    again.run(500);
    EXPECT_EQ(again.writes().value(0), "M3");
    EXPECT_TRUE(again.host->notified(1, 1, 5));
}

// ---- Paced sequences: what goes out and when ------------------------------------------------

TEST(R8abProtocol, SequencesGoOutPacedAsBefore)
{
    // The receiver answers only at the times a case gives.
    using Case = kivo::drivers::testkit::PacedCase<R8Session>;
    const auto connected = [](R8Session& s) {
        s.releaseAt(s.clock.tickCount() + 200);
        ASSERT_EQ(s.driver->Run(1), S_OK);
        s.run(2000);
    };
    const auto channel = [](int number, int hz) {
        TMemoryChannelRec rec;
        rec.Channel = number;
        rec.Frequency = hz;
        rec.Values = {2, 1, 1, 1, 1, 1, 2, 1, 1};
        return rec;
    };
    const QList<Case> cases = {
        {"connect, no answer: a second ID after 500 ms", nullptr,
         [](R8Session& s, qint64) { ASSERT_EQ(s.driver->Run(1), S_OK); }, 4000,
         {"0 ID\\x0d", "500 ID\\x0d"}},
        {"connect, answer at 200 ms: no second ID", nullptr,
         [](R8Session& s, qint64 start) {
             s.releaseAt(start + 200);
             ASSERT_EQ(s.driver->Run(1), S_OK);
         },
         1500,
         {"0 ID\\x0d", "300 PO\\x0d", "400 OF\\x0d", "500 LO\\x0d", "600 RA\\x0d", "700 T1O\\x0d",
          "800 T1F\\x0d", "900 T2O\\x0d", "1000 T2F\\x0d"}},
        {"connect, answer at 700 ms: a second ID", nullptr,
         [](R8Session& s, qint64 start) {
             s.releaseAt(start + 700);
             ASSERT_EQ(s.driver->Run(1), S_OK);
         },
         2500,
         {"0 ID\\x0d", "500 ID\\x0d", "800 PO\\x0d", "900 OF\\x0d", "1000 LO\\x0d", "1100 RA\\x0d",
          "1200 T1O\\x0d", "1300 T1F\\x0d", "1400 T2O\\x0d", "1500 T2F\\x0d"}},
        {"closing commands", connected, [](R8Session& s, qint64) { ASSERT_EQ(s.driver->Run(0), S_OK); }, 3000,
         {"100 OF\\x0d", "200 LF\\x0d"}},
        {"queued commands, then the closing commands", connected,
         [](R8Session& s, qint64) {
             ASSERT_EQ(s.driver->SetFrequency(7100000), S_OK);
             ASSERT_EQ(s.driver->SetModeIndex(2), S_OK);
             ASSERT_EQ(s.driver->Run(0), S_OK);
         },
         3000,
         {"100 F07100000\\x0d\\x0d", "200 M6\\x0dSO\\x0d", "300 RA\\x0d", "400 OF\\x0d", "500 LF\\x0d"}},
        {"one channel", connected,
         [&](R8Session& s, qint64) { ASSERT_EQ(s.driver->SetMemory(0, channel(5, 7250000).encode()), S_OK); }, 1000,
         {"0 M6\\x0d", "0 SF\\x0d", "0 F07250000\\x0d\\x0d", "0 AS\\x0d", "0 A1\\x0d", "0 W6\\x0d",
          "0 BF\\x0d", "0 NF\\x0d", "0 G0\\x0d", "0 PR\\x0d", "0 005\\x0d"}},
        {"all channels", connected,
         [&](R8Session& s, qint64) {
             QList<TMemoryChannelRec> all(1000);
             for (int c = 0; c < all.size(); ++c)
                 all[c].Channel = c;
             all[3] = channel(3, 6070000);
             all[4] = channel(4, 9500000);
             all[12] = channel(12, 15000000);
             ASSERT_EQ(s.driver->SetAllMemories(encodeChannelArray(all)), S_OK);
         },
         2000,
         {"0 EAY\\x0d", "100 M6\\x0d", "100 SF\\x0d", "100 F06070000\\x0d\\x0d", "100 AS\\x0d", "100 A1\\x0d",
          "100 W6\\x0d", "100 BF\\x0d", "100 NF\\x0d", "100 G0\\x0d", "100 PR\\x0d", "100 003\\x0d",
          "200 M6\\x0d", "200 SF\\x0d", "200 F09500000\\x0d\\x0d", "200 AS\\x0d", "200 A1\\x0d", "200 W6\\x0d",
          "200 BF\\x0d", "200 NF\\x0d", "200 G0\\x0d", "200 PR\\x0d", "200 004\\x0d", "300 M6\\x0d",
          "300 SF\\x0d", "300 F15000000\\x0d\\x0d", "300 AS\\x0d", "300 A1\\x0d", "300 W6\\x0d", "300 BF\\x0d",
          "300 NF\\x0d", "300 G0\\x0d", "300 PR\\x0d", "300 012\\x0d"}},
        // Last: the switch stays in the instance's saved table.
        {"closing commands, receiver switched off",
         [&](R8Session& s) {
             ASSERT_EQ(s.command(ckControl, ctlTurnOffOnExit, 2), S_OK);
             connected(s);
         },
         [](R8Session& s, qint64) { ASSERT_EQ(s.driver->Run(0), S_OK); }, 3000,
         {"100 OF\\x0d", "200 LF\\x0d", "400 PF\\x0d"}},
    };
    kivo::drivers::testkit::checkPacedCases<R8Session>(cases, [] { return std::make_unique<R8Session>(Model::R8B); }, optionsFor(Model::R8B));
}

namespace {

// An R8B that answers the connect's ID at 200 ms, left just after its first contact, while the
// driver still writes the connect's status reads (they run until about 350 ms).
void connectUntilFirstContact(R8Session& s, const char* name)
{
    s.holding = true;
    ASSERT_TRUE(s.attachOnly(name, optionsFor(Model::R8B)));
    const qint64 start = s.clock.tickCount();
    s.releaseAt(start + 200);
    ASSERT_EQ(s.driver->Run(1), S_OK);
    s.holding = false;
    s.runUntil(start + 250);
    ASSERT_TRUE(s.host->notified(ckSystem, snFirstContact, 1));
}

} // namespace

TEST(R8abProtocol, HostCallDuringTheConnectsStatusReadsComesAfterThem)
{
    // The host unlocks the panel while the driver still writes the connect's sequence (which
    // locks it): the host's call follows the sequence, so the panel ends as the host asked.
    R8Session s(Model::R8B);
    ASSERT_NO_FATAL_FAILURE(connectUntilFirstContact(s, "During"));
    ASSERT_EQ(s.command(ckControl, ctlLock, 2), S_OK);
    ASSERT_EQ(s.command(ckSystem, scSignalReports, 1), S_OK);
    s.run(2000);
    EXPECT_EQ(s.state().control(ctlLock).Value, 2);
    EXPECT_FALSE(s.emu.state().locked) << qPrintable(s.writes().join(' '));
    // Unlocked, the driver polls the whole status, not the signal only.
    s.host->clear();
    s.run(1000);
    EXPECT_TRUE(s.writes().contains("RA")) << qPrintable(s.writes().join(' '));
    EXPECT_FALSE(s.writes().contains("RSS")) << qPrintable(s.writes().join(' '));
}

TEST(R8abProtocol, AFrequencyTunedDuringTheConnectsStatusReadsStaysTheReceiversAndTheHosts)
{
    // The host tunes while the driver still writes the connect's status reads (the panel
    // locked, so only the signal is polled afterwards): the tuning goes out after them, and the
    // status the receiver answered before it got the tuning does not tell the host its old
    // frequency again.
    R8Session s(Model::R8B);
    ASSERT_NO_FATAL_FAILURE(connectUntilFirstContact(s, "Tuned"));
    ASSERT_EQ(s.command(ckSystem, scSignalReports, 1), S_OK);
    s.host->clear();
    ASSERT_EQ(s.driver->SetFrequency(7300000), S_OK);
    s.run(2000);
    const QStringList writes = s.writes();
    ASSERT_TRUE(writes.contains("RA")) << qPrintable(writes.join(' '));
    EXPECT_GT(writes.indexOf("F07300000"), writes.indexOf("RA")) << qPrintable(writes.join(' '));
    EXPECT_EQ(s.emu.state().frequencyHz, 7300000);
    for (const Notification& n : s.host->notifications())
        EXPECT_FALSE(n[0] == ckSystem && n[1] == snFrequency && n[2] != 7300000) << n[2];
    std::int32_t hz = 0;
    ASSERT_EQ(s.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 7300000);
    // Once the tuning went out, the receiver's answers count again.
    s.host->clear();
    s.emu.state().frequencyHz = 9580000;
    ASSERT_EQ(s.command(ckControl, ctlLock, 2), S_OK);
    s.run(1000);
    EXPECT_TRUE(s.host->notified(ckSystem, snFrequency, 9580000)) << qPrintable(s.writes().join(' '));
}

TEST(R8abProtocol, AHostCallDuringTheConnectsStatusReadsStillGoesOutWhenTheHostClosesAtOnce)
{
    // The host unlocks the panel while the driver still writes the connect's sequence and
    // closes right after: the call waits behind the sequence, and its commands reach the
    // receiver before the closing ones, although Run(0) came before it ran.
    R8Session s(Model::R8B);
    ASSERT_NO_FATAL_FAILURE(connectUntilFirstContact(s, "Closing"));
    s.host->clear();
    ASSERT_EQ(s.command(ckControl, ctlLock, 2), S_OK);
    ASSERT_EQ(s.driver->Run(0), S_OK);
    s.run(5000);
    const QStringList writes = s.writes();
    const QStringList tail = writes.mid(writes.indexOf("T2F") + 1);
    EXPECT_EQ(tail, (QStringList{"LF", "RA", "OO", "OF", "LF"})) << qPrintable(writes.join(' '));
    EXPECT_FALSE(s.emu.state().locked);
    EXPECT_TRUE(s.host->messages().filter("not attached").isEmpty()) << qPrintable(s.host->messages().join('\n'));
}
