#pragma once

// The signal-processing library kivo4dsx as a pipeline holds it: loaded by name when a
// pipeline that filters or draws is made, its entry points looked up, and let go when the
// pipeline stops. The library itself is unloaded only when the last pipeline that holds it lets
// go (two pipelines can live at once: one being made while the other is freed). A library that is missing leaves every entry unset; the pipeline then runs
// without filters and spectrum, and the activity log tells it once per program run.

#include "dsx/kivo4dsx.h"

#include <QLibrary>
#include <QStringList>

namespace kivo::audio {

class TDsxLibrary {
public:
    TDsxLibrary() = default;
    ~TDsxLibrary() { Unload(); }
    TDsxLibrary(const TDsxLibrary&) = delete;
    TDsxLibrary& operator=(const TDsxLibrary&) = delete;

    // Loads the library from the first of `folders` that has it, else from the system's library
    // path; without folders, from the suite's folders (platform/app/signal_library.h).
    bool Load();
    bool Load(const QStringList& folders, bool searchLibraryPath);
    void Unload();
    bool Loaded() const { return loaded_; }

    // The filter's entry points: stored whatever the lookup gives.
    NspdFirBandpassFn nspdFirBandpass = nullptr;
    NspdFirInitFn nspdFirInit = nullptr;
    NspdbFirFn nspdbFir = nullptr;
    NspdLmslInitFn nspdLmslInit = nullptr;
    NspdLmslInitDlylFn nspdLmslInitDlyl = nullptr;
    NspdLmslFn nspdLmsl = nullptr;
    // The display's: stored only when found.
    NspsRealFftNipFn nspsRealFftNip = nullptr;
    NspcbPowerSpectrFn nspcbPowerSpectr = nullptr;
    NspsMallocFn nspsMalloc = nullptr;
    NspcMallocFn nspcMalloc = nullptr;
    NspFreeFn nspFree = nullptr;

private:
    void clear();

    QLibrary library_;
    bool loaded_ = false;
};

} // namespace kivo::audio
