// The driver on a real serial port: the emulator answers as a Drake receiver on a
// pseudo-terminal, the host side opens it through the serial layer with the driver's line
// settings, drives the driver in the host's call order and passes bytes both ways, with real
// timers.

#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::r8ab;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

// A radio window's part: the driver object, the host's sinks and call order, and the port
// between the driver and the radio.
using Radio = EmulatedRadio<TKivoR8AB>;

TEST(R8abEndToEnd, TunesReportsAndSavesThroughARealPort)
{
    Radio radio("rxemu_r8", {"--model", "r8b", "--signal", "100"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("EndToEnd", optionsSpec())) << qPrintable(radio.link.failure());
    FakeHost& h = radio.host;
    ASSERT_TRUE(waitUntil([&] { return h.notified(0, 0, 1); })) << "no first contact";
    QString about;
    ASSERT_EQ(radio.driver->GetAboutText(&about), S_OK);
    EXPECT_TRUE(about.startsWith("Drake R8B\rFirmware R8B.13\rDrake  R8A R8B Driver Version ")) << qPrintable(about);
    EXPECT_EQ(radio.driver->Command(0, 12, 0), S_OK);
    EXPECT_TRUE(h.notified(0, 12, 300));

    // The status read at connect.
    EXPECT_TRUE(waitUntil([&] { return h.notified(0, 2, 10000000) && h.notified(1, 1, 1); }));
    // Tune and change the mode; the receiver's status and frequency come back.
    ASSERT_EQ(radio.driver->SetFrequency(7100000), S_OK);
    ASSERT_EQ(radio.driver->SetModeIndex(gmLSB), S_OK);
    EXPECT_TRUE(waitUntil([&] { return h.notified(0, 2, 7100000) && h.notified(1, 1, 6); }));
    ASSERT_EQ(radio.driver->Command(1, 4, 1), S_OK); // AGC fast
    ASSERT_EQ(radio.driver->Command(1, 22, 2), S_OK); // lock off: the poll reads the status
    EXPECT_TRUE(waitUntil([&] { return h.notified(1, 4, 1); }));
    // Signal readings while polling: raw 100 is S9 (level 100).
    EXPECT_TRUE(waitUntil([&] { return h.levels().contains(100); }));
    std::int32_t hz = 0, generic = 0;
    ASSERT_EQ(radio.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 7100000);
    ASSERT_EQ(radio.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(generic, gmLSB);

    const auto table = radio.link.closeAndReadSavedTable(radio.object->controlTablePath());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Frequency, 7100000);
    EXPECT_EQ(table->control(4).Value, 1);
    EXPECT_EQ(table->control(22).Value, 2);
}

TEST(R8abEndToEnd, ReceiverOfAnotherModelGivesTheHostANewTable)
{
    // The options offer the R8B; the receiver on the line is an R8A.
    Radio radio("rxemu_r8", {"--model", "r8a"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("OtherModel", optionsSpec())) << qPrintable(radio.link.failure());
    ASSERT_TRUE(waitUntil([&] { return radio.host.notified(0, 0, 1); })) << "no first contact";
    // The host read the table again, once.
    EXPECT_EQ(radio.host.notifications().count({ckSystem, snControlsChanged, 0}), 1);
    EXPECT_EQ(radio.session.steps().count("GetState=S_OK"), 2);
    const TControlTable seen = TControlTable::decode(radio.session.state()).value_or(TControlTable());
    EXPECT_EQ(seen.control(1).Max, 7); // the R8A's seven modes
    EXPECT_EQ(seen.control(1).itemLabel(5), "RTTY");
    EXPECT_EQ(seen.memoryCount(), 440);
    // The host picks RTTY from its new list, and the receiver gets RTTY.
    ASSERT_EQ(radio.driver->Command(1, 1, 5), S_OK);
    EXPECT_TRUE(waitUntil([&] { return radio.host.written().contains("M3\r"); }));
    EXPECT_TRUE(radio.link.close());
}

TEST(R8abEndToEnd, SilentReceiverGivesTheConnectFailure)
{
    Radio radio("rxemu_r8", {"--silent"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Silent", optionsSpec())) << qPrintable(radio.link.failure());
    EXPECT_TRUE(waitUntil([&] { return radio.host.notified(0, 9, 0); }));
    EXPECT_FALSE(radio.host.notified(0, 0, 1));
    EXPECT_EQ(radio.host.written(), "ID\rID\r");
    EXPECT_TRUE(radio.link.close(true));
}

TEST(R8abEndToEnd, GarbageFromTheReceiverIsSurvived)
{
    Radio radio("rxemu_r8", {"--garbage", "--seed", "42"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Garbage", optionsSpec())) << qPrintable(radio.link.failure());
    const bool connected = radio.link.outlastGarbage();
    EXPECT_TRUE(radio.link.close(!connected));
}

// ---- Memory channels on the port ------------------------------------------------------------

namespace {

QList<TMemoryChannelRec> memoriesOf(Radio& radio)
{
    QByteArray all;
    EXPECT_EQ(radio.driver->GetAllMemories(&all), S_OK);
    return decodeChannelArray(all).value_or(QList<TMemoryChannelRec> {});
}

bool readMemories(Radio& radio, int timeoutMs)
{
    radio.host.clear();
    if (radio.driver->Command(0, scReadMemories, 0) != S_OK)
        return false;
    return waitUntil([&] { return radio.host.notified(0, snMemoriesRead, 3); }, timeoutMs);
}

} // namespace

TEST(R8abEndToEnd, ReadsAllThousandChannelsOfAnR8B)
{
    Radio radio("rxemu_r8", {"--model", "r8b", "--channels", "600"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Memories", optionsSpec())) << qPrintable(radio.link.failure());
    ASSERT_TRUE(waitUntil([&] { return radio.host.notified(0, 0, 1); }));
    ASSERT_TRUE(readMemories(radio, 30000));
    const QList<TMemoryChannelRec> channels = memoriesOf(radio);
    ASSERT_EQ(channels.size(), 1001);
    EXPECT_EQ(channels[0].Frequency, 5'000'000);
    EXPECT_EQ(channels[599].Frequency, 5'000'000 + 5'000 * 599);
    EXPECT_EQ(channels[599].Label, "CH599");
    EXPECT_EQ(channels[600].Frequency, -1);
    EXPECT_EQ(channels[999].Channel, 999);
    for (int c = 0; c < 1000; c += 10)
        EXPECT_TRUE(radio.host.notified(0, snMemoryProgress, c)) << c;
}

TEST(R8abEndToEnd, WritesChannelsBackAndReadsThemAgain)
{
    Radio radio("rxemu_r8", {"--model", "r8", "--channels", "4"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("WriteBack", "rg_R8A=N,rg_R8B=N,rg_R8=Y,ck_VHF=N")) << qPrintable(radio.link.failure());
    ASSERT_TRUE(waitUntil([&] { return radio.host.notified(0, 0, 1); }));
    ASSERT_TRUE(readMemories(radio, 10000));
    QList<TMemoryChannelRec> channels = memoriesOf(radio);
    ASSERT_EQ(channels.size(), 101);
    channels[1].Frequency = -1; // emptied
    channels[2].Frequency = 11'955'000;
    channels[50].Channel = 50;
    channels[50].Frequency = 9'410'000;
    channels[50].Values = channels[0].Values;
    ASSERT_EQ(radio.driver->SetAllMemories(encodeChannelArray(channels)), S_OK);
    EXPECT_TRUE(waitUntil([&] { return radio.host.notified(0, snBusy, BusyEnds); }));
    ASSERT_TRUE(readMemories(radio, 10000));
    const QList<TMemoryChannelRec> again = memoriesOf(radio);
    for (int c : {0, 1, 2, 3, 4, 50}) {
        EXPECT_EQ(again[c].Frequency, channels[c].Frequency) << c;
        if (channels[c].Frequency > 0)
            EXPECT_EQ(again[c].Values, channels[c].Values) << c;
    }
}

TEST(R8abEndToEnd, ReceiverThatFallsSilentEndsTheReadingAndPollingReturns)
{
    Radio radio("rxemu_r8", {"--model", "r8a", "--channels", "50", "--silent-after-channels", "20"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Stops", "rg_R8A=Y,rg_R8B=N,rg_R8=N,ck_VHF=N")) << qPrintable(radio.link.failure());
    ASSERT_TRUE(waitUntil([&] { return radio.host.notified(0, 0, 1); }));
    ASSERT_TRUE(readMemories(radio, 10000));
    EXPECT_FALSE(radio.host.messages().filter("reading ended before channel 20").isEmpty());
    EXPECT_EQ(memoriesOf(radio).value(19).Frequency, 5'000'000 + 5'000 * 19);
    // The command timer runs again: the end of the reading goes out through the queue.
    EXPECT_TRUE(waitUntil([&] { return radio.host.written().contains("CTF\r") && radio.host.written().contains("OF\r"); }));
}
