/*
 * Connects the main window's Recorder and Record Now actions to one recorder event container. The
 * Recorder action runs the recorder slot's tool command, RecorderCommand, which either closes the
 * open window once FinishEditing agrees, or creates, docks and floats a new one with the scheduler
 * off. Record Now warns when the list is empty, cancels an event that is recording, or else shows
 * the dialog with the scheduler off and the Recorder action disabled. Both of these come back once
 * the dialog's scope ends.
 */
#include "audio/recorderwindow/recorder_command.h"

#include "audio/recorder/rec_container.h"
#include "audio/recorderwindow/record_now.h"
#include "audio/recorderwindow/recorder_window.h"
#include "shell/common/k4_handler_guard.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_radio_command_state.h"
#include "shell/bases/k4_main_docking.h"

#include <QMainWindow>
#include <QAction>

namespace kivo::recorder {

namespace {

void closeRecorder(kivo::shell::TMainHost& main, TK4RecContainer& container, TRecorder* recorder)
{
    // A false result (Retry on the overlap warning) leaves the window open and docked, and the
    // scheduler stays off.
    if (!recorder->FinishEditing())
        return;
    main.UndockBeforeClose(recorder);
    // Closing is set before close(), so the close that follows already sees it.
    recorder->Closing = true;
    recorder->close();
    // Clearing the slot makes OpenRecorder return null, so the next Recorder command opens a new
    // window.
    main.setToolWindow(kivo::shell::TToolWindows::slotRecorder, nullptr);
    main.acRecorder()->setChecked(false);
    container.SetSchedulerEnabled(true);
    // Record Now returns only when there is at least one event it can copy.
    main.acRecordNow()->setVisible(container.Count() > 0);
}

void openRecorder(kivo::shell::TMainHost& main, TK4RecContainer& container)
{
    // Record Now and the scheduler go off before the window exists, and stay off until
    // closeRecorder.
    main.acRecordNow()->setVisible(false);
    container.SetSchedulerEnabled(false);
    auto* recorder = new TRecorder(&main.frame());
    // The window's own Close runs the slot's command, which finds this window open and takes the
    // closeRecorder path, so every way out asks FinishEditing first.
    recorder->OnCloseRequest = [&main](TDockableForm*) { main.ToolCommand(kivo::shell::TToolWindows::slotRecorder); };
    main.setToolWindow(kivo::shell::TToolWindows::slotRecorder, recorder);
    main.dockSites()->attach(recorder);
    main.frame().addDockWidget(Qt::LeftDockWidgetArea, recorder);
    recorder->setFloating(true);
    recorder->SetContainer(&container);
    recorder->show();
    main.acRecorder()->setChecked(true);
}

} // namespace

TRecorder* OpenRecorder(const kivo::shell::TToolWindows& main)
{
    // Null when the slot is empty or holds a widget that is not a TRecorder.
    return qobject_cast<TRecorder*>(main.toolWindow(kivo::shell::TToolWindows::slotRecorder));
}

void RecorderCommand(kivo::shell::TMainHost& main, TK4RecContainer& container)
{
    if (TRecorder* open = OpenRecorder(main)) {
        closeRecorder(main, container, open);
        return;
    }
    openRecorder(main, container);
}

void RecordNowCommand(kivo::shell::TMainHost& main, TK4RecContainer& container, const TRunRecordNow& run, const TRecAsk& ask)
{
    // With no events there is nothing to copy, so only the warning shows and nothing else changes.
    if (container.Count() == 0) {
        ask(QMessageBox::Warning,
            QStringLiteral("At least 1 recording event must be defined") + QStringLiteral("\n\r")
                + QStringLiteral("before Record Now can be used."),
            QMessageBox::Ok);
        return;
    }
    // "Cancel Recording": the running event stops and gives its radios back.
    if (container.Running() != kRecNone && container.State() != TRecState::Waiting) {
        container.StopEvent(container.Running());
        container.SetState(TRecState::Waiting);
        return;
    }
    // The scheduler stays off and the Recorder window stays unavailable for as long as the dialog
    // runs, so neither one touches the list under the copy.
    container.SetSchedulerEnabled(false);
    main.acRecordNow()->setChecked(true);
    main.acRecorder()->setEnabled(false);
    {
        // The dialog lives only in this block. Stop ends any copy still running and
        // SetContainer(nullptr) detaches it, and both happen before the scheduler is enabled
        // again.
        TfrmRecordNow dialog(&main.frame());
        dialog.SetContainer(&container);
        run(dialog);
        dialog.Stop();
        dialog.SetContainer(nullptr);
    }
    container.SetSchedulerEnabled(true);
    main.acRecorder()->setEnabled(true);
    main.acRecordNow()->setChecked(false);
}

void InstallRecorderCommands(kivo::shell::TMainHost& main, TK4RecContainer& container)
{
    QAction* recorder = main.acRecorder();
    recorder->setCheckable(true);
    QObject::connect(recorder, &QAction::triggered, &main.frame(), [&main, recorder] {
        // The command toggles: the check follows the window, not the click.
        recorder->setChecked(OpenRecorder(main) != nullptr);
        main.ToolCommand(kivo::shell::TToolWindows::slotRecorder);
    });
    main.setToolWindowCommand(kivo::shell::TToolWindows::slotRecorder, [&main, &container] { RecorderCommand(main, container); });
    // The recorder needs a radio to record from.
    recorder->setVisible(main.radio(1).visible || main.radio(2).visible);

    QAction* recordNow = main.acRecordNow();
    recordNow->setCheckable(true);
    QObject::connect(recordNow, &QAction::triggered, &main.frame(), [&main, &container, recordNow] {
        // Cleared at once: RecordNowCommand checks it only while the dialog runs.
        recordNow->setChecked(false);
        RunGuarded(QStringLiteral("acRecordNow"), TErrorReport::Show, [&main, &container] {
            RecordNowCommand(main, container, [](TfrmRecordNow& dialog) { dialog.exec(); }, MessageBoxAsk(&main.frame()));
        });
    });
    // Record Now needs both the Recorder command and at least one event.
    recordNow->setVisible(recorder->isVisible() && container.Count() > 0);
}

} // namespace kivo::recorder
