#pragma once

// A station's recording: the Audio field of a database holds the full path of a WAV file. The
// edit page's audio button drops down "Play File", "Add Recording", "Replace Recording" and
// "Delete File"; the detail page's play button plays the current row's file. Playing goes
// through the audio window, so it is offered only while the main window has handed the
// database window a player (TDBChild::setPlayFile) and the audio window is open.
//
// A chosen path longer than the field is refused ("File Name is Too Long") on adding and on
// replacing alike: the table would refuse it on posting, and a cut path names another file.
// Deleting clears the field only; the WAV file stays on disk.

#include <QObject>
#include <QString>

class QAction;
class TDBChild;

namespace kivo::database {

// Which audio commands are on, from the field's text and whether a file can be played now.
struct TAudioCommandStates {
    bool play = false;
    bool add = false;
    bool replace = false;
    bool remove = false;
    bool operator==(const TAudioCommandStates&) const = default;
};
TAudioCommandStates AudioCommandStates(const QString& fieldText, bool canPlay);

class TDBRecordAudio : public QObject {
    Q_OBJECT
public:
    // Connects the edit page's audio menu and the detail page's play button of `window`.
    explicit TDBRecordAudio(TDBChild* window);

    // The edit page's commands, on its Audio editor (stored when the row is posted).
    void acPlayAudioExecute();
    void acRecordAudioExecute();
    void acReplaceAudioExecute();
    void acDeleteAudioExecute();
    // The detail page's play button: the current row's recording.
    void PlayRowAudio();
    // The edit page's command states from its Audio editor.
    void updateCommands();

    QAction* acPlayAudio() const { return play_; }
    QAction* acRecordAudio() const { return add_; }
    QAction* acReplaceAudio() const { return replace_; }
    QAction* acDeleteAudio() const { return delete_; }

private:
    QString fieldName() const;
    QString editorText() const;
    void play(const QString& path);
    void attach();

    TDBChild* window_;
    QAction* play_ = nullptr;
    QAction* add_ = nullptr;
    QAction* replace_ = nullptr;
    QAction* delete_ = nullptr;
};

} // namespace kivo::database
