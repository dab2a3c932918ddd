// Band-pass design and FIR filtering.

#include "dsx/kivo4dsx.h"
#include "dsx/dsx_internal.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

double window(int code, int k, int n)
{
    const double phase = 2.0 * std::numbers::pi * k / (n - 1);
    switch (code) {
    case NSP_WinRect:
        return 1.0;
    case NSP_WinBartlett:
        return 1.0 - std::fabs(2.0 * k / (n - 1) - 1.0);
    case NSP_WinBlackmanOpt:
        return 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
    case NSP_WinHamming:
        return 0.54 - 0.46 * std::cos(phase);
    case NSP_WinHann:
        return 0.5 - 0.5 * std::cos(phase);
    default:
        return 0.0;
    }
}

// The ideal low-pass of cut-off f (a fraction of the sample rate) at offset t from the centre.
double idealLowPass(double f, double t)
{
    if (t == 0.0)
        return 2.0 * f;
    return std::sin(2.0 * std::numbers::pi * f * t) / (std::numbers::pi * t);
}

} // namespace

extern "C" {

NSPStatus nspdFirBandpass(double rLow, double rHigh, double* taps, int tapsLen, int winType, int doNormal)
{
    if (!taps)
        return NSP_StsNullPtr;
    if (tapsLen < 5 || tapsLen > NSP_FIR_MAX_TAPS || winType < NSP_WinRect || winType > NSP_WinHann)
        return NSP_StsBadArg;
    if (!(rLow > 0.0 && rLow < rHigh && rHigh < 0.5))
        return NSP_StsBadArg;

    const double centre = (tapsLen - 1) / 2.0;
    for (int k = 0; k < tapsLen; ++k) {
        const double t = k - centre;
        taps[k] = (idealLowPass(rHigh, t) - idealLowPass(rLow, t)) * window(winType, k, tapsLen);
    }
    if (doNormal) {
        // Unit gain in the middle of the pass band.
        const double w = std::numbers::pi * (rLow + rHigh);
        std::complex<double> gain;
        for (int k = 0; k < tapsLen; ++k)
            gain += taps[k] * std::polar(1.0, -w * k);
        const double g = std::abs(gain);
        if (g > 0.0) {
            for (int k = 0; k < tapsLen; ++k)
                taps[k] /= g;
        }
    }
    return NSP_StsOk;
}

NSPStatus nspdFirInit(const double* taps, int tapsLen, const double* dlyVals, NSPFirState* state)
{
    if (!taps || !state)
        return NSP_StsNullPtr;
    if (tapsLen < 1 || tapsLen > NSP_FIR_MAX_TAPS)
        return NSP_StsBadArg;
    *state = NSPFirState {};
    state->magic = kivo::dsx::kFirMagic;
    state->tapsLen = tapsLen;
    state->pos = 0;
    for (int k = 0; k < tapsLen; ++k) {
        state->taps[k] = taps[k];
        // dly[pos + j] is the input j samples back; dlyVals has the most recent last.
        const double v = dlyVals ? dlyVals[tapsLen - 1 - k] : 0.0;
        state->dly[k] = v;
        state->dly[k + tapsLen] = v;
    }
    return NSP_StsOk;
}

NSPStatus nspdbFir(NSPFirState* state, const double* src, double* dst, int numIters)
{
    if (!state || !src || !dst)
        return NSP_StsNullPtr;
    if (state->magic != kivo::dsx::kFirMagic || state->tapsLen < 1 || state->tapsLen > NSP_FIR_MAX_TAPS
        || state->pos < 0 || state->pos >= state->tapsLen)
        return NSP_StsBadState;
    if (numIters < 0)
        return NSP_StsBadArg;
    const int n = state->tapsLen;
    int pos = state->pos;
    for (int i = 0; i < numIters; ++i) {
        pos = pos == 0 ? n - 1 : pos - 1;
        state->dly[pos] = src[i];
        state->dly[pos + n] = src[i];
        const double* x = state->dly + pos;
        double y = 0.0;
        for (int k = 0; k < n; ++k)
            y += state->taps[k] * x[k];
        dst[i] = y;
    }
    state->pos = pos;
    return NSP_StsOk;
}

} // extern "C"
