#include "audio/k4audio_filter.h"

#include "audio/k4audioclasses_2.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/app/activity_log.h"

#include <algorithm>
#include <cmath>

namespace kivo::audio {

namespace {

const QString kNotLoaded = QStringLiteral("the signal-processing library is not loaded");

// A filtered value back in a sample: the nearest whole number (a half to the even one) within
// the sample's range. Kept within the range first, the value is rounded by adding and taking
// away 1.5 * 2^52, where a double has no fraction bits left: no call into the maths library for
// every sample.
long saturated(double v, long lo, long hi)
{
    if (!(v == v))
        return 0;
    constexpr double kRound = 6755399441055744.0;
    const double kept = std::clamp(v, double(lo), double(hi));
    return long((kept + kRound) - kRound);
}

} // namespace

TK4AudioFilter::TK4AudioFilter(TK4AudioContainer* container)
    : TK4AudioSink(container)
    , lmsTaps_(kMaxLmsTaps)
    , lmsDelay_(kMaxSamples)
    , in_(kMaxSamples)
{
    if (container_) {
        graphSource_ = container_->GraphSource();
        graphType_ = container_->GraphType();
        settings_ = container_->DSPSettings();
        enabled_ = settings_.Enabled == 1;
    }
}

TK4AudioFilter::~TK4AudioFilter() = default;

void TK4AudioFilter::SetFormat(const TWaveFormatRec& format)
{
    format_ = format;
}

void TK4AudioFilter::SetDisplayAllowed(bool allowed)
{
    if (!open_)
        displayAllowed_ = allowed;
}

void TK4AudioFilter::Open()
{
    if (open_ || !container_)
        return;
    settings_ = container_->DSPSettings();
    enabled_ = settings_.Enabled == 1;
    displayAllowed_ = container_->DisplayAllowed();
    const TWaveFormatEx h = (format_ ? *format_ : container_->AudioSettings().StreamFormat).header();
    bits_ = h.wBitsPerSample == 8 ? 8 : 16;
    rate_ = int(h.nSamplesPerSec);
    open_ = true;
    bandPassLogged_ = false;
    if (enabled_) {
        if (settings_.BandPass == 1)
            initialiseBandPass();
        if (settings_.LmsOn == 1)
            initialiseLms(settings_.LmsMode);
    }
}

void TK4AudioFilter::Close()
{
    OnOutput = nullptr;
    open_ = false;
}

void TK4AudioFilter::ApplySettings(const TDSPSettingsRec& settings)
{
    settings_ = settings;
    enabled_ = settings.Enabled == 1;
    bandPassLogged_ = false;
    if (settings_.BandPass == 1)
        initialiseBandPass();
    if (settings_.LmsOn == 1)
        initialiseLms(settings_.LmsMode);
}

void TK4AudioFilter::initialiseBandPass()
{
    if (!open_)
        return;
    double low = rate_ > 0 ? settings_.LowCut / double(rate_) : 0;
    double high = rate_ > 0 ? settings_.HighCut / double(rate_) : 0;
    if (low < 0.01)
        low = 0.01;
    if (high > 0.49)
        high = 0.49;
    // Edges the wrong way round keep the band-pass that was; without one it does not run, and
    // the log says so once, not at every buffer.
    if (!(high > low)) {
        if (!firReady_) {
            bandPassLogged_ = true;
            LogError(OperationError(QStringLiteral("the band from %1 Hz to %2 Hz is empty: the band-pass does not run")
                                        .arg(double(settings_.LowCut))
                                        .arg(double(settings_.HighCut))),
                     QStringLiteral("Error in InitializeBandpass"));
        }
        return;
    }
    try {
        TDsxLibrary& dsx = container_->Dsx();
        if (!dsx.nspdFirBandpass || !dsx.nspdFirInit)
            throw OperationError(kNotLoaded);
        std::array<double, kBandPassTaps> taps {};
        if (dsx.nspdFirBandpass(low, high, taps.data(), kBandPassTaps, NSP_WinHamming, 1) != NSP_StsOk
            || dsx.nspdFirInit(taps.data(), kBandPassTaps, nullptr, &fir_) != NSP_StsOk)
            throw OperationError(QStringLiteral("no band-pass from %1 to %2").arg(low).arg(high));
        taps_ = taps;
        firReady_ = true;
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Error in InitializeBandpass"));
    }
}

void TK4AudioFilter::initialiseLms(int mode)
{
    if (!open_)
        return;
    lmsMode_ = mode;
    std::fill(in_.begin(), in_.end(), 0.0);
    std::fill(lmsTaps_.begin(), lmsTaps_.end(), 0.0);
    std::fill(lmsDelay_.begin(), lmsDelay_.end(), 0.0);
    tapState_ = {};
    delayState_ = {};
    step_ = leak_ = 0;
    errorDelay_ = 0;
    lmsReady_ = false;
    if (mode != 1 && mode != 2)
        return;
    // Settings from the registry are kept to the ranges the controls give.
    lmsTapsCount_ = std::clamp(settings_.Depth, 1, 10) * 25;
    const double level = std::clamp(settings_.Level, 0, 99) / 100.0;
    step_ = level * (bits_ == 8 ? 5e-7 : 5e-13);
    leak_ = bits_ == 8 ? 1e-4 : 1e-5;
    errorDelay_ = 1;
    try {
        TDsxLibrary& dsx = container_->Dsx();
        if (!dsx.nspdLmslInit || !dsx.nspdLmslInitDlyl)
            throw OperationError(kNotLoaded);
        if (dsx.nspdLmslInit(NSP_LmsDefault, lmsTaps_.data(), lmsTapsCount_, float(step_), float(leak_), errorDelay_,
                             &tapState_)
                != NSP_StsOk
            || dsx.nspdLmslInitDlyl(&tapState_, lmsDelay_.data(), 1, &delayState_) != NSP_StsOk)
            throw OperationError(QStringLiteral("no LMS filter of %1 taps").arg(lmsTapsCount_));
        lmsReady_ = true;
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Error in InitializeLMS"));
    }
}

void TK4AudioFilter::Data(TK4AudioBase*, char* buffer, int count)
{
    if (!buffer || count <= 0)
        return;
    if (graphSource_ == 1)
        draw(buffer, count);
    if (open_ && enabled_) {
        const int bytesPerSample = bits_ / 8;
        const int samples = count / bytesPerSample;
        for (int at = 0; at < samples; at += kMaxSamples)
            process(buffer + at * bytesPerSample, std::min(kMaxSamples, samples - at));
    }
    if (graphSource_ == 2)
        draw(buffer, count);
    if (OnOutput)
        OnOutput(this, buffer, count);
}

void TK4AudioFilter::process(char* buffer, int samples)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    double* in = in_.data();
    if (bits_ == 8) {
        for (int i = 0; i < samples; ++i)
            in[i] = double(bytes[i]) - 128.0;
    } else {
        for (int i = 0; i < samples; ++i)
            in[i] = double(std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    bool changed = false;
    if (settings_.BandPass == 1)
        changed = bandPass(samples);
    if (settings_.LmsOn == 1 && lmsMode_ != 0) {
        int done = 0;
        lms(samples, &done);
        changed = changed || done > 0;
    }
    if (!changed)
        return;
    if (bits_ == 8) {
        for (int i = 0; i < samples; ++i)
            bytes[i] = std::uint8_t(saturated(in[i], -128, 127) + 128);
    } else {
        for (int i = 0; i < samples; ++i) {
            const long v = saturated(in[i], -32768, 32767);
            bytes[2 * i] = std::uint8_t(v & 0xFF);
            bytes[2 * i + 1] = std::uint8_t((v >> 8) & 0xFF);
        }
    }
}

bool TK4AudioFilter::bandPass(int samples)
{
    try {
        TDsxLibrary& dsx = container_->Dsx();
        if (!dsx.nspdbFir)
            throw OperationError(kNotLoaded);
        if (!firReady_)
            throw OperationError(QStringLiteral("the band-pass is not set up"));
        // In place: a failing call changes nothing.
        if (dsx.nspdbFir(&fir_, in_.data(), in_.data(), samples) != NSP_StsOk)
            throw OperationError(QStringLiteral("the band-pass failed"));
        return true;
    } catch (const std::exception& e) {
        // Once per change of the settings, not for every buffer.
        if (!bandPassLogged_)
            LogError(e, QStringLiteral("Error in ProcessBandPass"));
        bandPassLogged_ = true;
        return false;
    }
}

bool TK4AudioFilter::lms(int samples, int* done)
{
    *done = 0;
    try {
        TDsxLibrary& dsx = container_->Dsx();
        if (!dsx.nspdLmsl)
            throw OperationError(kNotLoaded);
        if (!lmsReady_)
            throw OperationError(QStringLiteral("the LMS filter is not set up"));
        for (int i = 0; i < samples; ++i) {
            const double x = in_[std::size_t(i)];
            const double y = dsx.nspdLmsl(&tapState_, &delayState_, x, error_);
            if (!std::isfinite(y))
                throw OperationError(QStringLiteral("the LMS filter gave no value"));
            // Noise reduction keeps the prediction, the notch what was not predicted.
            in_[std::size_t(i)] = lmsMode_ == 1 ? y : error_;
            error_ = x - y;
            *done = i + 1;
        }
        return true;
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("Error in ProcessLMS"));
        return false;
    }
}

void TK4AudioFilter::draw(const char* buffer, int count)
{
    if (container_)
        DrawOnDisplay(container_->Stages().Painter.get(), graphType_, displayAllowed_, buffer, count);
}

} // namespace kivo::audio
