// The real FFT, the power spectrum and the aligned buffers, on FFTW.

#include "dsx/kivo4dsx.h"

#include <fftw3.h>

#include <map>
#include <mutex>

namespace {

// FFTW's planner is not safe from two threads at once; its plans are, once made. One plan per
// order, made on first use and kept while the library is loaded.
class PlanCache {
public:
    // When the library is unloaded (or the program ends): the plans, then the planner FFTW keeps
    // for them. FFTW goes with this library, and what its planner holds would stay behind with
    // nothing left pointing at it.
    ~PlanCache()
    {
        for (auto& [order, plan] : plans_)
            fftwf_destroy_plan(plan);
        fftwf_cleanup();
    }

    fftwf_plan forward(int order)
    {
        std::lock_guard lock(mutex_);
        auto it = plans_.find(order);
        if (it != plans_.end())
            return it->second;
        const int n = 1 << order;
        float* in = fftwf_alloc_real(n);
        fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
        fftwf_plan plan = nullptr;
        if (in && out)
            plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_PRESERVE_INPUT);
        fftwf_free(in);
        fftwf_free(out);
        if (plan)
            plans_.emplace(order, plan);
        return plan;
    }

private:
    std::mutex mutex_;
    std::map<int, fftwf_plan> plans_;
};

PlanCache& plans()
{
    static PlanCache cache;
    return cache;
}

} // namespace

extern "C" {

NSPStatus nspsRealFftNip(const float* src, SCplx* dst, int order, int flags)
{
    if (!src || !dst)
        return NSP_StsNullPtr;
    if (order < 1 || order > 20 || flags != NSP_Forw)
        return NSP_StsBadArg;
    fftwf_plan plan = plans().forward(order);
    if (!plan)
        return NSP_StsNoMem;
    static_assert(sizeof(SCplx) == sizeof(fftwf_complex));
    // The plan keeps the input (FFTW_PRESERVE_INPUT) and takes any alignment.
    fftwf_execute_dft_r2c(plan, const_cast<float*>(src), reinterpret_cast<fftwf_complex*>(dst));
    return NSP_StsOk;
}

NSPStatus nspcbPowerSpectr(const SCplx* src, float* dst, int len)
{
    if (!src || !dst)
        return NSP_StsNullPtr;
    if (len < 0)
        return NSP_StsBadArg;
    for (int k = 0; k < len; ++k)
        dst[k] = src[k].re * src[k].re + src[k].im * src[k].im;
    return NSP_StsOk;
}

float* nspsMalloc(int len)
{
    return len > 0 ? fftwf_alloc_real(static_cast<size_t>(len)) : nullptr;
}

SCplx* nspcMalloc(int len)
{
    return len > 0 ? reinterpret_cast<SCplx*>(fftwf_alloc_complex(static_cast<size_t>(len))) : nullptr;
}

void nspFree(void* ptr)
{
    fftwf_free(ptr);
}

} // extern "C"
