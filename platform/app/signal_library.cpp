/*
 * Decides where the signal-processing library is looked for and whether a file of its name is
 * there, without loading it. A test can put its own folder list in place under a mutex; otherwise
 * the list is built from the program folder on each call. signalLibraryPresent builds candidate
 * paths from those folders and, when asked, the loader's usual folders, then inspects each file's
 * bytes.
 */
#include "platform/app/signal_library.h"

#include "platform/app/dsx_version.h"
#include "platform/app/program_folders.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <mutex>

#ifndef KIVO_PLUGIN_FOLDER_FROM_PROGRAM
#define KIVO_PLUGIN_FOLDER_FROM_PROGRAM "../lib/kivo4"
#endif

namespace kivo {

namespace {

// An empty g_folders means no replacement list; g_mutex guards it against setSignalLibraryFolders
// on other threads.
std::mutex g_mutex;
std::optional<QStringList> g_folders;

} // namespace

QStringList signalLibraryFolders()
{
    {
        // The lock covers only the copy of the replacement list; programFolder is called outside
        // it.
        std::lock_guard lock(g_mutex);
        if (g_folders)
            return *g_folders;
    }
    // The program folder first, then ../lib/kivo4 relative to it, unless the build defines another
    // relative path.
    return {programFolder(), QDir::cleanPath(programFolder() + QStringLiteral(KIVO_PLUGIN_FOLDER_FROM_PROGRAM))};
}

namespace {

// Whether `path` is a shared library that names the signal library's version entry.
bool isSignalLibrary(const QString& path)
{
    QFile file(path);
    // Fewer than four bytes cannot hold the ELF signature.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4)
        return false;
    uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return false;
    const QByteArrayView content(reinterpret_cast<const char*>(bytes), file.size());
    // The file must start with the ELF signature and hold the version entry's name somewhere in
    // its bytes; the search reads the mapping and loads nothing.
    const bool found = content.startsWith("\x7f" "ELF") && content.indexOf(QByteArrayView(KIVO_DSX_VERSION_ENTRY)) >= 0;
    file.unmap(bytes);
    return found;
}

// The folders the system's loader looks in for a library named without a folder.
QStringList systemLibraryFolders()
{
    // LD_LIBRARY_PATH comes first, as the loader reads it; empty entries are dropped.
    QStringList folders = qEnvironmentVariable("LD_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts);
    folders << QStringLiteral("/usr/local/lib") << QStringLiteral("/usr/lib/x86_64-linux-gnu") << QStringLiteral("/lib/x86_64-linux-gnu")
            << QStringLiteral("/usr/lib") << QStringLiteral("/lib");
    return folders;
}

} // namespace

bool signalLibraryPresent(const QStringList& folders, bool searchLibraryPath)
{
    const QString file = QStringLiteral("lib" KIVO_DSX_LIBRARY_NAME ".so");
    QStringList candidates;
    for (const QString& folder : folders) {
        // Empty entries are skipped rather than taken as the current folder.
        if (!folder.isEmpty())
            candidates << QDir(folder).filePath(file);
    }
    if (searchLibraryPath) {
        for (const QString& folder : systemLibraryFolders())
            candidates << QDir(folder).filePath(file);
    }
    // Stops at the first candidate that passes.
    return std::any_of(candidates.begin(), candidates.end(), isSignalLibrary);
}

bool signalLibraryPresent()
{
    return signalLibraryPresent(signalLibraryFolders(), true);
}

void setSignalLibraryFolders(std::optional<QStringList> folders)
{
    std::lock_guard lock(g_mutex);
    g_folders = std::move(folders);
}

} // namespace kivo
