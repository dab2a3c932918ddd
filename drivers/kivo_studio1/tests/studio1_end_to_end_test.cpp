// The driver on a real serial port: the emulator answers as the Studio 1 program's CAT port on
// a pseudo-terminal (where a user has the virtual serial pair to the program), the host side
// opens it through the serial layer with the driver's line settings and runs the host's whole
// call order (HostSession), with real timers.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"
#include "drivers/kivo_studio1/kivo_studio1_support.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace kivo::drivers;
using namespace kivo::drivers::studio1;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

namespace {

// A radio window's part: the driver, its host sinks, the port to the program and the host's
// call order. The tests answer the first contact themselves.
struct Radio : EmulatedRadio<TKivoStudio1> {
    Radio(const QString& program, const QStringList& args)
        : EmulatedRadio(program, args)
    {
        link.answersFirstContact = false;
    }
    // The host opens the port with the line settings of the driver's table.
    bool open(const QString& instance)
    {
        const bool ok = openPort(instance);
        const auto table = TControlTable::decode(session.state());
        EXPECT_TRUE(table && table->SerialSettings == defaultTable().SerialSettings);
        EXPECT_EQ(session.serialMode(), 0);
        return ok;
    }
};

} // namespace

TEST(Studio1EndToEnd, TunesReportsAndSavesThroughARealPort)
{
    const QString record = kivo::test::homeFolder() + "/studio1.bytes";
    Radio radio("rxemu_studio1", {"--signal", "12", "--record", record});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.open("EndToEnd")) << qPrintable(radio.session.failedStep());
    FakeHost& h = radio.host;
    ASSERT_TRUE(waitUntil([&] { return h.notified(0, 0, 1); })) << "no first contact";
    EXPECT_EQ(radio.driver->Command(0, 0, 1), S_OK);
    EXPECT_EQ(radio.driver->Command(0, 1, 1), S_OK);
    // The poll reads the program's frequency and mode; the signal comes with it.
    EXPECT_TRUE(waitUntil([&] { return h.notified(0, 2, 10000000) && h.notified(1, 1, 1); }));
    EXPECT_TRUE(waitUntil([&] { return h.levels().contains(72); }));

    ASSERT_EQ(radio.driver->SetFrequency(7100000), S_OK);
    ASSERT_EQ(radio.driver->SetModeIndex(gmLSB), S_OK);
    ASSERT_EQ(radio.driver->Command(1, ctlVolume, 64), S_OK);
    // The program's own answers to the poll confirm each setting.
    EXPECT_TRUE(waitUntil([&] { return h.notified(0, 2, 7100000) && h.notified(1, 3, 64); }));
    std::int32_t hz = 0, generic = 0;
    ASSERT_EQ(radio.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 7100000);
    ASSERT_EQ(radio.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(generic, gmLSB);

    const auto saved = radio.link.closeAndReadSavedTable(radio.object->controlTablePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Frequency, 7100000);
    EXPECT_EQ(saved->control(ctlVolume).Value, 64);
    EXPECT_EQ(QFileInfo(radio.object->userSettingsPath()).size(), 48);

    radio.emu.stop();
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("FR;"));
    for (const char* command : {"FA00007100000;", "MD1;", "AG064;", "SM0;", "MD;", "SQ;"})
        EXPECT_TRUE(bytes.contains(command)) << command;
    EXPECT_FALSE(bytes.contains("TX"));
}

TEST(Studio1EndToEnd, SilentProgramGivesTheConnectFailure)
{
    Radio radio("rxemu_studio1", {"--silent"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.open("Silent")) << qPrintable(radio.session.failedStep());
    EXPECT_TRUE(waitUntil([&] { return radio.host.notified(0, 9, 0); }));
    EXPECT_FALSE(radio.host.notified(0, 0, 1));
    EXPECT_EQ(radio.host.written(), "FR;");
    radio.close(false);
}

TEST(Studio1EndToEnd, GarbageFromTheProgramIsSurvived)
{
    Radio radio("rxemu_studio1", {"--garbage", "--seed", "7"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.open("Garbage")) << qPrintable(radio.session.failedStep());
    const bool connected = radio.link.outlastGarbage();
    radio.close(connected);
}
