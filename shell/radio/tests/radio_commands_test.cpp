// The main window's commands on two Drake R8Bs, each on an emulator's pseudo-terminal: the
// Radio commands open and close the radio windows and make the current radio, keys typed in
// any control of the program and the wheel tune the current radio, a control tagged -999 keeps
// its keys, and the Recall menu follows what the radios leave, tunes the current radio and
// comes back after a restart.

#include "receiver/K4Receiver90LIB_TLB.h"
#include "drivers/kivo_r8ab/kivo_r8ab_class.h"
#include "platform/gui/kivo_application.h"
#include "platform/serial/serial_line.h"
#include "shell/main/k4_main.h"
#include "shell/bases/k4_main_keys.h"
#include "drivers/host/cat_common.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "shell/radio/tests/radio_test_support.h"
#include "shell/radio/tests/rx_dialogs_test_support.h"
#include "tests/support/kivo_test_support.h"
#include "tools/rxemu/testing/emulator_process.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace kivo::radio;
using kivo::rxemu::testing::EmulatorProcess;
using kivo::test::waitUntil;

namespace {

class MainCommandsOnR8Emulator : public testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = kivo::test::programFolder();
        ASSERT_TRUE(test::registerPlugin(folder + "/kivo_r8ab.so"));
        for (int slot : {1, 2}) {
            emus[slot - 1] = std::make_unique<EmulatorProcess>("rxemu_r8", QStringList{"--model", "r8b"});
            const QString device = emus[slot - 1]->device();
            ASSERT_FALSE(device.isEmpty());
            kivo::serial::setDevicePathForPort(slot, device);
            const TReceiverEntry r8b{QStringLiteral("R8B %1").arg(slot), kivo::drivers::r8ab::CLSID_KivoR8AB, "", slot};
            WriteInstalledReceiver(r8b);
            WriteReceiverEntry(AssignedRadioKey(slot), r8b);
        }
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { told << message; });
        ASSERT_NO_FATAL_FAILURE(start());
    }
    void TearDown() override
    {
        stop();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    // The program with a document window holding a button and two edits, one tagged -999.
    void start()
    {
        main = std::make_unique<TKIVO4MF>(QStringList{"kivo4"});
        InstallRadioCommands(*main);
        main->setTuneRadio([this](int slot, int hz, int mode) {
            TRadio* radio = OpenRadio(*main, slot);
            return radio && radio->Tune(hz, mode, true);
        });
        ASSERT_TRUE(waitUntil([&] { return main->startupCompleted(); }));
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        button = new QPushButton("Button", holder);
        plainEdit = new QLineEdit(holder);
        taggedEdit = new QLineEdit(holder);
        taggedEdit->setProperty(kivo::shell::kTagProperty, QVariant(kivo::shell::kKeepKeysTag));
        for (QWidget* w : std::initializer_list<QWidget*>{button, plainEdit, taggedEdit})
            layout->addWidget(w);
        main->mdiArea()->addSubWindow(holder)->show();
    }
    void stop()
    {
        if (main)
            main->close();
        main.reset();
    }
    TRadio* radio(int slot) const { return OpenRadio(*main, slot); }
    QAction* command(int slot) const { return slot == 1 ? main->acRadio1() : main->acRadio2(); }
    void open(int slot)
    {
        command(slot)->trigger();
        ASSERT_NE(radio(slot), nullptr) << qPrintable(told.join('\n'));
        ASSERT_TRUE(waitUntil([&] { return command(slot)->isChecked(); }));
        ASSERT_TRUE(waitUntil([&] { return radio(slot)->connection().connected(); }));
        // The display shows the stored frequency at once; the radio's own report follows.
        ASSERT_TRUE(waitUntil([&] { return radio(slot)->GetFrequency() == 10'000'000; }, 30000))
            << radio(slot)->GetFrequency();
        ASSERT_TRUE(waitUntil([&] { return radio(slot)->frequencyText() == "10,000.000"; }, 30000))
            << qPrintable(radio(slot)->frequencyText());
    }
    // Keys typed into `control` with the focus on it.
    void type(QWidget* control, const QString& keys)
    {
        control->window()->activateWindow();
        control->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == control; }));
        QTest::keyClicks(control, keys);
    }
    void press(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        control->window()->activateWindow();
        control->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == control; }));
        QTest::keyClick(control, key, modifiers);
    }
    void turnWheel(int delta)
    {
        const QPointF at(main->width() / 2.0, main->height() / 2.0);
        QWheelEvent wheel(at, main->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(main.get(), &wheel);
    }
    QStringList recallCaptions() const
    {
        QStringList captions;
        for (int n = 1; n <= 10; ++n)
            if (main->mnuMainRecallItem(n)->isVisible())
                captions << main->mnuMainRecallItem(n)->text();
        return captions;
    }

    std::array<std::unique_ptr<EmulatorProcess>, 2> emus;
    test::OptionsAnswerer options{test::pressOk};
    std::unique_ptr<TKIVO4MF> main;
    QPointer<QPushButton> button;
    QPointer<QLineEdit> plainEdit;
    QPointer<QLineEdit> taggedEdit;
    QStringList told;
};

} // namespace

TEST_F(MainCommandsOnR8Emulator, OpenAndCloseBothRadiosAndTheCurrentRadioFollows)
{
    EXPECT_EQ(main->currentRadio(), 0);
    ASSERT_NO_FATAL_FAILURE(open(1));
    EXPECT_EQ(main->currentRadio(), 1);
    EXPECT_EQ(radio(1)->windowTitle(), "R8B 1");
    ASSERT_NO_FATAL_FAILURE(open(2));
    EXPECT_EQ(main->currentRadio(), 2);

    // Radio 2's close box: its command unchecked, radio 1 current.
    radio(2)->close();
    ASSERT_TRUE(waitUntil([&] { return radio(2) == nullptr; }));
    EXPECT_FALSE(main->acRadio2()->isChecked());
    EXPECT_EQ(main->currentRadio(), 1);

    // The command closes radio 1: no radio is current.
    main->acRadio1()->trigger();
    EXPECT_EQ(radio(1), nullptr);
    EXPECT_FALSE(main->acRadio1()->isChecked());
    EXPECT_EQ(main->currentRadio(), 0);
    // With no radio, keys stay with the control.
    ASSERT_NO_FATAL_FAILURE(type(button, "7"));
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(MainCommandsOnR8Emulator, KeysTypedAnywhereTuneTheCurrentRadio)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    ASSERT_NO_FATAL_FAILURE(open(2));
    ASSERT_EQ(main->currentRadio(), 2);

    // Digits and Enter typed on a button of a document window tune radio 2, not radio 1.
    ASSERT_NO_FATAL_FAILURE(type(button, "7100"));
    EXPECT_EQ(radio(2)->entryText(), "7100");
    ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_Return));
    EXPECT_EQ(radio(2)->frequencyText(), "7,100.000") << qPrintable(radio(2)->frequencyText());
    EXPECT_EQ(radio(1)->frequencyText(), "10,000.000");

    // The decimal separator the main window gave the radio.
    ASSERT_NO_FATAL_FAILURE(type(button, QStringLiteral("6") + main->decimalSeparator() + QStringLiteral("07")));
    EXPECT_EQ(radio(2)->entryText(), QStringLiteral("6") + main->decimalSeparator() + QStringLiteral("07")) << qPrintable(radio(2)->entryText());
    ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_Return));
    EXPECT_EQ(radio(2)->frequencyText(), "6,070.000") << qPrintable(radio(2)->frequencyText());

    // A control tagged -999 keeps its digits; so does an edit of its own.
    ASSERT_NO_FATAL_FAILURE(type(taggedEdit, "123"));
    EXPECT_EQ(taggedEdit->text(), "123");
    ASSERT_NO_FATAL_FAILURE(type(plainEdit, "45"));
    EXPECT_EQ(plainEdit->text(), "45");
    EXPECT_EQ(radio(2)->entryText(), "");

    // Ctrl+U chooses USB on the current radio; Ctrl+B is not the radio's.
    ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_U, Qt::ControlModifier));
    EXPECT_TRUE(waitUntil([&] { return radio(2)->GetModeIndex() == kivo::drivers::gmUSB; })) << radio(2)->GetModeIndex();
    ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_B, Qt::ControlModifier));
    EXPECT_EQ(radio(2)->GetModeIndex(), kivo::drivers::gmUSB);

    // Right steps the current radio up one step.
    const QString before = radio(2)->frequencyText();
    ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_Right));
    EXPECT_NE(radio(2)->frequencyText(), before);
    ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_Left));
    EXPECT_EQ(radio(2)->frequencyText(), before);

    // Radio 1 current again: keys follow.
    main->SetCurrentRadio(1);
    ASSERT_NO_FATAL_FAILURE(type(button, "9580"));
    ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_Return));
    EXPECT_EQ(radio(1)->frequencyText(), "9,580.000");
    EXPECT_EQ(radio(2)->frequencyText(), before);
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}

TEST_F(MainCommandsOnR8Emulator, TheWheelStepsTheCurrentRadioOneStepPerNotch)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    const QString start = radio(1)->frequencyText();
    // A fine wheel's half notch does nothing yet; the second half makes one step down.
    turnWheel(-60);
    EXPECT_EQ(radio(1)->frequencyText(), start);
    turnWheel(-60);
    const QString down = radio(1)->frequencyText();
    EXPECT_NE(down, start);
    // Two notches up at once: two steps, one above the start.
    turnWheel(240);
    const QString up = radio(1)->frequencyText();
    EXPECT_NE(up, start);
    turnWheel(-120);
    EXPECT_EQ(radio(1)->frequencyText(), start);

    // The radio window's own wheel counts the same way.
    const QPointF at(10, 10);
    for (int i = 0; i < 4; ++i) {
        QWheelEvent wheel(at, radio(1)->mapToGlobal(at), QPoint(), QPoint(0, 30), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(radio(1), &wheel);
    }
    EXPECT_EQ(radio(1)->frequencyText(), up);

    // With the focus on a control tagged -999 the wheel is not the radio's.
    taggedEdit->window()->activateWindow();
    taggedEdit->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == taggedEdit; }));
    turnWheel(-120);
    EXPECT_EQ(radio(1)->frequencyText(), up);
}

TEST_F(MainCommandsOnR8Emulator, TheRecallListFollowsTheRadiosTunesTheCurrentOneAndSurvivesARestart)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    EXPECT_FALSE(main->mnuMainRecall()->menuAction()->isVisible()) << "hidden while the list is empty";
    EXPECT_EQ(recallCaptions(), QStringList{});
    for (const char* khz : {"7100", "5955", "9580"}) {
        ASSERT_NO_FATAL_FAILURE(type(button, khz));
        ASSERT_NO_FATAL_FAILURE(press(button, Qt::Key_Return));
    }
    // What the radio left, most recent first.
    ASSERT_TRUE(waitUntil([&] { return recallCaptions().size() == 3; })) << qPrintable(recallCaptions().join('|'));
    EXPECT_EQ(recallCaptions(), (QStringList{"&1      5,955.00", "&2      7,100.00", "&3     10,000.00"}));
    EXPECT_TRUE(main->mnuMainRecall()->menuAction()->isVisible());

    // Recalling entry 3 tunes radio 1 there, and the frequency it left becomes entry 1.
    main->mnuMainRecallItem(3)->trigger();
    EXPECT_EQ(radio(1)->frequencyText(), "10,000.000");
    ASSERT_TRUE(waitUntil([&] { return recallCaptions().value(0) == "&1      9,580.00"; }))
        << qPrintable(recallCaptions().join('|'));
    EXPECT_EQ(recallCaptions(), (QStringList{"&1      9,580.00", "&2      5,955.00", "&3      7,100.00"}));

    // The list comes back after a restart.
    const QList<kivo::shell::TRecallData> kept = main->recallList().entries();
    stop();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(main->recallList().entries(), kept);
    EXPECT_EQ(recallCaptions(), (QStringList{"&1      9,580.00", "&2      5,955.00", "&3      7,100.00"}));

    // The layout opened radio 1 again: a recall tunes it.
    ASSERT_NE(radio(1), nullptr);
    ASSERT_TRUE(waitUntil([&] { return radio(1)->connection().connected(); }));
    ASSERT_TRUE(waitUntil([&] { return radio(1)->frequencyText() == "10,000.000"; }));
    EXPECT_EQ(main->currentRadio(), 1);
    main->mnuMainRecallItem(1)->trigger();
    EXPECT_EQ(radio(1)->frequencyText(), "9,580.000");
    ASSERT_TRUE(waitUntil([&] { return recallCaptions().value(0) == "&1     10,000.00"; }))
        << qPrintable(recallCaptions().join('|'));
    EXPECT_EQ(recallCaptions(), (QStringList{"&1     10,000.00", "&2      5,955.00", "&3      7,100.00"}));

    // With no radio open a recall takes the entry out and tunes nothing; Clear empties the list.
    main->acRadio1()->trigger();
    ASSERT_EQ(radio(1), nullptr);
    EXPECT_EQ(main->currentRadio(), 0);
    main->mnuMainRecallItem(1)->trigger();
    EXPECT_EQ(recallCaptions(), (QStringList{"&1      5,955.00", "&2      7,100.00"}));
    main->mnuMainRecallClear()->trigger();
    EXPECT_EQ(recallCaptions(), QStringList{});
    EXPECT_TRUE(main->recallList().isEmpty());
    EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join('\n'));
}
