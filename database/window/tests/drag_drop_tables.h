#pragma once

// Two frequency tables that describe stations differently, for rows moving between them:
//
// - a broadcast list: the generated Standard list (FREQ in kHz, modes AM/USB/LSB/DRM ...,
//   START and STOP "HH.MM", LAT and LON signed degrees as floats), filled with known rows
//   through the sqlite3 tool;
// - a utility list: QRG in MHz, emission names (A3E for AM, J3E for USB, A1A for CW), ON and
//   OFF "HHMM", LATITUDE "52N00" and LONGITUDE "00300W" texts, POWER in W as a small integer,
//   a STATION of 20 characters, a COUNTRY that is a number, LANGUAGE and REMARKS as texts.

#include "database/definition/db_definition.h"
#include "database/definition/db_side_files.h"
#include "datawizard/core/database_creation.h"
#include "platform/kdb/kdb_table.h"
#include "tests/support/kivo_test_support.h"
#include "tools/dbgen/testing/test_tables.h"

#include <QProcess>
#include <QString>

namespace kivo::database::testing {

// The broadcast list's known rows, in key order (UNIQUE 1 .. 5).
inline constexpr const char* kBroadcastRows =
    "INSERT INTO data (FREQ, MODE, STATION, COUNTRY, LOCATION, LAT, LON, START, STOP, DAYSOFWEEK, LANGUAGE, REMARKS)"
    " VALUES"
    " (9500, 'AM', 'Radio Alpha', 'Norland', 'Port Halvard', 52, -3, '09.30', '10.45', '12345', 'English', 'Relay'),"
    " (15120, 'DRM', 'Radio Beta', 'Sudland', 'Kestrel Bay', 48, 17, '18.00', '19.00', '1234567', 'German', NULL),"
    " (6070, 'USB', 'Radio Gamma', 'Ostmark', 'Tern Point', -39, 176, '22.15', '23.00', '67', 'Maori', NULL),"
    " (5000, 'LSB', 'Voice of the Very Long Station Name', 'Westria', 'Gull Rock', 1, 104, '00.00', '01.00',"
    "  '1', 'English', NULL),"
    " (7300, 'FM', 'Radio Delta', NULL, NULL, NULL, NULL, NULL, '', NULL, NULL, NULL)";

// The generated Standard list at `name` in HOME with the five known rows; its path.
inline QString MakeBroadcastList(const QString& name)
{
    const QString path = kivo::tools::testing::GenerateTestTable(name, 0, 3);
    kivo::tools::testing::RunSqlite(path, QString::fromLatin1(kBroadcastRows));
    return path;
}

inline TDBDefinition UtilityDefinition(bool readOnly = false)
{
    struct Entry {
        const char* name;
        std::uint8_t type;
        int width;
        const char* index;
        int role;
        int format;
    };
    const Entry entries[] = {
        {"QRG", kFieldTypeFloat, 0, "QRG", frFrequency, 2},
        {"EMISSION", kFieldTypeText, 8, "", frMode, -1},
        {"STATION", kFieldTypeText, 20, "STATION;QRG", frNone, -1},
        {"ON", kFieldTypeText, 4, "", frStart, 1},
        {"OFF", kFieldTypeText, 4, "", frStop, 1},
        {"SITE", kFieldTypeText, 30, "", frLocation, -1},
        {"LATITUDE", kFieldTypeText, 6, "", frLatitude, 2},
        {"LONGITUDE", kFieldTypeText, 7, "", frLongitude, 3},
        {"POWER", kFieldTypeSmallInt, 0, "", frPower, 0},
        {"LANGUAGE", kFieldTypeText, 32, "", frNone, -1},
        {"COUNTRY", kFieldTypeInteger, 0, "", frNone, -1},
        {"REMARKS", kFieldTypeText, 128, "", frNone, -1},
    };
    TDBDefinition d;
    d.ReadOnly = readOnly ? 1 : 0;
    int i = 0;
    for (const Entry& e : entries) {
        TDBFieldDef& f = d.Fields[i];
        f.Name = QLatin1String(e.name);
        f.DisplayName = f.Name;
        f.FieldType = e.type;
        f.Width = e.width;
        f.IndexFields = QLatin1String(e.index);
        f.Displayed = 1;
        f.Selected = 1;
        f.Role = e.role;
        if (e.role >= 0) {
            d.RoleField[e.role] = i;
            d.RoleFormat[e.role] = e.format;
        }
        ++i;
    }
    d.SelectedCount = i;
    const std::pair<const char*, std::uint8_t> modes[] = {{"A3E", 1}, {"J3E", 5}, {"LSB", 6}, {"A1A", 10}, {"DRM", 8}};
    int m = 0;
    for (const auto& [name, code] : modes) {
        d.Modes[m].Name = QLatin1String(name);
        d.Modes[m].ModeCode = code;
        ++m;
    }
    return d;
}

// The empty utility list at `name` in HOME with its definition; its path.
inline QString MakeUtilityList(const QString& name, bool readOnly = false)
{
    const QString path = kivo::test::homeFolder() + u'/' + name;
    const TDBDefinition d = UtilityDefinition(readOnly);
    kdb::Table::create(path, dsi::SchemaOf(d));
    WriteDefinition(SideFileName(path, kDefinitionExt), d);
    return path;
}

// What the sqlite3 tool reads from a table file ("|" between values, one row a line).
inline QString Sqlite(const QString& path, const QString& query)
{
    return kivo::test::sqliteTool(path, query);
}

} // namespace kivo::database::testing
