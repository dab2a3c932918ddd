// The driver on a real serial port: the emulator answers as an EK890 on a pseudo-terminal, the
// host side opens it through the serial layer with the driver's line settings and runs the
// host's whole call order (HostSession), with real timers.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "drivers/kivo_EK890/kivo_EK890_support.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::ek890;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

namespace {

// A radio window's part: the driver, its host sinks, the port to the receiver and the host's
// call order. The tests answer the first contact themselves.
struct Radio : EmulatedRadio<TKivoEK890> {
    Radio(const QString& program, const QStringList& args)
        : EmulatedRadio(program, args)
    {
        link.answersFirstContact = false;
    }
    // An instance that was used before: its ".usr" exists, so it asks for no bandwidths.
    void usedBefore(const QString& instance)
    {
        ASSERT_EQ(driver->SetInstanceName(instance), S_OK);
        saveUserSettingsFile(object->userSettingsPath(), QByteArray(24, '\0'));
    }
    // The host opens the port with the line settings of the driver's table.
    bool open(const QString& instance)
    {
        const bool ok = openPort(instance);
        const auto table = TControlTable::decode(session.state());
        EXPECT_TRUE(table && table->SerialSettings == defaultTable().SerialSettings);
        return ok;
    }
};

} // namespace

TEST(Ek890EndToEnd, FirstUseTunesReportsAndSavesThroughARealPort)
{
    const QString record = kivo::test::homeFolder() + "/ek890.bytes";
    Radio radio("rxemu_ek890", {"--bandwidths", "06,31,60,80,150", "--level", "5", "--record", record});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.open("EndToEnd")) << qPrintable(radio.session.failedStep());
    FakeHost& h = radio.host;
    // The table came with the receiver's bandwidths, after the host asked again.
    EXPECT_EQ(radio.session.steps().count("GetState=S_OK"), 2);
    const auto table = TControlTable::decode(radio.session.state());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->control(ctlBandwidth).Max, 5);
    EXPECT_EQ(table->control(ctlBandwidth).itemLabel(5), "150");
    ASSERT_TRUE(waitUntil([&] { return h.notified(0, 0, 1); })) << "no first contact";
    EXPECT_TRUE(h.notified(0, 2, 10000000));
    EXPECT_TRUE(radio.session.aboutText().startsWith("EK890\rFirmware not available\rRhode & Schwarz EK890 Driver Version "));
    // The host's answer to the first contact.
    EXPECT_EQ(radio.driver->Command(0, 0, 1), S_OK);
    EXPECT_EQ(radio.driver->Command(0, 1, 1), S_OK);

    // Tune, change the mode and a control; the level comes back while the host wants it.
    ASSERT_EQ(radio.driver->SetFrequency(7100000), S_OK);
    ASSERT_EQ(radio.driver->SetModeIndex(gmLSB), S_OK);
    ASSERT_EQ(radio.driver->Command(1, ctlAgc, 2), S_OK);
    ASSERT_EQ(radio.driver->Command(1, ctlBandwidth, 2), S_OK);
    ASSERT_EQ(radio.driver->Command(1, ctlPassband, 150), S_OK);
    EXPECT_TRUE(waitUntil([&] { return h.levels().contains(40); }));
    EXPECT_TRUE(h.notified(1, 1, 3));
    std::int32_t hz = 0, generic = 0;
    ASSERT_EQ(radio.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 7100000);
    ASSERT_EQ(radio.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(generic, gmLSB);

    const QString usr = radio.object->userSettingsPath();
    const auto saved = radio.link.closeAndReadSavedTable(radio.object->controlTablePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Frequency, 7100000);
    EXPECT_EQ(saved->control(ctlAgc).Value, 2);
    EXPECT_EQ(saved->control(ctlPassband).Value, 150);
    EXPECT_EQ(saved->control(ctlBandwidth).Max, 5);
    EXPECT_TRUE(QFile::exists(usr));

    // What reached the receiver, in its blocks.
    radio.emu.stop();
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const char* block : {"\nFIB?\r", "\nF?\r", "\nF7100000\r", "\nI3\r", "\nR3\r", "\nW31\r", "\nPB150\r", "\nL?\r"})
        EXPECT_TRUE(bytes.contains(block)) << QByteArray(block).toPercentEncoding().toStdString();
}

TEST(Ek890EndToEnd, SilentReceiverGivesTheConnectFailure)
{
    Radio radio("rxemu_ek890", {"--silent"});
    ASSERT_FALSE(radio.device.isEmpty());
    radio.usedBefore("Silent");
    ASSERT_TRUE(radio.open("Silent")) << qPrintable(radio.session.failedStep());
    EXPECT_TRUE(waitUntil([&] { return radio.host.notified(0, 9, 0); }));
    EXPECT_FALSE(radio.host.notified(0, 0, 1));
    EXPECT_EQ(radio.host.written(), "\nF?\r");
    radio.close(false);
}

TEST(Ek890EndToEnd, GarbageFromTheReceiverIsSurvived)
{
    Radio radio("rxemu_ek890", {"--garbage", "--seed", "42"});
    ASSERT_FALSE(radio.device.isEmpty());
    radio.usedBefore("Garbage");
    ASSERT_TRUE(radio.open("Garbage")) << qPrintable(radio.session.failedStep());
    // Connected, the test answers the first contact as the host does.
    const bool connected = radio.link.outlastGarbage([&] { EXPECT_EQ(radio.driver->Command(0, 1, 1), S_OK); });
    radio.close(connected);
}
