#include "updater/install/program_closer.h"

#include "platform/bus/bus_names.h"

namespace kivo::update {

TProgramOnBus MainProgramOnBus()
{
    return {QString::fromLatin1(bus::kMainProgramService), QString::fromLatin1(bus::kMainWindowPath),
            QString::fromLatin1(bus::kMainWindowInterface)};
}

TProgramOnBus CompanionOnBus()
{
    return {QString::fromLatin1(bus::kNetCompanionService), QString::fromLatin1(bus::kNetCompanionWindowPath),
            QString::fromLatin1(bus::kNetCompanionWindowInterface)};
}

TProgramCloser::TProgramCloser(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
}

TProgramCloser::~TProgramCloser() = default;

void TProgramCloser::Close(const TProgramOnBus& program)
{
    program_ = program;
    finish(WasNotRunning);
}

void TProgramCloser::finish(TResult result, const QString& reason)
{
    busy_ = false;
    emit finished(result, reason);
}

void TProgramCloser::askToClose() {}

bool RestartProgram(const QString& programFolder, const QString& name, QString* error)
{
    return false;
}

} // namespace kivo::update
