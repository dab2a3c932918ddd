#include "audio/dsx_library.h"

#include "platform/app/signal_library.h"
#include "platform/app/activity_log.h"

#include <QDir>

#include <atomic>

namespace kivo::audio {

namespace {

std::atomic<bool> g_missingReported {false};
// The pipelines that hold the library now. The loader shares one handle among them, and the
// first unload would close it under the others.
std::atomic<int> g_holders {0};

template <class Fn>
void lookUp(QLibrary& library, const char* name, Fn& entry, bool always)
{
    const auto found = reinterpret_cast<Fn>(library.resolve(name));
    if (always || found)
        entry = found;
}

} // namespace

bool TDsxLibrary::Load()
{
    const QStringList folders = signalLibraryFolders();
    return Load(folders, true);
}

bool TDsxLibrary::Load(const QStringList& folders, bool searchLibraryPath)
{
    Unload();
    const QString name = QStringLiteral(KIVO_DSX_LIBRARY_NAME);
    QStringList candidates;
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            candidates << QDir(folder).filePath(name);
    }
    if (searchLibraryPath)
        candidates << name;
    QString why;
    for (const QString& candidate : candidates) {
        library_.setFileName(candidate);
        if (library_.load())
            break;
        why = library_.errorString();
    }
    if (!library_.isLoaded()) {
        if (!g_missingReported.exchange(true))
            LogText(QStringLiteral("Signal processing library %1 not loaded, audio runs without filters: %2").arg(name, why));
        return false;
    }
    loaded_ = true;
    ++g_holders;
    lookUp(library_, "nspdFirBandpass", nspdFirBandpass, true);
    lookUp(library_, "nspdFirInit", nspdFirInit, true);
    lookUp(library_, "nspdbFir", nspdbFir, true);
    lookUp(library_, "nspdLmslInit", nspdLmslInit, true);
    lookUp(library_, "nspdLmslInitDlyl", nspdLmslInitDlyl, true);
    lookUp(library_, "nspdLmsl", nspdLmsl, true);
    lookUp(library_, "nspsRealFftNip", nspsRealFftNip, false);
    lookUp(library_, "nspcbPowerSpectr", nspcbPowerSpectr, false);
    lookUp(library_, "nspsMalloc", nspsMalloc, false);
    lookUp(library_, "nspcMalloc", nspcMalloc, false);
    lookUp(library_, "nspFree", nspFree, false);
    return true;
}

void TDsxLibrary::Unload()
{
    clear();
    if (!loaded_)
        return;
    loaded_ = false;
    if (--g_holders == 0)
        library_.unload();
}

void TDsxLibrary::clear()
{
    nspdFirBandpass = nullptr;
    nspdFirInit = nullptr;
    nspdbFir = nullptr;
    nspdLmslInit = nullptr;
    nspdLmslInitDlyl = nullptr;
    nspdLmsl = nullptr;
    nspsRealFftNip = nullptr;
    nspcbPowerSpectr = nullptr;
    nspsMalloc = nullptr;
    nspcMalloc = nullptr;
    nspFree = nullptr;
}

} // namespace kivo::audio
