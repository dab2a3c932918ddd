/*
 * Opens and closes the beacon window as a floating dock widget and keeps its slot in the main host
 * up to date. The slot's tool window is the record of whether it is open: OpenBeacons reads it
 * back, and BeaconsCommand chooses between open and close from it. While the window is open, the
 * installed listeners forward online changes and radio window changes to it.
 */
#include "propagation/beaconwin/beacon_command.h"

#include "platform/app/program_folders.h"
#include "propagation/beaconwin/kivo_beacons.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/bases/k4_station_select.h"

#include <QMainWindow>
#include <QAction>

namespace kivo::propagation {

namespace {

// With no radio slots at all, both radios count as closed.
std::uint8_t openRadios(const kivo::shell::TRadioRouting& main)
{
    const kivo::shell::TRadioSlots* radios = main.radioSlots();
    return static_cast<std::uint8_t>(
        kivo::shell::OpenRadioBits(radios && radios->IsOpen(1), radios && radios->IsOpen(2)));
}

void closeBeacons(kivo::shell::TMainHost& main, TBeacons* beacons)
{
    // Undocking comes before close(). Closing is set before close() is called. The slot is cleared
    // last, so the next BeaconsCommand opens a new window.
    main.UndockBeforeClose(beacons);
    beacons->Closing = true;
    beacons->close();
    main.setToolWindow(kivo::shell::TToolWindows::slotBeacons, nullptr);
}

void openBeacons(kivo::shell::TMainHost& main)
{
    // The beacon list ships with the suite; the settings lie in the registry.
    auto* beacons = new TBeacons(&main.frame(), kivo::shippedDataFolder(), main.userFolder());
    beacons->SetOnline(main.isOnline());
    beacons->SetOpenRadios(openRadios(main));
    // A close request from the window itself goes through the slot's tool command, which finds the
    // window open and closes it the same way.
    beacons->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(kivo::shell::TToolWindows::slotBeacons); };
    main.setToolWindow(kivo::shell::TToolWindows::slotBeacons, beacons);
    main.dockSites()->attach(beacons);
    main.frame().addDockWidget(Qt::LeftDockWidgetArea, beacons);
    // Docked first so the dock sites know the window, then floated at 320 by 240.
    beacons->setFloating(true);
    beacons->resize(320, 240);
    beacons->show();
}

} // namespace

TBeacons* OpenBeacons(const kivo::shell::TToolWindows& main)
{
    // Null both when the slot is empty and when it holds a window of another type.
    return qobject_cast<TBeacons*>(main.toolWindow(kivo::shell::TToolWindows::slotBeacons));
}

void BeaconsCommand(kivo::shell::TMainHost& main)
{
    if (TBeacons* open = OpenBeacons(main))
        closeBeacons(main, open);
    else
        openBeacons(main);
}

void InstallBeaconCommand(kivo::shell::TMainHost& main)
{
    main.setToolWindowCommand(kivo::shell::TToolWindows::slotBeacons, [&main] { BeaconsCommand(main); });
    // Both listeners do nothing while the window is closed; a newly opened window gets the current
    // state in openBeacons.
    main.whenOnlineChecked(&main.frame(), [&main](bool online) {
        if (TBeacons* beacons = OpenBeacons(main))
            beacons->SetOnline(online);
    });
    main.whenRadioWindowsChanged(&main.frame(), [&main] {
        if (TBeacons* beacons = OpenBeacons(main))
            beacons->SetOpenRadios(openRadios(main));
    });
}

} // namespace kivo::propagation
