#pragma once

// The main window's answers to the recorder's requests (k4_recorder_link.h): its radios are
// opened, locked, tuned and released around a recording, the audio window is opened and told
// to record, and the status bar shows the recorder's events. A window the recorder opened is
// closed again when the recording ends; one that was open already stays open.

#include "audio/recorder/k4_recorder_link.h"
#include "shell/bases/k4_station_select.h"

class TKIVO4MF;

namespace kivo::shell {

class TMainRecorderRequests : public TRecorderRequests {
public:
    explicit TMainRecorderRequests(TKIVO4MF& main) : main_(main) {}

    void Log(bool error, const QString& text) override;
    void Radio(int slot, bool report, std::int32_t& hz, std::int32_t& mode) override;
    void ReleaseRadio(int slot, std::int32_t mode, std::int32_t hz) override;
    int SignalLevel(int slot) override;
    void Tune(int slot, int recorderMode, std::int32_t hz) override;
    void StatusText(int panel, const QString& event, const QString& text) override;
    QDateTime UtcTime() override;
    void Propagation(std::int32_t& flux, std::int32_t& kIndex) override;
    void Audio(bool start, const QString& fileName) override;
    void AudioDone() override;
    QString AudioFailure() override;

    const TRecorderMarks& marks() const { return marks_; }

private:
    TKIVO4MF& main_;
    TRecorderMarks marks_;
    // Why the recorder's recording failed, once the audio window cannot say any more (it was
    // missing, or is closed after the recording).
    QString audioFailure_;
};

} // namespace kivo::shell
