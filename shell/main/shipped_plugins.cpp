#include "shell/main/shipped_plugins.h"

#include "platform/app/program_folders.h"
#include "platform/com/class_registry.h"
#include "shell/common/kivo4_common.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#ifndef KIVO_PLUGIN_FOLDER_FROM_PROGRAM
#define KIVO_PLUGIN_FOLDER_FROM_PROGRAM "../lib/kivo4"
#endif

namespace kivo::shell {

QString ShippedPluginFolder()
{
    const QString installed = QDir::cleanPath(programFolder() + QStringLiteral(KIVO_PLUGIN_FOLDER_FROM_PROGRAM));
    if (QFileInfo(installed).isDir())
        return installed + u'/';
    return programFolder();
}

QStringList UnregisteredPlugins(const QString& folder)
{
    const com::ClassRegistry classes;
    QSet<QString> named;
    for (const QUuid& clsid : classes.classes())
        named.insert(QFileInfo(classes.inprocServerPath(clsid)).canonicalFilePath());
    QStringList unregistered;
    const QFileInfoList plugins = QDir(folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QFileInfo& plugin : plugins) {
        if (!named.contains(plugin.canonicalFilePath()))
            unregistered << plugin.canonicalFilePath();
    }
    return unregistered;
}

QStringList RegisterShippedPlugins()
{
    const QString folder = ShippedPluginFolder();
    QStringList problems;
    for (const QString& plugin : UnregisteredPlugins(folder)) {
        QString error;
        if (!RegisterServerFile(plugin, folder, true, error)) {
            problems << QStringLiteral("The plug-in \"%1\" could not be registered: %2").arg(plugin, error);
            qWarning("kivo4: %s", qPrintable(problems.last()));
        }
    }
    return problems;
}

} // namespace kivo::shell
