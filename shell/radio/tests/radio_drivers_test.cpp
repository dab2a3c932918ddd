// Every driver plug-in of the program, opened from the radio window on its receiver's emulator:
// it connects, is tuned from the window, the window shows the frequency and the signal, and it
// closes.

#include "drivers/kivo_EK890/kivo_EK890_class.h"
#include "drivers/kivo_ft100d/kivo_ft100d_class.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "drivers/kivo_studio1/kivo_studio1_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "core/kivo4_settings.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/kivo_radio.h"
#include "drivers/host/radio_serial.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMainWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <termios.h>

using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;

namespace {

struct DriverCase {
    const char* name;      // the receiver's name, also the driver's instance name
    const char* plugin;    // the plug-in file in the program folder
    QUuid classId;
    const char* emulator;
    QStringList emulatorArgs;
    std::array<int, 3> setup; // a control command that makes the receiver report its tuning; kind -1: none
    std::int32_t connectHz; // the frequency the driver reads from the receiver as it connects (0: none);
                            // the user tunes once it is shown
    std::int32_t tuneHz;
    const char* shown;     // how the window's frequency display begins once tuned (the digits
                           // after it follow the step of the receiver's mode)
    bool reportsTuning;    // whether the receiver reports the tuned frequency back
    speed_t baud;          // the line speed of the receiver's table
};

const DriverCase kDrivers[] = {
    {"R8B", "kivo_r8ab.so", kivo::drivers::r8ab::CLSID_KivoR8AB, "rxemu_r8", {"--model", "r8b"}, {1, 22, 2}, 0, 7100000,
     "7,100.000", true, B9600},
    {"RX320", "kivo_rx320.so", kivo::drivers::rx320::CLSID_KivoRX320, "rxemu_rx320", {}, {-1, 0, 0}, 0, 5955000,
     "5,955.000", false, B1200},
    // First use: the table comes with the receiver's bandwidths, after the window asks again.
    {"EK890", "kivo_EK890.so", kivo::drivers::ek890::CLSID_KivoEK890, "rxemu_ek890", {"--bandwidths", "06,31,60,80,150"},
     {-1, 0, 0}, 0, 7100000, "7,100.000", false, B9600},
    {"Studio1", "kivo_studio1.so", kivo::drivers::studio1::CLSID_KivoStudio1, "rxemu_studio1", {}, {-1, 0, 0}, 0, 7100000,
     "7,100.000", true, B4800},
    {"FTDX5000", "kivo_ftdx5000.so", kivo::drivers::ftdx5000::CLSID_KivoFTDX5000, "rxemu_ftdx",
     {"--model", "ftdx5000", "--signal", "120"}, {-1, 0, 0}, 14250000, 7100000, "7,100.00", false, B4800},
    {"FT100D", "kivo_ft100d.so", kivo::drivers::ft100d::CLSID_KIVOFT100D, "rxemu_ft100d", {"--signal", "120"},
     {-1, 0, 0}, 14250000, 7050000, "7,050.0", false, B4800},
};

class RadioWindowOnEmulator : public testing::TestWithParam<DriverCase> {
protected:
    void SetUp() override
    {
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
    }
    void TearDown() override { kivo::KivoApplication::instance()->setErrorPresenter({}); }

    // Registers the case's driver, starts its emulator with its terminal as port 2 and makes
    // Radio 1's window for the receiver there, not yet built.
    void makeRadio(const DriverCase& d)
    {
        ASSERT_TRUE(kivo::radio::test::registerPlugin(kivo::test::programFolder() + "/" + d.plugin));
        emu = std::make_unique<EmulatorProcess>(QLatin1String(d.emulator), d.emulatorArgs);
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        kivo::serial::setDevicePathForPort(2, device);
        radio = new TRadio(&owner, 1, {QLatin1String(d.name), d.classId, "", 2}, &messages);
        ASSERT_TRUE(radio->Ok()) << qPrintable(told.join('\n'));
    }

    QStringList told;
    std::unique_ptr<EmulatorProcess> emu;
    QMainWindow owner;
    TRadioMessages messages;
    // The R8 offers its options on its first connect: taken as they come.
    kivo::radio::test::OptionsAnswerer options {kivo::radio::test::pressOk};
    QPointer<TRadio> radio;
};

} // namespace

TEST_P(RadioWindowOnEmulator, ConnectsIsTunedAndShowsTheFrequency)
{
    const DriverCase& d = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeRadio(d));
    TRadioConnection& c = radio->connection();
    QSignalSpy reported(&c, &TRadioConnection::frequencyReported);
    ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString()) << qPrintable(told.join('\n'));
    radio->show();
    ASSERT_TRUE(waitUntil([&] { return c.connected(); })) << d.name;
    EXPECT_GT(c.model().ControlCount(), 0);
    EXPECT_EQ(radio->statusText(), "Connected");
    if (d.connectHz > 0) {
        ASSERT_TRUE(waitUntil([&] { return reported.contains(QVariantList{d.connectHz}); })) << d.name;
    }
    reported.clear();
    if (d.setup[0] >= 0) {
        ASSERT_EQ(c.Command(d.setup[0], d.setup[1], d.setup[2]), kivo::com::S_OK);
    }
    ASSERT_TRUE(radio->Tune(d.tuneHz, 0, false));
    EXPECT_TRUE(radio->frequencyText().startsWith(QLatin1String(d.shown))) << qPrintable(radio->frequencyText());
    EXPECT_EQ(radio->GetFrequency(), d.tuneHz);
    if (d.reportsTuning) {
        EXPECT_TRUE(waitUntil([&] { return reported.contains(QVariantList{d.tuneHz}); })) << d.name;
    }
    EXPECT_TRUE(radio->frequencyText().startsWith(QLatin1String(d.shown))) << qPrintable(radio->frequencyText());
    EXPECT_TRUE(waitUntil([&] { return radio->LastSignalLevel() > 0; })) << d.name << ": no signal shown";
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));

    radio->Closing = true;
    EXPECT_TRUE(radio->close());
    EXPECT_TRUE(waitUntil([&] { return !radio; }));
}

// With "Use Alt Serial Device" on (as the first start writes it), the alternate port reads the
// table's flow control as the table means it: an XON/XOFF receiver's port has XON/XOFF, not
// RTS/CTS, and one without flow control neither.
TEST_P(RadioWindowOnEmulator, TheAlternatePortHasTheFlowControlOfTheTable)
{
    const DriverCase& d = GetParam();
    kivo::SetUseAltSerialDevice(true);
    ASSERT_NO_FATAL_FAILURE(makeRadio(d));
    TRadioConnection& c = radio->connection();
    ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString()) << qPrintable(told.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return c.connected(); }, 8000)) << d.name;
    ASSERT_NE(c.serialPort(), nullptr);
    const qintptr fd = c.serialPort()->port().handle();
    ASSERT_GE(fd, 0);
    termios line {};
    ASSERT_EQ(tcgetattr(int(fd), &line), 0);
    const int flow = c.table().SerialSettings.FlowControl;
    EXPECT_EQ((line.c_iflag & IXON) != 0, flow == 1) << d.name << ": flow control " << flow;
    EXPECT_EQ((line.c_iflag & IXOFF) != 0, flow == 1) << d.name << ": flow control " << flow;
    EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, flow == 2) << d.name << ": flow control " << flow;
    EXPECT_EQ(cfgetospeed(&line), d.baud) << d.name;
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
    kivo::radio::test::closeRadio(radio);
}

INSTANTIATE_TEST_SUITE_P(EachDriver, RadioWindowOnEmulator, testing::ValuesIn(kDrivers),
                         [](const testing::TestParamInfo<DriverCase>& info) {
                             return kivo::test::caseName(info.index, info.param.name);
                         });

// The R8 driver's options name the R8B, the receiver answers as an R8: the driver says its
// table changed, and the window takes the R8's modes and line settings (7E1) from the table it
// reads again.
TEST(RadioWindowOnR8Emulator, AReceiverOfAnotherModelThanTheOptionsSayGivesItsOwnControlsAndLine)
{
    QStringList told;
    kivo::KivoApplication::instance()->setErrorPresenter([&](const QString&, const QString& m) { told << m; });
    ASSERT_TRUE(kivo::radio::test::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
    EmulatorProcess emu("rxemu_r8", {"--model", "r8"});
    const QString device = emu.device();
    ASSERT_FALSE(device.isEmpty());
    kivo::serial::setDevicePathForPort(1, device);
    QMainWindow owner;
    TRadioMessages messages;
    QStringList log;
    kivo::radio::test::OptionsAnswerer options(kivo::radio::test::pressOk);
    TRadioServices services;
    services.log = [&](const QString& line) { log << line; };
    QPointer<TRadio> radio = new TRadio(&owner, 1, {"Attic", kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1}, &messages, services);
    ASSERT_TRUE(radio->Ok());
    TRadioConnection& c = radio->connection();
    QList<int> modeCounts;
    QObject::connect(&c, &TRadioConnection::tableLoaded, [&] { modeCounts << c.model().Control(1).Max; });
    ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString());
    ASSERT_TRUE(waitUntil([&] { return modeCounts.size() == 2; }));
    // The R8B's nine modes, as the options said, then the receiver's seven.
    EXPECT_EQ(modeCounts, (QList<int>{9, 7}));
    QStringList modes;
    for (int k = c.model().Control(1).Min; k <= c.model().Control(1).Max; ++k)
        modes << c.model().GetItemLabel(1, k);
    EXPECT_EQ(modes, (QStringList{"AM", "AMS", "USB", "LSB", "RTTY", "CW", "FM"}));
    EXPECT_EQ(c.table().SerialSettings.toBytes(), (std::array<std::uint8_t, 7>{6, 3, 0, 2, 0, 1, 1}));
    EXPECT_TRUE(log.contains("Radio 1: the receiver's table changed and was read again"));
    EXPECT_TRUE(log.filter("the new line settings cannot be set").isEmpty()) << qPrintable(log.join('\n'));
    EXPECT_TRUE(c.portOpen());
    EXPECT_TRUE(told.isEmpty());
    radio->Closing = true;
    radio->close();
    kivo::KivoApplication::instance()->setErrorPresenter({});
}

// The R8B's poll cycle against its emulator: while nothing but the poll is in flight the port
// does not wake the window for the answer, the driver reads it at its next tick, and the
// receiver still gets its polls in order, every changed signal still reaches the display, and
// a command the user gives goes out at the next tick with its answer read as it comes.
TEST(RadioWindowOnR8Emulator, WhileOnlyThePollIsInFlightItsAnswerIsReadAtTheNextTick)
{
    QStringList told;
    kivo::KivoApplication::instance()->setErrorPresenter([&](const QString&, const QString& m) { told << m; });
    ASSERT_TRUE(kivo::radio::test::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
    QTemporaryDir dir;
    const QString recorded = dir.filePath("written.bin");
    // A fading signal: every reading differs from the one before.
    EmulatorProcess emu("rxemu_r8", {"--model", "r8b", "--fading", "10", "--record", recorded});
    const QString device = emu.device();
    ASSERT_FALSE(device.isEmpty());
    kivo::serial::setDevicePathForPort(1, device);
    QMainWindow owner;
    TRadioMessages messages;
    kivo::radio::test::OptionsAnswerer options(kivo::radio::test::pressOk);
    QPointer<TRadio> radio = new TRadio(&owner, 1, {"R8B", kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1}, &messages);
    ASSERT_TRUE(radio->Ok());
    TRadioConnection& c = radio->connection();
    ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString()) << qPrintable(told.join('\n'));
    radio->show();
    ASSERT_TRUE(waitUntil([&] { return c.connected(); }));
    ASSERT_NE(c.serialPort(), nullptr);
    kivo::serial::SerialPort& port = c.serialPort()->port();
    const auto written = [&] {
        QFile f(recorded);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Once the connect's reads are done, only the poll is in flight: the port holds.
    ASSERT_TRUE(waitUntil([&] { return !port.readWakeups(); }));
    const qsizetype holdingFrom = written().size();
    QList<int> shown;
    QObject::connect(&c, &TRadioConnection::signalLevel, [&](int level) { shown << level; });
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 8; }));
    // The fading levels, each shown as the receiver gave it.
    EXPECT_GE(QSet<int>(shown.begin(), shown.end()).size(), 2) << "no changed signal reached the display";
    EXPECT_EQ(radio->LastSignalLevel(), shown.last());
    // What the receiver got meanwhile: polls, in order, nothing else.
    const QByteArray polls = written().mid(holdingFrom);
    ASSERT_GE(polls.size(), 4 * 7);
    EXPECT_EQ(polls, QByteArray("RSS\r").repeated(polls.size() / 4)) << polls.toStdString();

    // The user tunes: the port wakes for every byte again at once, the command goes out at the
    // next tick, and after it only the poll is in flight again.
    ASSERT_TRUE(radio->Tune(7100000, 0, false));
    EXPECT_TRUE(port.readWakeups());
    const qsizetype tunedAt = written().size();
    ASSERT_TRUE(waitUntil([&] { return written().mid(tunedAt).contains("F07100000\r"); }));
    const QByteArray afterTune = written().mid(tunedAt);
    EXPECT_TRUE(afterTune.startsWith("F07100000\r") || afterTune.startsWith("RSS\rF07100000\r")) << afterTune.toStdString();
    EXPECT_TRUE(waitUntil([&] { return !port.readWakeups(); }));
    EXPECT_EQ(radio->GetFrequency(), 7100000);

    // Signal reports off: nothing but the poll was in flight, and now nothing is: every byte
    // wakes the window again.
    ASSERT_EQ(c.Command(kivo::drivers::ckSystem, kivo::drivers::scSignalReports, 0), kivo::com::S_OK);
    EXPECT_TRUE(port.readWakeups());
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
    radio->Closing = true;
    radio->close();
    EXPECT_TRUE(waitUntil([&] { return !radio; }));
    kivo::KivoApplication::instance()->setErrorPresenter({});
}
