#pragma once

// The DSP filter of a pipeline: receiver audio processed in place between its source (capture,
// the recorder's capture, the file being played, or audio from outside) and playback. A 50-tap
// FIR band-pass, then an adaptive LMS filter that reduces noise ("DSP NR") or takes tones out
// ("DSP Notch"); the display can look at the audio before or after them. The arithmetic is the
// signal-processing library's; a failure there is logged and the audio goes on unfiltered.
//
// Samples go to the library as numbers (8-bit audio centred on 0, 16-bit as it is) and come
// back rounded and kept within the sample's range, never wrapped round.

#include "audio/k4audio_base.h"
#include "dsx/kivo4dsx.h"

#include <array>
#include <optional>
#include <vector>

namespace kivo::audio {

class TK4AudioFilter : public TK4AudioSink {
public:
    static constexpr int kBandPassTaps = 50;
    // The most samples processed in one go; longer buffers are processed in parts.
    static constexpr int kMaxSamples = 8192;
    static constexpr int kMaxLmsTaps = 512;

    explicit TK4AudioFilter(TK4AudioContainer* container);
    ~TK4AudioFilter() override;

    // Unless open: takes the container's DSP settings and display flag, and the format its
    // pipeline gave (the container's stream format when none); then sets up the band-pass and
    // the LMS filter that the settings switch on.
    void Open() override;
    // Lets go of the next stage.
    void Close() override;

    // One buffer of unsigned 8-bit or signed 16-bit little-endian samples, in place: drawn
    // (graph source 1), band-passed and LMS-filtered when the settings say so, drawn again
    // (graph source 2), then handed on through OnOutput.
    void Data(TK4AudioBase* sender, char* buffer, int count) override;

    // New settings take effect at once (the LMS filter starts learning afresh).
    void ApplySettings(const TDSPSettingsRec& settings) override;
    void SetGraphSource(std::uint8_t source) override { graphSource_ = source; }
    void SetGraphType(std::uint8_t type) override { graphType_ = type; }
    void SetFormat(const TWaveFormatRec& format) override;
    void SetDisplayAllowed(bool allowed) override;
    // A band-pass whose edges, kept within 0.01 and 0.49 of the rate, make no band (the high
    // cut at or below the low cut) keeps the band it had; without one it does not run. Its
    // failures are logged once per change of the settings.
    bool BandPassRunning() const override { return open_ && enabled_ && settings_.BandPass == 1 && firReady_; }

    const TDSPSettingsRec& Settings() const { return settings_; }
    int Bits() const { return bits_; }
    int SampleRate() const { return rate_; }
    bool DisplayAllowed() const { return displayAllowed_; }
    const std::array<double, kBandPassTaps>& BandPassTaps() const { return taps_; }
    int LmsMode() const { return lmsMode_; }
    int LmsTaps() const { return lmsTapsCount_; }
    double LmsStep() const { return step_; }
    double LmsLeak() const { return leak_; }
    double LmsError() const { return error_; }
    // The LMS filter's taps as it has adapted them.
    std::vector<double> LmsTapValues() const { return {lmsTaps_.begin(), lmsTaps_.begin() + lmsTapsCount_}; }

private:
    void initialiseBandPass();
    void initialiseLms(int mode);
    // One part of a buffer (at most kMaxSamples samples), in place.
    void process(char* buffer, int samples);
    bool bandPass(int samples);
    bool lms(int samples, int* done);
    void draw(const char* buffer, int count);

    TDSPSettingsRec settings_;
    bool enabled_ = false;
    std::optional<TWaveFormatRec> format_;
    int bits_ = 16;
    int rate_ = 11025;
    std::uint8_t graphSource_ = 0;
    std::uint8_t graphType_ = 0;
    bool displayAllowed_ = false;

    std::array<double, kBandPassTaps> taps_ {};
    NSPFirState fir_ {};
    bool firReady_ = false;
    // A band-pass failure was logged since the settings last changed.
    bool bandPassLogged_ = false;
    bool lmsReady_ = false;

    int lmsMode_ = 0;
    std::vector<double> lmsTaps_;
    std::vector<double> lmsDelay_;
    NSPLmsTapState tapState_ {};
    NSPLmsDlyState delayState_ {};
    double step_ = 0;
    double leak_ = 0;
    int lmsTapsCount_ = 0;
    int errorDelay_ = 0;
    double error_ = 0;

    // One part of a buffer as numbers, filtered in place.
    std::vector<double> in_;
};

} // namespace kivo::audio
