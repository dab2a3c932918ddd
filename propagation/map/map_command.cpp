#include "propagation/map/map_command.h"

#include "propagation/map/kivo_map.h"
#include "shell/common/k4_errlog.h"
#include "shell/main/k4_main.h"
#include "shell/main/k4_main_docking.h"
#include "shell/main/k4_main_propagation.h"

#include <QAction>
#include <QMenu>

namespace kivo::propagation {

namespace {

const QString kActionName = QStringLiteral("acMap");

// Where the target is unknown the map shows London.
constexpr int kUnknown = -999;
constexpr int kLondonLat = 51;
constexpr int kLondonLon = 1;

void closeMap(TKIVO4MF& main, TKivoMap* map)
{
    main.setMap(nullptr);
    main.UndockBeforeClose(map);
    map->Closing = true;
    map->close();
    main.setToolWindow(TKIVO4MF::slotMap, nullptr);
    if (QAction* action = MapAction(main))
        action->setChecked(false);
}

void openMap(TKIVO4MF& main)
{
    auto* map = new TKivoMap(&main);
    map->setWindowTitle(QStringLiteral("Map"));
    map->Label1->setText(QStringLiteral("Map"));
    map->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(TKIVO4MF::slotMap); };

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

    main.setToolWindow(TKIVO4MF::slotMap, map);
    main.dockSites()->attach(map);
    main.addDockWidget(Qt::LeftDockWidgetArea, map);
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

TKivoMap* OpenMap(const TKIVO4MF& main)
{
    return qobject_cast<TKivoMap*>(main.toolWindow(TKIVO4MF::slotMap));
}

QAction* MapAction(const TKIVO4MF& main)
{
    return main.findChild<QAction*>(kActionName);
}

void MapCommand(TKIVO4MF& main)
{
    if (TKivoMap* open = OpenMap(main)) {
        closeMap(main, open);
        return;
    }
    openMap(main);
}

void InstallMapCommand(TKIVO4MF& main)
{
    auto* action = new QAction(QStringLiteral("Map"), &main);
    action->setObjectName(kActionName);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    action->setCheckable(true);
    // In the View menu after the radios.
    if (QMenu* view = main.findChild<QMenu*>(QStringLiteral("mnuView"))) {
        const QList<QAction*> items = view->actions();
        const qsizetype after = items.indexOf(main.acRadio2());
        view->insertAction(after >= 0 && after + 1 < items.size() ? items.at(after + 1) : nullptr, action);
    } else {
        main.addAction(action);
    }
    QObject::connect(action, &QAction::triggered, &main, [&main, action] {
        // The command toggles: the check follows the window, not the click.
        action->setChecked(OpenMap(main) != nullptr);
        main.ToolCommand(TKIVO4MF::slotMap);
    });
    main.setToolWindowCommand(TKIVO4MF::slotMap, [&main] { MapCommand(main); });
}

} // namespace kivo::propagation
