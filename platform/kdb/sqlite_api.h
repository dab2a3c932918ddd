#pragma once

// libsqlite3 as the table layer calls it: loaded the first time a table is opened, not linked,
// so that a program's start does not map it. Every call of the layer goes through sqlite();
// whatever opens a table asks sqliteLoaded() first and reports its reason.

#include <QString>

#include <sqlite3.h>

namespace kivo::kdb {

// The functions the layer calls, by their names without "sqlite3_".
#define KIVO_SQLITE_FUNCTIONS(X) \
    X(bind_blob64) \
    X(bind_double) \
    X(bind_int64) \
    X(bind_null) \
    X(bind_text64) \
    X(busy_timeout) \
    X(changes) \
    X(clear_bindings) \
    X(close_v2) \
    X(create_function_v2) \
    X(column_blob) \
    X(column_bytes) \
    X(column_count) \
    X(column_double) \
    X(column_int64) \
    X(column_text) \
    X(column_type) \
    X(errmsg) \
    X(errstr) \
    X(exec) \
    X(extended_result_codes) \
    X(finalize) \
    X(free) \
    X(get_autocommit) \
    X(last_insert_rowid) \
    X(open_v2) \
    X(prepare_v3) \
    X(reset) \
    X(result_error) \
    X(result_int) \
    X(step) \
    X(system_errno) \
    X(total_changes64) \
    X(user_data) \
    X(value_blob) \
    X(value_bytes) \
    X(value_double) \
    X(value_int64) \
    X(value_text) \
    X(value_type) \
    X(vfs_find)

struct SqliteApi {
#define KIVO_SQLITE_MEMBER(name) decltype(&::sqlite3_##name) name = nullptr;
    KIVO_SQLITE_FUNCTIONS(KIVO_SQLITE_MEMBER)
#undef KIVO_SQLITE_MEMBER
    // Why the library could not be loaded (one sentence naming it); empty when it was.
    QString error;
};

// The library's functions, loaded on the first call; all null when it could not be loaded.
const SqliteApi& sqlite();

// Whether the library is there; false with the reason in `why`.
bool sqliteLoaded(QString* why);

} // namespace kivo::kdb
