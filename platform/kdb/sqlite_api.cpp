#include "platform/kdb/sqlite_api.h"

#include "platform/app/suite_module.h"

namespace kivo::kdb {

const SqliteApi& sqlite()
{
    static const SqliteApi api = [] {
        static LazyLibrary library(LazyLibrary::SystemLibrary, QStringLiteral("sqlite3"),
                                   QStringLiteral("keeps the tables"), 0);
        SqliteApi a;
        bool whole = true;
#define KIVO_SQLITE_TAKE(name)                                                                     \
        a.name = library.function<std::remove_pointer_t<decltype(a.name)>>("sqlite3_" #name, &a.error); \
        whole = whole && a.name != nullptr;
        KIVO_SQLITE_FUNCTIONS(KIVO_SQLITE_TAKE)
#undef KIVO_SQLITE_TAKE
        if (!whole) {
            const QString error = a.error;
            a = SqliteApi();
            a.error = error;
        }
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
