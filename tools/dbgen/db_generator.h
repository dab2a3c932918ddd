#pragma once

// Frequency databases with made-up but realistic rows, for tests and benchmarks: a table of the
// data support wizard's Standard frequency list (plus its language column) and its ".K00"
// definition, with broadcast frequencies in kHz, stations, languages, start and stop times,
// days of the week and transmitter sites with their coordinates. The same seed gives the same
// rows.

#include "database/definition/db_definition.h"
#include "datawizard/core/database_creation.h"
#include "platform/kdb/kdb_schema.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kivo::tools {

// The definition the generated tables carry: FREQ (kHz), MODE, STATION, COUNTRY, LOCATION,
// LAT and LON (hidden, signed degrees), START and STOP ("HH.MM"), DAYSOFWEEK, LANGUAGE and
// REMARKS, with their roles, pick lists and the modes AM, USB, LSB, CW, FM and DRM.
database::TDBDefinition GeneratedDefinition();
// The table the definition describes, as the data support wizard creates it.
using dsi::SchemaOf;

struct TGeneratorOptions {
    int rows = 1000;
    std::uint32_t seed = 1;
    // Called now and then with the rows written so far.
    std::function<void(int written)> progress;
};

// Creates the table at `tablePath` (replacing one there) with `options.rows` rows and writes
// its definition beside it (".K00"). Raises the table layer's errors and kivo::InOutError.
void GenerateFrequencyDatabase(const QString& tablePath, const TGeneratorOptions& options);

} // namespace kivo::tools
