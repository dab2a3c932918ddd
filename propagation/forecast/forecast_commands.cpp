/*
 * Adds the Prop and Forecast tool-window commands to the main window and toggles their windows.
 * makeCommand creates a checkable action in the View menu. Its click runs the tool slot's command,
 * which InstallForecastCommands sets to PropCommand or PlacesCommand. Those commands either close
 * the open window through closeTool or create a new one and dock it through showTool, and both
 * keep the action's check in step. The propagation window is connected to the main window's
 * predictions when it is made, and a forecast's start is forwarded to the map.
 */
#include "propagation/forecast/forecast_commands.h"

#include "propagation/forecast/kivo_places.h"
#include "propagation/forecast/kivo_prop.h"
#include "shell/common/k4_errlog.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_map_link.h"
#include "shell/bases/k4_main_docking.h"
#include "shell/propagation/k4_main_propagation.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

namespace kivo::propagation {

using kivo::shell::TMainHost;
using kivo::shell::TToolWindows;

namespace {

const QString kPropActionName = QStringLiteral("acProp");
const QString kPlacesActionName = QStringLiteral("acPlaces");

QAction* action(const TToolWindows& main, const QString& name)
{
    // findChild searches the frame's children by object name, so this is null until makeCommand
    // has created the action.
    return main.frame().findChild<QAction*>(name);
}

void closeTool(TMainHost& main, int slot, TDockableForm* form, QAction* command)
{
    // The form is undocked first, and Closing is set before close(), so whatever reacts to the
    // close sees a deliberate close. Emptying the slot afterwards makes OpenProp and OpenPlaces
    // report no window.
    main.UndockBeforeClose(form);
    form->Closing = true;
    form->close();
    main.setToolWindow(slot, nullptr);
    if (command)
        command->setChecked(false);
}

void showTool(TMainHost& main, int slot, TDockableForm* form, QAction* command, QSize size)
{
    // The window's own close requests go through the same slot command as the menu, so the slot
    // and the check are updated either way. main is captured by reference and must outlive the
    // form.
    form->OnCloseRequest = [&main, slot](TDockableForm*) { main.ToolCommand(slot); };
    main.setToolWindow(slot, form);
    main.dockSites()->attach(form);
    main.frame().addDockWidget(Qt::LeftDockWidgetArea, form);
    form->setFloating(true);
    form->resize(size);
    form->show();
    if (command)
        command->setChecked(true);
}

void openProp(TMainHost& main)
{
    TKivoProp* prop = nullptr;
    try {
        prop = new TKivoProp(&main);
    } catch (const std::exception& e) {
        // A window that cannot be made leaves the command unchecked.
        LogError(e, QStringLiteral("frmProp"));
        return;
    }
    // Every prediction of the main window reaches the window while it is open.
    QObject::connect(&main.propagation(), &kivo::shell::TMainPropagation::predicted, prop,
                     [prop](const kivo::shell::TPropRequest& request, const TPropOutputRec& output) {
                         prop->ShowPrediction(request.Input, output);
                     });
    showTool(main, TMainHost::slotProp, prop, PropAction(main), QSize(520, 320));
}

void openPlaces(TMainHost& main)
{
    showTool(main, TMainHost::slotPlaces, new TKivoPlaces(&main), PlacesAction(main), QSize(320, 330));
}

// Puts `command` into the View menu after `after` (at the end when it is not there).
void addToViewMenu(TMainHost& main, QAction* command, QAction* after)
{
    QMenu* view = main.frame().findChild<QMenu*>(QStringLiteral("mnuView"));
    if (!view) {
        main.frame().addAction(command);
        return;
    }
    const QList<QAction*> items = view->actions();
    const qsizetype at = after ? items.indexOf(after) : -1;
    // With items [A, B, C] and after = B at index 1, the command goes before C. When after is
    // last, missing or null, insertAction(nullptr) appends it. With no View menu, adding the
    // action to the frame still keeps its shortcut active.
    view->insertAction(at >= 0 && at + 1 < items.size() ? items.at(at + 1) : nullptr, command);
}

QAction* makeCommand(TMainHost& main, const QString& name, const QString& text, QKeySequence key, int slot,
                     QAction* after, std::function<TDockableForm*()> open)
{
    // The frame owns the action.
    auto* command = new QAction(text, &main.frame());
    command->setObjectName(name);
    command->setShortcut(key);
    command->setCheckable(true);
    addToViewMenu(main, command, after);
    QObject::connect(command, &QAction::triggered, &main.frame(), [&main, command, slot, open] {
        // The command toggles: the check follows the window, not the click.
        command->setChecked(open() != nullptr);
        main.ToolCommand(slot);
    });
    return command;
}

// The forecast's time and place on the map while it is open.
void showForecastOnMap(TMainHost& main, const records::SystemTime& utc, const kivo::shell::TPlaceRec& away)
{
    kivo::shell::TMapLink* map = main.map();
    if (!map)
        return;
    TTimeRec time;
    FillTimeRec(time, utc.toDateTime(Qt::UTC));
    map->SetForecastMode(true);
    map->SetTime(time);
    // Without a map window the forecast is not shown anywhere besides the propagation window.
    map->SetAwayLocation(away, kivo::shell::kUnknownValue);
}

} // namespace

TKivoProp* OpenProp(const TToolWindows& main)
{
    // qobject_cast returns null both for an empty slot and for a slot holding some other window.
    return qobject_cast<TKivoProp*>(main.toolWindow(TMainHost::slotProp));
}

TKivoPlaces* OpenPlaces(const TToolWindows& main)
{
    return qobject_cast<TKivoPlaces*>(main.toolWindow(TMainHost::slotPlaces));
}

QAction* PropAction(const TToolWindows& main)
{
    return action(main, kPropActionName);
}

QAction* PlacesAction(const TToolWindows& main)
{
    return action(main, kPlacesActionName);
}

void PropCommand(TMainHost& main)
{
    if (TKivoProp* open = OpenProp(main))
        closeTool(main, TMainHost::slotProp, open, PropAction(main));
    else
        openProp(main);
}

void PlacesCommand(TMainHost& main)
{
    if (TKivoPlaces* open = OpenPlaces(main))
        closeTool(main, TMainHost::slotPlaces, open, PlacesAction(main));
    else
        openPlaces(main);
}

void InstallForecastCommands(TMainHost& main)
{
    // After Map, or after the radios when the map has no command.
    QAction* after = action(main, QStringLiteral("acMap"));
    if (!after)
        after = main.acRadio2();
    QAction* prop = makeCommand(main, kPropActionName, QStringLiteral("Prop"), QKeySequence(Qt::CTRL | Qt::Key_F5),
                                TMainHost::slotProp, after, [&main] { return OpenProp(main); });
    // Forecast is inserted after Prop, so the menu reads Map (or the radios), Prop, Forecast.
    makeCommand(main, kPlacesActionName, QStringLiteral("Forecast"), QKeySequence(Qt::CTRL | Qt::Key_F6),
                TMainHost::slotPlaces, prop, [&main] { return OpenPlaces(main); });
    main.setToolWindowCommand(TMainHost::slotProp, [&main] { PropCommand(main); });
    main.setToolWindowCommand(TMainHost::slotPlaces, [&main] { PlacesCommand(main); });
    QObject::connect(&main.propagation(), &kivo::shell::TMainPropagation::forecastStarted, &main.frame(),
                     [&main](const records::SystemTime& utc, int, const kivo::shell::TPlaceRec& away) {
                         showForecastOnMap(main, utc, away);
                     });
}

} // namespace kivo::propagation
