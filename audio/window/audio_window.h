#pragma once

// The audio window: the dockable tool window from which the listener monitors, filters, records
// and plays receiver audio. It always owns one pipeline container: a monitor pipeline while
// idle, a recording or playing one while the tape buttons say so. Stop (or the end of a file)
// only asks for the stop: the 250 ms timer stops the pipeline and monitors again at its next
// tick. The DSP and band-pass controls sit in the control frame (audio_controls.h); the paint
// boxes show the pipeline's scope or spectrum.
//
// The main window reaches it through TAudioLink: the database windows play a station's
// recording (PlayFile), the recorder has it record into a file and stop (RecorderControl), and
// tuning radio 1 lets the receiver be heard directly for a moment (SetTuningMute).

#include "audio/window/audio_controls.h"
#include "audio/window/audio_controls_form.h"
#include "audio/window/audio_window_model.h"
#include "shell/bases/DockForm.h"
#include "shell/bases/k4_audio_link.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QSlider;
class QTimer;

namespace kivo::shell {
class TMainHost;
}

namespace kivo::audio {

class TK4AudioContainer;
class TK4PaintBox;
class TK4PaintBoxView;

class TfrmAudio : public TDockableForm, public kivo::shell::TAudioLink {
    Q_OBJECT

public:
    // Reads the settings; the pipeline starts with Start().
    explicit TfrmAudio(kivo::shell::TMainHost* main);
    ~TfrmAudio() override;

    // Starts monitoring after a short wait, on a timer: the window answers meanwhile. When the
    // monitor pipeline does not run, the activity-log entry and the box "Unable to Open Audio
    // Window"; the window stays open without audio then. Nothing starts when the window closed
    // or another pipeline started during the wait.
    void Start();
    // The wait of Start() is not over yet.
    bool StartPending() const { return startPending_; }

    // ---- TAudioLink
    void PlayFile(const QString& fileName) override;
    void RecorderControl(int command, const QString& fileName) override;
    QString RecorderFailure() const override { return recorderFailure_; }
    void SetTuningMute(bool on) override;
    // A remote radio's audio taken over (on) or given back: a running monitor pipeline is
    // started again with or without it.
    void SetRemoteAudio(bool on) override;

    void SetDisplayLarge(bool value) override;

    // ---- state
    enum TMode { mdMonitor = 0, mdRecord = 1, mdPlay = 2 };
    TMode Mode() const { return mode_; }
    TK4AudioContainer* Container() const { return container_.get(); }
    const TDSPSettingsRec& DSPSettings() const { return settings_.Dsp; }
    const TAudioWindowSettings& Settings() const { return settings_; }
    bool StopPending() const { return stopPending_; }
    bool RemoteAudio() const { return remoteAudio_; }
    const TTuningMute& TuningMute() const { return tuningMute_; }
    // The work file of recordings and playback, in the audio folder.
    QString TempFileName() const;
    // The floating controls of the small display while they are shown, or null.
    Taudiocontrolsform* ControlsForm() const { return controlsForm_; }
    // Whether the floating controls open again with the small display.
    bool SmallControlsRemembered() const { return smallControlsRemembered_; }

    // ---- how it asks (dialogs unless replaced, for tests)
    // The recording's name: the save dialog, starting in `folder` with `suggested`; "" when
    // cancelled.
    std::function<QString(const QString& folder, const QString& suggested)> ChooseSaveFile;
    // The file to play: the open dialog, starting in `folder` with `recent`; "" when cancelled.
    std::function<QString(const QString& folder, const QString& recent)> ChoosePlayFile;
    // An error box.
    std::function<void(const QString& text)> ShowError;

    // ---- controls
    Taudiocontrols* controls = nullptr;   // the large display's frame
    TK4PaintBox* pboxLarge = nullptr;
    TK4PaintBox* pboxSmall = nullptr;
    TK4PaintBoxView* pboxLargeView = nullptr;
    TK4PaintBoxView* pboxSmallView = nullptr;
    QSlider* volLarge = nullptr;
    QSlider* volSmall = nullptr;
    QCheckBox* ckMuteLarge = nullptr;
    QCheckBox* ckMuteSmall = nullptr;
    QLabel* lblControl = nullptr;
    QMenu* popAudio = nullptr;
    QMenu* popGraph = nullptr;
    QMenu* popVol = nullptr;
    QMenu* popDSP = nullptr;
    QMenu* popBP = nullptr;
    QTimer* timerAudio = nullptr;

    QAction* acDisplayOff = nullptr;
    QAction* acDisplayAudio = nullptr;
    QAction* acDisplaySpectrum = nullptr;
    QAction* acDisplaySeries = nullptr;
    QAction* acGraphSourcePre = nullptr;
    QAction* acGraphSourcePost = nullptr;
    QAction* acGraphSourceOutput = nullptr;
    QAction* acVolumeLineOut = nullptr;
    QAction* acVolumeWaveOut = nullptr;
    QAction* acVolumeSpeakerOut = nullptr;
    QAction* acVolumeLineIn = nullptr;
    QAction* acDSPOff = nullptr;
    QAction* acDSPNoise = nullptr;
    QAction* acDSPNotch = nullptr;
    QAction* acBPOff = nullptr;
    QAction* acBPOn = nullptr;
    QAction* acDisplayControls = nullptr;

    // A tape button pressed (as its click does).
    void TapeClick(TTapeButton button);
    // One tick of the timer.
    void TimerTick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildActions();
    void connectControls(Taudiocontrols* frame);
    // The pipelines.
    bool StartMonitoring();
    void StartRecording();
    void StartPlayback();
    void ApplyCommonSetters();
    // Ends the tuning mute, stops and frees the container.
    void FreeContainer();
    void SaveDialog(TK4AudioContainer* sender);
    void PlayEnd();
    void SetTapeButtons(unsigned buttons);
    void ClearStatus();
    // The DSP record changed: stored, Enabled set, handed to the container.
    void DspChanged(const TDSPSettingsRec& dsp);
    void DspCommand(TDspCommand command);
    void ShowSettings();
    void SetGraphType(int type);
    void SetGraphSource(int source);
    void SetVolumeLine(int line);
    void LogMixerCheck();
    void FormClose();
    TK4PaintBox* currentPaintBox() const;
    // The frames that show the settings: the large display's, and the floating one when shown.
    QList<Taudiocontrols*> frames() const;
    void OpenControlsForm();
    void CloseControlsForm();

    kivo::shell::TMainHost* main_;
    TAudioWindowSettings settings_;
    std::unique_ptr<TK4AudioContainer> container_;
    TMode mode_ = mdMonitor;
    TRemoteAudio remote_;
    bool remoteAudio_ = false;
    // The radio window whose remote audio this window has taken over.
    QPointer<QWidget> remoteSource_;
    void TakeOverRemoteAudio(kivo::shell::TMainHost* main);
    void GiveBackRemoteAudio();
    bool stopPending_ = false;
    bool closing_ = false;
    bool failureShown_ = false;
    bool startPending_ = false;
    bool stopping_ = false;
    QPointer<Taudiocontrolsform> controlsForm_;
    bool smallControlsRemembered_ = false;
    QDateTime startTime_;
    TTuningMute tuningMute_;
    QString requestedRecording_;
    bool recordingRequested_ = false;
    // The recording the recorder asked for runs (until its stop), and why it failed.
    bool recorderRecording_ = false;
    // A recording the user started that failed: why (shown in the window once the pipeline has
    // gone back to monitoring), and the tape buttons as they were before Record was pressed.
    QString recordingFailure_;
    unsigned buttonsBeforeRecording_ = 0;
    QString recorderFailure_;
    QString requestedPlayback_;
    bool playbackRequested_ = false;
    QActionGroup* displayGroup_ = nullptr;
    QActionGroup* sourceGroup_ = nullptr;
    QActionGroup* volumeGroup_ = nullptr;
    QActionGroup* dspGroup_ = nullptr;
    QActionGroup* bpGroup_ = nullptr;
};

} // namespace kivo::audio
