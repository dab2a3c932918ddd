// The driver on a real serial port: the emulator answers as an RX320 on a pseudo-terminal, and
// the host side goes through the host's whole call order (HostSession), opening the port
// through the serial layer with the line settings of the driver's table, with real timers.

#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/port_session.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "drivers/kivo_rx320/rx320_support.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kivo::drivers;
using namespace kivo::drivers::rx320;
using kivo::com::S_OK;
using namespace kivo::drivers::testkit;
using kivo::test::waitUntil;

namespace {

// A radio window's part: the driver object, its host sinks, the host's call order and the
// port between the driver and the receiver. Like the radio window, it answers the first
// contact with Command(0, 0, 1) and Command(0, 1, 1), and checks that the driver takes them.
// The window opens the port with the table's line settings after its first GetState, while it
// pauses after Attach (openPort); what the disconnect wrote leaves before the port closes.
struct Radio : EmulatedRadio<TKivoRX320> {
    Radio(const QString& program, const QStringList& args)
        : EmulatedRadio(program, args)
    {
        link.answersFirstContact = false;
        host.onNotify = FakeHost::echoFirstContact(driver);
    }
    bool open(const QString& instance) { return openPort(instance); }
};

// The commands the emulator received (its --record file), cut by the RX320's command lengths.
QList<QByteArray> recordedCommands(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    QList<QByteArray> out;
    for (qsizetype i = 0; i < all.size();) {
        const char c = all[i];
        const int params = c == 'N' ? 6 : (c == 'A' || c == 'V' || c == 'C') ? 2 : (c == 'M' || c == 'W' || c == 'G') ? 1 : 0;
        out << all.mid(i, params + 2);
        i += params + 2;
    }
    return out;
}

} // namespace

TEST(Rx320EndToEnd, TunesReportsAndSavesThroughARealPort)
{
    const QString record = kivo::test::homeFolder() + "/rx320.bytes";
    Radio radio("rxemu_rx320", {"--signal", "1000", "--record", record});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.open("EndToEnd")) << qPrintable(radio.session.failedStep());
    FakeHost& h = radio.host;
    ASSERT_TRUE(waitUntil([&] { return h.notified(0, 0, 1); })) << "no first contact";
    // The firmware is known once the receiver answered (Run(1) no longer waits for it).
    QString about;
    ASSERT_EQ(radio.driver->GetAboutText(&about), S_OK);
    EXPECT_TRUE(about.startsWith("RX320 Firmware  ER 1.03\rDial Calibration Not Activated\rTen-Tec  RX320 Driver Version "))
        << qPrintable(about);
    EXPECT_EQ(radio.session.serialMode(), 1);
    EXPECT_TRUE(h.notified(0, 2, 10'000'000));

    // Tune, change the mode and a control; the signal comes back: reading 9000 is level 100.
    ASSERT_EQ(radio.driver->SetFrequency(5'955'000), S_OK);
    ASSERT_EQ(radio.driver->SetModeIndex(gmUSB), S_OK);
    ASSERT_EQ(radio.driver->Command(1, ctlAgc, 3), S_OK);
    ASSERT_EQ(radio.driver->Command(1, ctlVolSpkr, 40), S_OK);
    EXPECT_TRUE(waitUntil([&] { return h.levels().contains(100); }));
    std::int32_t hz = 0, generic = 0;
    ASSERT_EQ(radio.driver->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 5'955'000);
    ASSERT_EQ(radio.driver->GetModeIndex(&generic), S_OK);
    EXPECT_EQ(TControlTable::decode(radio.session.state())->modeMap(generic), modeUsb);
    EXPECT_FALSE(h.messages().contains("RX320 PR: Unrecognized"));
    EXPECT_FALSE(h.messages().contains("RX320 PR: Z"));

    const QString ctr = radio.object->controlTablePath();
    QFile::remove(ctr);
    radio.close(true);
    // The emulator has read the disconnect's last command.
    EXPECT_TRUE(waitUntil([&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) && f.readAll().endsWith(bothVolumesCommand(0) + '\r');
    }, 3000));
    radio.emu.stop();

    // The receiver got the commands in full, CRs inside the factors and all.
    const QList<QByteArray> got = recordedCommands(record);
    const auto tuned = tuningFactors({5'955'000, modeUsb, 6000, 0, 0, 0});
    ASSERT_TRUE(tuned);
    EXPECT_TRUE(got.contains(tuneCommand(*tuned) + '\r'));
    EXPECT_TRUE(got.contains("M1\r"));
    EXPECT_TRUE(got.contains("G3\r"));
    EXPECT_TRUE(got.contains(speakerVolumeCommand(40) + '\r'));
    EXPECT_EQ(got.value(0), "?\r");
    EXPECT_EQ(got.mid(got.size() - 3), QList<QByteArray>({lineVolumeCommand(0) + '\r', speakerVolumeCommand(0) + '\r',
                                                          bothVolumesCommand(0) + '\r'}));

    // The disconnect saved the table.
    QString why;
    const auto table = loadControlTableFile(ctr, &why);
    ASSERT_TRUE(table) << qPrintable(ctr + ": " + why);
    EXPECT_EQ(table->Frequency, 5'955'000);
    EXPECT_EQ(table->control(ctlAgc).Value, 3);
    EXPECT_EQ(table->control(ctlMode).Value, modeUsb);
    EXPECT_EQ(table->control(ctlVolSpkr).Value, 40);
}

TEST(Rx320EndToEnd, SilentReceiverGivesTheConnectFailure)
{
    Radio radio("rxemu_rx320", {"--silent"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.open("Silent"));
    EXPECT_TRUE(waitUntil([&] { return radio.host.notified(0, 9, 0); }));
    EXPECT_FALSE(radio.host.notified(0, 0, 1));
    EXPECT_EQ(radio.host.written(), "?\r?\r");
    // The window closes without Run(0): nothing is written, no ".ctr" is saved again.
    radio.close(false);
    EXPECT_EQ(radio.host.written(), "?\r?\r");
}

TEST(Rx320EndToEnd, GarbageFromTheReceiverIsSurvived)
{
    Radio radio("rxemu_rx320", {"--garbage", "--seed", "42"});
    ASSERT_FALSE(radio.device.isEmpty());
    ASSERT_TRUE(radio.open("Garbage"));
    const bool connected = radio.link.outlastGarbage();
    for (int level : radio.host.levels()) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 150);
    }
    radio.close(connected);
}
