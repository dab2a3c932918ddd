/*
 * The recorder window is a dockable form whose panel holds a menu bar (New, Edit, Delete, Close)
 * and a checkable list with one line per event of the container. SetContainer hooks the
 * container's OnListChange, so lines follow additions, deletions, edits and reloads, while ticking
 * a line enables or disables its event. New and Edit run the properties editor and hand the result
 * to the container; Delete confirms and then deletes. The filling_ flag keeps the window's own
 * changes to lines from reaching the container. FinishEditing is the way out: it warns of
 * overlaps, unhooks and saves the container, and empties the list.
 */
#include "audio/recorderwindow/recorder_window.h"

#include "audio/recorderwindow/rec_list_line.h"
#include "audio/recorderwindow/rec_utc_now.h"
#include "audio/recorderwindow/recorder_properties.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace kivo::recorder {

namespace {

// What a new event starts with.
constexpr int kNewInterval = 400;
constexpr int kNewPoints = 3;
constexpr int kNewSleep = 1;
constexpr int kNewDuration = 30;

} // namespace

TRecorder::TRecorder(QMainWindow* owner)
    : TDockableForm(owner), ask_(MessageBoxAsk(this))
{
    setObjectName(QStringLiteral("frmRecorder"));
    setWindowTitle(QStringLiteral("Recorder"));
    lblCaption->setText(QStringLiteral("Recorder"));

    // A widget holds only one layout, so the base panel's layout is deleted before a new one is
    // built on it.
    delete pnlLarge->layout();
    Label1->hide();
    auto* layout = new QVBoxLayout(pnlLarge);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    menuBar = new QMenuBar(pnlLarge);
    menuBar->setNativeMenuBar(false);
    mnuRecorder = menuBar->addMenu(QStringLiteral("&Recorder"));
    mnuRecorder->setObjectName(QStringLiteral("mnuRecorder"));
    const auto command = [this](const QString& name, const QString& text) {
        QAction* action = mnuRecorder->addAction(text);
        action->setObjectName(name);
        // The commands also stand in the bar, one click away.
        menuBar->addAction(action);
        return action;
    };
    acNew = command(QStringLiteral("acNew"), QStringLiteral("New"));
    acEdit = command(QStringLiteral("acEdit"), QStringLiteral("Edit"));
    acDelete = command(QStringLiteral("acDelete"), QStringLiteral("Delete"));
    mnuRecorder->addSeparator();
    acClose = command(QStringLiteral("acClose"), QStringLiteral("Close"));
    layout->setMenuBar(menuBar);
    UseNormalBarColours(menuBar);

    ckListLarge = new QListWidget(pnlLarge);
    ckListLarge->setObjectName(QStringLiteral("ckListLarge"));
    layout->addWidget(ckListLarge);

    // Errors thrown by the commands are caught and shown instead of leaving the slot.
    connect(acNew, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("Recorder New"), TErrorReport::Show, [this] { New(); });
    });
    connect(acEdit, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("Recorder Edit"), TErrorReport::Show, [this] { Edit(); });
    });
    connect(acDelete, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("Recorder Delete"), TErrorReport::Show, [this] { Delete(); });
    });
    connect(acClose, &QAction::triggered, this, [this] {
        // The main window's command closes the window after FinishEditing agreed.
        if (OnCloseRequest) {
            OnCloseRequest(this);
        } else if (FinishEditing()) {
            Closing = true;
            close();
        }
    });
    connect(ckListLarge, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { lineClicked(item); });
    connect(ckListLarge, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lineTicked(item); });
    // Selecting the line first makes it the container's selection, which is what Edit works on.
    connect(ckListLarge, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        lineClicked(item);
        RunGuarded(QStringLiteral("Recorder Edit"), TErrorReport::Show, [this] { Edit(); });
    });
    // With no container yet, New, Edit and Delete all start disabled.
    updateCommands();
    resize(380, 240);
}

TRecorder::~TRecorder()
{
    // Unhooked so the container does not call back into a destroyed window.
    if (container_ && container_->OnListChange)
        container_->OnListChange = nullptr;
}

void TRecorder::SetContainer(TK4RecContainer* container)
{
    // The previous container is unhooked before the new one is hooked, so only one container calls
    // back here.
    if (container_)
        container_->OnListChange = nullptr;
    container_ = container;
    if (container_) {
        container_->OnListChange = [this](TRecListChange code, int index) { listChanged(code, index); };
        container_->SetTracking(true);
    }
    rebuild();
    // A damaged event file is told the first time the recorder opens after loading it.
    if (container_ && !container_->LoadDamage().isEmpty()) {
        const QString damage = container_->LoadDamage();
        // The damage text is cleared before the box shows, so it appears once.
        container_->ClearLoadDamage();
        ask_(QMessageBox::Warning, damage, QMessageBox::Ok);
    }
}

QDateTime TRecorder::utcNow() const
{
    // Tests can replace the clock; otherwise the time comes from RecUtcNow with the container.
    return utcNow_ ? utcNow_() : RecUtcNow(container_);
}

int TRecorder::runEditor(TfrmRecorderProperties& editor)
{
    if (folderExists_)
        editor.setFolderExists(folderExists_);
    if (chooseFolder_)
        editor.setChooseFolder(chooseFolder_);
    // The folder and run hooks are passed on only when they are set, so the editor keeps its own
    // defaults otherwise.
    return runEditor_ ? runEditor_(editor) : editor.exec();
}

// ---------------------------------------------------------------- the list

QListWidgetItem* TRecorder::lineOf(int index) const
{
    // An out-of-range index gives null.
    return index >= 0 && index < ckListLarge->count() ? ckListLarge->item(index) : nullptr;
}

void TRecorder::fillLine(QListWidgetItem* item, int index)
{
    const TK4RecObject& event = container_->Event(index);
    // setCheckState fires itemChanged, and filling_ makes lineTicked ignore it, so refreshing a
    // line never writes back to the container.
    filling_ = true;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setText(RecListLine(event));
    item->setCheckState(event.Enabled() ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

void TRecorder::rebuild()
{
    // clear() also runs under filling_ so removing items reaches no handler.
    filling_ = true;
    ckListLarge->clear();
    filling_ = false;
    if (container_)
        for (int i = 0; i < container_->Count(); ++i)
            fillLine(new QListWidgetItem(ckListLarge), i);
    updateCommands();
}

void TRecorder::listChanged(TRecListChange code, int index)
{
    switch (code) {
    case TRecListChange::Added:
        // The line is inserted at the event's own index so rows keep matching container indexes.
        // An invalid index adds nothing.
        if (container_->Valid(index)) {
            auto* item = new QListWidgetItem;
            ckListLarge->insertItem(index, item);
            fillLine(item, index);
        }
        break;
    case TRecListChange::Deleted:
        filling_ = true;
        // Deleting the item removes it from the list, and an out-of-range index deletes null,
        // which does nothing.
        delete lineOf(index);
        filling_ = false;
        break;
    case TRecListChange::Changed:
        if (QListWidgetItem* item = lineOf(index); item && container_->Valid(index))
            fillLine(item, index);
        break;
    case TRecListChange::Reloaded:
        rebuild();
        break;
    }
    // Rows may have shifted, so the commands are checked again after every change.
    updateCommands();
}

void TRecorder::lineClicked(QListWidgetItem* item)
{
    const int index = ckListLarge->row(item);
    // A click on an invalid row changes neither the current row nor the selection.
    if (!container_ || !container_->Valid(index))
        return;
    ckListLarge->setCurrentItem(item);
    container_->SetSelected(index);
    updateCommands();
}

void TRecorder::lineTicked(QListWidgetItem* item)
{
    const int index = ckListLarge->row(item);
    if (filling_ || !container_ || !container_->Valid(index))
        return;
    const bool on = item->checkState() == Qt::Checked;
    // A state that already matches changes nothing. A real change also clears Done.
    if (container_->Event(index).Enabled() == on)
        return;
    container_->SetEnabled(index, on);
    container_->Event(index).SetDone(false);
}

void TRecorder::updateCommands()
{
    const int row = ckListLarge->currentRow();
    // Edit and Delete need the list's current row to equal the container's selection. After Delete
    // sets the row to -1, both disable.
    const bool selected = container_ && container_->Valid(row) && row == container_->Selected();
    acNew->setEnabled(container_ != nullptr);
    acEdit->setEnabled(selected);
    acDelete->setEnabled(selected);
}

// ---------------------------------------------------------------- the commands

void TRecorder::New()
{
    if (!container_)
        return;
    const int assigned = container_->AssignedRadios();
    TfrmRecorderProperties editor(assigned, this);
    const QDateTime now = utcNow();
    TRecEventValues v;
    // Radio 1 when it is assigned, else radio 2, else 0. For example, assigned 4 gives 4.
    v.Radios = (assigned & kRecRadio1) ? kRecRadio1 : (assigned & kRecRadio2) ? kRecRadio2 : 0;
    v.Folder = GetMostRecentDataFolder();
    v.EventType = TRecEventType::Channel;
    v.Mode = TRecMode::AM;
    v.Interval = kNewInterval;
    v.Samples = kNewPoints;
    v.Sleep = kNewSleep;
    v.Sampling = TRecSamplingKind::Average;
    v.Start = now;
    v.Duration = kNewDuration;
    v.Weekdays = 0;
    editor.SetValues(v);
    // A new event cannot start on a UTC date before today.
    editor.SetMinimumDate(now.date());
    if (runEditor(editor) != QDialog::Accepted)
        return;
    const TRecEventValues values = editor.Values();
    // On failure the folder is not remembered.
    if (container_->AddEvent(values) == kRecNone) {
        // Only while an event records: nothing was added.
        ask_(QMessageBox::Warning, QStringLiteral("The recorder is recording: the event was not added"), QMessageBox::Ok);
        return;
    }
    SetMostRecentDataFolder(values.Folder);
}

void TRecorder::Edit()
{
    if (!container_)
        return;
    const int index = container_->Selected();
    if (!container_->Valid(index))
        return;
    const TK4RecObject& event = container_->Event(index);
    TfrmRecorderProperties editor(container_->AssignedRadios(), this);
    editor.SetValues(event.Values());
    editor.SetHistory(event.LastRun());
    // The index is checked again after the editor closes, since the event may be gone by then.
    if (runEditor(editor) != QDialog::Accepted || !container_->Valid(index))
        return;
    const TRecEventValues values = editor.Values();
    // Editing keeps the event's enabled state.
    container_->EditEvent(index, container_->Event(index).Enabled(), values);
    SetMostRecentDataFolder(values.Folder);
}

void TRecorder::Delete()
{
    if (!container_)
        return;
    const int index = container_->Selected();
    if (!container_->Valid(index))
        return;
    if (ask_(QMessageBox::Warning, QStringLiteral("Confirm Delete ") + container_->Event(index).Label(),
             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    container_->DeleteEvent(index);
    // Clearing the current row disables Edit and Delete until another line is clicked.
    ckListLarge->setCurrentRow(-1);
    updateCommands();
}

bool TRecorder::FinishEditing()
{
    if (!container_)
        return true;
    // Retry keeps the window and its container. Ignore, or no overlap, goes on to close.
    const QString overlap = container_->CheckOverlaps(utcNow());
    if (!overlap.isEmpty()
        && ask_(QMessageBox::Warning,
                overlap + QStringLiteral("\n\r") + QStringLiteral("Press Retry to Edit, or Press Ignore to Continue."),
                QMessageBox::Retry | QMessageBox::Ignore) == QMessageBox::Retry)
        return false;
    TK4RecContainer* container = container_;
    // Unhooked before saving, so later list changes no longer reach this window. A failed save is
    // shown, but the result is still true.
    container_->OnListChange = nullptr;
    container_ = nullptr;
    if (container->Modified()) {
        QString error;
        if (!container->SaveToFile(&error))
            ask_(QMessageBox::Critical, error, QMessageBox::Ok);
    }
    filling_ = true;
    ckListLarge->clear();
    filling_ = false;
    updateCommands();
    return true;
}

} // namespace kivo::recorder

#include "moc_recorder_window.cpp"
