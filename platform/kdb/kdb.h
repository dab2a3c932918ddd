#pragma once

// The table layer: every frequency database, log and imported list of the suite is a table of
// this layer (see platform/kdb/README.md).

#include "platform/kdb/kdb_error.h"
#include "platform/kdb/kdb_filter.h"
#include "platform/kdb/kdb_schema.h"
#include "platform/kdb/kdb_table.h"
#include "platform/kdb/table_use_lock.h"
