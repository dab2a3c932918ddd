#pragma once

// The station a database row stands for, as the main window takes it (StationSelected): its
// frequency and mode, tuned only when the frequency column was clicked; its place by name, by
// coordinates, or by name only for a table that looks its places up; its air times, power and
// bearing. A value the row lacks or cannot be read stays kUnknownValue (-999).

#include "database/definition/db_definition.h"
#include "platform/kdb/kdb_table.h"
#include "shell/bases/k4_station_select.h"

#include <QString>
#include <QStringList>

namespace kivo::database {

// `fieldNames` are the table's fields in order, `clickedField` the field of the clicked column
// ("" when none), `radioSlot` the radio the window is linked to (0: none).
kivo::shell::TTuneRec StationOfRow(const TDBDefinition& definition, const QStringList& fieldNames,
                                   const kivo::kdb::Row& row, const QString& clickedField, int radioSlot);

} // namespace kivo::database
