#pragma once

// The radio server's configuration dialog, "KIVO 4 Server Configuration": the capture and
// output devices, the recording source, the format sent to clients, the buffers, the speakers'
// mute while streaming, whether audio is streamed at all, the password a client must log in
// with, and the alternate serial port. It shows the settings as they are stored; "Okay"
// writes them, "Cancel" (or Esc, or the close box) leaves every one as it was.
//
// The password is typed into a masked field and kept only as its verifier; the field starts
// empty (the stored password cannot be shown, it is not kept), and left empty it keeps the
// password that is set.

#include "audio/gui/format_chooser.h"
#include "server/settings/server_settings.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kivo::server {

class TfrmServerAudioConfig : public QDialog {
    Q_OBJECT
public:
    // `pick` asks for a format (the format chooser unless given; tests answer for the user).
    explicit TfrmServerAudioConfig(QWidget* parent = nullptr, audio::TFormatPicker pick = {});
    ~TfrmServerAudioConfig() override;

    // The settings as the controls hold them now (what "Okay" writes).
    TServerSettings Settings() const;
    // Where the server listens and TLS, as the controls hold them now.
    TListenSettings ListenSettings() const;
    // PBKDF2 rounds of a new password's verifier (tests take fewer).
    void SetPasswordIterations(int iterations) { iterations_ = iterations; }

    // "Okay": writes the settings and closes; a password asked for and none set keeps the
    // dialog open with a note.
    void accept() override;

private:
    void FormCreate();
    void fillDevices(QComboBox* list, bool capture, std::optional<int> stored);
    void BuildAudioSourceCBox();
    void chooseFormat();
    void usePasswordChanged();
    void useTlsChanged();
    void browse(QLineEdit* edit, const QString& title);
    // Shows `text` under the controls (the dialog stays open).
    void note(const QString& text, QWidget* focus);

    QComboBox* cbWaveIn_;
    QComboBox* cbAudioSources_;
    QComboBox* cbWaveOut_;
    QLabel* lblAudioFormat_;
    QToolButton* btnAudioFormat_;
    QSpinBox* spinBuffers_;
    QCheckBox* ckMuteSpeakers_;
    QCheckBox* ckStreamAudio_;
    QCheckBox* ckUseCallbacks_;
    QCheckBox* ckUsePassword_;
    QLineEdit* edPassword_;
    QLabel* lblPasswordNote_;
    QCheckBox* ckUseAlternateSerial_;
    QGroupBox* gbNetwork_;
    QRadioButton* rbThisComputer_;
    QRadioButton* rbNetwork_;
    QSpinBox* spinPort_;
    QCheckBox* ckUseTls_;
    QLineEdit* edCertificate_;
    QToolButton* btnCertificate_;
    QLineEdit* edKey_;
    QToolButton* btnKey_;
    QPushButton* btnOkay_;
    QPushButton* btnCancel_;

    // As read when the dialog opened, with the format the user chose since.
    TServerSettings settings_;
    TListenSettings listen_;
    audio::TFormatPicker pick_;
    int iterations_;
};

} // namespace kivo::server
