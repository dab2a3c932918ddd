/*
 * Runs the audio window, which holds at most one TK4AudioContainer in container_, built to
 * monitor, record or play. Each StartMonitoring, StartRecording and StartPlayback frees the
 * previous container, sets its configuration, applies the common setters, starts it and runs the
 * 250 ms timer. Callbacks and the Stop button only set stopPending_; TimerTick then frees the
 * container and starts monitoring again. settings_ is read once in the constructor, written in
 * FormClose, and ShowSettings copies it into the menus and into every control frame: the large
 * display's, and the floating form's while it is open. The stopping_ and closing_ flags turn away
 * tape clicks and requests while a container stops or the window closes.
 */
#include "audio/window/audio_window.h"

#include "audio/gui/paintbox_view.h"
#include "audio/k4audio_paintbox.h"
#include "audio/k4audio_writer.h"
#include "audio/k4audioclasses_2.h"
#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "shell/host/main_host.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace kivo::audio {

namespace {

// Period of TimerTick, which follows the mixer, shows progress, carries out pending stops and runs
// down the tuning mute's hold.
constexpr int kTimerMs = 250;
// Wait between Start and the first monitoring pipeline; a recording or playback begun in this time
// keeps its own pipeline.
constexpr int kStartDelayMs = 200;
// Both logged and shown when monitoring cannot start.
const QString kUnableToOpen = QStringLiteral("Unable to Open Audio Window");

// The mixer lines of a container for the tuning mute; without one nothing changes.
class ContainerLines : public TMuteLines {
public:
    // c may be null, as when container_.get() is passed with no pipeline: GetMute then answers 0
    // and SetMute changes nothing.
    explicit ContainerLines(TK4AudioContainer* c) : c_(c) {}
    int GetMute(int line) const override { return c_ ? c_->GetMute(line) : 0; }
    void SetMute(int line, int value) override
    {
        if (c_)
            c_->SetMute(line, value);
    }

private:
    TK4AudioContainer* c_;
};

// Every menu entry built here is checkable; passing a group puts it in that QActionGroup, which is
// exclusive by default, so one entry of the group is checked at a time.
QAction* checkable(QMenu* menu, QActionGroup* group, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    if (group)
        group->addAction(a);
    return a;
}

// Range 0 to 100; the custom context-menu policy lets a right click open popVol, as connected in
// buildControls.
QSlider* volumeSlider(QWidget* parent, const char* name)
{
    auto* s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, 100);
    s->setContextMenuPolicy(Qt::CustomContextMenu);
    return s;
}

} // namespace

TfrmAudio::TfrmAudio(kivo::shell::TMainHost* main)
    : TDockableForm(main ? &main->frame() : nullptr)
    , main_(main)
{
    setObjectName(QStringLiteral("frmAudio"));
    setWindowTitle(QStringLiteral("Audio"));
    // Returns an empty string when the dialog is cancelled, and SaveDialog takes an empty string
    // as no name.
    ChooseSaveFile = [this](const QString& folder, const QString& suggested) {
        QFileDialog dialog(this, QStringLiteral("Save Recording"), folder, QStringLiteral("wave files (*.wav)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("WAV"));
        dialog.selectFile(suggested);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
    };
    // The most recent recording is preselected only when there is one.
    ChoosePlayFile = [this](const QString& folder, const QString& recent) {
        QFileDialog dialog(this, QStringLiteral("Select File for Playback"), folder, QStringLiteral("wave files (*.wav)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!recent.isEmpty())
            dialog.selectFile(recent);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
    };
    ShowError = [this](const QString& text) { QMessageBox::critical(this, QStringLiteral("KIVO 4"), text); };

    // The stored settings, then the controls and the display they decide.
    settings_ = TAudioWindowSettings::Read();
    // Seeds the memory of the floating controls from the stored setting, so a first switch to the
    // small display reopens them if they were open when the window last closed.
    smallControlsRemembered_ = settings_.ShowSmallControls;
    buildActions();
    buildControls();
    timerAudio = new QTimer(this);
    timerAudio->setObjectName(QStringLiteral("timerAudio"));
    timerAudio->setInterval(kTimerMs);
    connect(timerAudio, &QTimer::timeout, this, &TfrmAudio::TimerTick);
    SetDisplayLarge(true);
    ShowSettings();
    // A radio window connected through the radio server hands its audio over to this window.
    TakeOverRemoteAudio(main);
}

void TfrmAudio::TakeOverRemoteAudio(kivo::shell::TMainHost* main)
{
    if (!main)
        return;
    // The first radio slot whose window is a TRemoteAudioSource with remote audio is taken; the
    // return below leaves the other slot alone.
    for (int slot : {kivo::shell::TToolWindows::slotRadio1, kivo::shell::TToolWindows::slotRadio2}) {
        QWidget* radio = main->toolWindow(slot);
        auto* source = dynamic_cast<kivo::shell::TRemoteAudioSource*>(radio);
        if (!source || !source->HasRemoteAudio())
            continue;
        // The radio's pipeline hands over PCM in the default format.
        remote_.Format = TWaveFormatRec::defaultFormat();
        // Buffers are forwarded only while remoteAudio_ is on and a container exists, otherwise
        // they are dropped; monitoring and recording pass remoteAudio_ to SetExternalSource, so
        // the container routes these buffers into its filter.
        source->RouteRemoteAudio([this](const char* buffer, int count) {
            if (remoteAudio_ && container_)
                container_->HandleBuffer(nullptr, buffer, count);
        });
        // Kept so that GiveBackRemoteAudio can unroute the same window later.
        remoteSource_ = radio;
        remoteAudio_ = true;
        LogText(QStringLiteral("Audio: the remote radio's audio is taken over"));
        return;
    }
}

void TfrmAudio::GiveBackRemoteAudio()
{
    // An empty function stops the delivery; a null remoteSource_ casts to null, so nothing is
    // called once the radio is gone.
    if (auto* source = dynamic_cast<kivo::shell::TRemoteAudioSource*>(remoteSource_.data()))
        source->RouteRemoteAudio({});
    remoteSource_.clear();
}

TfrmAudio::~TfrmAudio()
{
    // Unrouted first, so no remote buffer arrives while the container is being freed; the main
    // window's link is cleared only if it still points at this window.
    GiveBackRemoteAudio();
    if (kivo::shell::TMainHost* main = kivo::shell::TMainHost::current(); main && main->audio() == this)
        main->setAudio(nullptr);
    FreeContainer();
}

void TfrmAudio::Start()
{
    // Set here and cleared when the delayed start runs; the single shot uses this window as its
    // context, so it never fires after the window is destroyed.
    startPending_ = true;
    QTimer::singleShot(kStartDelayMs, this, [this] {
        if (!startPending_)
            return;
        startPending_ = false;
        // A recording or playback begun during the wait keeps its pipeline.
        if (Closing || closing_ || container_)
            return;
        RunGuarded(QStringLiteral("Audio Window Start"), TErrorReport::Show, [this] { StartMonitoring(); });
    });
}

// ================================================================ building

void TfrmAudio::buildActions()
{
    popAudio = new QMenu(this);
    popAudio->setObjectName(QStringLiteral("popAudio"));
    displayGroup_ = new QActionGroup(this);
    acDisplayOff = checkable(popAudio, displayGroup_, "acDisplayOff", QStringLiteral("Off"));
    acDisplayAudio = checkable(popAudio, displayGroup_, "acDisplayAudio", QStringLiteral("Audio"));
    acDisplaySpectrum = checkable(popAudio, displayGroup_, "acDisplaySpectrum", QStringLiteral("Spectrum"));
    acDisplaySeries = checkable(popAudio, displayGroup_, "acDisplaySeries", QStringLiteral("Spectrum Series"));
    const QList<QAction*> types {acDisplayOff, acDisplayAudio, acDisplaySpectrum, acDisplaySeries};
    // The index is the graph type passed on: 0 Off, 1 Audio, 2 Spectrum, 3 Spectrum Series, the
    // same order ShowSettings checks them in.
    for (int i = 0; i < types.size(); ++i)
        connect(types[i], &QAction::triggered, this, [this, i] {
            RunGuarded(QStringLiteral("acDisplay"), TErrorReport::Show, [this, i] { SetGraphType(i); });
        });
    popGraph = popAudio->addMenu(QStringLiteral("Graph Source"));
    popGraph->setObjectName(QStringLiteral("popGraph"));
    sourceGroup_ = new QActionGroup(this);
    acGraphSourcePre = checkable(popGraph, sourceGroup_, "acGraphSourcePre", QStringLiteral("Pre Filter"));
    acGraphSourcePost = checkable(popGraph, sourceGroup_, "acGraphSourcePost", QStringLiteral("Post Filter"));
    acGraphSourceOutput = checkable(popGraph, sourceGroup_, "acGraphSourceOutput", QStringLiteral("Output"));
    const QList<QAction*> sources {acGraphSourcePre, acGraphSourcePost, acGraphSourceOutput};
    for (int i = 0; i < sources.size(); ++i)
        connect(sources[i], &QAction::triggered, this, [this, i] {
            // Graph sources are numbered from 1: Pre Filter 1, Post Filter 2, Output 3.
            RunGuarded(QStringLiteral("acGraphSource"), TErrorReport::Show, [this, i] { SetGraphSource(i + 1); });
        });
    popAudio->addSeparator();
    acDisplayControls = popAudio->addAction(QStringLiteral("Display Controls"));
    acDisplayControls->setObjectName(QStringLiteral("acDisplayControls"));
    acDisplayControls->setCheckable(true);
    // Offered only on the small display; SetDisplayLarge shows and hides it.
    acDisplayControls->setVisible(false);
    connect(acDisplayControls, &QAction::triggered, this, [this] {
        RunGuarded(QStringLiteral("acDisplayControls"), TErrorReport::Show, [this] {
            if (controlsForm_)
                CloseControlsForm();
            else
                OpenControlsForm();
        });
    });

    popVol = new QMenu(this);
    popVol->setObjectName(QStringLiteral("popVol"));
    volumeGroup_ = new QActionGroup(this);
    acVolumeLineOut = checkable(popVol, volumeGroup_, "acVolumeLineOut", SourceOutputName(settings_.Source));
    acVolumeWaveOut = checkable(popVol, volumeGroup_, "acVolumeWaveOut", QStringLiteral("Wave Output"));
    acVolumeSpeakerOut = checkable(popVol, volumeGroup_, "acVolumeSpeakerOut", QStringLiteral("Speakers"));
    acVolumeLineIn = checkable(popVol, volumeGroup_, "acVolumeLineIn", SourceInputName(settings_.Source));
    const QList<QAction*> lines {acVolumeLineOut, acVolumeWaveOut, acVolumeSpeakerOut, acVolumeLineIn};
    for (int i = 0; i < lines.size(); ++i)
        connect(lines[i], &QAction::triggered, this, [this, i] {
            // Volume lines are numbered from 1 in menu order, as ShowSettings expects.
            RunGuarded(QStringLiteral("acVolume"), TErrorReport::Show, [this, i] { SetVolumeLine(i + 1); });
        });

    popDSP = new QMenu(this);
    popDSP->setObjectName(QStringLiteral("popDSP"));
    dspGroup_ = new QActionGroup(this);
    acDSPOff = checkable(popDSP, dspGroup_, "acDSPOff", QStringLiteral("DSP Off"));
    acDSPNoise = checkable(popDSP, dspGroup_, "acDSPNoise", QStringLiteral("DSP NR"));
    acDSPNotch = checkable(popDSP, dspGroup_, "acDSPNotch", QStringLiteral("DSP Notch"));
    popBP = new QMenu(this);
    popBP->setObjectName(QStringLiteral("popBP"));
    bpGroup_ = new QActionGroup(this);
    acBPOff = checkable(popBP, bpGroup_, "acBPOff", QStringLiteral("BP Off"));
    acBPOn = checkable(popBP, bpGroup_, "acBPOn", QStringLiteral("BP On"));
    // The five DSP and band-pass entries share one handler, told apart by the command each
    // carries.
    const std::pair<QAction*, TDspCommand> commands[] = {{acDSPOff, TDspCommand::Off},
                                                         {acDSPNoise, TDspCommand::Noise},
                                                         {acDSPNotch, TDspCommand::Notch},
                                                         {acBPOff, TDspCommand::BandPassOff},
                                                         {acBPOn, TDspCommand::BandPassOn}};
    for (const auto& [action, command] : commands)
        connect(action, &QAction::triggered, this, [this, command] {
            RunGuarded(QStringLiteral("acDSP"), TErrorReport::Show, [this, command] { DspCommand(command); });
        });
}

void TfrmAudio::buildControls()
{
    // A widget takes a new layout only when it has none, so pnlLarge's present layout is deleted
    // before the grid is built on it.
    delete pnlLarge->layout();
    Label1->hide();
    auto* large = new QGridLayout(pnlLarge);
    large->setContentsMargins(3, 3, 3, 3);
    large->setSpacing(3);
    // Each paint box is the size of the fixed view that shows it.
    pboxLarge = new TK4PaintBox(QSize(249, 121), this);
    pboxLarge->setObjectName(QStringLiteral("pboxLarge"));
    pboxLargeView = new TK4PaintBoxView(pboxLarge, pnlLarge);
    pboxLargeView->setObjectName(QStringLiteral("pboxLargeView"));
    pboxLargeView->setFixedSize(249, 121);
    large->addWidget(pboxLargeView, 0, 0);
    auto* side = new QVBoxLayout;
    side->setSpacing(1);
    lblControl = new QLabel(pnlLarge);
    lblControl->setObjectName(QStringLiteral("lblControl"));
    volLarge = volumeSlider(pnlLarge, "volLarge");
    ckMuteLarge = new QCheckBox(QStringLiteral("Mute"), pnlLarge);
    ckMuteLarge->setObjectName(QStringLiteral("ckMuteLarge"));
    side->addWidget(lblControl, 0, Qt::AlignHCenter);
    side->addWidget(volLarge, 1, Qt::AlignHCenter);
    side->addWidget(ckMuteLarge, 0, Qt::AlignHCenter);
    large->addLayout(side, 0, 1);
    controls = new Taudiocontrols(pnlLarge);
    // The drop-down menus start on the large frame; OpenControlsForm moves them to the floating
    // frame and its Hidden handler moves them back.
    controls->SetMenus(popDSP, popBP);
    large->addWidget(controls, 1, 0, 1, 2);
    connectControls(controls);

    auto* small = new QHBoxLayout(pnlSmall);
    small->setContentsMargins(2, 0, 2, 0);
    small->setSpacing(3);
    pboxSmall = new TK4PaintBox(QSize(185, 50), this);
    pboxSmall->setObjectName(QStringLiteral("pboxSmall"));
    pboxSmallView = new TK4PaintBoxView(pboxSmall, pnlSmall);
    pboxSmallView->setObjectName(QStringLiteral("pboxSmallView"));
    pboxSmallView->setFixedSize(185, 50);
    small->addWidget(pboxSmallView);
    volSmall = volumeSlider(pnlSmall, "volSmall");
    volSmall->setFixedHeight(46);
    small->addWidget(volSmall);
    ckMuteSmall = new QCheckBox(QStringLiteral("Mute"), pnlSmall);
    ckMuteSmall->setObjectName(QStringLiteral("ckMuteSmall"));
    small->addWidget(ckMuteSmall);
    small->addStretch(1);

    for (QWidget* view : {static_cast<QWidget*>(pboxLargeView), static_cast<QWidget*>(pboxSmallView)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](QPoint at) { popAudio->popup(view->mapToGlobal(at)); });
    }
    for (QSlider* vol : {volLarge, volSmall}) {
        connect(vol, &QWidget::customContextMenuRequested, this, [this, vol](QPoint at) { popVol->popup(vol->mapToGlobal(at)); });
        // The two volume sliders mirror each other; the blockers stop each setValue from running
        // this handler again, and the value reaches the mixer only while a container exists.
        connect(vol, &QSlider::valueChanged, this, [this](int value) {
            RunGuarded(QStringLiteral("volChange"), TErrorReport::Log, [this, value] {
                const QSignalBlocker a(volLarge), b(volSmall);
                volLarge->setValue(value);
                volSmall->setValue(value);
                if (container_)
                    container_->SetVolume(value);
            });
        });
    }
    for (QCheckBox* mute : {ckMuteLarge, ckMuteSmall}) {
        // clicked comes only from the user, not from setChecked, so TimerTick's updates of these
        // boxes never send a mute to the mixer.
        connect(mute, &QCheckBox::clicked, this, [this](bool checked) {
            RunGuarded(QStringLiteral("ckMuteClick"), TErrorReport::Log, [this, checked] {
                const QSignalBlocker a(ckMuteLarge), b(ckMuteSmall);
                ckMuteLarge->setChecked(checked);
                ckMuteSmall->setChecked(checked);
                if (container_)
                    container_->SetSelectedMute(checked ? 1 : 0);
            });
        });
    }
}

void TfrmAudio::connectControls(Taudiocontrols* frame)
{
    // Called for the large frame in buildControls and again for each floating frame, so both
    // frames drive the same handlers.
    connect(frame, &Taudiocontrols::TapeClicked, this, [this](TTapeButton button) {
        RunGuarded(QStringLiteral("navTapeClick"), TErrorReport::Show, [this, button] { TapeClick(button); });
    });
    // Each slider changes one field of a copy of settings_.Dsp and sends the whole record through
    // DspChanged.
    connect(frame->trackDSPA, &QSlider::valueChanged, this, [this](int position) {
        TDSPSettingsRec dsp = settings_.Dsp;
        dsp.Depth = position;
        DspChanged(dsp);
    });
    connect(frame->trackDSPB, &QSlider::valueChanged, this, [this, frame](int position) {
        TDSPSettingsRec dsp = settings_.Dsp;
        // The level runs against the slider: position 100 gives level 0, position 1 gives level
        // 99.
        dsp.Level = frame->trackDSPB->maximum() - position;
        DspChanged(dsp);
    });
    connect(frame->trackLowF, &QSlider::valueChanged, this, [this, frame](int position) {
        // When KeepLowCutBelow moves the position, setValue emits valueChanged again with the kept
        // position, and only that second call changes the settings.
        const int kept = KeepLowCutBelow(position, frame->trackHighF->value());
        if (kept != position) {
            frame->trackLowF->setValue(kept); // comes back here with the kept position
            return;
        }
        TDSPSettingsRec dsp = settings_.Dsp;
        dsp.LowCut = float(position);
        DspChanged(dsp);
    });
    connect(frame->trackHighF, &QSlider::valueChanged, this, [this, frame](int position) {
        const int kept = KeepHighCutAbove(position, frame->trackLowF->value());
        if (kept != position) {
            frame->trackHighF->setValue(kept);
            return;
        }
        TDSPSettingsRec dsp = settings_.Dsp;
        dsp.HighCut = float(position);
        DspChanged(dsp);
    });
}

// ================================================================ pipelines

void TfrmAudio::ApplyCommonSetters()
{
    // Needs a container; every Start method calls this after SetAudioConfig and before Start.
    container_->SetDSPSettings(settings_.Dsp);
    container_->SetOption(2);
    container_->SetVolumeLine(std::uint8_t(settings_.VolumeLine));
    // The paint box of the display now shown; SetDisplayLarge switches it on a running pipeline.
    container_->SetPaintBox(currentPaintBox());
    container_->SetGraphType(std::uint8_t(settings_.GraphType));
    container_->SetGraphSource(std::uint8_t(settings_.GraphSource));
    // A new pipeline picks up a tuning mute that is still active.
    container_->SetTuning(tuningMute_.Active());
}

bool TfrmAudio::StartMonitoring()
{
    FreeContainer();
    mode_ = mdMonitor;
    remote_.On = remoteAudio_;
    remote_.Buffers = settings_.RemoteReceiverBuffers;
    container_ = std::make_unique<TK4AudioContainer>(TAudioMode::Monitor, settings_.WaveInId, settings_.WaveOutId,
                                                     settings_.Source);
    // The configuration is set before Start: a running container keeps its settings and takes only
    // the display flag from a new configuration.
    container_->SetAudioConfig(MonitorSettings(remote_));
    ApplyCommonSetters();
    container_->SetExternalSource(remoteAudio_);
    container_->Start();
    // Each failure is logged; the dialog appears only while failureShown_ is false, and it is set
    // here, so repeated failures give no further dialog.
    if (!container_->Running()) {
        LogError(OperationError(kUnableToOpen), QStringLiteral("Audio Window Start Monitoring"));
        if (!failureShown_ && ShowError) {
            failureShown_ = true;
            ShowError(kUnableToOpen);
        }
        return false;
    }
    // The timer runs only for a pipeline that started.
    timerAudio->start();
    LogMixerCheck();
    ShowSettings();
    return true;
}

void TfrmAudio::LogMixerCheck()
{
    LogText(QStringLiteral("Check Mixer Controls"));
    // Each entry pairs the number passed to HasSource with the name written to the log.
    const std::pair<int, const char*> entries[] = {{1, "Line In "}, {2, "Aux In "}, {3, "Mic In "},
                                                   {5, "Line Out "}, {6, "Aux Out "}, {7, "Mic Out "},
                                                   {8, "Wave Out "}, {9, "Speakers Out "}};
    for (const auto& [kind, name] : entries)
        LogText(QLatin1String(name) + (container_->HasSource(kind) ? QStringLiteral("Found") : QStringLiteral("Not Found")));
}

QString TfrmAudio::TempFileName() const
{
    // Without an audio folder the work file goes to the system's temporary folder, never to
    // the root of the file system.
    const QString folder = settings_.AudioFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::TempLocation)
        : settings_.AudioFolder;
    return QDir(folder).filePath(QStringLiteral("temp.dat"));
}

void TfrmAudio::StartRecording()
{
    FreeContainer();
    mode_ = mdRecord;
    remote_.On = remoteAudio_;
    container_ = std::make_unique<TK4AudioContainer>(TAudioMode::Record, settings_.WaveInId, settings_.WaveOutId,
                                                     settings_.Source);
    container_->SetAudioConfig(RecordSettings(remote_, settings_.RecordingFormat));
    // The container writes to the work file first; OnNeedFileName asks for the final name through
    // SaveDialog.
    container_->SetTempFileName(TempFileName());
    container_->OnNeedFileName = [this](TK4AudioContainer* sender) { SaveDialog(sender); };
    // A name handed over by RecorderControl is used for this recording only, then forgotten.
    if (recordingRequested_) {
        container_->SetFileName(requestedRecording_);
        recordingRequested_ = false;
    }
    ApplyCommonSetters();
    container_->OnPlayEnd = [this](TK4AudioContainer*) { PlayEnd(); };
    // Only the first failure of a recording is kept: recorderFailure_ for RecorderControl while
    // the recorder owns the recording, recordingFailure_ for TimerTick otherwise. The stop itself
    // is left to the timer.
    container_->OnFailure = [this](TK4AudioContainer*, const QString& text) {
        LogError(OperationError(text), QStringLiteral("Audio Recording"));
        if (recorderRecording_ && recorderFailure_.isEmpty())
            recorderFailure_ = text;
        // The user pressed Record: told here, where it was pressed, once the pipeline is back
        // to monitoring (the recorder's own recordings tell the recorder).
        if (!recorderRecording_ && recordingFailure_.isEmpty())
            recordingFailure_ = text;
        if (main_)
            main_->SetStatusText(3, text);
        stopPending_ = true;
    };
    container_->SetExternalSource(remoteAudio_);
    container_->Start();
    timerAudio->start();
    ShowSettings();
    // Start of the elapsed time shown in the status bar.
    startTime_ = QDateTime::currentDateTime();
}

void TfrmAudio::StartPlayback()
{
    QString file;
    // A file handed over by PlayFile is taken before the dialog is offered.
    if (playbackRequested_) {
        file = requestedPlayback_;
        playbackRequested_ = false;
    } else if (ChoosePlayFile) {
        file = ChoosePlayFile(settings_.AudioFolder, GetMostRecentRecording());
    }
    // With no file, cancelled or with no chooser, monitoring resumes and every tape button is
    // enabled again.
    if (file.isEmpty()) {
        StartMonitoring();
        SetTapeButtons(kAllTapeButtons);
        return;
    }
    FreeContainer();
    mode_ = mdPlay;
    container_ = std::make_unique<TK4AudioContainer>(TAudioMode::Play, settings_.WaveInId, settings_.WaveOutId,
                                                     settings_.Source);
    container_->SetAudioConfig(PlaySettings());
    container_->SetTempFileName(TempFileName());
    ApplyCommonSetters();
    container_->SetFileName(file);
    container_->OnPlayEnd = [this](TK4AudioContainer*) { PlayEnd(); };
    container_->Start();
    timerAudio->start();
    ShowSettings();
    startTime_ = QDateTime::currentDateTime();
}

void TfrmAudio::FreeContainer()
{
    if (!container_)
        return;
    // Stopping a recording waits and may ask for its name, while events go on: no tick and no
    // tape button reaches the container meanwhile (each start runs the timer again).
    timerAudio->stop();
    // Moved out before Stop, so container_ is null for anything that runs during the stop; the
    // local pointer frees the container on return.
    const std::unique_ptr<TK4AudioContainer> stopping = std::move(container_);
    // While set, TapeClick and PlayFile return at once.
    stopping_ = true;
    // The mixer gets back what the tuning mute changed before its stage lets go.
    ContainerLines lines(stopping.get());
    // The tuning mute restores the mixer lines through the stopping container before Stop releases
    // them.
    tuningMute_.End(lines);
    stopping->Stop();
    stopping_ = false;
}

void TfrmAudio::SaveDialog(TK4AudioContainer* sender)
{
    if (!ChooseSaveFile)
        return;
    const QString name = ChooseSaveFile(settings_.AudioFolder, DefaultRecordingName(QDateTime::currentDateTime()));
    if (name.isEmpty())
        return;
    sender->SetFileName(name);
    // Remembered as the most recent recording, which ChoosePlayFile preselects next time.
    SetMostRecentRecording(name);
}

void TfrmAudio::PlayEnd()
{
    ClearStatus();
    SetTapeButtons(kAllTapeButtons);
    // Called from within the container; the actual stop waits for the next tick.
    stopPending_ = true;
}

// ================================================================ tape buttons

void TfrmAudio::SetTapeButtons(unsigned buttons)
{
    // Large frame and, when open, the floating frame.
    for (Taudiocontrols* frame : frames())
        frame->SetEnabledButtons(buttons);
}

void TfrmAudio::ClearStatus()
{
    if (main_)
        main_->SetStatusText(3, QString());
}

void TfrmAudio::TapeClick(TTapeButton button)
{
    if (stopping_)
        return;
    ClearStatus();
    switch (button) {
    case tbPlay:
        // Playback is started with only Pause and Stop enabled; StartPlayback re-enables all
        // buttons if no file is chosen.
        FreeContainer();
        SetTapeButtons(tbPause | tbStop);
        StartPlayback();
        break;
    case tbRecord:
        // Read from the large frame; TimerTick puts these back if the recording fails.
        buttonsBeforeRecording_ = controls->EnabledButtons();
        recordingFailure_.clear();
        FreeContainer();
        SetTapeButtons(tbPause | tbStop);
        StartRecording();
        break;
    case tbStop:
        // In monitoring Stop does nothing; in recording or playback it only marks the stop, which
        // the next tick carries out.
        if (mode_ == mdRecord || mode_ == mdPlay) {
            stopPending_ = true;
            SetTapeButtons(kAllTapeButtons);
        }
        break;
    case tbPause:
        break;
    }
}

void TfrmAudio::TimerTick()
{
    // The sliders and the mute boxes follow the mixer, which other programs may change too;
    // while recording or playing, the status bar tells how far it has come.
    if (container_) {
        RunGuarded(QStringLiteral("Audio Form Timer"), TErrorReport::Log, [this] {
            const int volume = container_->GetVolume();
            for (QSlider* s : {volLarge, volSmall}) {
                const QSignalBlocker block(s);
                s->setValue(volume);
            }
            const bool muted = container_->GetSelectedMute() == 1;
            for (QCheckBox* c : {ckMuteLarge, ckMuteSmall}) {
                const QSignalBlocker block(c);
                c->setChecked(muted);
            }
            // Progress is shown only for recording or playback with no stop pending; ElapsedText
            // gets a colon for playback and a dot for recording.
            if ((mode_ == mdPlay || mode_ == mdRecord) && !stopPending_ && main_) {
                QString status;
                container_->GetStatusText(status);
                const qint64 elapsed = startTime_.msecsTo(QDateTime::currentDateTime());
                main_->SetStatusText(3, status + QStringLiteral("   ") + ElapsedText(elapsed, mode_ == mdPlay ? u':' : u'.'));
            }
        });
    }
    // A stop asked for (Stop, the end of a playback, a failed recording) is done here rather
    // than where it was asked for, often inside the pipeline's own call: the pipeline is
    // freed and monitoring starts again.
    if (stopPending_) {
        stopPending_ = false;
        // Stopped before the pipeline is freed; StartMonitoring restarts it only when monitoring
        // runs.
        timerAudio->stop();
        FreeContainer();
        StartMonitoring();
        // Set only by a failed recording the user started, never by one of the recorder's.
        if (!recordingFailure_.isEmpty()) {
            // The buttons as they were before Record was pressed, then the reason.
            const QString why = std::exchange(recordingFailure_, QString());
            SetTapeButtons(buttonsBeforeRecording_);
            if (ShowError)
                ShowError(why);
        }
    }
    // After a tuning of Radio 1 the receiver is heard directly for a few ticks: the tuning
    // mute's hold runs down here, and when it is over the lines are put back as they were.
    if (tuningMute_.Active()) {
        // Runs with or without a pipeline; without one the mixer is left alone.
        ContainerLines lines(container_.get());
        tuningMute_.Tick(lines);
        if (container_)
            container_->SetTuning(tuningMute_.Active());
    }
}

// ================================================================ what others call

void TfrmAudio::PlayFile(const QString& fileName)
{
    // Refused while a container stops or the window closes.
    if (stopping_ || closing_)
        return;
    ClearStatus();
    FreeContainer();
    // Consumed by StartPlayback instead of asking with the dialog.
    requestedPlayback_ = fileName;
    playbackRequested_ = true;
    SetTapeButtons(tbPause | tbStop);
    StartPlayback();
}

// Command 1 disables every tape button, 2 starts recording into fileName, 3 ends the recording;
// other commands are ignored.
void TfrmAudio::RecorderControl(int command, const QString& fileName)
{
    switch (command) {
    case 1:
        SetTapeButtons(0);
        break;
    case 2:
        requestedRecording_ = fileName;
        recordingRequested_ = true;
        recorderRecording_ = true;
        recorderFailure_.clear();
        SetTapeButtons(tbRecord);
        // TapeClick runs the recording start at once, so whether it started can be checked right
        // after; a click turned away while stopping leaves mode_ unchanged and is caught here too.
        TapeClick(tbRecord);
        if (recorderFailure_.isEmpty() && (mode_ != mdRecord || !container_ || !container_->Running()))
            recorderFailure_ = QStringLiteral("the recording did not start");
        break;
    case 3:
        if (recorderRecording_) {
            const TK4AudioWriter* writer = mode_ == mdRecord && container_ ? container_->Stages().Writer.get() : nullptr;
            // Measured before the stop, while the writer still belongs to the pipeline.
            const bool recorded = writer && writer->ByteTotal() > 0;
            // The recording is stopped and its WAV file assembled now, so that the recorder,
            // which asks right after, learns whether it was saved (a failure comes through
            // OnFailure while the recording is still the recorder's).
            if (writer && !stopping_) {
                stopPending_ = false;
                StartMonitoring();
            }
            // A recording that wrote nothing failed, whatever stopped it.
            if (recorderFailure_.isEmpty() && !recorded)
                recorderFailure_ = QStringLiteral("no audio was recorded");
        }
        recorderRecording_ = false;
        // After the stop above mode_ is monitoring and these clicks do nothing; otherwise a
        // recording or playback is marked to stop at the next tick.
        TapeClick(tbStop);
        // The large frame's present buttons plus Play, Stop and Record.
        SetTapeButtons(controls->EnabledButtons() | tbPlay | tbStop | tbRecord);
        TapeClick(tbStop);
        break;
    default:
        break;
    }
}

void TfrmAudio::SetTuningMute(bool on)
{
    // With no container the mute's state changes but no mixer line does.
    ContainerLines lines(container_.get());
    tuningMute_.Set(on, lines);
    if (container_)
        container_->SetTuning(tuningMute_.Active());
}

void TfrmAudio::SetRemoteAudio(bool on)
{
    // A repeated value or a closing window changes nothing.
    if (on == remoteAudio_ || closing_)
        return;
    remoteAudio_ = on;
    if (!on)
        remoteSource_.clear();
    // Only a running monitor pipeline is rebuilt so that SetExternalSource takes the new value; a
    // recording or playback keeps its source until monitoring starts again.
    if (container_ && mode_ == mdMonitor && container_->Running())
        StartMonitoring();
}

// ================================================================ DSP, graph and volume

void TfrmAudio::DspChanged(const TDSPSettingsRec& dsp)
{
    // Kept even without a container, so the next pipeline receives it through ApplyCommonSetters.
    settings_.Dsp = WithEnabled(dsp);
    if (container_)
        container_->SetDSPSettings(settings_.Dsp);
    // The other frame shows the change.
    ShowSettings();
}

void TfrmAudio::DspCommand(TDspCommand command)
{
    std::optional<TDspSliders> sliders;
    // Slider positions are read only from the large display's frame; on the small display
    // ApplyDspCommand gets none. The level is inverted as in connectControls.
    if (DisplayLarge()) {
        const Taudiocontrols* c = controls;
        sliders = TDspSliders {c->trackDSPA->value(), c->trackDSPB->maximum() - c->trackDSPB->value(), c->trackLowF->value(),
                               c->trackHighF->value()};
    }
    DspChanged(ApplyDspCommand(settings_.Dsp, command, sliders));
    ShowSettings();
}

void TfrmAudio::SetGraphType(int type)
{
    settings_.GraphType = type;
    if (container_)
        container_->SetGraphType(std::uint8_t(type));
    ShowSettings();
}

void TfrmAudio::SetGraphSource(int source)
{
    settings_.GraphSource = source;
    if (container_)
        container_->SetGraphSource(std::uint8_t(source));
    ShowSettings();
}

void TfrmAudio::SetVolumeLine(int line)
{
    settings_.VolumeLine = line;
    if (container_)
        container_->SetVolumeLine(std::uint8_t(line));
    ShowSettings();
}

void TfrmAudio::ShowSettings()
{
    const TDSPSettingsRec& dsp = settings_.Dsp;
    const QList<QAction*> dspActions {acDSPOff, acDSPNoise, acDSPNotch};
    // LmsMode indexes Off, NR and Notch; a larger value leaves the check where it was.
    if (dsp.LmsMode < dspActions.size())
        dspActions[dsp.LmsMode]->setChecked(true);
    (dsp.BandPass ? acBPOn : acBPOff)->setChecked(true);
    // Switched on with edges that make no band, the band-pass filters nothing: the caption says so.
    const TK4AudioSink* filter = container_ && container_->Running() ? container_->Stages().Filter.get() : nullptr;
    // Idle means the band-pass is switched on and a filter is running, but the filter reports its
    // band-pass as not running.
    const bool bpIdle = dsp.BandPass == 1 && filter && !filter->BandPassRunning();
    const QString bpCaption = bpIdle ? QStringLiteral("BP Idle")
                                     : bpGroup_->checkedAction() ? bpGroup_->checkedAction()->text() : QString();
    for (Taudiocontrols* frame : frames()) {
        // Level is shown inverted, so level 0 puts the slider at 100.
        frame->ShowSliders(dsp.Depth, frame->trackDSPB->maximum() - dsp.Level, int(std::lround(dsp.LowCut)),
                           int(std::lround(dsp.HighCut)));
        frame->btnDSP->setText(dspGroup_->checkedAction() ? dspGroup_->checkedAction()->text() : QString());
        frame->btnBP->setText(bpCaption);
        frame->btnBP->setToolTip(bpIdle ? QStringLiteral("The band-pass is not running: its high cut is not above its low cut")
                                        : QString());
    }

    const QList<QAction*> types {acDisplayOff, acDisplayAudio, acDisplaySpectrum, acDisplaySeries};
    // Stored values outside the menus' ranges still check an entry: graph type 7 checks Spectrum
    // Series, graph source 0 checks Pre Filter.
    types[std::clamp(settings_.GraphType, 0, 3)]->setChecked(true);
    // The graph source matters only when something is drawn, so its submenu hides with the display
    // off.
    popGraph->menuAction()->setVisible(settings_.GraphType != 0);
    const QList<QAction*> sources {acGraphSourcePre, acGraphSourcePost, acGraphSourceOutput};
    sources[std::clamp(settings_.GraphSource, 1, 3) - 1]->setChecked(true);

    const QList<QAction*> lines {acVolumeLineOut, acVolumeWaveOut, acVolumeSpeakerOut, acVolumeLineIn};
    const int line = std::clamp(settings_.VolumeLine, 1, 4);
    lines[line - 1]->setChecked(true);
    for (int i = 0; i < lines.size(); ++i)
        lines[i]->setEnabled(container_ && container_->HasControl(i + 1));
    const QString names[] = {SourceOutputName(settings_.Source), QStringLiteral("Wave Out"), QStringLiteral("Spkr Out"),
                             SourceInputName(settings_.Source)};
    lblControl->setText(names[line - 1]);
    volLarge->setToolTip(names[line - 1]);
    volSmall->setToolTip(names[line - 1]);
    ckMuteLarge->setVisible(line != 4);
    ckMuteSmall->setVisible(line != 4);
}

// ================================================================ display and closing

TK4PaintBox* TfrmAudio::currentPaintBox() const
{
    return DisplayLarge() ? pboxLarge : pboxSmall;
}

QList<Taudiocontrols*> TfrmAudio::frames() const
{
    // The large frame always comes first, the floating one follows while it is open.
    QList<Taudiocontrols*> out {controls};
    if (controlsForm_)
        out << controlsForm_->controls;
    return out;
}

void TfrmAudio::SetDisplayLarge(bool value)
{
    // Compared before the base class takes the new value.
    const bool changed = value != DisplayLarge();
    TDockableForm::SetDisplayLarge(value);
    // Nothing more to do when the display does not change or the paint boxes do not exist yet.
    if (!changed || !pboxLarge)
        return;
    if (value) {
        // Closing the form emits Hidden, whose handler clears smallControlsRemembered_, so the
        // open state is read before the close and written back after it.
        const bool shown = controlsForm_ != nullptr;
        CloseControlsForm();
        smallControlsRemembered_ = shown;
        acDisplayControls->setVisible(false);
    } else {
        acDisplayControls->setVisible(true);
        if (smallControlsRemembered_)
            OpenControlsForm();
    }
    if (container_)
        container_->SetPaintBox(currentPaintBox());
    ShowSettings();
}

void TfrmAudio::OpenControlsForm()
{
    if (controlsForm_)
        return;
    // The location is read from the stored settings, which the Hidden handler writes each time the
    // form hides.
    const QPoint at = TAudioWindowSettings::Read().SmallControlsLocation;
    auto* form = new Taudiocontrolsform(this, at);
    form->setAttribute(Qt::WA_DeleteOnClose);
    controlsForm_ = form;
    // The drop-down menus go with the buttons the listener sees.
    controls->SetMenus(nullptr, nullptr);
    form->controls->SetMenus(popDSP, popBP);
    // The floating frame starts with the same tape buttons enabled as the large one.
    form->controls->SetEnabledButtons(controls->EnabledButtons());
    connectControls(form->controls);
    connect(form, &Taudiocontrolsform::Hidden, this, [this, form](QPoint where) {
        RunGuarded(QStringLiteral("Audio Controls Close"), TErrorReport::Log, [this, form, where] {
            TAudioWindowSettings::WriteSmallControlsLocation(where);
            form->controls->SetMenus(nullptr, nullptr);
            controls->SetMenus(popDSP, popBP);
            // A form hidden after a newer one has opened does not clear the newer one's pointer.
            if (controlsForm_ == form)
                controlsForm_ = nullptr;
            // Put away by the listener; a change to the large display remembers it again.
            smallControlsRemembered_ = false;
            acDisplayControls->setChecked(false);
            form->deleteLater();
        });
    });
    ShowSettings();
    form->show();
    acDisplayControls->setChecked(true);
}

void TfrmAudio::CloseControlsForm()
{
    if (controlsForm_)
        controlsForm_->close();
}

void TfrmAudio::FormClose()
{
    try {
        // Open, or remembered while the large display is shown.
        settings_.ShowSmallControls = controlsForm_ != nullptr || smallControlsRemembered_;
        settings_.Write();
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Audio Form Close"));
    }
    // From here a pending start, PlayFile and SetRemoteAudio are refused.
    closing_ = true;
    CloseControlsForm();
    // Nothing reaches the window through the main window once it closes.
    if (main_ && main_->audio() == this)
        main_->setAudio(nullptr);
    if (remoteAudio_)
        GiveBackRemoteAudio();
}

void TfrmAudio::closeEvent(QCloseEvent* event)
{
    // Without Closing set only the base class's handling runs; the window's own teardown waits for
    // a close with Closing set, as closeAudio makes.
    if (OnCloseRequest && !Closing) {
        TDockableForm::closeEvent(event);
        return;
    }
    FormClose();
    TDockableForm::closeEvent(event);
    // The pipeline ends with the window: a recording is named and written now.
    FreeContainer();
}

} // namespace kivo::audio

#include "moc_audio_window.cpp"
