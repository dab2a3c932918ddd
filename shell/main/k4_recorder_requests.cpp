#include "shell/main/k4_recorder_requests.h"

#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_common.h"
#include "shell/main/k4_main.h"

#include <QAction>

namespace kivo::shell {

namespace {

QAction* radioCommand(const TKIVO4MF& main, int slot)
{
    return slot == 1 ? main.acRadio1() : main.acRadio2();
}

bool validSlot(int slot)
{
    return slot == 1 || slot == 2;
}

// The Audio command of the View menu, when the audio window's library installed it.
QAction* audioCommand(const TKIVO4MF& main)
{
    return main.findChild<QAction*>(QStringLiteral("acAudio"));
}

void showRecording(const TKIVO4MF& main, bool recording)
{
    main.acRecordNow()->setText(recording ? QStringLiteral("Cancel Recording") : QStringLiteral("Record Now"));
    main.acRecorder()->setEnabled(!recording);
}

} // namespace

void TMainRecorderRequests::Log(bool error, const QString& text)
{
    if (error)
        LogError(OperationError(text), QStringLiteral("Recorder"));
    else
        LogText(text);
}

void TMainRecorderRequests::Radio(int slot, bool report, std::int32_t& hz, std::int32_t& mode)
{
    if (report && validSlot(slot)) {
        hz = main_.GetRadioFrequency(slot);
        mode = main_.GetRadioMode(slot);
        return;
    }
    if (!validSlot(slot))
        return;
    const TRecorderMarks::Window mark = TRecorderMarks::RadioWindow(slot);
    TRadioSlots* radios = main_.radioSlots();
    const bool open = radios && radios->IsOpen(slot);
    marks_.Set(mark, open);
    // The window opens at once (its receiver connects on its own time): the lock follows
    // directly, before any other event (a recorder tick, the listener closing the window) can
    // come between.
    if (!open && main_.radio(slot).visible)
        radioCommand(main_, slot)->trigger();
    if (radios && radios->IsOpen(slot))
        radios->Lock(slot, true);
    radioCommand(main_, slot)->setEnabled(false);
    showRecording(main_, true);
}

void TMainRecorderRequests::ReleaseRadio(int slot, std::int32_t mode, std::int32_t hz)
{
    if (!validSlot(slot))
        return;
    const TRecorderMarks::Window mark = TRecorderMarks::RadioWindow(slot);
    radioCommand(main_, slot)->setEnabled(true);
    TRadioSlots* radios = main_.radioSlots();
    if (radios && radios->IsOpen(slot)) {
        radios->Lock(slot, false);
        if (hz > 0) // 0: the recorder does not know where the radio was
            radios->Tune(slot, hz, mode, false);
        if (!marks_.WasOpen(mark))
            radioCommand(main_, slot)->trigger();
    }
    marks_.Clear(mark);
    showRecording(main_, false);
}

int TMainRecorderRequests::SignalLevel(int slot)
{
    // A closed radio reports its slot number, as the recorder has always read it.
    return main_.GetSignalLevel(slot, slot);
}

void TMainRecorderRequests::Tune(int slot, int recorderMode, std::int32_t hz)
{
    TRadioSlots* radios = main_.radioSlots();
    if (validSlot(slot) && radios && radios->IsOpen(slot))
        radios->Tune(slot, hz, GenericModeOfRecorderMode(recorderMode), false);
}

void TMainRecorderRequests::StatusText(int panel, const QString& event, const QString& text)
{
    if (panel == 2)
        main_.SetStatusText(2, text);
    else if (panel == 3)
        main_.SetStatusText(3, text.isEmpty() ? QString() : event + QStringLiteral(": ") + text);
    else if (panel >= 0 && panel < 4)
        main_.SetStatusText(panel, QString());
}

QDateTime TMainRecorderRequests::UtcTime()
{
    return QDateTime::currentDateTimeUtc();
}

void TMainRecorderRequests::Propagation(std::int32_t& flux, std::int32_t& kIndex)
{
    flux = main_.config().Flux;
    kIndex = main_.config().KIndex;
}

void TMainRecorderRequests::Audio(bool start, const QString& fileName)
{
    audioFailure_.clear();
    if (start) {
        if (TAudioLink* audio = main_.audio()) {
            audio->RecorderControl(2, fileName);
        } else {
            audioFailure_ = QStringLiteral("no audio window records into ") + fileName;
            LogText(QStringLiteral("Recorder: ") + audioFailure_);
        }
        return;
    }
    const bool open = main_.toolWindow(TKIVO4MF::slotAudio) != nullptr;
    marks_.Set(TRecorderMarks::Audio, open);
    if (!open)
        main_.ToolCommand(TKIVO4MF::slotAudio);
    if (!main_.toolWindow(TKIVO4MF::slotAudio))
        LogText(QStringLiteral("Recorder: there is no audio window to open"));
    // The listener cannot close it under the recording.
    if (QAction* command = audioCommand(main_))
        command->setEnabled(false);
}

void TMainRecorderRequests::AudioDone()
{
    if (TAudioLink* audio = main_.audio()) {
        audio->RecorderControl(3, QString());
        if (audioFailure_.isEmpty())
            audioFailure_ = audio->RecorderFailure();
    }
    if (QAction* command = audioCommand(main_))
        command->setEnabled(true);
    if (main_.toolWindow(TKIVO4MF::slotAudio) && !marks_.WasOpen(TRecorderMarks::Audio))
        main_.ToolCommand(TKIVO4MF::slotAudio);
    marks_.Clear(TRecorderMarks::Audio);
}

QString TMainRecorderRequests::AudioFailure()
{
    if (!audioFailure_.isEmpty())
        return audioFailure_;
    const TAudioLink* audio = main_.audio();
    return audio ? audio->RecorderFailure() : QString();
}

} // namespace kivo::shell
