// Band-pass design and FIR filtering.

#include "dsx/kivo4dsx.h"
#include "dsx/dsx_internal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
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

// Outputs are made a block at a time, sixteen side by side in four vectors of four, so that
// the processor works on several at once: each output is still the sum over the taps in their
// order, taps[0] times the newest input first.
constexpr int kBlock = 1024;
using Vec4 = double __attribute__((vector_size(32)));
constexpr int kLanes = 16;

// out[i] = sum over k of taps[k] * line[i + n - 1 - k], for i < count; line holds n - 1 inputs
// before the first output's own. Built for the processor's wider vectors where it has them.
[[gnu::target_clones("arch=x86-64-v3", "default")]]
void filterBlock(const double* taps, int n, const double* line, double* out, int count)
{
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Vec4 a0 {}, a1 {}, a2 {}, a3 {};
        const double* x = line + i + n - 1;
        for (int k = 0; k < n; ++k) {
            const double t = taps[k];
            const Vec4 tap = {t, t, t, t};
            Vec4 x0, x1, x2, x3;
            std::memcpy(&x0, x - k, sizeof x0);
            std::memcpy(&x1, x - k + 4, sizeof x1);
            std::memcpy(&x2, x - k + 8, sizeof x2);
            std::memcpy(&x3, x - k + 12, sizeof x3);
            a0 += tap * x0;
            a1 += tap * x1;
            a2 += tap * x2;
            a3 += tap * x3;
        }
        std::memcpy(out + i, &a0, sizeof a0);
        std::memcpy(out + i + 4, &a1, sizeof a1);
        std::memcpy(out + i + 8, &a2, sizeof a2);
        std::memcpy(out + i + 12, &a3, sizeof a3);
    }
    for (; i < count; ++i) {
        double y = 0.0;
        const double* x = line + i + n - 1;
        for (int k = 0; k < n; ++k)
            y += taps[k] * x[-k];
        out[i] = y;
    }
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
    if (numIters == 0)
        return NSP_StsOk;
    const int n = state->tapsLen;
    const int history = n - 1;
    // The inputs in time order: the n - 1 before this call, then this call's, a block at a time.
    double line[NSP_FIR_MAX_TAPS - 1 + kBlock];
    for (int j = 0; j < history; ++j)
        line[history - 1 - j] = state->dly[state->pos + j];
    for (int done = 0; done < numIters;) {
        const int count = std::min(kBlock, numIters - done);
        std::copy_n(src + done, count, line + history);
        filterBlock(state->taps, n, line, dst + done, count);
        // The newest n - 1 inputs become the history of the next block.
        std::copy_n(line + count, history, line);
        done += count;
    }
    // Back into the state's form: dly[j] (and dly[j + n]) is the input j samples back. The input
    // n - 1 samples back is not needed for the next output: it is left as zero.
    const double* newest = line + history - 1;
    for (int j = 0; j < history; ++j)
        state->dly[j] = state->dly[j + n] = newest[-j];
    state->dly[history] = state->dly[history + n] = 0.0;
    state->pos = 0;
    return NSP_StsOk;
}

} // extern "C"
