#pragma once

// The recorder window (TRecorder): a dockable tool window listing the recorder's events, one
// checkable line each (ticked = enabled), with New, Edit, Delete and Close in its Recorder
// menu. It works on the recorder's container while attached (SetContainer): the container
// tells it every change of the list, and it edits events through the container, which keeps
// "RECORDER.K81". Closing warns of overlapping events (Retry keeps it open) and saves the list
// when it changed.

#include "audio/recorder/rec_container.h"
#include "audio/recorderwindow/rec_event_check.h"
#include "audio/recorderwindow/rec_message.h"
#include "shell/bases/DockForm.h"

#include <QDateTime>

#include <functional>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenuBar;

namespace kivo::recorder {

class TfrmRecorderProperties;

class TRecorder : public TDockableForm {
    Q_OBJECT
public:
    explicit TRecorder(QMainWindow* owner);
    ~TRecorder() override;

    // Attaches the window to `container` (its list changes come here, Tracking on) and shows
    // the list; null detaches it.
    void SetContainer(TK4RecContainer* container);
    TK4RecContainer* container() const { return container_; }

    // The Close command's checks: false when the user chose to go back and edit overlapping
    // events; otherwise the window is detached, the list saved when it changed, and true.
    bool FinishEditing();

    // The commands, as the menu runs them.
    void New();
    void Edit();
    void Delete();

    // What tests replace: the boxes, how the editor runs (default: modally), the UTC time
    // (default: the main window's through the container, else the system's), the folder check
    // and dialog of the editor.
    void setAsk(TRecAsk ask) { ask_ = std::move(ask); }
    void setRunEditor(std::function<int(TfrmRecorderProperties&)> run) { runEditor_ = std::move(run); }
    void setUtcNow(std::function<QDateTime()> now) { utcNow_ = std::move(now); }
    void setFolderExists(TFolderExists exists) { folderExists_ = std::move(exists); }
    void setChooseFolder(std::function<QString(const QString&)> choose) { chooseFolder_ = std::move(choose); }

    QMenuBar* menuBar = nullptr;
    QMenu* mnuRecorder = nullptr;
    QAction* acNew = nullptr;
    QAction* acEdit = nullptr;
    QAction* acDelete = nullptr;
    QAction* acClose = nullptr;
    QListWidget* ckListLarge = nullptr;

private:
    void listChanged(TRecListChange code, int index);
    void rebuild();
    QListWidgetItem* lineOf(int index) const;
    void fillLine(QListWidgetItem* item, int index);
    void lineClicked(QListWidgetItem* item);
    void lineTicked(QListWidgetItem* item);
    void updateCommands();
    int runEditor(TfrmRecorderProperties& editor);
    QDateTime utcNow() const;

    TK4RecContainer* container_ = nullptr;
    TRecAsk ask_;
    std::function<int(TfrmRecorderProperties&)> runEditor_;
    std::function<QDateTime()> utcNow_;
    TFolderExists folderExists_;
    std::function<QString(const QString&)> chooseFolder_;
    bool filling_ = false;
};

} // namespace kivo::recorder
