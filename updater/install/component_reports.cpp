#include "updater/install/component_reports.h"

#include "platform/com/class_registry.h"

namespace kivo::update {

QStringList ActivationFileFolders()
{
    return {};
}

QStringList ReportProgramComponents(const QStringList& activationFolders)
{
    return {};
}

QStringList ReportDrivers(const com::ClassRegistry& registry)
{
    return {};
}

QStringList ReportDrivers()
{
    return ReportDrivers(com::ClassRegistry());
}

QString GetRealCasePath(const QString& path)
{
    return path;
}

} // namespace kivo::update
