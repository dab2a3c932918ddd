#include "platform/app/signal_library.h"

#include "platform/app/program_folders.h"

#include <QDir>

#include <mutex>

#ifndef KIVO_PLUGIN_FOLDER_FROM_PROGRAM
#define KIVO_PLUGIN_FOLDER_FROM_PROGRAM "../lib/kivo4"
#endif

namespace kivo {

namespace {

std::mutex g_mutex;
std::optional<QStringList> g_folders;

} // namespace

QStringList signalLibraryFolders()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_folders)
            return *g_folders;
    }
    return {programFolder(), QDir::cleanPath(programFolder() + QStringLiteral(KIVO_PLUGIN_FOLDER_FROM_PROGRAM))};
}

void setSignalLibraryFolders(std::optional<QStringList> folders)
{
    std::lock_guard lock(g_mutex);
    g_folders = std::move(folders);
}

} // namespace kivo
