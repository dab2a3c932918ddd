/*
 * Connects the scan window to the main window. TMainScanRadios adapts the main host to TScanRadios
 * and follows the receivers in radio slots 1 and 2. radiosOf keeps one such object per main frame.
 * ScanCommand toggles the window: openScanWindow builds, docks and shows it, and closeScanWindow
 * closes it once its close query passes. InstallScanCommand places the checkable command in the
 * View menu and keeps its check in step with the window.
 */
#include "database/scanwindow/profile_command.h"

#include "database/scanwindow/kivo_profile.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"

#include <QMainWindow>
#include <QAction>
#include <QMenu>

#include <array>

namespace kivo::scanwindow {

namespace {

const QString kActionName = QStringLiteral("acProfile");

class TMainScanRadios final : public TScanRadios {
public:
    explicit TMainScanRadios(kivo::shell::TMainHost& main)
        : main_(main)
    {
        // When the radio windows change, the receivers are followed again before radiosChanged is
        // emitted, so listeners already see the new connections.
        main_.whenRadioWindowsChanged(this, [this] {
            follow();
            emit radiosChanged();
        });
        follow();
    }

    bool IsOpen(int slot) const override
    {
        // A host with no radio slots counts every slot as closed.
        return main_.radioSlots() && main_.radioSlots()->IsOpen(slot);
    }
    std::int32_t Frequency(int slot) const override { return main_.GetRadioFrequency(slot); }
    std::int32_t Mode(int slot) const override { return main_.GetRadioMode(slot); }
    int SignalLevel(int slot, int defaultLevel) const override { return main_.GetSignalLevel(slot, defaultLevel); }
    void Tune(int slot, std::int32_t hz, std::int32_t mode) override
    {
        // Tuning a closed slot is ignored.
        if (IsOpen(slot))
            main_.radioSlots()->Tune(slot, hz, mode, false);
    }
    void Select(const kivo::shell::TTuneRec& rec) override { main_.StationSelected(rec); }

private:
    // Listens to the receivers of the radio windows open now.
    void follow()
    {
        // Slot 1 is kept in followed_[0] and slot 2 in followed_[1].
        for (int slot : {1, 2}) {
            TRadio* radio = kivo::radio::OpenRadio(main_, slot);
            QPointer<TRadio>& followed = followed_[static_cast<std::size_t>(slot - 1)];
            // An unchanged radio is skipped so its signals are not connected twice. The QPointer
            // becomes null when a radio is destroyed, so a new radio in that slot is connected
            // again.
            if (radio == followed.data())
                continue;
            followed = radio;
            if (!radio)
                continue;
            kivo::radio::TRadioConnection* c = &radio->connection();
            // The lambdas are connected with this as context, so they stop once either object is
            // destroyed. Each reported value is re-emitted with its slot number.
            connect(c, &kivo::radio::TRadioConnection::frequencyReported, this,
                    [this, slot](int hz) { emit frequencyReported(slot, hz); });
            connect(c, &kivo::radio::TRadioConnection::signalLevel, this,
                    [this, slot](int level) { emit signalReported(slot, level); });
        }
    }

    kivo::shell::TMainHost& main_;
    std::array<QPointer<TRadio>, 2> followed_{};
};

// The radios live as long as the main window.
TScanRadios& radiosOf(kivo::shell::TMainHost& main)
{
    auto* radios = main.frame().findChild<TScanRadios*>(QStringLiteral("scanRadios"));
    // The first request creates the radios. The frame becomes their Qt parent and owner, and the
    // object name lets later requests find them.
    if (!radios) {
        radios = MakeMainScanRadios(main).release();
        radios->setParent(&main.frame());
        radios->setObjectName(QStringLiteral("scanRadios"));
    }
    return *radios;
}

void closeScanWindow(kivo::shell::TMainHost& main, TProfile* window)
{
    // If the user cancels the Save As, the window and the command's check stay as they are.
    if (!window->FormCloseQuery())
        return;
    main.UndockBeforeClose(window);
    window->Closing = true;
    window->close();
    main.setToolWindow(kivo::shell::TToolWindows::slotProfile, nullptr);
    // The window is deleted later rather than at once, because this can run from the window's own
    // Close command.
    window->deleteLater();
    if (QAction* action = ScanAction(main))
        action->setChecked(false);
}

void openScanWindow(kivo::shell::TMainHost& main)
{
    auto* window = new TProfile(&main.frame(), radiosOf(main), main.userFolder());
    window->setDecimalSeparator(main.decimalSeparator());
    if (window->lblCaption)
        window->lblCaption->setText(QStringLiteral("Profile"));
    // Both close routes go through ToolCommand, so a close from the dock frame or from the Close
    // command takes the same path as the menu command.
    window->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(kivo::shell::TToolWindows::slotProfile); };
    window->OnCloseCommand = [&main] { main.ToolCommand(kivo::shell::TToolWindows::slotProfile); };
    main.setToolWindow(kivo::shell::TToolWindows::slotProfile, window);
    main.dockSites()->attach(window);
    main.frame().addDockWidget(Qt::LeftDockWidgetArea, window);
    // The window is made floating before RestoreSize, because the size it restores is its size on
    // its own.
    window->setFloating(true);
    window->RestoreSize();
    window->show();
    if (QAction* action = ScanAction(main))
        action->setChecked(true);
}

} // namespace

std::unique_ptr<TScanRadios> MakeMainScanRadios(kivo::shell::TMainHost& main)
{
    return std::make_unique<TMainScanRadios>(main);
}

TProfile* OpenScanWindow(const kivo::shell::TToolWindows& main)
{
    return qobject_cast<TProfile*>(main.toolWindow(kivo::shell::TToolWindows::slotProfile));
}

QAction* ScanAction(const kivo::shell::TToolWindows& main)
{
    return main.frame().findChild<QAction*>(kActionName);
}

void ScanCommand(kivo::shell::TMainHost& main)
{
    if (TProfile* open = OpenScanWindow(main)) {
        closeScanWindow(main, open);
        return;
    }
    openScanWindow(main);
}

void InstallScanCommand(kivo::shell::TMainHost& main)
{
    auto* action = new QAction(QStringLiteral("Profile/Scan"), &main.frame());
    action->setObjectName(kActionName);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8));
    action->setCheckable(true);
    // In the View menu before the recorder.
    QMenu* view = main.frame().findChild<QMenu*>(QStringLiteral("mnuView"));
    // The command goes before the recorder when the View menu holds it. Otherwise it goes at the
    // menu's end, and with no View menu it is added to the frame so its shortcut still works.
    if (view && view->actions().contains(main.acRecorder()))
        view->insertAction(main.acRecorder(), action);
    else if (view)
        view->addAction(action);
    else
        main.frame().addAction(action);
    QObject::connect(action, &QAction::triggered, &main.frame(), [&main, action] {
        // The command toggles: the check follows the window, not the click.
        action->setChecked(OpenScanWindow(main) != nullptr);
        main.ToolCommand(kivo::shell::TToolWindows::slotProfile);
    });
    main.setToolWindowCommand(kivo::shell::TToolWindows::slotProfile, [&main] { ScanCommand(main); });
}

} // namespace kivo::scanwindow
