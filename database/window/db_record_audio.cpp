/*
 * Wires the edit page's audio menu and the detail page's play button to commands that play, attach
 * or clear the WAV path of the Audio field. The edit commands work on the edit panel's Audio
 * editor, not the table, while the detail page's play reads the table's current row. Every action
 * runs through RunGuarded with TErrorReport::Show, so an error it throws is shown as a message.
 * updateCommands recomputes the four enabled states from the editor text each time the menu drops
 * down and after each command.
 */
#include "database/window/db_record_audio.h"

#include "database/window/db_child.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_settings.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

namespace kivo::database {

TAudioCommandStates AudioCommandStates(const QString& fieldText, bool canPlay)
{
    const bool has = !fieldText.isEmpty();
    // The order is play, add, replace, remove: text with canPlay false gives {false, false, true,
    // true}; empty text turns on only add.
    return {has && canPlay, !has, has, has};
}

TDBRecordAudio::TDBRecordAudio(TDBChild* window)
    : QObject(window)
    , window_(window)
{
    // Wraps a member command in a lambda that runs it under RunGuarded with `name` as its label.
    auto guarded = [this](const char* name, void (TDBRecordAudio::*command)()) {
        return [this, name, command] {
            kivo::RunGuarded(QLatin1String(name), kivo::TErrorReport::Show, [this, command] { (this->*command)(); });
        };
    };
    // Without an edit panel or a btnAudio button the actions stay null, and updateCommands then
    // returns at once.
    if (QToolButton* b = window_->editPanel() ? window_->editPanel()->button(QStringLiteral("btnAudio")) : nullptr) {
        QMenu* menu = b->menu();
        play_ = menu->findChild<QAction*>(QStringLiteral("acPlayAudio"));
        add_ = menu->findChild<QAction*>(QStringLiteral("acRecordAudio"));
        replace_ = menu->findChild<QAction*>(QStringLiteral("acReplaceAudio"));
        delete_ = menu->findChild<QAction*>(QStringLiteral("acDeleteAudio"));
        connect(play_, &QAction::triggered, this, guarded("acPlayAudio", &TDBRecordAudio::acPlayAudioExecute));
        connect(add_, &QAction::triggered, this, guarded("acRecordAudio", &TDBRecordAudio::acRecordAudioExecute));
        connect(replace_, &QAction::triggered, this, guarded("acReplaceAudio", &TDBRecordAudio::acReplaceAudioExecute));
        connect(delete_, &QAction::triggered, this, guarded("acDeleteAudio", &TDBRecordAudio::acDeleteAudioExecute));
        // The states follow the editor as it stands when the menu drops down.
        connect(menu, &QMenu::aboutToShow, this, &TDBRecordAudio::updateCommands);
    }
    // The detail play button is connected only when the detail panel has one.
    if (QToolButton* p = window_->detailPanel() ? window_->detailPanel()->playButton() : nullptr)
        connect(p, &QToolButton::clicked, this, guarded("PlayRowAudio", &TDBRecordAudio::PlayRowAudio));
}

QString TDBRecordAudio::fieldName() const
{
    return window_->definition().roleFieldName(frAudio);
}

QString TDBRecordAudio::editorText() const
{
    // Trimmed, so a field of blanks counts as empty.
    return window_->editPanel()->editorText(fieldName()).trimmed();
}

void TDBRecordAudio::updateCommands()
{
    if (!play_)
        return;
    const TAudioCommandStates s = AudioCommandStates(editorText(), window_->canPlayAudio());
    play_->setEnabled(s.play);
    add_->setEnabled(s.add);
    replace_->setEnabled(s.replace);
    delete_->setEnabled(s.remove);
}

void TDBRecordAudio::play(const QString& path)
{
    // An empty path or no player does nothing silently; a path that is not an existing file shows
    // the error with the path on a second line.
    if (path.isEmpty() || !window_->canPlayAudio())
        return;
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile()) {
        window_->showError(tr("Audio File Is Missing") + u'\n' + path);
        return;
    }
    window_->playFile_(path);
}

void TDBRecordAudio::acPlayAudioExecute()
{
    play(editorText());
    updateCommands();
}

void TDBRecordAudio::PlayRowAudio()
{
    const int field = window_->roleIndex(frAudio);
    // Nothing happens without an Audio role field or with the table closed or empty.
    if (field < 0 || !window_->table().isOpen() || window_->table().isEmpty())
        return;
    play(window_->table().currentRow().asString(field).trimmed());
}

void TDBRecordAudio::attach()
{
    QString chosen;
    // A set chooseAudioFile_ replaces the dialog; otherwise the dialog opens in the audio folder
    // at the most recent recording's file name.
    if (window_->chooseAudioFile_) {
        chosen = window_->chooseAudioFile_();
    } else {
        const QString recent = kivo::GetMostRecentRecording();
        const QString start = QDir(kivo::GetAudioFolder()).filePath(QFileInfo(recent).fileName());
        QFileDialog dialog(window_, tr("Audio File"), start, tr("Audio Files (*.wav *.WAV)"));
        dialog.setDefaultSuffix(QStringLiteral("WAV"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return;
    // Converted before the length check, so the length measured is that of the text written into
    // the editor.
    chosen = QDir::toNativeSeparators(chosen);
    const int field = window_->roleIndex(frAudio);
    const int size = field >= 0 ? window_->table().fieldDefs().at(field).size : 0;
    // A size of 0 skips the check; with a size of 80 a 95-character path is refused.
    if (size > 0 && chosen.size() > size) {
        window_->showError(tr("File Name is Too Long"));
        return;
    }
    // An editor that already holds a path asks first; No leaves it as it was.
    if (!editorText().isEmpty() && !window_->askYesNo(tr("Confirm Replacement")))
        return;
    window_->editPanel()->setEditorText(fieldName(), chosen);
}

void TDBRecordAudio::acRecordAudioExecute()
{
    attach();
    updateCommands();
}

void TDBRecordAudio::acReplaceAudioExecute()
{
    // Replacing runs the same attach as adding; the confirmation inside attach covers the existing
    // path.
    attach();
    updateCommands();
}

void TDBRecordAudio::acDeleteAudioExecute()
{
    if (window_->askYesNo(tr("Confirm Deletion")))
        window_->editPanel()->setEditorText(fieldName(), QString());
    // The states are refreshed whether or not the deletion was confirmed.
    updateCommands();
}

} // namespace kivo::database

#include "moc_db_record_audio.cpp"
