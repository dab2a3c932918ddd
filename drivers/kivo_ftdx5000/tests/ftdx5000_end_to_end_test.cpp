// The driver on a real serial port: the emulator answers as an FTDX radio on a
// pseudo-terminal, the host side opens it through the serial layer with the driver's line
// settings, drives the driver in the host's call order and passes bytes both ways, with real
// timers.

#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ftdx5000;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

// A radio window's part: the driver object, the host's sinks and call order, and the port
// between the driver and the radio.
using Radio = EmulatedRadio<TKivoFTDX5000>;

TEST(Ftdx5000EndToEnd, ConnectsTunesReportsAndSavesThroughARealPort)
{
    Radio radio("rxemu_ftdx", {"--model", "ft950", "--signal", "100"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("EndToEnd")) << qPrintable(radio.link.failure());
    FakeHost& h = radio.host;
    EXPECT_EQ(radio.session.serialMode(), 0);
    ASSERT_TRUE(waitUntil([&] { return h.notified(0, 0, 1); })) << "no first contact";
    // The read after the first contact: the emulator's 14.25 MHz in USB.
    EXPECT_TRUE(waitUntil([&] { return h.notified(0, 2, 14250000) && h.notified(1, 1, 2); }));
    QString about;
    ASSERT_EQ(radio.driver->GetAboutText(&about), S_OK);
    EXPECT_TRUE(about.startsWith("Yaesu FTDX5000\rFT950 mode\r")) << qPrintable(about);

    // Tune, change the mode and a control; the radio's own answers confirm them.
    ASSERT_EQ(radio.driver->SetFrequency(7100000), S_OK);
    ASSERT_EQ(radio.driver->SetModeIndex(gmLSB), S_OK);
    ASSERT_EQ(radio.driver->Command(1, 5, 3), S_OK); // attenuator 12 dB
    ASSERT_EQ(radio.driver->SetModeIndex(gmISB), S_OK); // asks the radio for its mode
    EXPECT_TRUE(waitUntil([&] { return h.notified(1, 1, 1); }));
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
    EXPECT_EQ(table->control(5).Value, 3);
    EXPECT_FALSE(h.notified(0, 9, 0));
}

TEST(Ftdx5000EndToEnd, RadioThatIsOffIsSwitchedOnThroughThePort)
{
    Radio radio("rxemu_ftdx", {"--model", "ftdx9000", "--off"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("SwitchedOn")) << qPrintable(radio.link.failure());
    ASSERT_TRUE(waitUntil([&] { return radio.host.notified(0, 0, 1); })) << "no first contact";
    EXPECT_TRUE(waitUntil([&] { return radio.object->protocol() && radio.object->protocol()->modelText().contains("FTDX9000"); },
                          5000));
    EXPECT_TRUE(radio.link.close());
}

TEST(Ftdx5000EndToEnd, SilentRadioGivesTheConnectFailure)
{
    Radio radio("rxemu_ftdx", {"--silent"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Silent")) << qPrintable(radio.link.failure());
    EXPECT_TRUE(waitUntil([&] { return radio.host.notified(0, 9, 0); }));
    EXPECT_FALSE(radio.host.notified(0, 0, 1));
    EXPECT_EQ(radio.host.written(), "PS1;PS1;PS;ID;");
    // After a connect failure the host skips Run(0) and the ".ctr" stays as Attach wrote it.
    EXPECT_TRUE(radio.link.close(true));
}

TEST(Ftdx5000EndToEnd, GarbageFromTheRadioIsSurvived)
{
    Radio radio("rxemu_ftdx", {"--garbage", "--seed", "42"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Garbage")) << qPrintable(radio.link.failure());
    const bool connected = radio.link.outlastGarbage();
    EXPECT_TRUE(radio.link.close(!connected));
}
