// The receiver dialogs of a radio window on the R8B's emulator: the options the R8 driver offers
// on its first connect, set in the options dialog, and the receiver's properties changed in the
// Receiver Properties dialog; the emulator sees what they set.

#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "drivers/kivo_r8ab/r8ab_support.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/k4_rx_options.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_rxprop.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimeEdit>

using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;
namespace r8ab = kivo::drivers::r8ab;

namespace {

class RadioDialogsOnR8Emulator : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kivo::radio::test::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b", "--vhf", "--record", record});
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        kivo::serial::setDevicePathForPort(1, device);
    }
    void TearDown() override
    {
        closeRadio();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    void openRadio()
    {
        radio = new TRadio(&owner, 1, {"Den", r8ab::CLSID_KivoR8AB, "", 1}, &messages);
        ASSERT_TRUE(radio->Ok()) << qPrintable(told.join('\n'));
        ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString()) << qPrintable(told.join('\n'));
        radio->show();
        ASSERT_TRUE(waitUntil([&] { return radio->connection().connected(); }));
    }
    void closeRadio()
    {
        if (!radio)
            return;
        radio->Closing = true;
        radio->close();
        waitUntil([&] { return !radio; });
    }
    // What the host wrote to the receiver, once the emulator has ended.
    QByteArray written()
    {
        closeRadio();
        emu->stop();
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString record = kivo::test::homeFolder() + "/r8b.bytes";
    std::unique_ptr<EmulatorProcess> emu;
    QMainWindow owner;
    TRadioMessages messages;
    QPointer<TRadio> radio;
    QStringList told;
};

// The row of the grid whose name is `name`; -1 when none is.
int rowOf(const TRxProp& dialog, const QString& name)
{
    for (int r = 0; r < dialog.grid()->rowCount(); ++r)
        if (dialog.grid()->item(r, 0)->text() == name)
            return r;
    return -1;
}

} // namespace

TEST_F(RadioDialogsOnR8Emulator, TheOptionsSetOnTheFirstConnectReachTheDriverAndTheReceiver)
{
    QString caption;
    QStringList choices;
    kivo::radio::test::OptionsAnswerer answer([&](TfrmRxOptions& d) {
        caption = d.windowTitle();
        for (QRadioButton* b : d.panel()->findChildren<QRadioButton*>())
            choices << b->objectName() + (b->isChecked() ? "*" : "");
        d.panel()->findChild<QCheckBox*>("ck_VHF")->click();
        kivo::radio::test::pressOk(d);
    });
    ASSERT_NO_FATAL_FAILURE(openRadio());
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(caption, "R8AB Options") << "the driver's model short name";
    EXPECT_EQ(choices, (QStringList{"rg_R8A", "rg_R8B*", "rg_R8"}));

    // With the converter the antenna control offers it, and the driver sends it.
    TRadioConnection& c = radio->connection();
    EXPECT_EQ(c.model().GetItemLabel(r8ab::ctlAnt, 3), "Conv");
    EXPECT_EQ(c.Command(1, r8ab::ctlAnt, 3), kivo::com::S_OK);
    ASSERT_TRUE(waitUntil([&] { return QFile(record).size() > 0; }));
    // The next connect of the same receiver: its table exists, the driver offers no options.
    closeRadio();
    ASSERT_NO_FATAL_FAILURE(openRadio());
    EXPECT_EQ(answer.answered(), 1) << "no options dialog once the receiver's table exists";
    EXPECT_EQ(radio->connection().model().GetItemLabel(r8ab::ctlAnt, 3), "Conv");
    const QByteArray bytes = written();
    EXPECT_TRUE(bytes.contains("AC\r")) << bytes.toStdString();
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(RadioDialogsOnR8Emulator, ThePropertiesDialogSendsTheChangedPropertiesOnlyOnOK)
{
    kivo::radio::test::OptionsAnswerer options(kivo::radio::test::pressOk);
    ASSERT_NO_FATAL_FAILURE(openRadio());
    auto table = std::make_unique<TPropertiesTable>();
    radio->GetPropertiesTable(*table);
    ASSERT_EQ(PropertyRows(*table).size(), 10u) << "the R8's properties";

    // Changed, then cancelled: nothing goes to the receiver.
    bool ok = true;
    {
        kivo::radio::test::PropertiesAnswerer cancel([&](TRxProp& d) {
            const int relay = rowOf(d, "Timer Relay");
            ok = relay >= 0;
            d.grid()->setCurrentCell(relay, 1);
            d.findChild<QComboBox*>("listBox")->setCurrentIndex(1);
            d.findChild<QPushButton*>("btnCancel")->click();
        });
        radio->showProperties();
        EXPECT_EQ(cancel.answered(), 1);
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(radio->connection().model().Control(r8ab::ctlTimerRelay).Value, 1);

    // The relay on and timer 1 to 06:30, then OK: both go, in control order, and nothing else.
    const int selectedItem = radio->connection().model().SelectedItemControl();
    {
        kivo::radio::test::PropertiesAnswerer edit([&](TRxProp& d) {
            d.grid()->setCurrentCell(rowOf(d, " Timer 1 On"), 1);
            d.findChild<ThvDTPicker*>("dtPicker")->timePicker()->setTime(QTime(6, 30));
            d.grid()->setCurrentCell(rowOf(d, "Timer Relay"), 1);
            d.findChild<QComboBox*>("listBox")->setCurrentIndex(1);
            d.findChild<QPushButton*>("btnClose")->click();
        });
        radio->showProperties();
        EXPECT_EQ(edit.answered(), 1);
    }
    TK4ControlsContainer& model = radio->connection().model();
    EXPECT_EQ(model.Control(r8ab::ctlTimerRelay).Value, 2);
    EXPECT_EQ(model.Control(r8ab::ctlTimer1On).Value & 0xFFFF, (6 << 11) | (30 << 5));
    EXPECT_EQ(model.SelectedItemControl(), selectedItem) << "the window's selections are kept";
    ASSERT_TRUE(waitUntil([&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("T1O0630\r");
    }, 5000));
    const QByteArray bytes = written();
    EXPECT_EQ(bytes.count("TO\r"), 1) << bytes.toStdString();
    EXPECT_EQ(bytes.count("T1O0630\r"), 1);
    EXPECT_LT(bytes.indexOf("TO\r"), bytes.indexOf("T1O0630\r"));
    EXPECT_FALSE(bytes.contains("TE1")) << "timer 1 itself was not changed";
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

// Pictures of both dialogs for a person to look at, at the program's font: taken only when
// KIVO_SCREENSHOT_DIALOGS names a folder for them.
TEST_F(RadioDialogsOnR8Emulator, Screenshots)
{
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIALOGS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set KIVO_SCREENSHOT_DIALOGS to take the pictures";
    kivo::radio::test::OptionsAnswerer options([&](TfrmRxOptions& d) {
        EXPECT_TRUE(d.grab().save(folder + "/rx_options.png"));
        kivo::radio::test::pressOk(d);
    });
    ASSERT_NO_FATAL_FAILURE(openRadio());
    kivo::radio::test::PropertiesAnswerer properties([&](TRxProp& d) {
        EXPECT_TRUE(d.grab().save(folder + "/rx_properties.png"));
        d.grid()->setCurrentCell(rowOf(d, "Timer Relay"), 1);
        EXPECT_TRUE(d.grab().save(folder + "/rx_properties_list.png"));
        d.grid()->setCurrentCell(rowOf(d, " Timer 1 On"), 1);
        EXPECT_TRUE(d.grab().save(folder + "/rx_properties_time.png"));
        d.findChild<QPushButton*>("btnCancel")->click();
    });
    radio->showProperties();
}
