// A receiver whose driver the user changes in the set-up wizard, under the same name: the radio
// window opens it with the new driver's controls and line settings on the new receiver's
// emulator, not with what the old driver saved for it.

#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"
#include "drivers/kivo_rx320/kivo_rx320_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/kivo_radio.h"
#include "drivers/host/radio_serial.h"
#include "shell/rxsetup/rx_setup_model.h"
#include "shell/rxsetup/tests/rx_setup_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPointer>

#include <termios.h>

using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;
using namespace kivo::rxsetup;

namespace {

// What a radio window showed of its receiver: the mode items, the table's line settings and the
// line speed the port really has.
struct Opened {
    QStringList modes;
    std::array<std::uint8_t, 7> line {};
    speed_t speed = 0;
    QStringList told;
};

// Opens Radio 1 on `entry` (its port 1 on `device`), waits for the receiver's first answer, notes
// what it shows and closes it.
Opened openRadio1(const kivo::radio::TReceiverEntry& entry, const QString& device)
{
    Opened o;
    kivo::KivoApplication::instance()->setErrorPresenter([&](const QString&, const QString& m) { o.told << m; });
    kivo::serial::setDevicePathForPort(1, device);
    QMainWindow owner;
    TRadioMessages messages;
    QPointer<TRadio> radio = new TRadio(&owner, 1, entry, &messages);
    kivo::radio::TRadioConnection& c = radio->connection();
    if (radio->Ok()) {
        radio->BuildtheForm();
        if (waitUntil([&] { return c.connected(); }, 10000)) {
            for (int k = c.model().Control(1).Min; k <= c.model().Control(1).Max; ++k)
                o.modes << c.model().GetItemLabel(1, k);
            o.line = c.table().SerialSettings.toBytes();
            termios t {};
            if (c.serialPort() && tcgetattr(int(c.serialPort()->port().handle()), &t) == 0)
                o.speed = cfgetospeed(&t);
        } else {
            o.told << "no first answer from the receiver";
        }
    }
    if (radio) {
        radio->Closing = true;
        radio->close();
        waitUntil([&] { return !radio; }, 10000);
    }
    kivo::KivoApplication::instance()->setErrorPresenter({});
    return o;
}

} // namespace

TEST(RxSetupDriverChange, TheNewDriverOpensWithItsOwnControlsAndLineSettings)
{
    ASSERT_TRUE(test::registerBuiltPlugin("kivo_ftdx5000.so"));
    ASSERT_TRUE(test::registerBuiltPlugin("kivo_rx320.so"));
    TRxSetupModel model(TRxSetupKind::Receivers, false);
    model.LoadReceiverClasses();

    // First the receiver is an FTDX5000; the radio has used it and saved its table.
    ASSERT_EQ(model.TakeGrid({{"Shack", QString::fromLatin1(kivo::drivers::ftdx5000::TKivoFTDX5000::info.modelName), "1"}}), std::nullopt);
    model.SaveInstalledReceivers();
    {
        EmulatorProcess ftdx("rxemu_ftdx", {"--model", "ftdx5000"});
        const Opened before = openRadio1(kivo::radio::ReadInstalledReceivers().value(0), ftdx.device());
        ASSERT_TRUE(before.told.isEmpty()) << qPrintable(before.told.join('\n'));
        ASSERT_EQ(before.modes.value(0), "LSB");
        ASSERT_EQ(before.speed, speed_t(B4800));
    }

    // The wizard gives it the RX320 driver under the same name.
    model.LoadInstalledReceivers();
    ASSERT_EQ(model.TakeGrid({{"Shack", QString::fromLatin1(kivo::drivers::rx320::TKivoRX320::info.modelName), "1"}}), std::nullopt);
    const QStringList notes = model.SaveInstalledReceivers();
    EXPECT_EQ(notes.size(), 1) << qPrintable(notes.join('\n'));

    // The RX320 opens with its own modes and its 1200 baud, and answers.
    EmulatorProcess rx320("rxemu_rx320", {});
    const kivo::radio::TReceiverEntry entry = kivo::radio::ReadInstalledReceivers().value(0);
    ASSERT_EQ(entry.ClassID, kivo::drivers::rx320::CLSID_KivoRX320);
    const Opened after = openRadio1(entry, rx320.device());
    EXPECT_TRUE(after.told.isEmpty()) << qPrintable(after.told.join('\n'));
    EXPECT_EQ(after.modes, (QStringList{"AM", "USB", "LSB", "CW"}));
    EXPECT_EQ(after.line[0], 3) << "1200 baud in the table";
    EXPECT_EQ(after.speed, speed_t(B1200));
}
