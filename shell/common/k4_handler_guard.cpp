#include "shell/common/k4_handler_guard.h"

#include "platform/app/activity_log.h"
#include "platform/gui/kivo_application.h"
#include "platform/registry/registry.h"
#include "platform/rtl/kivo_exceptions.h"

namespace kivo {

namespace {

bool& storeFailureTold()
{
    static bool told = false;
    return told;
}

void show(const std::exception& e)
{
    if (auto* app = KivoApplication::instance())
        app->handleError(e);
}

} // namespace

void ReportCaughtError(const std::exception& e, const QString& where, TErrorReport report)
{
    LogError(e, where);
    if (dynamic_cast<const registry::RegistryWriteError*>(&e)) {
        if (std::exchange(storeFailureTold(), true))
            return;
        show(registry::RegistryWriteError(QStringLiteral("The settings cannot be stored (%1). The program goes on "
                                                         "with the settings it can read; changes to them are not kept.")
                                              .arg(describeError(e).message)));
        return;
    }
    if (report == TErrorReport::Show)
        show(e);
}

void RunGuarded(const QString& where, TErrorReport report, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ReportCaughtError(e, where, report);
    } catch (...) {
        ReportCaughtError(Error(QStringLiteral("Unknown error")), where, report);
    }
}

} // namespace kivo
