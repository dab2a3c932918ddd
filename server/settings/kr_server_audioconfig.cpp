/*
 * Builds and runs the server configuration dialog: the constructor lays out and wires the
 * controls, then FormCreate loads the stored server settings and listen values into them. The
 * dialog keeps two copies of what it loaded, settings_ and listen_. Settings() and
 * ListenSettings() lay the controls over these copies, so values with no control pass through
 * unchanged. Changing the capture device rebuilds the source list from that device's mixer, and
 * the format button edits settings_ in memory only. accept() checks the password and the TLS
 * files, writes both groups of values and only then closes; a failure shows a note and keeps the
 * dialog open.
 */
#include "server/settings/kr_server_audioconfig.h"

#include "audio/k4audio_volume.h"
#include "platform/wave/wave_devices.h"
#include "server/object/server_state.h"
#include "shell/common/k4_errlog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QRadioButton>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo::server {

namespace {

// Pairs a recording source number with the label shown in the source list; the numbers 1 to 3 are
// the range ReadServerSettings accepts for a stored source.
struct SourceName {
    int source;
    const char* name;
};
// The source list follows this order, so it shows Line, Aux, Mic for whichever of them the mixer
// offers.
constexpr SourceName kSourceNames[] = {{1, "Line"}, {2, "Aux"}, {3, "Mic"}};

// The number a device list holds at its selection; nothing when none is selected.
std::optional<int> selectedNumber(const QComboBox* list)
{
    // currentIndex is -1 on an empty list, or after setCurrentIndex(-1) cleared the selection, as
    // fillDevices does when nothing usable is stored.
    if (list->currentIndex() < 0)
        return std::nullopt;
    // The item data is the device number that fillDevices stored, not the row, so a device keeps
    // its number however the list is ordered.
    return list->currentData().toInt();
}

} // namespace

TfrmServerAudioConfig::TfrmServerAudioConfig(QWidget* parent, audio::TFormatPicker pick)
    : QDialog(parent)
    , pick_(std::move(pick))
    , iterations_(remote::PasswordVerifier::kDefaultIterations)
{
    setObjectName(QStringLiteral("frmServerAudioConfig"));
    setWindowTitle(QStringLiteral("KIVO 4 Server Configuration"));

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    cbWaveIn_ = static_cast<QComboBox*>(named(new QComboBox, "cbWaveIn"));
    cbAudioSources_ = static_cast<QComboBox*>(named(new QComboBox, "cbAudioSources"));
    cbWaveOut_ = static_cast<QComboBox*>(named(new QComboBox, "cbWaveOut"));
    lblAudioFormat_ = static_cast<QLabel*>(named(new QLabel, "lblAudioFormat"));
    lblAudioFormat_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblAudioFormat_->setMinimumWidth(220);
    btnAudioFormat_ = static_cast<QToolButton*>(named(new QToolButton, "btnAudioFormat"));
    btnAudioFormat_->setText(QStringLiteral("..."));
    btnAudioFormat_->setToolTip(QStringLiteral("Choose the format sent to clients"));
    spinBuffers_ = static_cast<QSpinBox*>(named(new QSpinBox, "spinBuffers"));
    // These are the same bounds, 2 to 5, that ReadServerSettings and WriteServerSettings clamp
    // stored buffer counts to; 3 shows only until FormCreate sets the stored count.
    spinBuffers_->setRange(2, 5);
    spinBuffers_->setValue(3);
    ckMuteSpeakers_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Mute Speakers when serving")), "ckMuteSpeakers"));
    ckStreamAudio_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Stream Audio when serving")), "ckStreamAudio"));
    ckUseCallbacks_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Use Callbacks")), "ckUseCallbacks"));
    ckUseCallbacks_->setEnabled(false);
    ckUseCallbacks_->setVisible(false);
    ckUsePassword_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Use Password")), "ckUsePassword"));
    edPassword_ = static_cast<QLineEdit*>(named(new QLineEdit, "edPassword"));
    edPassword_->setEchoMode(QLineEdit::Password);
    lblPasswordNote_ = static_cast<QLabel*>(named(new QLabel, "lblPasswordNote"));
    // This label carries every message from note(), not only password ones, and it stays hidden
    // until one is shown.
    lblPasswordNote_->setVisible(false);
    lblPasswordNote_->setWordWrap(true);
    ckUseAlternateSerial_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Use Alt Serial")), "ckUseAlternateSerial"));
    gbNetwork_ = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Clients")), "gbNetwork"));
    rbThisComputer_ = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("On this computer only")), "rbThisComputer"));
    rbNetwork_ = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("On the network")), "rbNetwork"));
    // Grouping the two radio buttons makes them exclusive, so exactly one reach option is checked
    // once FormCreate picks one.
    auto* reach = new QButtonGroup(this);
    reach->addButton(rbThisComputer_);
    reach->addButton(rbNetwork_);
    spinPort_ = static_cast<QSpinBox*>(named(new QSpinBox, "spinPort"));
    // Matches the 1 to 65535 range that ReadListenValues accepts and WriteListenValues clamps to.
    spinPort_->setRange(1, 65535);
    ckUseTls_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Encrypt connections (TLS)")), "ckUseTls"));
    edCertificate_ = static_cast<QLineEdit*>(named(new QLineEdit, "edCertificate"));
    edCertificate_->setPlaceholderText(QStringLiteral("PEM file: the server's certificate and its chain"));
    btnCertificate_ = static_cast<QToolButton*>(named(new QToolButton, "btnCertificate"));
    btnCertificate_->setText(QStringLiteral("..."));
    edKey_ = static_cast<QLineEdit*>(named(new QLineEdit, "edKey"));
    edKey_->setPlaceholderText(QStringLiteral("PEM file: its private key, unencrypted"));
    btnKey_ = static_cast<QToolButton*>(named(new QToolButton, "btnKey"));
    btnKey_->setText(QStringLiteral("..."));
    btnOkay_ = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Okay")), "btnOkay"));
    btnOkay_->setDefault(true);
    btnCancel_ = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Cancel")), "btnCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Audio Input Device"), cbWaveIn_);
    form->addRow(QStringLiteral("Audio Input Source"), cbAudioSources_);
    form->addRow(QStringLiteral("Audio Output Device"), cbWaveOut_);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(lblAudioFormat_, 1);
    formatRow->addWidget(btnAudioFormat_);
    form->addRow(QStringLiteral("Audio Format"), formatRow);
    form->addRow(QStringLiteral("Buffers"), spinBuffers_);

    auto* password = new QHBoxLayout;
    password->addWidget(ckUsePassword_);
    password->addWidget(edPassword_, 1);

    auto* network = new QFormLayout(gbNetwork_);
    auto* reachRow = new QHBoxLayout;
    reachRow->addWidget(rbThisComputer_);
    reachRow->addWidget(rbNetwork_);
    reachRow->addStretch(1);
    network->addRow(QStringLiteral("Reached"), reachRow);
    network->addRow(QStringLiteral("Port"), spinPort_);
    network->addRow(ckUseTls_);
    auto* certificateRow = new QHBoxLayout;
    certificateRow->addWidget(edCertificate_, 1);
    certificateRow->addWidget(btnCertificate_);
    network->addRow(QStringLiteral("Certificate"), certificateRow);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(edKey_, 1);
    keyRow->addWidget(btnKey_);
    network->addRow(QStringLiteral("Private Key"), keyRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOkay_);
    buttons->addWidget(btnCancel_);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(ckMuteSpeakers_);
    top->addWidget(ckStreamAudio_);
    top->addWidget(ckUseCallbacks_);
    top->addLayout(password);
    top->addWidget(lblPasswordNote_);
    top->addWidget(ckUseAlternateSerial_);
    top->addWidget(gbNetwork_);
    top->addLayout(buttons);
    // With a fixed size the dialog resizes to its layout, so hiding or showing the password edit
    // and the note grows or shrinks the window.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOkay_, &QPushButton::clicked, this, &TfrmServerAudioConfig::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &TfrmServerAudioConfig::reject);
    connect(btnAudioFormat_, &QToolButton::clicked, this, &TfrmServerAudioConfig::chooseFormat);
    connect(ckUsePassword_, &QCheckBox::toggled, this, &TfrmServerAudioConfig::usePasswordChanged);
    connect(ckUseTls_, &QCheckBox::toggled, this, &TfrmServerAudioConfig::useTlsChanged);
    // Both browse buttons share browse(); each lambda supplies the edit to fill and the file
    // dialog's title.
    connect(btnCertificate_, &QToolButton::clicked, this,
            [this] { browse(edCertificate_, QStringLiteral("The server's certificate")); });
    connect(btnKey_, &QToolButton::clicked, this, [this] { browse(edKey_, QStringLiteral("The server's private key")); });

    // Runs before cbWaveIn_ is connected below, so loading the devices cannot trigger a rebuild;
    // FormCreate builds the source list once itself.
    FormCreate();

    // The sources are those of the capture device chosen.
    connect(cbWaveIn_, &QComboBox::currentIndexChanged, this, &TfrmServerAudioConfig::BuildAudioSourceCBox);
}

TfrmServerAudioConfig::~TfrmServerAudioConfig() = default;

void TfrmServerAudioConfig::FormCreate()
{
    // Everything the dialog shows starts from this copy, and Settings() writes back from it
    // anything the controls do not cover.
    settings_ = ReadServerSettings();

    // The format clients are sent, by its description (the capture format's when none is stored).
    lblAudioFormat_->setText(settings_.StreamFormatDesc);

    // The capture and playback devices with the stored ones selected (a stored device that is
    // not connected now is listed as such); the log counts the capture devices listed.
    fillDevices(cbWaveIn_, true, settings_.WaveInId);
    // Output devices are filled the same way; the selected output number also goes to the mixer
    // opened for the source list.
    fillDevices(cbWaveOut_, false, settings_.WaveOutId);
    LogText(QStringLiteral("Server Config - Wave In Count: ") + QString::number(cbWaveIn_->count()));

    // The inputs the selected capture device's mixer offers, the stored one selected.
    BuildAudioSourceCBox();

    // The check boxes and the buffers as stored. A stored password is never shown: the empty
    // edit says it stays unchanged unless a new one is typed.
    ckMuteSpeakers_->setChecked(settings_.MuteSpeakers);
    // BufferCount gives 2 when no count is stored, which lies inside the spin box's range.
    spinBuffers_->setValue(settings_.BufferCount());
    ckStreamAudio_->setChecked(settings_.StreamAudio);
    ckUseCallbacks_->setChecked(settings_.UseCallbacks.value_or(true));
    ckUsePassword_->setChecked(settings_.UsePassword);
    ckUseAlternateSerial_->setChecked(settings_.UseAltSerial);
    // Cleared so that a new password is only what the user types now; with a verifier stored, the
    // placeholder shows that leaving the field empty keeps it.
    edPassword_->clear();
    edPassword_->setPlaceholderText(settings_.HasPassword() ? QStringLiteral("(unchanged)") : QString());
    // Called directly because setChecked emits toggled only when the state changes; a box that
    // stays unchecked would otherwise leave the edit's visibility unset.
    usePasswordChanged();

    // Where clients reach the server, and whether their connections are encrypted.
    listen_ = ReadListenValues();
    (listen_.OnNetwork() ? rbNetwork_ : rbThisComputer_)->setChecked(true);
    spinPort_->setValue(listen_.Port);
    ckUseTls_->setChecked(listen_.UseTls);
    edCertificate_->setText(listen_.CertificateFile);
    edKey_->setText(listen_.KeyFile);
    // Called directly for the same reason as usePasswordChanged above: the TLS fields' enabled
    // state must match the box even when setChecked changed nothing.
    useTlsChanged();
}

void TfrmServerAudioConfig::useTlsChanged()
{
    // The certificate and key fields can be edited only while TLS is on; their text is kept either
    // way and still goes into ListenSettings.
    for (QWidget* w : {static_cast<QWidget*>(edCertificate_), static_cast<QWidget*>(btnCertificate_),
                       static_cast<QWidget*>(edKey_), static_cast<QWidget*>(btnKey_)})
        w->setEnabled(ckUseTls_->isChecked());
}

void TfrmServerAudioConfig::browse(QLineEdit* edit, const QString& title)
{
    // The file dialog opens at the path already in the edit; the filter offers .pem, .crt and .key
    // files, with an all-files fallback.
    const QString path = QFileDialog::getOpenFileName(this, title, edit->text(), QStringLiteral("PEM files (*.pem *.crt *.key);;All files (*)"));
    // An empty result means the user cancelled, so the edit keeps its old path.
    if (!path.isEmpty())
        edit->setText(path);
}

void TfrmServerAudioConfig::note(const QString& text, QWidget* focus)
{
    // Shows the missing-password message, an unusable TLS setup and a failed save;
    // usePasswordChanged hides it again.
    lblPasswordNote_->setText(text);
    lblPasswordNote_->setVisible(true);
    // A null focus leaves keyboard focus where it was, as after a save failure that no single
    // field caused.
    if (focus)
        focus->setFocus();
}

TListenSettings TfrmServerAudioConfig::ListenSettings() const
{
    // Starting from listen_ carries over values that have no control here, such as the
    // inquire-only session limit.
    TListenSettings s = listen_;
    // SetOnNetwork keeps the stored address while the mode is unchanged, so a specific address is
    // not replaced by the default for its mode.
    s.SetOnNetwork(rbNetwork_->isChecked());
    s.Port = spinPort_->value();
    s.UseTls = ckUseTls_->isChecked();
    // Trimmed so that spaces around a typed path do not make the file unreadable when accept()
    // checks it.
    s.CertificateFile = edCertificate_->text().trimmed();
    s.KeyFile = edKey_->text().trimmed();
    return s;
}

void TfrmServerAudioConfig::fillDevices(QComboBox* list, bool capture, std::optional<int> stored)
{
    // Blocks currentIndexChanged while the list is rebuilt, so clearing and refilling cbWaveIn_
    // does not rebuild the source list once per item.
    QSignalBlocker quiet(list);
    list->clear();
    const QList<wave::NumberedWaveDevice> devices = capture ? wave::waveInDevices() : wave::waveOutDevices();
    for (const wave::NumberedWaveDevice& d : devices)
        list->addItem(d.info.description.isEmpty() ? d.info.id : d.info.description, d.number);
    int at = -1;
    // A negative stored number, such as the -1 that first-run writes when no device exists, leaves
    // nothing selected.
    if (stored && *stored >= 0) {
        at = list->findData(*stored);
        // A device chosen before and not connected now stays chosen: it is found again when
        // it comes back.
        if (at < 0) {
            // Example: if stored device 4 is unplugged, an entry with data 4 is added, labelled by
            // its id (or "4" when no id is known) plus " (not connected)"; Settings() then writes
            // 4 back.
            const QString id = wave::waveDeviceId(*stored);
            list->addItem((id.isEmpty() ? QString::number(*stored) : id) + QStringLiteral(" (not connected)"), *stored);
            at = list->count() - 1;
        }
    }
    list->setCurrentIndex(at);
    // With fewer than two entries there is nothing to choose, so the list is disabled.
    list->setEnabled(list->count() >= 2);
}

void TfrmServerAudioConfig::BuildAudioSourceCBox()
{
    // On a rebuild the user's current source is kept; on the first build the list is still empty,
    // so the stored source is used.
    const std::optional<int> kept = cbAudioSources_->currentIndex() >= 0
                                        ? std::optional<int>(cbAudioSources_->currentData().toInt())
                                        : settings_.AudioSource;
    cbAudioSources_->clear();
    cbAudioSources_->setEnabled(false);
    // With no capture devices at all the source list stays empty and disabled, and Settings()
    // leaves the stored source as it was.
    if (cbWaveIn_->count() == 0)
        return;
    LogText(QStringLiteral("Server Config - BuildAudioSourceCBox Enter"));
    const int waveIn = selectedNumber(cbWaveIn_).value_or(-1);
    LogText(QStringLiteral("Server Config - Open Mixer ") + QString::number(waveIn));
    // Opens the mixer on the selected devices, passing -1 for either when nothing is selected;
    // only the sources it reports are listed.
    const audio::TK4AudioVolume mixer(waveIn, selectedNumber(cbWaveOut_).value_or(-1));
    if (mixer.MixerPresent()) {
        LogText(QStringLiteral("Server Config - Mixer Found"));
        for (const SourceName& s : kSourceNames) {
            if (mixer.HasSource(s.source)) {
                cbAudioSources_->addItem(QString::fromLatin1(s.name), s.source);
                LogText(QStringLiteral("Server Config - %1 Found").arg(QString::fromLatin1(s.name)));
            }
        }
    }
    // A single source needs no choice, so the list is enabled only with two or more.
    cbAudioSources_->setEnabled(cbAudioSources_->count() > 1);
    LogText(QStringLiteral("Number Inputs Found: ") + QString::number(cbAudioSources_->count()));

    // If the new device lacks the kept source, findData gives -1: the list shows no selection and
    // Settings() keeps settings_.AudioSource. Example: with Aux kept and a device that offers Line
    // and Mic, nothing is selected rather than Line.
    int at = kept ? cbAudioSources_->findData(*kept) : -1;
    // Nothing chosen yet: line or aux in, never the microphone unless the user picks it.
    if (!kept) {
        at = cbAudioSources_->findData(int(TServerAudioSource::Line));
        if (at < 0)
            at = cbAudioSources_->findData(int(TServerAudioSource::Auxiliary));
    }
    cbAudioSources_->setCurrentIndex(at);
}

void TfrmServerAudioConfig::chooseFormat()
{
    // Starts from the format in settings_, so the chooser opens on the last format picked in this
    // dialog, or else on the stored one.
    TWaveFormatRec format = settings_.StreamFormat;
    QString description;
    // When pick_ is given it replaces the interactive chooser; both forms take the server's
    // capture format as a reference and fill in description.
    const bool chosen = pick_ ? audio::ChooseAudioFormat(format, TServerState::CaptureFormat(), this, description, pick_)
                              : audio::ChooseAudioFormat(format, TServerState::CaptureFormat(), this, description);
    if (!chosen)
        return;
    // PCM carries no extra bytes.
    if (format.header().wFormatTag == 1) {
        // Bytes 16 and 17 of the WAVEFORMATEX layout are its extra-byte count, which is cleared
        // here for PCM.
        format.Format[16] = 0;
        format.Format[17] = 0;
    }
    // Only settings_ changes here; nothing is written until accept(), and Cancel discards the
    // change along with the dialog.
    settings_.StreamFormat = format;
    settings_.StreamFormatDesc = description;
    lblAudioFormat_->setText(description);
}

void TfrmServerAudioConfig::usePasswordChanged()
{
    // The password edit is hidden while the box is off, but text typed earlier stays in it and
    // accept() still stores it.
    edPassword_->setVisible(ckUsePassword_->isChecked());
    lblPasswordNote_->setVisible(false);
}

TServerSettings TfrmServerAudioConfig::Settings() const
{
    // Fields with no control, such as the stream format and the password verifier, come from
    // settings_.
    TServerSettings s = settings_;
    // A list with no selection keeps the loaded device number, so an empty list never overwrites a
    // stored device.
    if (const std::optional<int> in = selectedNumber(cbWaveIn_))
        s.WaveInId = in;
    if (const std::optional<int> out = selectedNumber(cbWaveOut_))
        s.WaveOutId = out;
    if (cbAudioSources_->currentIndex() >= 0)
        s.AudioSource = cbAudioSources_->currentData().toInt();
    s.Buffers = spinBuffers_->value();
    s.MuteSpeakers = ckMuteSpeakers_->isChecked();
    s.StreamAudio = ckStreamAudio_->isChecked();
    s.UsePassword = ckUsePassword_->isChecked();
    s.UseAltSerial = ckUseAlternateSerial_->isChecked();
    return s;
}

void TfrmServerAudioConfig::accept()
{
    // Works on a copy, so an attempt that is turned back leaves settings_ untouched.
    TServerSettings s = Settings();
    // A password typed is kept (as its verifier) even while "Use Password" is off.
    if (!edPassword_->text().isEmpty())
        s.SetPassword(edPassword_->text(), iterations_);
    // Checked after any new password is set, so a typed password satisfies it; with nothing typed,
    // a stored verifier must exist.
    if (s.UsePassword && !s.HasPassword()) {
        note(QStringLiteral("Enter the password clients must log in with."), edPassword_);
        return;
    }
    const TListenSettings listen = ListenSettings();
    // The server can use what is written: TLS with a certificate and a key it can read.
    try {
        // Called only for its checks: it throws when TLS is on and a file is unset, unreadable or
        // holds no usable certificate or key. Its result is not used.
        RemoteServerSettingsOf(listen);
    } catch (const std::exception& e) {
        // Focus goes to the certificate edit whichever of the two files the message is about.
        note(QString::fromUtf8(e.what()), edCertificate_);
        return;
    }
    try {
        // Server settings are written before the listen values; a throw from either shows the note
        // and keeps the dialog open.
        WriteServerSettings(s);
        WriteListenValues(listen);
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Server Config"));
        note(QStringLiteral("The settings could not be saved: ") + QString::fromUtf8(e.what()), nullptr);
        return;
    }
    // The in-memory copies now match what was written, and the typed password is cleared so that
    // only its verifier remains.
    listen_ = listen;
    edPassword_->clear();
    settings_ = s;
    QDialog::accept();
}

} // namespace kivo::server

#include "moc_kr_server_audioconfig.cpp"
