/*
 * Installs the main window's Audio command and opens or closes the audio window on it.
 * InstallAudioCommand adds a checkable QAction, shown only when the signal library is present, to
 * the View menu, and registers AudioCommand as the command of the audio tool slot. AudioCommand
 * closes the window found in that slot, or opens a new one when the slot is empty. Opening
 * registers, docks, floats, shows and starts the window before linking it to the main window;
 * closing unlinks it before closing it, and both keep the action's check in step.
 */
#include "audio/window/audio_command.h"

#include "audio/window/audio_window.h"
#include "platform/app/signal_library.h"
#include "core/kivo4_common.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_main_docking.h"

#include <QMainWindow>
#include <QAction>
#include <QMenu>

namespace kivo::audio {

namespace {

const QString kActionName = QStringLiteral("acAudio");

// The main window's links go first, so nothing reaches the window while it closes.
void closeAudio(kivo::shell::TMainHost& main, TfrmAudio* audio)
{
    main.SetDatabaseAudio(false);
    main.setAudio(nullptr);
    main.UndockBeforeClose(audio);
    // With Closing set, the window's closeEvent runs its full teardown instead of passing the
    // close on as a request.
    audio->Closing = true;
    audio->close();
    // The slot is emptied only after the close, so OpenAudioWindow finds nothing from here on.
    main.setToolWindow(kivo::shell::TToolWindows::slotAudio, nullptr);
    if (QAction* action = AudioAction(main))
        action->setChecked(false);
}

void openAudio(kivo::shell::TMainHost& main)
{
    auto* audio = new TfrmAudio(&main);
    audio->lblCaption->setText(QStringLiteral("Audio"));
    // The window's own close button goes back through the same tool command, so it closes exactly
    // as the menu command does.
    audio->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(kivo::shell::TToolWindows::slotAudio); };
    main.setToolWindow(kivo::shell::TToolWindows::slotAudio, audio);
    main.dockSites()->attach(audio);
    main.frame().addDockWidget(Qt::LeftDockWidgetArea, audio);
    audio->setFloating(true);
    audio->show();
    // Started only once shown; the window itself delays the first pipeline.
    audio->Start();
    main.setAudio(audio);
    main.SetDatabaseAudio(true);
    if (QAction* action = AudioAction(main))
        action->setChecked(true);
}

} // namespace

TfrmAudio* OpenAudioWindow(const kivo::shell::TToolWindows& main)
{
    // Null when the slot is empty or holds a widget that is not a TfrmAudio.
    return qobject_cast<TfrmAudio*>(main.toolWindow(kivo::shell::TToolWindows::slotAudio));
}

QAction* AudioAction(const kivo::shell::TToolWindows& main)
{
    // Found by the object name set at install, so this is null before InstallAudioCommand.
    return main.frame().findChild<QAction*>(kActionName);
}

void AudioCommand(kivo::shell::TMainHost& main)
{
    if (TfrmAudio* open = OpenAudioWindow(main)) {
        closeAudio(main, open);
        return;
    }
    openAudio(main);
}

void InstallAudioCommand(kivo::shell::TMainHost& main)
{
    auto* action = new QAction(QStringLiteral("Audio"), &main.frame());
    action->setObjectName(kActionName);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F7));
    action->setCheckable(true);
    // Audio is filtered and drawn by the signal-processing library: without it no command. The
    // library is loaded when the window opens, not here.
    action->setVisible(signalLibraryPresent());
    // In the View menu after the map and the forecasts, before the recorder's commands.
    if (QMenu* view = main.frame().findChild<QMenu*>(QStringLiteral("mnuView"))) {
        const QList<QAction*> items = view->actions();
        const qsizetype recorder = items.indexOf(main.acRecorder());
        // The separator above the recorder's commands.
        QAction* before = recorder > 0 ? items.at(recorder - 1) : nullptr;
        view->insertAction(before, action);
    } else {
        // Without a View menu the action still lives on the frame, which keeps its shortcut
        // reachable.
        main.frame().addAction(action);
    }
    QObject::connect(action, &QAction::triggered, &main.frame(), [&main, action] {
        // Clicking a checkable action flips its check by itself; it is reset to the window's
        // present state, and opening or closing then sets it.
        action->setChecked(OpenAudioWindow(main) != nullptr);
        main.ToolCommand(kivo::shell::TToolWindows::slotAudio);
    });
    main.setToolWindowCommand(kivo::shell::TToolWindows::slotAudio, [&main] { AudioCommand(main); });
}

} // namespace kivo::audio
