/*
 * Resolves each function listed in KIVO_SQLITE_FUNCTIONS once, on the first sqlite() call, into
 * one static SqliteApi; sqliteLoaded() takes a non-null open_v2 as the sign that loading worked
 * and otherwise passes on the recorded error.
 */
#include "platform/kdb/sqlite_api.h"

#include "platform/app/suite_module.h"

namespace kivo::kdb {

const SqliteApi& sqlite()
{
    static const SqliteApi api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("sqlite3"),
                                   QStringLiteral("keeps the tables"), 0);
        SqliteApi a;
#define KIVO_SQLITE_TAKE(name) libraryFunction(a.name, "sqlite3_" #name),
        library.resolveAll({KIVO_SQLITE_FUNCTIONS(KIVO_SQLITE_TAKE)}, &a.error);
#undef KIVO_SQLITE_TAKE
        return a;
    }();
    return api;
}

bool sqliteLoaded(QString* why)
{
    const SqliteApi& api = sqlite();
    if (api.open_v2)
        return true;
    if (why)
        *why = api.error;
    return false;
}

} // namespace kivo::kdb
