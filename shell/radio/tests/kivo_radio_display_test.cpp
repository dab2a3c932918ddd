// The radio window's displays driven as a listener would: keys, steps, the frequency typed,
// the buttons and menus of the controls. The Drake R8B and R8A on their emulator (which
// records every byte it gets), and the test plug-in, whose table has range controls and a
// group, on a pseudo-terminal.

#include "drivers/common/tests/test_driver.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/KivoMeter.h"
#include "shell/radio/item_menu_columns.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;

namespace {

// Pictures of the window in both displays, "<dir>/<name>-large.png" and "-small.png", when
// KIVO_SCREENSHOT_DIR names a folder.
void pictures(TRadio* radio, const QString& name)
{
    const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    waitUntil([] { return false; }, 500);
    radio->grab().save(QStringLiteral("%1/%2-large.png").arg(dir, name));
    radio->SetDisplayLarge(false);
    radio->adjustSize();
    waitUntil([] { return false; }, 300);
    radio->grab().save(QStringLiteral("%1/%2-small.png").arg(dir, name));
    radio->SetDisplayLarge(true);
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Opens `button`'s menu from the keyboard (Space), moves down to `item` and takes it (Return).
// False when the menu did not open or holds no such item.
bool chooseByKeyboard(QToolButton* button, const QString& item)
{
    bool found = false;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (int i = 0; i < 12 && !(menu->activeAction() && menu->activeAction()->text() == item); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        found = menu->activeAction() && menu->activeAction()->text() == item;
        QTest::keyClick(menu, found ? Qt::Key_Return : Qt::Key_Escape);
    });
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    waitUntil([&] { return !QApplication::activePopupWidget(); });
    return found;
}

// A radio window of radio 1, closed at the end; what the user was told is in `told`.
class RadioPanel : public testing::Test {
protected:
    void SetUp() override
    {
        kivo::KivoApplication::instance()->setErrorPresenter([this](const QString&, const QString& m) { told << m; });
    }
    void TearDown() override
    {
        test::closeRadio(radio);
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }
    template <class T>
    T* widget(const QString& name)
    {
        return radio->findChild<T*>(name);
    }

    QMainWindow owner;
    TRadioMessages messages;
    QPointer<TRadio> radio;
    QStringList told;
};

class RadioPanelOnR8Emulator : public RadioPanel {
protected:
    void SetUp() override
    {
        RadioPanel::SetUp();
        ASSERT_TRUE(test::registerPlugin(kivo::test::programFolder() + "/kivo_r8ab.so"));
    }

    // The window on the emulator of `model`, connected. The R8's "Lock" is on: the receiver's
    // own panel is locked and the window's controls are free. The driver's options name the
    // R8B; another model answering makes the driver change its table, and the window its
    // controls.
    void open(const char* model)
    {
        emu = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", model, "--record", record});
        const QString device = emu->device();
        ASSERT_FALSE(device.isEmpty());
        kivo::serial::setDevicePathForPort(1, device);
        // The R8 offers its options on its first connect: taken as they come.
        options.emplace(test::pressOk);
        radio = new TRadio(&owner, 1, {"Panel", kivo::drivers::r8ab::CLSID_KivoR8AB, "", 1}, &messages);
        ASSERT_TRUE(radio->Ok()) << qPrintable(told.join('\n'));
        ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString());
        radio->resize(420, 300);
        radio->show();
        ASSERT_TRUE(waitUntil([&] { return radio->connection().connected(); }));
    }
    // What the receiver got since the last call.
    QByteArray fresh()
    {
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        const QByteArray news = all.mid(seen);
        seen = all.size();
        return news;
    }
    // Waits until the receiver got `bytes`; what it got meanwhile is in `got`.
    bool receives(const QByteArray& bytes, int ms = 4000)
    {
        return waitUntil(
            [&] {
                got += fresh();
                return got.contains(bytes);
            },
            ms);
    }
    void forget()
    {
        waitUntil([] { return false; }, 300);
        fresh();
        got.clear();
    }
    void type(const QString& keys)
    {
        for (QChar ch : keys)
            QTest::keyClick(radio, ch.toLatin1());
    }
    std::unique_ptr<EmulatorProcess> emu;
    std::optional<test::OptionsAnswerer> options;
    QString record = kivo::test::homeFolder() + "/r8.bytes";
    qsizetype seen = 0;
    QByteArray got;
};

} // namespace

TEST_F(RadioPanelOnR8Emulator, TheR8BIsTunedByTheFrequencyTypedTheStepsAndTheKeys)
{
    ASSERT_NO_FATAL_FAILURE(open("r8b"));
    QSignalSpy recall(&messages, &TRadioMessages::recallAddRequested);
    QSignalSpy notified(&messages, &TRadioMessages::radioNotified);
    forget();

    // 7.3 and Enter: MHz. The old frequency goes to the recall list.
    type("7.3");
    EXPECT_EQ(radio->entryText(), "7.3");
    EXPECT_EQ(widget<QLabel>("lblFrequencyEnter")->text(), "7.3");
    EXPECT_EQ(widget<ThvKivoMeter>("meter")->EnterString(), "7.3");
    QTest::keyClick(radio, Qt::Key_Return);
    ASSERT_TRUE(receives("F07300000\r")) << got.toStdString();
    EXPECT_EQ(radio->entryText(), "");
    EXPECT_TRUE(waitUntil([&] { return radio->frequencyText() == "7,300.000"; })) << qPrintable(radio->frequencyText());
    ASSERT_TRUE(waitUntil([&] { return !recall.isEmpty(); }));
    // 7300 and Enter: the same in kHz; 31 is 31 kHz.
    type("7300");
    QTest::keyClick(radio, Qt::Key_Enter, Qt::KeypadModifier);
    type("31");
    QTest::keyClick(radio, Qt::Key_Return);
    ASSERT_TRUE(receives("F00031000\r")) << got.toStdString();

    // The step menu: 1.0 kHz; both step buttons show it, the frequency its pattern.
    type("9580");
    QTest::keyClick(radio, Qt::Key_Return);
    ASSERT_TRUE(receives("F09580000\r"));
    QAction* kHz = actionNamed(widget<QToolButton>("btnStep")->menu(), "1.0 kHz");
    ASSERT_NE(kHz, nullptr);
    kHz->trigger();
    EXPECT_EQ(widget<QToolButton>("btnStep")->text(), "1.0 kHz");
    EXPECT_EQ(widget<QToolButton>("btnLargeStep")->text(), "1.0 kHz");
    EXPECT_TRUE(actionNamed(widget<QToolButton>("btnLargeStep")->menu(), "1.0 kHz")->isChecked());
    EXPECT_EQ(radio->frequencyText(), "9,580.0");
    forget();
    // Right, Right, Left: one kHz each (the driver may send only the last of them).
    QTest::keyClick(radio, Qt::Key_Right);
    QTest::keyClick(radio, Qt::Key_Right);
    QTest::keyClick(radio, Qt::Key_Left);
    EXPECT_EQ(radio->connection().model().Frequency(), 9581000);
    ASSERT_TRUE(receives("F09581000\r")) << got.toStdString();
    // Keypad + twice: 9 kHz; the up button of the large display, the small display's down.
    QTest::keyClick(radio, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(radio, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(radio->connection().model().StepIndex(), 5);
    EXPECT_EQ(widget<QToolButton>("btnStep")->text(), "9.0 kHz");
    widget<QToolButton>("btnUp")->click();
    ASSERT_TRUE(receives("F09590000\r")) << got.toStdString();
    forget();
    widget<QToolButton>("spinSmallFreqDown")->click();
    ASSERT_TRUE(receives("F09581000\r")) << got.toStdString();
    // The steps end at 10 kHz and at 1 Hz.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(radio, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(radio->connection().model().StepIndex(), 6);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(radio, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(radio->connection().model().StepIndex(), 0);
    EXPECT_EQ(radio->frequencyText(), "9,581.000");
    // The wheel turned away from the listener: a step up.
    QWheelEvent wheel(QPointF(20, 20), radio->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(radio, &wheel);
    ASSERT_TRUE(receives("F09581001\r")) << got.toStdString();

    // Keypad *: the main window recalls its first entry.
    notified.clear();
    QTest::keyClick(radio, Qt::Key_Asterisk, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(notified.cbegin(), notified.cend(),
                           [](const QList<QVariant>& n) { return n.at(0).toInt() == TRadioMessages::RN_RECALLFIRST; });
    }));
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(RadioPanelOnR8Emulator, AShiftClickPastesAPublishedListEntry)
{
    ASSERT_NO_FATAL_FAILURE(open("r8b"));
    QSignalSpy recall(&messages, &TRadioMessages::recallAddRequested);
    forget();
    auto shiftClick = [&] {
        QWidget* target = widget<QLabel>("lblFreq")->isVisible() ? static_cast<QWidget*>(widget<QLabel>("lblFreq"))
                                                                  : widget<ThvKivoMeter>("meter");
        QTest::mouseClick(target, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    };

    // Text that names no published list is not taken, nor is a plain click.
    QGuiApplication::clipboard()->setText("Frequency: 6070 [kHz]\nModulation: SSB\n");
    shiftClick();
    QGuiApplication::clipboard()->setText(
        "Frequency: 12579 [kHz]\nStation: Athens Radio\nModulation: SSB\nTime: 06.00-18.00\n"
        "(C) Klingenfuss Publications\n");
    QTest::mouseClick(widget<ThvKivoMeter>("meter"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(fresh().contains("F06070000")) << got.toStdString();
    EXPECT_TRUE(recall.isEmpty());

    shiftClick();
    ASSERT_TRUE(receives("F12579000\r")) << got.toStdString();
    EXPECT_TRUE(receives("M1\r")) << got.toStdString(); // SSB: upper sideband
    EXPECT_TRUE(waitUntil([&] { return recall.size() == 1; }));
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(RadioPanelOnR8Emulator, WhatIsNoFrequencyIsRefusedWithAMessageAndNeverSent)
{
    ASSERT_NO_FATAL_FAILURE(open("r8b"));
    QStringList logged;
    forget();

    // Not a number: the entry stays for the listener to mend.
    type("7.3.1");
    QTest::keyClick(radio, Qt::Key_Return);
    EXPECT_EQ(radio->entryText(), "7.3.1");
    EXPECT_EQ(radio->entryMessage(), "\"7.3.1\" is not a frequency");
    EXPECT_EQ(radio->statusText(), radio->entryMessage());
    // Esc clears it; Backspace takes the last figure.
    QTest::keyClick(radio, Qt::Key_Escape);
    EXPECT_EQ(radio->entryText(), "");
    type("0");
    QTest::keyClick(radio, Qt::Key_Return);
    EXPECT_EQ(radio->entryMessage(), "The frequency must be above 0");
    EXPECT_EQ(radio->entryText(), "");
    type("9999999999");
    QTest::keyClick(radio, Qt::Key_Return);
    EXPECT_TRUE(radio->entryMessage().contains("above the highest frequency")) << qPrintable(radio->entryMessage());
    EXPECT_EQ(radio->entryText(), "");
    type("5956");
    QTest::keyClick(radio, Qt::Key_Backspace);
    type("5");
    QTest::keyClick(radio, Qt::Key_Return);
    ASSERT_TRUE(receives("F05955000\r")) << got.toStdString();
    EXPECT_EQ(radio->entryMessage(), "");
    // Nothing of the refused entries reached the receiver.
    EXPECT_EQ(got.count("F0"), 1) << got.toStdString();
    EXPECT_FALSE(got.contains("F9")) << got.toStdString();
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(RadioPanelOnR8Emulator, TheR8BsModeFilterAndAgcAreSetFromItsButtonsMenusAndKeys)
{
    ASSERT_NO_FATAL_FAILURE(open("r8b"));
    // The item grid: one button per panel control, none for the properties; no range column.
    QStringList captions;
    for (int c : {1, 2, 3, 4, 5, 6, 7, 9, 22}) {
        auto* b = widget<QToolButton>(QStringLiteral("btnItem%1").arg(c));
        ASSERT_NE(b, nullptr) << c;
        captions << b->text().section(' ', 0, 0);
        EXPECT_TRUE(b->isEnabled()) << c;
    }
    EXPECT_EQ(captions, (QStringList{"Mode", "Filter", "Gain", "AGC", "Ant", "Notch", "VFO", "NB", "Lock"}));
    EXPECT_EQ(widget<QToolButton>("btnItem8"), nullptr); // Timer Relay: a property
    EXPECT_TRUE(widget<QToolButton>("btnMinus")->isHidden());
    EXPECT_TRUE(actionNamed(widget<QToolButton>("btnStep")->menu(), "Properties")->isVisible());
    QStringList modes;
    for (QAction* a : widget<QToolButton>("btnItem1")->menu()->actions())
        modes << a->text();
    EXPECT_EQ(modes, (QStringList{"AM", "AMS", "AMSU", "AMSL", "USB", "LSB", "RTTY", "CW", "FM"}));
    forget();

    // U: USB through the generic mode; then LSB from the Mode button's menu.
    QTest::keyClick(radio, Qt::Key_U);
    ASSERT_TRUE(receives("M1\r")) << got.toStdString();
    actionNamed(widget<QToolButton>("btnItem1")->menu(), "LSB")->trigger();
    ASSERT_TRUE(receives("M2\r")) << got.toStdString();
    EXPECT_TRUE(waitUntil([&] { return widget<QToolButton>("btnItem1")->text() == "Mode LSB"; }))
        << qPrintable(widget<QToolButton>("btnItem1")->text());
    EXPECT_TRUE(actionNamed(widget<QToolButton>("btnItem1")->menu(), "LSB")->isChecked());

    // The filter from the small display's controls menu: its caption follows the choice.
    QMenu* filter = nullptr;
    for (QAction* a : widget<QToolButton>("btnControls")->menu()->actions())
        if (a->menu() && a->menu()->title() == "Filter")
            filter = a->menu();
    ASSERT_NE(filter, nullptr);
    actionNamed(filter, "2.3")->trigger();
    ASSERT_TRUE(receives("W2\r")) << got.toStdString();
    EXPECT_TRUE(waitUntil([&] { return widget<QToolButton>("btnItem2")->text() == "Filter 2.3"; }))
        << qPrintable(widget<QToolButton>("btnItem2")->text());
    EXPECT_EQ(widget<QToolButton>("btnControls")->text(), "Filter 2.3");

    // AGC without the mouse: Space opens the button's menu, Down and Return choose.
    ASSERT_TRUE(chooseByKeyboard(widget<QToolButton>("btnItem4"), "Slow"));
    ASSERT_TRUE(receives("AS\r")) << got.toStdString();
    EXPECT_TRUE(waitUntil([&] { return widget<QToolButton>("btnItem4")->text() == "AGC Slow"; }))
        << qPrintable(widget<QToolButton>("btnItem4")->text());
    // Choosing the item the control has already sends it again.
    forget();
    actionNamed(widget<QToolButton>("btnItem4")->menu(), "Slow")->trigger();
    ASSERT_TRUE(receives("AS\r")) << got.toStdString();
    // Keys on a focused button still tune: the radio's keys stay the radio's.
    widget<QToolButton>("btnItem4")->setFocus();
    QTest::keyClick(widget<QToolButton>("btnItem4"), Qt::Key_C);
    ASSERT_TRUE(receives("M4\r")) << got.toStdString();
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
    type("9.58");
    QTest::keyClick(radio, Qt::Key_Return);
    ASSERT_TRUE(receives("F09580000\r")) << got.toStdString();
    // The reply to a status request sent before the tuning may still report the old frequency.
    waitUntil([] { return false; }, 1000);
    radio->Tune(9580000, 0, false);
    radio->connection().DriverSignal(95);
    pictures(radio, "r8b");
}

TEST_F(RadioPanelOnR8Emulator, TheR8AOffersItsOwnSmallerModeList)
{
    ASSERT_NO_FATAL_FAILURE(open("r8a"));
    ASSERT_TRUE(waitUntil([&] { return widget<QToolButton>("btnItem1") && widget<QToolButton>("btnItem1")->menu()->actions().size() == 7; }));
    QStringList modes;
    for (QAction* a : widget<QToolButton>("btnItem1")->menu()->actions())
        modes << a->text();
    EXPECT_EQ(modes, (QStringList{"AM", "AMS", "USB", "LSB", "RTTY", "CW", "FM"}));
    forget();
    actionNamed(widget<QToolButton>("btnItem1")->menu(), "CW")->trigger();
    ASSERT_TRUE(receives("M4\r")) << got.toStdString();
    QTest::keyClick(radio, Qt::Key_L);
    ASSERT_TRUE(receives("M2\r")) << got.toStdString();
    actionNamed(widget<QToolButton>("btnItem9")->menu(), "Wide")->trigger();
    ASSERT_TRUE(receives("BW\r")) << got.toStdString();
    type("15.07");
    QTest::keyClick(radio, Qt::Key_Return);
    ASSERT_TRUE(receives("F15070000\r")) << got.toStdString();
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

// ---- The test plug-in: range controls, a group, the lock, the LED ------------------------------

namespace {

class RadioPanelOnPty : public RadioPanel {
protected:
    void SetUp() override
    {
        RadioPanel::SetUp();
        ASSERT_TRUE(test::registerPlugin(test::testPluginFile()));
        kivo::serial::setDevicePathForPort(1, receiver.device());
    }
    TRadioServices services()
    {
        TRadioServices s;
        s.createDriver = test::recordingDrivers(driver);
        return s;
    }
    void open(bool waitForContact = true)
    {
        radio = new TRadio(&owner, 1, {"Test", kivo::drivers::test::CLSID_KivoTestReceiver, "", 1}, &messages, services());
        ASSERT_TRUE(radio->Ok());
        ASSERT_EQ(kivo::radio::test::buildRadio(*radio), QString());
        radio->resize(420, 300);
        radio->show();
        if (waitForContact) {
            ASSERT_TRUE(waitUntil([this] { return radio->connection().connected(); }));
        }
    }
    QStringList commands() const { return driver->sequence().filter("Command("); }

    test::TestReceiver receiver;
    kivo::com::ComPtr<test::RecordingDriver> driver;
};

} // namespace

TEST_F(RadioPanelOnPty, KeysBeforeTheFirstContactAreIgnored)
{
    receiver.silent = true;
    ASSERT_NO_FATAL_FAILURE(open(false));
    QTest::keyClick(radio, Qt::Key_7);
    QTest::keyClick(radio, Qt::Key_Right);
    QTest::keyClick(radio, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(radio->entryText(), "");
    EXPECT_EQ(radio->connection().model().StepIndex(), 0);
    EXPECT_TRUE(driver->sequence().filter("SetFrequency").isEmpty());
}

TEST_F(RadioPanelOnPty, RangeControlsAndTheirGroupAreChosenSteppedAndPreset)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TK4ControlsContainer& model = radio->connection().model();
    // The range column: Volume and Squelch are members of Multi, which stands for them.
    auto* group = widget<QToolButton>("btnRange4");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(widget<QToolButton>("btnRange3"), nullptr);
    EXPECT_EQ(widget<QToolButton>("btnRange5"), nullptr);
    EXPECT_EQ(group->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_FALSE(widget<QToolButton>("btnMinus")->isHidden());
    EXPECT_FALSE(widget<QToolButton>("spinSmallAuxUp")->isHidden());

    // The group's button chooses its member shown; plus steps it and sends its value.
    group->click();
    EXPECT_EQ(model.SelectedAnalogControl(), 3);
    EXPECT_TRUE(group->isChecked());
    EXPECT_EQ(group->text(), model.GetDisplayText(3));
    widget<QToolButton>("btnPlus")->click();
    EXPECT_EQ(model.Control(3).Value, 136);
    EXPECT_TRUE(commands().contains("Command(1,3,136)")) << qPrintable(commands().join(' '));
    // Page Up steps it down; the small display's aux spin up again.
    QTest::keyClick(radio, Qt::Key_PageUp);
    EXPECT_TRUE(commands().contains("Command(1,3,128)")) << qPrintable(commands().join(' '));
    EXPECT_EQ(widget<QToolButton>("btnControlsAnalog")->text(), model.GetDisplayText(3));

    // Another member from the group's drop-down: the group shows it, commands go to it.
    QAction* squelch = actionNamed(group->menu(), "Squelch");
    ASSERT_NE(squelch, nullptr);
    squelch->trigger();
    EXPECT_EQ(model.RangeControl(4)->ActiveLink, 2);
    EXPECT_EQ(model.SelectedAnalogControl(), 5);
    EXPECT_EQ(group->text(), model.GetDisplayText(5));
    QTest::keyClick(radio, Qt::Key_PageDown);
    EXPECT_TRUE(commands().contains("Command(1,5,1)")) << qPrintable(commands().join(' '));
    // Choosing sends nothing; a right click asks the driver for the member's preset.
    const int sent = commands().size();
    group->click();
    EXPECT_EQ(commands().size(), sent);
    emit group->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(commands().contains("Command(0,13,5)")) << qPrintable(commands().join(' '));
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
    radio->Tune(5955000, 0, false);
    pictures(radio, "test-receiver");
}

// A control of 25 items: its menus (the small display's submenu, the large display's button)
// show the items in columns of ten, the ticked item marked; the keyboard and the mouse choose
// in the columns as in a menu, and every choice is sent.
TEST_F(RadioPanelOnPty, ALongItemMenuBreaksIntoColumnsOfTen)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QStringList labels;
    for (int k = 1; k <= 25; ++k)
        labels << QStringLiteral("%1 kHz").arg(k * 0.3, 0, 'f', 1);
    driver->onState = [&labels](QByteArray& state) {
        auto t = kivo::drivers::TControlTable::decode(state);
        auto& mode = t->control(1);
        mode.Max = 25;
        for (int k = 1; k <= 25; ++k)
            mode.itemLabel(k) = labels[k - 1];
        mode.Value = 7;
        state = t->encode();
    };
    ASSERT_EQ(driver->events->Notify(0, kivo::drivers::snControlsChanged, 0), kivo::com::S_OK);
    ASSERT_TRUE(waitUntil([&] {
        auto* b = widget<QToolButton>("btnItem1");
        return b && b->menu() && ItemMenuGrid(b->menu());
    }));
    QMenu* small = nullptr;
    for (QAction* a : widget<QToolButton>("btnControls")->menu()->actions())
        if (a->menu() && a->menu()->objectName() == "mnuControl1")
            small = a->menu();
    ASSERT_NE(small, nullptr);
    QMenu* large = widget<QToolButton>("btnItem1")->menu();
    for (QMenu* menu : {small, large}) {
        SCOPED_TRACE(menu == small ? "small display" : "large display");
        TItemMenuGrid* grid = ItemMenuGrid(menu);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->count(), 25);
        // The items stay the menu's actions, in order, the current one ticked.
        int k = 0;
        for (QAction* a : menu->actions()) {
            if (!a->isCheckable())
                continue;
            ++k;
            EXPECT_EQ(a->text(), labels[k - 1]);
            EXPECT_EQ(a->isChecked(), k == 7) << k;
        }
        EXPECT_EQ(k, 25);
    }

    // The large display's menu open: the ticked item (7) has the keyboard; right moves a
    // column (17), down an item (18), Return chooses it.
    QWidget* focused = nullptr;
    QPoint first, eleventh, tenth, twentyFirst;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !ItemMenuGrid(menu))
            return;
        TItemMenuGrid* grid = ItemMenuGrid(menu);
        waitUntil([&] { return grid->current() >= 0; });
        focused = QApplication::focusWidget();
        first = grid->cell(0)->mapTo(menu, QPoint());
        tenth = grid->cell(9)->mapTo(menu, QPoint());
        eleventh = grid->cell(10)->mapTo(menu, QPoint());
        twentyFirst = grid->cell(20)->mapTo(menu, QPoint());
        kivo::test::screenshot(*menu, QStringLiteral("radio_item_menu_columns"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    widget<QToolButton>("btnItem1")->click();
    ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    EXPECT_EQ(focused, ItemMenuGrid(large) ? ItemMenuGrid(large)->cell(6) : nullptr);
    // Items 1, 11 and 21 head their columns, side by side; item 10 ends the first column.
    EXPECT_EQ(first.y(), eleventh.y());
    EXPECT_EQ(first.y(), twentyFirst.y());
    EXPECT_LT(first.x(), eleventh.x());
    EXPECT_LT(eleventh.x(), twentyFirst.x());
    EXPECT_EQ(tenth.x(), first.x());
    EXPECT_GT(tenth.y(), first.y());
    EXPECT_TRUE(commands().contains("Command(1,1,18)")) << qPrintable(commands().join(' '));

    // The mouse: a click on item 23 of the open menu.
    int sent = int(commands().size());
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && ItemMenuGrid(menu))
            QTest::mouseClick(ItemMenuGrid(menu)->cell(22), Qt::LeftButton);
    });
    widget<QToolButton>("btnItem1")->click();
    ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    EXPECT_EQ(commands().mid(sent).filter("Command(1,1,").value(0), "Command(1,1,23)") << qPrintable(commands().join(' '));
    // Choosing in the small display's submenu.
    sent = int(commands().size());
    ItemMenuGrid(small)->choose(3);
    EXPECT_FALSE(small->isVisible());
    EXPECT_EQ(commands().mid(sent).filter("Command(1,1,").value(0), "Command(1,1,4)") << qPrintable(commands().join(' '));
    // Escape closes the menu and chooses nothing; the arrows wrap and stop as a menu's do.
    EXPECT_EQ(TItemMenuGrid::moved(0, Qt::Key_Up, 25, 10), 24);
    EXPECT_EQ(TItemMenuGrid::moved(24, Qt::Key_Down, 25, 10), 0);
    EXPECT_EQ(TItemMenuGrid::moved(3, Qt::Key_Left, 25, 10), 3);
    EXPECT_EQ(TItemMenuGrid::moved(13, Qt::Key_Left, 25, 10), 3);
    EXPECT_EQ(TItemMenuGrid::moved(17, Qt::Key_Right, 25, 10), 24);
    EXPECT_EQ(TItemMenuGrid::moved(23, Qt::Key_Right, 25, 10), 23);
    const int before = int(commands().size());
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            waitUntil([&] { return ItemMenuGrid(menu) && ItemMenuGrid(menu)->current() >= 0; });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
    });
    widget<QToolButton>("btnItem1")->click();
    ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    EXPECT_EQ(commands().size(), before);
    // A short menu stays one column of the toolkit's own.
    EXPECT_EQ(ItemMenuGrid(widget<QToolButton>("btnItem2")->menu()), nullptr);
}

TEST_F(RadioPanelOnPty, TheDriversLockDisablesTheControlsAndStepsAndCanHideTheMeter)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* mode = widget<QToolButton>("btnItem1");
    ASSERT_NE(mode, nullptr);
    // Locked except control 1, meter hidden (a negative value).
    ASSERT_EQ(driver->events->Notify(0, 14, -301), kivo::com::S_OK);
    EXPECT_TRUE(mode->isEnabled());
    EXPECT_FALSE(widget<QToolButton>("btnItem2")->isEnabled());
    EXPECT_FALSE(widget<QToolButton>("btnRange4")->isEnabled());
    for (const char* name : {"btnUp", "btnDown", "btnLargeStep", "btnMinus", "btnPlus", "btnStep", "spinSmallFreqUp"})
        EXPECT_FALSE(widget<QToolButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(widget<QProgressBar>("bar")->isVisibleTo(radio));
    EXPECT_FALSE(widget<ThvKivoMeter>("meter")->MeterOn());
    // Unlocked: all back.
    ASSERT_EQ(driver->events->Notify(0, 14, -401), kivo::com::S_OK);
    EXPECT_TRUE(widget<QToolButton>("btnItem2")->isEnabled());
    EXPECT_TRUE(widget<QToolButton>("btnUp")->isEnabled());
    EXPECT_TRUE(widget<ThvKivoMeter>("meter")->MeterOn());
}

TEST_F(RadioPanelOnPty, TheLedMakesThisTheCurrentRadioAndTheColoursReachTheMeter)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QSignalSpy notified(&messages, &TRadioMessages::radioNotified);
    EXPECT_FALSE(radio->Led());
    QTest::mouseClick(widget<QFrame>("led"), Qt::LeftButton);
    EXPECT_TRUE(radio->Led());
    ASSERT_TRUE(waitUntil([&] {
        return notified.contains(QVariantList{int(TRadioMessages::RN_RADIOACTIVE), qint64(1)});
    }));
    radio->SetLed(false);
    EXPECT_EQ(radio->lblCaption->palette().color(QPalette::WindowText), QColor(Qt::gray));

    radio->SetTextColor(QColor(0x00, 0xFF, 0x80));
    radio->SetLineColor(QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(widget<ThvKivoMeter>("meter")->ColorText(), QColor(0x00, 0xFF, 0x80));
    EXPECT_EQ(widget<ThvKivoMeter>("meter")->ColorLine(), QColor(0x80, 0x80, 0xFF));
    // Auto Mode from the step menu: both menus tick it, the driver is told.
    actionNamed(widget<QToolButton>("btnStep")->menu(), "Auto Mode")->trigger();
    EXPECT_TRUE(actionNamed(widget<QToolButton>("btnLargeStep")->menu(), "Auto Mode")->isChecked());
    EXPECT_TRUE(commands().contains("Command(0,8,1)")) << qPrintable(commands().join(' '));
    // Every control of both displays has a name a screen reader gives.
    for (QToolButton* b : radio->findChildren<QToolButton*>()) {
        if (b->objectName() != "btnClose") {
            EXPECT_FALSE(b->accessibleName().isEmpty() && b->text().isEmpty()) << qPrintable(b->objectName());
        }
    }
}

TEST_F(RadioPanelOnPty, ALevelThatChangesAfterTheWindowIdledIsShown)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ThvKivoMeter* meter = widget<ThvKivoMeter>("meter");
    // The receiver answers a dozen polls with the same level: the window has nothing to do.
    ASSERT_TRUE(waitUntil([&] { return receiver.written.count("S?\r") >= 12; }, 30000)) << receiver.written.toStdString();
    const int idle = meter->Position();
    EXPECT_EQ(idle, receiver.level);
    receiver.level = 120;
    ASSERT_TRUE(waitUntil([&] { return meter->Position() != idle; }, 30000));
    EXPECT_EQ(meter->Position(), 120);
    EXPECT_EQ(meter->SIndex(), ThvKivoMeter::SIndexOf(120));
}

TEST_F(RadioPanelOnPty, TheSameFrequencyReportedAgainTellsTheMainWindowNothingNew)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QSignalSpy tuned(&messages, &TRadioMessages::radioTuned);
    TRadioConnection& c = radio->connection();
    struct Step {
        std::int32_t reported;
        const char* shown;
        int told; // radioTuned so far
    };
    for (const Step& s : {Step{7100000, "7,100.000", 1}, Step{7100000, "7,100.000", 1}, Step{7100000, "7,100.000", 1},
                          Step{7105000, "7,105.000", 2}, Step{7100000, "7,100.000", 3}}) {
        c.RxOnUpdateStatus(kivo::drivers::ckSystem, kivo::drivers::snFrequency, s.reported);
        EXPECT_EQ(radio->frequencyText(), s.shown);
        waitUntil([&] { return tuned.size() >= s.told; }, 10000);
        QCoreApplication::sendPostedEvents(&messages);
        EXPECT_EQ(tuned.size(), s.told) << s.reported;
    }
    // Tuned from the window to the frequency shown: the main window is told again.
    ASSERT_TRUE(radio->Tune(7100000, 0, false));
    EXPECT_TRUE(waitUntil([&] { return tuned.size() == 4; }, 10000));
}
