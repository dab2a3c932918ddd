// The leaky LMS adaptive line enhancer.
//
// y(n) = sum over k of w[k] * x(n - 1 - k): each sample is predicted from the ones before it,
// so a tone (which repeats) is predicted and white noise (which does not) is not. The caller
// hands in the error of the sample before, e(n - 1) = x(n - 1) - y(n - 1), and the taps move
// against the inputs that made y(n - 1):
//     w[k] <- (1 - leak) * w[k] + 2 * step * e(n - 1) * x(n - 2 - k).
// The filter stage keeps y for noise reduction and e for a notch.

#include "dsx/kivo4dsx.h"
#include "dsx/dsx_internal.h"

#include <limits>

extern "C" {

NSPStatus nspdLmslInit(int lmsType, double* taps, int tapsLen, float step, float leak, int errDly,
                       NSPLmsTapState* tapSt)
{
    if (!taps || !tapSt)
        return NSP_StsNullPtr;
    if (lmsType != NSP_LmsDefault || tapsLen < 1 || errDly != 1 || !(step >= 0.0f) || !(leak >= 0.0f && leak < 1.0f))
        return NSP_StsBadArg;
    tapSt->magic = kivo::dsx::kLmsTapMagic;
    tapSt->lmsType = lmsType;
    tapSt->tapsLen = tapsLen;
    tapSt->errDly = errDly;
    tapSt->taps = taps;
    tapSt->step = step;
    tapSt->leak = leak;
    return NSP_StsOk;
}

NSPStatus nspdLmslInitDlyl(NSPLmsTapState* tapSt, double* dlyl, int adaptB, NSPLmsDlyState* dlySt)
{
    if (!tapSt || !dlyl || !dlySt)
        return NSP_StsNullPtr;
    if (tapSt->magic != kivo::dsx::kLmsTapMagic || tapSt->tapsLen < 1)
        return NSP_StsBadState;
    dlySt->magic = kivo::dsx::kLmsDlyMagic;
    dlySt->len = tapSt->tapsLen + 1;
    dlySt->pos = 0;
    dlySt->adapt = adaptB ? 1 : 0;
    dlySt->dly = dlyl;
    return NSP_StsOk;
}

double nspdLmsl(NSPLmsTapState* tapSt, NSPLmsDlyState* dlySt, double samp, double err)
{
    if (!tapSt || !dlySt || tapSt->magic != kivo::dsx::kLmsTapMagic || dlySt->magic != kivo::dsx::kLmsDlyMagic
        || !tapSt->taps || !dlySt->dly || dlySt->len != tapSt->tapsLen + 1 || dlySt->pos < 0
        || dlySt->pos >= dlySt->len)
        return std::numeric_limits<double>::quiet_NaN();

    const int taps = tapSt->tapsLen;
    const int len = dlySt->len;
    double* w = tapSt->taps;
    // x[j] is the input j + 1 samples back.
    const double* x = dlySt->dly + dlySt->pos;

    if (dlySt->adapt) {
        const double keep = 1.0 - double(tapSt->leak);
        const double move = 2.0 * double(tapSt->step) * err;
        for (int k = 0; k < taps; ++k)
            w[k] = keep * w[k] + move * x[k + 1];
    }
    double y = 0.0;
    for (int k = 0; k < taps; ++k)
        y += w[k] * x[k];

    // The sample joins the delay line (kept twice over, so that a window of it is contiguous).
    int pos = dlySt->pos == 0 ? len - 1 : dlySt->pos - 1;
    dlySt->dly[pos] = samp;
    dlySt->dly[pos + len] = samp;
    dlySt->pos = pos;
    return y;
}

} // extern "C"
