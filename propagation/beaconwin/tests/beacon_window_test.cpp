// The beacon window through its commands: the monitor commands with their dialogs and "Use
// Last Setting", the configuration, a beacon list that cannot be read, and the window's place
// in the main window (a Beacons command nobody can reach, the slot's tool command).

#include "propagation/beaconwin/kivo_beacons.h"

#include "platform/gui/kivo_application.h"
#include "platform/registry/registry.h"
#include "propagation/beaconwin/beacon_command.h"
#include "propagation/beaconwin/beacon_select.h"
#include "propagation/beaconwin/beacons_config_form.h"
#include "propagation/beaconwin/checked_combo_box.h"
#include "propagation/beaconwin/matrix_select.h"
#include "propagation/beaconwin/tests/beacon_window_test_support.h"
#include "propagation/beacons/beacon_container.h"
#include "shell/main/k4_main.h"
#include "tests/support/kivo_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo::propagation;
using kivo::propagation::test::DialogAnswers;

namespace {

// Each test opens one floating beacon window on an 800x600 main window. Error messages are
// collected in errors, and dialogs are answered from answers.
class BeaconWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Collecting errors lets tests count them; the missing-list test expects exactly one.
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { errors << message; });
        owner.resize(800, 600);
    }
    void TearDown() override
    {
        // window is null when a test never opened it or reset it after Close; deleting null does
        // nothing.
        delete window;
        // Clears the presenter so that no later test writes into this fixture's destroyed list.
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    TBeacons* open(const QString& folder)
    {
        // folder is where the beacon list is read from. answers.runner() hands each dialog the
        // window opens to the next answer queued with answers.add, and answers.shown() counts
        // those dialogs.
        window = new TBeacons(&owner, folder, kivo::test::homeFolder() + QStringLiteral("/User/"), answers.runner());
        window->setFloating(true);
        window->resize(320, 240);
        window->show();
        return window;
    }

    QMainWindow owner;
    TBeacons* window = nullptr;
    DialogAnswers answers;
    QStringList errors;
};

// An answer that accepts the dialog as it stands.
int accept(QDialog&)
{
    return QDialog::Accepted;
}

TEST_F(BeaconWindow, MenuOffersTheCommandsInOrder)
{
    open(test::writeBeaconList());
    EXPECT_EQ(window->windowTitle(), "Beacons");
    EXPECT_EQ(window->objectName(), "frmBeac");
    EXPECT_EQ(window->btnMenu->text(), "Menu");
    EXPECT_EQ(window->btnMenu->menu(), window->mnuBeacons);
    EXPECT_EQ(window->Label1->parentWidget(), window->pnlLarge);
    QStringList items;
    for (QAction* item : window->mnuBeacons->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(items, QStringList({"Monitor Frequencies", "Monitor Locations", "Monitor Matrix", "-", "Use Last Setting",
                                  "Configure", "Close"}));
    // With a readable list, every command starts enabled.
    for (QAction* item : window->mnuBeacons->actions())
        EXPECT_TRUE(item->isSeparator() || item->isEnabled()) << item->text().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    kivo::propagation::test::screenshot(*window, QStringLiteral("beacon-window.png"));
    // Pops the menu up under the button to take its picture, then hides it so it does not stay
    // open for later steps.
    window->mnuBeacons->popup(window->btnMenu->mapToGlobal(QPoint(0, window->btnMenu->height())));
    kivo::propagation::test::screenshot(*window->mnuBeacons, QStringLiteral("beacon-window-menu.png"));
    window->mnuBeacons->hide();
}

TEST_F(BeaconWindow, OkStoresTheSelectionAndChecksTheCommand)
{
    open(test::writeBeaconList());
    // All five bands are on by default: Ok with 17 m off.
    answers.add([](QDialog& d) {
        auto& select = static_cast<TBeaconSelect&>(d);
        EXPECT_EQ(select.Items().size(), 5);
        // Item 1 is 18.1 MHz, the 17 m band.
        select.cbSelect->setChecked(1, false);
        return int(QDialog::Accepted);
    });
    window->acFrequencyScan->trigger();
    EXPECT_TRUE(window->acFrequencyScan->isChecked());
    for (QAction* other : {window->acLocationScan, window->acMatrixScan, window->acBeaconConfig,
                           window->acUseLastSetting, window->acClose})
        EXPECT_FALSE(other->isEnabled()) << other->text().toStdString();
    const auto stored = test::storedBeaconConfig();
    ASSERT_TRUE(stored);
    // Only band byte 1 was cleared, and the stored record matches the container's own config.
    EXPECT_EQ(stored->MonitorBands, (std::array<std::uint8_t, 5>{1, 0, 1, 1, 1}));
    EXPECT_EQ(window->container().GetConfig(), *stored);

    // Unchecking asks nothing and gives the other commands back.
    window->acFrequencyScan->trigger();
    EXPECT_FALSE(window->acFrequencyScan->isChecked());
    // shown() stays at 1, proving that the second trigger asked nothing.
    EXPECT_EQ(answers.shown(), 1);
    for (QAction* other : {window->acLocationScan, window->acMatrixScan, window->acBeaconConfig,
                           window->acUseLastSetting, window->acClose})
        EXPECT_TRUE(other->isEnabled()) << other->text().toStdString();

    // The places of the active beacons; the matrix on the stored bytes.
    answers.add([](QDialog& d) {
        auto& select = static_cast<TBeaconSelect&>(d);
        EXPECT_EQ(select.windowTitle(), "Select Beacon Locations");
        EXPECT_EQ(select.cbSelect->itemText(test::kOnly15m), "Kenya");
        select.cbSelect->setChecked(test::kOnly15m, true);
        return int(QDialog::Accepted);
    });
    // Triggered twice: once to check with Ok, then again to uncheck, so the matrix command is
    // enabled for the next step.
    window->acLocationScan->trigger();
    window->acLocationScan->trigger();
    answers.add([](QDialog& d) {
        auto& matrix = static_cast<TMatrixSelect&>(d);
        // Tag 321 is column 3 of beacon 11. The check below places it at byte 6 * kOnly15m + 3,
        // which is 69 for beacon 11.
        matrix.boxOfTag(321)->setChecked(true);
        return int(QDialog::Accepted);
    });
    window->acMatrixScan->trigger();
    const auto after = test::storedBeaconConfig();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->MonitorLocations[test::kOnly15m], 1);
    EXPECT_EQ(after->MonitorMatrix[6 * test::kOnly15m + 3], 1);
    // Exactly one matrix byte is 1, so the matrix starts with nothing chosen.
    EXPECT_EQ(std::count(after->MonitorMatrix.begin(), after->MonitorMatrix.end(), 1), 1);
    EXPECT_TRUE(window->acMatrixScan->isChecked());
}

TEST_F(BeaconWindow, CancelLeavesTheSettingsAndTheCommand)
{
    TBeaconConfigRec before = TBeaconConfigRec::Defaults();
    // A non-default location flag makes any overwrite by a cancelled dialog visible.
    before.MonitorLocations[2] = 1;
    test::storeBeaconConfig(before);
    open(test::writeBeaconList());
    for (QAction* command : {window->acFrequencyScan, window->acLocationScan, window->acMatrixScan}) {
        // Each answer changes every item, or checks matrix box (0, 0), before rejecting. Anything
        // stored from the dialog would therefore show up.
        answers.add([](QDialog& d) {
            if (auto* select = qobject_cast<TBeaconSelect*>(&d))
                for (int i = 0; i < select->cbSelect->count(); ++i)
                    select->cbSelect->setChecked(i, !select->cbSelect->isChecked(i));
            if (auto* matrix = qobject_cast<TMatrixSelect*>(&d))
                matrix->box(0, 0)->setChecked(true);
            return int(QDialog::Rejected);
        });
        command->trigger();
        EXPECT_FALSE(command->isChecked()) << command->text().toStdString();
        for (QAction* any : window->findChildren<QAction*>())
            EXPECT_TRUE(any->isEnabled()) << any->text().toStdString();
    }
    EXPECT_EQ(answers.shown(), 3);
    // Neither the stored record nor the container changed after the three cancels.
    EXPECT_EQ(test::storedBeaconConfig(), before);
    EXPECT_EQ(window->container().GetConfig(), before);
}

TEST_F(BeaconWindow, UseLastSettingChecksAtOnceAndHoldsTheOthersUntilUnchecked)
{
    open(test::writeBeaconList());
    window->acUseLastSetting->trigger();
    EXPECT_TRUE(window->acUseLastSetting->isChecked());

    window->acMatrixScan->trigger();
    EXPECT_EQ(answers.shown(), 0);
    EXPECT_TRUE(window->acMatrixScan->isChecked());
    for (QAction* other : {window->acFrequencyScan, window->acLocationScan, window->acBeaconConfig,
                           window->acUseLastSetting, window->acClose})
        EXPECT_FALSE(other->isEnabled()) << other->text().toStdString();
    // A disabled command does nothing, even if something runs its handler.
    window->acFrequencyScanExecute();
    EXPECT_FALSE(window->acFrequencyScan->isChecked());

    window->acMatrixScan->trigger();
    EXPECT_FALSE(window->acMatrixScan->isChecked());
    for (QAction* any : window->findChildren<QAction*>())
        EXPECT_TRUE(any->isEnabled()) << any->text().toStdString();
    EXPECT_TRUE(window->acUseLastSetting->isChecked());
    // Nothing was chosen, so nothing was stored.
    EXPECT_FALSE(test::storedBeaconConfig());

    window->acUseLastSetting->trigger();
    EXPECT_FALSE(window->acUseLastSetting->isChecked());
    window->acLocationScan->trigger();
    // Once Use Last Setting is unchecked, the location command asks again.
    EXPECT_EQ(answers.shown(), 1);
}

TEST_F(BeaconWindow, ConfigureStoresWhatTheDialogGivesBack)
{
    open(test::writeBeaconList());
    answers.add([](QDialog& d) {
        auto& form = static_cast<TFormBeaconsConfig&>(d);
        // Scan mode starts disabled. The schedule box is clicked before the scan mode is set.
        EXPECT_FALSE(form.cbScanMode->isEnabled());
        form.cbRadio->setCurrentIndex(1);
        form.ckSchedule->click();
        form.cbScanMode->setCurrentIndex(TBeaconConfigRec::kScanMatrix);
        form.dtStartTime->setTime(QTime(6, 0));
        return int(QDialog::Accepted);
    });
    window->acBeaconConfig->trigger();
    auto stored = test::storedBeaconConfig();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->PreferredRadio, TBeaconConfigRec::kRadio1);
    EXPECT_TRUE(stored->ScheduleRecording);
    EXPECT_EQ(stored->ScanMode, TBeaconConfigRec::kScanMatrix);
    // StartTime is stored as a fraction of a day: 6:00 is 6 / 24 = 0.25.
    EXPECT_DOUBLE_EQ(stored->StartTime, 0.25);
    EXPECT_TRUE(window->container().Scheduled());

    // Cancel writes nothing; the next dialog starts from what was stored.
    answers.add([&](QDialog& d) {
        auto& form = static_cast<TFormBeaconsConfig&>(d);
        // The second dialog opens on the record stored by the first; its radio change is then
        // rejected.
        EXPECT_EQ(form.Config(), *stored);
        form.cbRadio->setCurrentIndex(2);
        return int(QDialog::Rejected);
    });
    window->acBeaconConfig->trigger();
    EXPECT_EQ(test::storedBeaconConfig(), stored);
}

TEST_F(BeaconWindow, MissingListKeepsTheSettingsAndDisablesMonitoring)
{
    TBeaconConfigRec before = TBeaconConfigRec::Defaults();
    before.PreferredRadio = TBeaconConfigRec::kRadio2;
    test::storeBeaconConfig(before);
    // The NoList folder holds no BEACONS1.CSV, so opening reports one error that names it.
    open(kivo::test::homeFolder() + QStringLiteral("/NoList/"));

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("BEACONS1.CSV")) << errors[0].toStdString();
    EXPECT_EQ(window->container().GetConfig(), before);
    for (QAction* monitor : {window->acFrequencyScan, window->acLocationScan, window->acMatrixScan})
        EXPECT_FALSE(monitor->isEnabled()) << monitor->text().toStdString();
    for (QAction* other : {window->acBeaconConfig, window->acUseLastSetting, window->acClose})
        EXPECT_TRUE(other->isEnabled()) << other->text().toStdString();

    // Configure still works, on the settings' own key.
    answers.add([](QDialog& d) {
        static_cast<TFormBeaconsConfig&>(d).ckSynch->setChecked(true);
        return accept(d);
    });
    window->acBeaconConfig->trigger();
    const auto stored = test::storedBeaconConfig();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->SynchronizeClock);
    EXPECT_EQ(stored->PreferredRadio, TBeaconConfigRec::kRadio2);
    // No "Beacons" key was created in the current user's registry.
    EXPECT_FALSE(kivo::registry::Registry::currentUser().keyExists(kivo::registry::KeyPath("Beacons")));
    // Configure adds no further error.
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(BeaconWindow, OnlineStateAndOpenRadiosReachTheContainer)
{
    open(test::writeBeaconList());
    window->SetOnline(true);
    EXPECT_TRUE(window->Online());
    EXPECT_TRUE(window->container().Online());
    // The two open-radio flags combine to 6.
    window->SetOpenRadios(std::uint8_t(TBeaconContainer::kRadio1Open | TBeaconContainer::kRadio2Open));
    EXPECT_EQ(window->container().OpenRadios(), 6);
}

TEST_F(BeaconWindow, CloseWithoutAnOwnersCommandClosesTheWindow)
{
    open(test::writeBeaconList());
    QPointer<TBeacons> alive = window;
    window->acClose->trigger();
    // Close destroys the window later, so the test waits for the QPointer to clear. It then resets
    // window so that TearDown does not delete it a second time.
    EXPECT_TRUE(kivo::test::waitUntil([&] { return alive.isNull(); }));
    window = nullptr;
}

// ------------------------------------------------------------------ in the main window

class BeaconsInMainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        kivo::KivoApplication::instance()->setErrorPresenter(
            [this](const QString&, const QString& message) { errors << message; });
        // Builds the full main window with no arguments, adds the beacon command, and waits until
        // startup completes.
        main = std::make_unique<TKIVO4MF>(QStringList{});
        InstallBeaconCommand(*main);
        ASSERT_TRUE(kivo::test::waitUntil([this] { return main->startupCompleted(); }));
    }
    void TearDown() override
    {
        // Closes the main window before destroying it.
        if (main)
            main->close();
        main.reset();
        kivo::KivoApplication::instance()->setErrorPresenter({});
    }

    std::unique_ptr<TKIVO4MF> main;
    QStringList errors;
};

TEST_F(BeaconsInMainWindow, TheBeaconsCommandIsHiddenAndDisabled)
{
    QAction* beacons = main->findChild<QAction*>(QStringLiteral("acBeacons"));
    ASSERT_TRUE(beacons);
    EXPECT_EQ(beacons, main->acBeacons());
    EXPECT_EQ(beacons->text(), "Beacons");
    EXPECT_EQ(beacons->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F10));
    EXPECT_FALSE(beacons->isVisible());
    EXPECT_FALSE(beacons->isEnabled());
    // After the Recorder in the View menu.
    QMenu* view = main->findChild<QMenu*>(QStringLiteral("mnuView"));
    ASSERT_TRUE(view);
    const QList<QAction*> items = view->actions();
    // The Beacons command sits directly after the Recorder.
    EXPECT_EQ(items.indexOf(beacons), items.indexOf(main->acRecorder()) + 1);

    // Its key reaches nothing, and the layout never reopens the window.
    main->activateWindow();
    // Neither the key nor a direct trigger opens a window, so OpenBeacons still gives null.
    QTest::keyClick(main.get(), Qt::Key_F10, Qt::ControlModifier);
    beacons->trigger();
    EXPECT_FALSE(OpenBeacons(*main));
    // Asking the layout to open "frmBeac" gives kNoSlot.
    EXPECT_EQ(main->OpenToolWindow(true, QStringLiteral("frmBeac")), TKIVO4MF::kNoSlot);
    EXPECT_FALSE(OpenBeacons(*main));
    EXPECT_FALSE(beacons->isVisible());
    EXPECT_FALSE(beacons->isEnabled());
}

TEST_F(BeaconsInMainWindow, TheSlotsCommandOpensAndClosesTheWindow)
{
    // The main window is online before the tool command runs, so the window opens online.
    main->setOnline(true);
    main->ToolCommand(TKIVO4MF::slotBeacons);
    TBeacons* beacons = OpenBeacons(*main);
    ASSERT_TRUE(beacons);
    EXPECT_EQ(main->toolWindow(TKIVO4MF::slotBeacons), beacons);
    EXPECT_TRUE(beacons->Online());
    // No radios are open, so the container reports 0.
    EXPECT_EQ(beacons->container().OpenRadios(), 0);
    EXPECT_EQ(beacons->container().OutputFolder(), main->userFolder());
    // The list the suite ships: every beacon is heard somewhere, so all three can be monitored.
    EXPECT_TRUE(beacons->container().BeaconsLoaded());
    for (const TBeaconRec& beacon : beacons->container().Beacons())
        EXPECT_EQ(beacon.Active, 1) << beacon.Call.toStdString();
    for (QAction* monitor : {beacons->acFrequencyScan, beacons->acLocationScan, beacons->acMatrixScan})
        EXPECT_TRUE(monitor->isEnabled()) << monitor->text().toStdString();
    for (const QString& error : errors)
        EXPECT_FALSE(error.contains("BEACONS1.CSV")) << error.toStdString();
    kivo::propagation::test::screenshot(*beacons, QStringLiteral("beacon-window-main.png"));

    // Emitting onlineChecked(false) reaches the open window.
    emit main->onlineChecked(false);
    EXPECT_FALSE(beacons->Online());

    QPointer<TBeacons> alive = beacons;
    beacons->acClose->trigger();
    // Right after Close, OpenBeacons already gives null, before the window is destroyed.
    EXPECT_FALSE(OpenBeacons(*main));
    EXPECT_TRUE(kivo::test::waitUntil([&] { return alive.isNull(); }));
}

} // namespace
