#pragma once

/* The signal-processing library kivo4dsx: the entry points the audio pipeline looks up by name
 * after loading the library at run time ("nspdFirBandpass", "nspdbFir", ...). A plain C
 * interface: the library and its callers may be built apart, and every state a routine keeps
 * lies in a record the caller owns, so nothing the library allocates outlives a call except
 * the buffers of nspsMalloc/nspcMalloc, which nspFree gives back.
 *
 * Samples are kept at the scale the caller gives them (16-bit audio as -32768 .. 32767): the
 * LMS step sizes the filter stage uses are chosen for that scale.
 *
 * Results: 0 (NSP_StsOk) or a negative code. The LMS routine returns its output sample, NaN
 * when its states are not usable. */

#include <stdint.h>

#include "platform/app/dsx_version.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KIVO_DSX_BUILDING)
#define KIVO_DSX_API __attribute__((visibility("default")))
#else
#define KIVO_DSX_API
#endif

typedef int NSPStatus;
enum {
    NSP_StsOk = 0,
    NSP_StsBadArg = -5,     /* a count, an order or a frequency out of range */
    NSP_StsNullPtr = -8,    /* a buffer or a state that is missing */
    NSP_StsBadState = -12,  /* a state that was not initialised by its Init routine */
    NSP_StsNoMem = -4,      /* the planner could not make a transform */
};

/* Window codes of nspdFirBandpass. */
enum {
    NSP_WinRect = 0,
    NSP_WinBartlett = 1,
    NSP_WinBlackmanOpt = 2,
    NSP_WinHamming = 3,
    NSP_WinHann = 4,
};

/* LMS types of nspdLmslInit: NSP_LmsDefault is the leaky LMS adaptive line enhancer below. */
enum {
    NSP_LmsNull = 0,
    NSP_LmsDefault = 1,
};

/* Flags of nspsRealFftNip. */
enum {
    NSP_Forw = 1,
};

typedef struct SCplx {
    float re;
    float im;
} SCplx;

/* The longest FIR the state below holds. */
#define NSP_FIR_MAX_TAPS 512

/* A FIR filter with its history, kept between buffers. Filled by nspdFirInit. */
typedef struct NSPFirState {
    int32_t magic;
    int32_t tapsLen;
    int32_t pos;
    int32_t reserved;
    double taps[NSP_FIR_MAX_TAPS];
    /* The last tapsLen inputs, twice over, so that one window of them is always contiguous. */
    double dly[2 * NSP_FIR_MAX_TAPS];
} NSPFirState;

/* The taps of an LMS filter: the caller's buffer, adapted in place. Filled by nspdLmslInit. */
typedef struct NSPLmsTapState {
    int32_t magic;
    int32_t lmsType;
    int32_t tapsLen;
    int32_t errDly;
    double* taps;
    float step;
    float leak;
} NSPLmsTapState;

/* The delay line of an LMS filter: the caller's buffer of at least 2 * (tapsLen + 1) doubles.
 * Filled by nspdLmslInitDlyl. */
typedef struct NSPLmsDlyState {
    int32_t magic;
    int32_t len;
    int32_t pos;
    int32_t adapt;
    double* dly;
} NSPLmsDlyState;

/* Designs a band-pass FIR of tapsLen taps (5 .. NSP_FIR_MAX_TAPS) passing rLow .. rHigh, given
 * as fractions of the sample rate (0 < rLow < rHigh < 0.5): a windowed sinc. With doNormal the
 * gain at the centre of the band is 1. */
KIVO_DSX_API NSPStatus nspdFirBandpass(double rLow, double rHigh, double* taps, int tapsLen, int winType,
                                       int doNormal);
/* Takes a copy of tapsLen taps into the state; the history is dlyVals (tapsLen values, the
 * most recent last) or zeros when dlyVals is null. */
KIVO_DSX_API NSPStatus nspdFirInit(const double* taps, int tapsLen, const double* dlyVals, NSPFirState* state);
/* Filters numIters samples from src into dst (which may be src), keeping the history. */
KIVO_DSX_API NSPStatus nspdbFir(NSPFirState* state, const double* src, double* dst, int numIters);

/* An LMS filter of tapsLen taps on the caller's taps buffer. The filter predicts each sample
 * from the ones before it (an adaptive line enhancer): what repeats (a tone, a voice's
 * harmonics) is predicted, noise is not. Each sample the taps leak by `leak` and move by
 * 2 * step * error * input. Only errDly 1 (the error of the sample before) is taken. */
KIVO_DSX_API NSPStatus nspdLmslInit(int lmsType, double* taps, int tapsLen, float step, float leak, int errDly,
                                    NSPLmsTapState* tapSt);
/* Puts the caller's delay-line buffer (zeroed by the caller) in place; adaptB 0 keeps the taps
 * fixed. */
KIVO_DSX_API NSPStatus nspdLmslInitDlyl(NSPLmsTapState* tapSt, double* dlyl, int adaptB, NSPLmsDlyState* dlySt);
/* One sample through the filter: adapts the taps with `err` (the caller's input minus output
 * of the sample before), then returns the prediction of `samp` from the samples before it. */
KIVO_DSX_API double nspdLmsl(NSPLmsTapState* tapSt, NSPLmsDlyState* dlySt, double samp, double err);

/* The forward transform of 2^order real samples (order 1 .. 20), not scaled: dst gets the
 * 2^(order-1) + 1 values of the first half of the spectrum. */
KIVO_DSX_API NSPStatus nspsRealFftNip(const float* src, SCplx* dst, int order, int flags);
/* dst[k] = the power (re^2 + im^2) of src[k], for k < len. */
KIVO_DSX_API NSPStatus nspcbPowerSpectr(const SCplx* src, float* dst, int len);

/* Aligned buffers of len floats or complex values (null when len is below 1); free them with
 * nspFree. */
KIVO_DSX_API float* nspsMalloc(int len);
KIVO_DSX_API SCplx* nspcMalloc(int len);
KIVO_DSX_API void nspFree(void* ptr);

/* The library's version record (platform/app/dsx_version.h). */
KIVO_DSX_API const KivoDsxVersion* nspGetLibVersion(void);

/* The entry points as the pipeline looks them up. */
typedef NSPStatus (*NspdFirBandpassFn)(double, double, double*, int, int, int);
typedef NSPStatus (*NspdFirInitFn)(const double*, int, const double*, NSPFirState*);
typedef NSPStatus (*NspdbFirFn)(NSPFirState*, const double*, double*, int);
typedef NSPStatus (*NspdLmslInitFn)(int, double*, int, float, float, int, NSPLmsTapState*);
typedef NSPStatus (*NspdLmslInitDlylFn)(NSPLmsTapState*, double*, int, NSPLmsDlyState*);
typedef double (*NspdLmslFn)(NSPLmsTapState*, NSPLmsDlyState*, double, double);
typedef NSPStatus (*NspsRealFftNipFn)(const float*, SCplx*, int, int);
typedef NSPStatus (*NspcbPowerSpectrFn)(const SCplx*, float*, int);
typedef float* (*NspsMallocFn)(int);
typedef SCplx* (*NspcMallocFn)(int);
typedef void (*NspFreeFn)(void*);

#ifdef __cplusplus
}
#endif
