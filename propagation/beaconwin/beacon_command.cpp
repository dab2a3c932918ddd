#include "propagation/beaconwin/beacon_command.h"

#include "platform/app/program_folders.h"
#include "propagation/beaconwin/kivo_beacons.h"
#include "shell/main/k4_main.h"
#include "shell/main/k4_main_docking.h"
#include "shell/main/k4_station_select.h"

#include <QAction>

namespace kivo::propagation {

namespace {

std::uint8_t openRadios(const TKIVO4MF& main)
{
    const kivo::shell::TRadioSlots* radios = main.radioSlots();
    return static_cast<std::uint8_t>(
        kivo::shell::OpenRadioBits(radios && radios->IsOpen(1), radios && radios->IsOpen(2)));
}

void closeBeacons(TKIVO4MF& main, TBeacons* beacons)
{
    main.UndockBeforeClose(beacons);
    beacons->Closing = true;
    beacons->close();
    main.setToolWindow(TKIVO4MF::slotBeacons, nullptr);
}

void openBeacons(TKIVO4MF& main)
{
    // The beacon list ships with the suite; the settings lie in the registry.
    auto* beacons = new TBeacons(&main, kivo::shippedDataFolder(), main.userFolder());
    beacons->SetOnline(main.isOnline());
    beacons->SetOpenRadios(openRadios(main));
    beacons->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(TKIVO4MF::slotBeacons); };
    main.setToolWindow(TKIVO4MF::slotBeacons, beacons);
    main.dockSites()->attach(beacons);
    main.addDockWidget(Qt::LeftDockWidgetArea, beacons);
    beacons->setFloating(true);
    beacons->resize(320, 240);
    beacons->show();
}

} // namespace

TBeacons* OpenBeacons(const TKIVO4MF& main)
{
    return qobject_cast<TBeacons*>(main.toolWindow(TKIVO4MF::slotBeacons));
}

void BeaconsCommand(TKIVO4MF& main)
{
    if (TBeacons* open = OpenBeacons(main))
        closeBeacons(main, open);
    else
        openBeacons(main);
}

void InstallBeaconCommand(TKIVO4MF& main)
{
    main.setToolWindowCommand(TKIVO4MF::slotBeacons, [&main] { BeaconsCommand(main); });
    QObject::connect(&main, &TKIVO4MF::onlineChecked, &main, [&main](bool online) {
        if (TBeacons* beacons = OpenBeacons(main))
            beacons->SetOnline(online);
    });
    QObject::connect(&main, &TKIVO4MF::radioWindowsChanged, &main, [&main] {
        if (TBeacons* beacons = OpenBeacons(main))
            beacons->SetOpenRadios(openRadios(main));
    });
}

} // namespace kivo::propagation
