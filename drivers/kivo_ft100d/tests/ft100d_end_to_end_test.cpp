// The driver on a real serial port: the emulator answers as an FT-100D on a pseudo-terminal,
// the host side opens it through the serial layer with the driver's line settings (4800 baud,
// 8N2), drives the driver in the host's call order and passes bytes both ways, with real
// timers.

#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using namespace kivo::drivers;
using namespace kivo::drivers::ft100d;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

// A radio window's part: the driver object, the host's sinks and call order, and the port
// between the driver and the radio.
using Radio = EmulatedRadio<TKIVOFT100D>;

TEST(Ft100dEndToEnd, ConnectsTunesReportsAndSavesThroughARealPort)
{
    Radio radio("rxemu_ft100d", {"--signal", "100"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("EndToEnd")) << qPrintable(radio.link.failure());
    FakeHost& h = radio.host;
    EXPECT_EQ(radio.session.serialMode(), 1);
    ASSERT_TRUE(waitUntil([&] { return h.notified(0, 0, 1); })) << "no first contact";
    // The status read after the first contact: the emulator's 14.25 MHz in USB.
    EXPECT_TRUE(waitUntil([&] { return h.notified(0, 2, 14250000) && h.notified(1, 1, 2); }));
    EXPECT_TRUE(radio.session.aboutText().startsWith("Yaesu FT100D\rYaesu FT-100D Receive Only Driver Version "))
        << qPrintable(radio.session.aboutText());

    // Tune, change the mode and the filter; signal readings while the meter is read.
    ASSERT_EQ(radio.driver->SetFrequency(7100000), S_OK);
    ASSERT_EQ(radio.driver->SetModeIndex(gmLSB), S_OK);
    ASSERT_EQ(radio.driver->Command(1, 2, 3), S_OK); // 0.5 kHz
    // Raw 100 is level 90 on the FT-100D's table.
    EXPECT_TRUE(waitUntil([&] { return h.levels().contains(90); }));
    std::int32_t hz = 0, generic = 0;
    ASSERT_EQ(radio.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 7100000);
    ASSERT_EQ(radio.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(generic, gmLSB);
    // The host's echo reports the frequency, and the status read confirms what the radio has.
    ASSERT_EQ(radio.driver->Command(0, 0, 1), S_OK);
    EXPECT_TRUE(h.notified(0, 2, 7100000));

    const auto table = radio.link.closeAndReadSavedTable(radio.object->controlTablePath());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Frequency, 7100000);
    EXPECT_EQ(table->control(2).Value, 3);
    EXPECT_FALSE(h.notified(0, 9, 0));
}

TEST(Ft100dEndToEnd, SilentRadioGivesTheConnectFailure)
{
    Radio radio("rxemu_ft100d", {"--silent"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Silent")) << qPrintable(radio.link.failure());
    EXPECT_TRUE(waitUntil([&] { return radio.host.notified(0, 9, 0); }));
    EXPECT_FALSE(radio.host.notified(0, 0, 1));
    EXPECT_EQ(radio.host.written(), QByteArray::fromHex("00000001fa 0000000010"));
    EXPECT_TRUE(radio.link.close(true));
}

TEST(Ft100dEndToEnd, GarbageFromTheRadioIsSurvived)
{
    Radio radio("rxemu_ft100d", {"--garbage", "--seed", "42"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.link.open("Garbage")) << qPrintable(radio.link.failure());
    const bool connected = radio.link.outlastGarbage();
    for (int level : radio.host.levels())
        EXPECT_LE(level, 150);
    EXPECT_TRUE(radio.link.close(!connected));
}
