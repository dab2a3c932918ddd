#include "propagation/map/map_command.h"

#include "propagation/map/kivo_map.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_common.h"
#include "shell/host/main_host.h"
#include "shell/config/k4_mainconfig.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/propagation/k4_main_propagation.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

namespace kivo::propagation {

using kivo::shell::TMainHost;
using kivo::shell::TToolWindows;

namespace {

const QString kActionName = QStringLiteral("acMap");

// Where the target is unknown the map shows London.
constexpr int kUnknown = -999;
constexpr int kLondonLat = 51;
constexpr int kLondonLon = 1;

void closeMap(TMainHost& main, TKivoMap* map)
{
    main.setMap(nullptr);
    main.UndockBeforeClose(map);
    map->Closing = true;
    map->close();
    main.setToolWindow(TMainHost::slotMap, nullptr);
    if (QAction* action = MapAction(main))
        action->setChecked(false);
}

void openMap(TMainHost& main)
{
    auto* map = new TKivoMap(&main);
    map->setWindowTitle(QStringLiteral("Map"));
    map->Label1->setText(QStringLiteral("Map"));
    map->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(TMainHost::slotMap); };

    const kivo::shell::TMainConfigRec& config = main.config();
    map->SetForecastMode(false);
    TMapPlaceRec home;
    home.Lat = static_cast<float>(config.HomeLat);
    home.Lon = static_cast<float>(config.HomeLon);
    home.Name = config.HomeName.left(TMapPlaceRec::kNameCapacity);
    map->SetHome(home);
    kivo::shell::TPlaceRec away;
    if (config.TargetLat == kUnknown || config.TargetLon == kUnknown) {
        away.Location = QStringLiteral("London");
        away.Lat = kLondonLat;
        away.Lon = kLondonLon;
    } else {
        away.Location = config.TargetName;
        away.Lat = config.TargetLat;
        away.Lon = config.TargetLon;
    }
    map->SetAwayLocation(away, kUnknown);
    kivo::TTimeRec now = main.currentTime();
    if (now.Utc.year == 0)
        FillTimeRec(now);
    map->SetTime(now);
    // Every new K index the propagation values bring.
    QObject::connect(&main.propagation(), &kivo::shell::TMainPropagation::spaceWeatherChanged, map,
                     [&main, map] { map->SetKIndex(main.config().KIndex); });

    main.setToolWindow(TMainHost::slotMap, map);
    main.dockSites()->attach(map);
    main.frame().addDockWidget(Qt::LeftDockWidgetArea, map);
    map->setFloating(true);
    map->resize(660, 360);
    map->show();
    map->PrepareMaps();
    map->SetActive(true);
    main.setMap(map);
    if (QAction* action = MapAction(main))
        action->setChecked(true);
}

} // namespace

TKivoMap* OpenMap(const TToolWindows& main)
{
    return qobject_cast<TKivoMap*>(main.toolWindow(TMainHost::slotMap));
}

QAction* MapAction(const TToolWindows& main)
{
    return main.frame().findChild<QAction*>(kActionName);
}

void MapCommand(TMainHost& main)
{
    if (TKivoMap* open = OpenMap(main)) {
        closeMap(main, open);
        return;
    }
    openMap(main);
}

void InstallMapCommand(TMainHost& main)
{
    auto* action = new QAction(QStringLiteral("Map"), &main.frame());
    action->setObjectName(kActionName);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    action->setCheckable(true);
    // In the View menu after the radios.
    if (QMenu* view = main.frame().findChild<QMenu*>(QStringLiteral("mnuView"))) {
        const QList<QAction*> items = view->actions();
        const qsizetype after = items.indexOf(main.acRadio2());
        view->insertAction(after >= 0 && after + 1 < items.size() ? items.at(after + 1) : nullptr, action);
    } else {
        main.frame().addAction(action);
    }
    QObject::connect(action, &QAction::triggered, &main.frame(), [&main, action] {
        // The command toggles: the check follows the window, not the click.
        action->setChecked(OpenMap(main) != nullptr);
        main.ToolCommand(TMainHost::slotMap);
    });
    main.setToolWindowCommand(TMainHost::slotMap, [&main] { MapCommand(main); });
}

} // namespace kivo::propagation
