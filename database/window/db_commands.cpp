/*
 * Opens database tables in document windows of the main window and ties each window to the host.
 * OpenDatabaseWindow builds the window, and a table that will not open gives null. It then
 * registers callbacks so row clicks become the host's station, and the window follows radio
 * windows opening, closing and tuning, the audio window, the UTC minute and map picks. Finally it
 * places and activates the window. InstallDatabaseCommands registers that opener and adds an Open
 * item to the File menu that leads through OpenDataCommand to it.
 */
#include "database/window/db_commands.h"

#include "database/window/db_child.h"
#include "database/window/db_station.h"
#include "shell/common/k4_handler_guard.h"
#include "shell/bases/DockForm.h"
#include "core/kivo4_common.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_audio_link.h"
#include "shell/bases/k4_radio_command_state.h"
#include "shell/bases/k4_recent_databases.h"

#include <QMainWindow>
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace kivo::database {

TDBChild* OpenDatabaseWindow(kivo::shell::TMainHost& main, const kivo::shell::TDatabaseEntryRec& entry)
{
    const QFileInfo info(entry.Path);
    // The window is deleted on a false return or an exception, so a failed open leaves nothing
    // behind; an exception is still passed on to the caller.
    auto* window = new TDBChild;
    // Set before OpenData runs, so it is in place while the table opens.
    window->setAddRecentDatabase([&main](const kivo::shell::TDatabaseEntryRec& e) { main.AddRecentDatabase(e); });
    try {
        if (!window->OpenData(info.absolutePath(), info.fileName())) {
            delete window;
            return nullptr;
        }
    } catch (...) {
        delete window;
        throw;
    }
    // A row the listener moves to is the main window's station: the map, the prediction and,
    // for a click on the frequency, the linked radio follow it.
    window->setSendStation([&main, window](int column) {
        RunGuarded(QStringLiteral("DBChild GridCellClick"), TErrorReport::Log, [&main, window, column] {
            QStringList fieldNames;
            for (const kivo::kdb::FieldDef& f : window->table().fieldDefs())
                fieldNames << f.name;
            // A row that Track mode found does not tune the radio it came from.
            const QString clicked = column >= 0 && window->sendMayTune() ? window->model()->fieldName(column) : QString();
            main.StationSelected(StationOfRow(window->definition(), fieldNames, window->table().currentRow(), clicked,
                                              window->radioSlot()));
        });
    });
    // The window links to the radios open now and follows them opening, closing and tuning.
    const auto updateRadios = [&main, window] {
        RunGuarded(QStringLiteral("UpdateRadioActions"), TErrorReport::Log, [&main, window] {
            const auto open = [&main](int slot) {
                // A radio counts as open when its tool window exists.
                return main.toolWindow(slot == 1 ? kivo::shell::TToolWindows::slotRadio1 : kivo::shell::TToolWindows::slotRadio2) != nullptr;
            };
            const auto name = [&main](int slot) {
                const QWidget* radio = main.toolWindow(slot == 1 ? kivo::shell::TToolWindows::slotRadio1 : kivo::shell::TToolWindows::slotRadio2);
                // The radio's name prefers its tool window's title and falls back to the host's
                // caption for that slot.
                return radio && !radio->windowTitle().isEmpty() ? radio->windowTitle() : main.radio(slot).caption;
            };
            window->UpdateRadioActions(open(1), name(1), open(2), name(2));
        });
    };
    // Run once now for the radios already open, then again on every change.
    updateRadios();
    main.whenRadioWindowsChanged(window, updateRadios);
    main.whenRadioFrequencyChanged(window, [window](int slot, int hz) {
        RunGuarded(QStringLiteral("DBChild RadioTuned"), TErrorReport::Log, [window, slot, hz] { window->RadioTuned(slot, hz); });
    });
    // While the audio window is open a station's recording plays through it.
    const auto audio = [&main, window](bool open) {
        // Open installs a player callback and closed clears it. The callback looks up main.audio()
        // on each call and does nothing while it is null.
        window->setPlayFile(open ? TDBChild::PlayFile([&main](const QString& path) {
            if (kivo::shell::TAudioLink* player = main.audio())
                player->PlayFile(path);
        }) : TDBChild::PlayFile());
        window->SetAudioWindowOpen(open);
    };
    audio(main.databaseAudio());
    main.whenDatabaseAudioChanged(window, audio);
    // Each UTC minute the stations on the air are coloured anew.
    main.whenUtcMinuteChanged(window, [&main, window] {
        window->RefreshOnAir(main.currentTime().Utc);
    });
    // A place picked on the map with Shift or Ctrl, while this is the current document window
    // (the map, a tool window, has the focus then).
    main.whenMapPlacePicked(window,
                     [&main, window](const kivo::shell::TPlaceRec& place, Qt::KeyboardModifiers modifiers) {
                         // Only the current document window reacts, because every open database
                         // window registers this callback.
                         const QMdiSubWindow* current = main.mdiArea()->currentSubWindow();
                         if (!current || current->widget() != window)
                             return;
                         RunGuarded(QStringLiteral("DBChild Locate"), TErrorReport::Show, [&] {
                             // Shift is tested first, so Shift+Ctrl locates by location.
                             if (modifiers & Qt::ShiftModifier)
                                 window->LocateLocation(place.Location);
                             else if (modifiers & Qt::ControlModifier)
                                 window->LocateCountry(place.Country);
                         });
                     });
    QMdiSubWindow* frame = window->showIn(main.mdiArea());
    // The saved bounds are used only when both extents are positive. For example, Left 10, Right
    // 410, Top 20 and Bottom 320 give 400×300 at (10,20).
    if (entry.Right > entry.Left && entry.Bottom > entry.Top)
        frame->setGeometry(entry.Left, entry.Top, entry.Right - entry.Left, entry.Bottom - entry.Top);
    // A WindowState of 1 minimizes and 2 maximizes; any other value leaves the window normal.
    if (entry.WindowState == 1)
        frame->showMinimized();
    else if (entry.WindowState == 2)
        frame->showMaximized();
    main.mdiArea()->setActiveSubWindow(frame);
    return window;
}

void OpenDataCommand(kivo::shell::TMainHost& main)
{
    const QString path = QFileDialog::getOpenFileName(&main.frame(), QObject::tr("Open Existing Database or Log"), QString(),
                                                      QObject::tr("Kivo Database or Log (*.db *.DB)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    kivo::shell::TDatabaseEntryRec entry;
    entry.Path = path;
    if (OpenDatabaseWindow(main, entry))
        main.RemoveRecentDatabase(path);
}

void InstallDatabaseCommands(kivo::shell::TMainHost& main)
{
    // The opener is registered on every call, even when the menu item below is not added.
    main.setOpenDatabaseWindow([&main](const kivo::shell::TDatabaseEntryRec& entry) -> TMDIChild* {
        return OpenDatabaseWindow(main, entry);
    });
    QMenu* file = main.frame().menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile"));
    // Without a File menu nothing is added. If acOpenData is already there, a second call adds no
    // duplicate.
    if (!file || file->findChild<QAction*>(QStringLiteral("acOpenData")))
        return;
    auto* open = new QAction(QObject::tr("&Open..."), file);
    open->setObjectName(QStringLiteral("acOpenData"));
    open->setShortcut(QKeySequence::Open);
    QAction* before = main.reopenMenu() ? main.reopenMenu()->menu()->menuAction() : nullptr;
    // With no Reopen menu, before is null and Qt appends Open at the end of File.
    file->insertAction(before, open);
    QObject::connect(open, &QAction::triggered, &main.frame(), [&main] {
        RunGuarded(QStringLiteral("acOpenData"), TErrorReport::Show, [&main] { OpenDataCommand(main); });
    });
}

} // namespace kivo::database
