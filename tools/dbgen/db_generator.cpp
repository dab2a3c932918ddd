#include "tools/dbgen/db_generator.h"

#include "database/definition/db_side_files.h"
#include "platform/kdb/kdb_table.h"

#include <QStringList>

#include <array>
#include <random>

namespace kivo::tools {

using namespace kivo::database;

namespace {

struct EntrySpec {
    const char* name;
    const char* display;
    int type;
    int width;
    const char* index;
    int required;
    int shown;
    int pick;
    int role;
    int format;
};

// The Standard frequency list's fields that a generated table uses.
constexpr EntrySpec kEntries[] = {
    {"FREQ", "Frequency", kFieldTypeFloat, 0, "FREQ;START;STATION;COUNTRY", 1, 1, 0, frFrequency, 1},
    {"MODE", "Mode", kFieldTypeText, 16, "MODE;STATION;FREQ", 1, 1, 1, frMode, -1},
    {"STATION", "Station", kFieldTypeText, 36, "STATION;START;LOCATION", 1, 1, 1, frNone, -1},
    {"COUNTRY", "Country", kFieldTypeText, 36, "COUNTRY;STATION;START;LOCATION", 0, 1, 1, frNone, -1},
    {"LOCATION", "Location", kFieldTypeText, 36, "LOCATION;STATION;START;FREQ", 0, 1, 1, frLocation, -1},
    {"LAT", "Lat", kFieldTypeFloat, 0, "", 0, 0, 0, frLatitude, 0},
    {"LON", "Lon", kFieldTypeFloat, 0, "", 0, 0, 0, frLongitude, 0},
    {"START", "Start", kFieldTypeText, 5, "START;STOP;STATION;FREQ", 0, 1, 0, frStart, 0},
    {"STOP", "Stop", kFieldTypeText, 6, "STOP;START;STATION;FREQ", 0, 1, 0, frStop, 0},
    {"DAYSOFWEEK", "Days of Week", kFieldTypeText, 7, "", 0, 1, 0, frDaysOfWeek, -1},
    {"LANGUAGE", "Language", kFieldTypeText, 32, "LANGUAGE;STATION;FREQ", 0, 1, 1, frNone, -1},
    {"REMARKS", "Remarks", kFieldTypeText, 128, "", 0, 1, 0, frNone, -1},
};

struct Mode {
    const char* name;
    std::uint8_t code;
};
constexpr Mode kModes[] = {{"AM", 1}, {"USB", 5}, {"LSB", 6}, {"CW", 10}, {"FM", 11}, {"DRM", 8}};

struct Site {
    const char* location;
    const char* country;
    int lat;
    int lon;
};
constexpr Site kSites[] = {
    {"Woofferton", "England", 52, -3},     {"Nauen", "Germany", 53, 13},         {"Kranji", "Singapore", 1, 104},
    {"Greenville", "USA", 36, -77},        {"Okeechobee", "USA", 27, -81},       {"Tiganesti", "Romania", 44, 26},
    {"Kashi", "China", 39, 76},            {"Rangitaiki", "New Zealand", -39, 176}, {"Bengaluru", "India", 13, 78},
    {"Bauta", "Cuba", 23, -82},            {"Noblejas", "Spain", 40, -3},        {"Yamata", "Japan", 36, 140},
    {"Tamsui", "Taiwan", 25, 121},         {"Kimjae", "South Korea", 36, 127},   {"Issoudun", "France", 47, 2},
    {"Meyerton", "South Africa", -27, 28}, {"Emirler", "Turkey", 40, 33},        {"Kabd", "Kuwait", 29, 48},
    {"Tinang", "Philippines", 15, 120},    {"Santa Maria di Galeria", "Vatican", 42, 12},
    {"Ascension Island", "St Helena", -8, -14}, {"Dhabbaya", "UAE", 24, 54},    {"Talata Volonondry", "Madagascar", -19, 48},
    {"Moosbrunn", "Austria", 48, 17},      {"Sackville", "Canada", 46, -64},     {"Shepparton", "Australia", -36, 145},
};

struct Station {
    const char* name;
    int site;  // first of its sites
    int sites; // how many follow
};
constexpr Station kStations[] = {
    {"BBC World Service", 0, 1},       {"Deutsche Welle", 1, 1},            {"BBC Asia", 2, 1},
    {"Voice of America", 3, 1},        {"WRMI", 4, 1},                      {"Radio Romania International", 5, 1},
    {"China Radio International", 6, 1}, {"RNZ Pacific", 7, 1},             {"All India Radio", 8, 1},
    {"Radio Havana Cuba", 9, 1},       {"Radio Exterior de Espa\xf1" "a", 10, 1}, {"NHK World Radio Japan", 11, 1},
    {"Radio Taiwan International", 12, 1}, {"KBS World Radio", 13, 1},      {"Radio France Internationale", 14, 1},
    {"Channel Africa", 15, 1},         {"Voice of Turkey", 16, 1},          {"Radio Kuwait", 17, 1},
    {"Radio Free Asia", 18, 1},        {"Vatican Radio", 19, 1},            {"BBC Africa", 20, 1},
    {"Trans World Radio", 21, 2},      {"Adventist World Radio", 23, 1},    {"Radio Canada International", 24, 1},
    {"Radio Australia", 25, 1},        {"Radio Nacional", 10, 1},
};

constexpr const char* kLanguages[] = {"English", "French", "Spanish", "Portuguese", "Arabic", "Chinese",
                                      "Russian", "German", "Hindi", "Japanese", "Korean", "Swahili",
                                      "Hausa", "Turkish", "Romanian", "Farsi", "Indonesian", "Vietnamese"};

constexpr const char* kTargets[] = {"Europe", "Africa", "South Asia", "East Asia", "Middle East", "Americas",
                                    "Pacific", "West Africa", "Central Asia"};

// Broadcast bands in kHz.
constexpr std::array<std::pair<int, int>, 14> kBands{{{2300, 2495}, {3200, 3400}, {3900, 4000}, {4750, 5060},
                                                      {5900, 6200}, {7200, 7450}, {9400, 9900}, {11600, 12100},
                                                      {13570, 13870}, {15100, 15800}, {17480, 17900}, {18900, 19020},
                                                      {21450, 21850}, {25670, 26100}}};

// The day sets schedules use (1 Monday .. 7 Sunday).
constexpr const char* kDays[] = {"1234567", "1234567", "1234567", "1234567", "12345", "67", "7", "1", "135", "246"};

QString hhmm(int minutes)
{
    minutes %= 24 * 60;
    return QStringLiteral("%1.%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

template <class T, std::size_t N>
const T& pick(std::mt19937& rng, const T (&items)[N])
{
    return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

} // namespace

TDBDefinition GeneratedDefinition()
{
    TDBDefinition d;
    d.KindFlag = 1;
    int i = 0;
    for (const EntrySpec& s : kEntries) {
        TDBFieldDef& e = d.Fields[i];
        e.Name = QLatin1String(s.name);
        e.FixedName = 1;
        e.DisplayName = QLatin1String(s.display);
        e.FieldType = std::uint8_t(s.type);
        e.Width = s.width;
        e.IndexFields = QLatin1String(s.index);
        e.Required = std::uint8_t(s.required);
        e.Displayed = std::uint8_t(s.shown);
        e.Selected = 1;
        e.PickList = std::uint8_t(s.pick);
        e.Role = s.role;
        if (s.role >= 0) {
            d.RoleField[s.role] = i;
            d.RoleFormat[s.role] = s.format;
        }
        ++i;
    }
    d.SelectedCount = i;
    int m = 0;
    for (const Mode& mode : kModes) {
        d.Modes[m].Name = QLatin1String(mode.name);
        d.Modes[m].ModeCode = mode.code;
        ++m;
    }
    return d;
}

void GenerateFrequencyDatabase(const QString& tablePath, const TGeneratorOptions& options)
{
    const TDBDefinition definition = GeneratedDefinition();
    kdb::Table::create(tablePath, SchemaOf(definition));
    WriteDefinition(SideFileName(tablePath, kDefinitionExt), definition);

    std::mt19937 rng(options.seed);
    kdb::Table table;
    table.open(tablePath);
    auto f = [&table](const char* name) { return table.fieldByName(QLatin1String(name)); };
    constexpr int kBatch = 5000;
    table.startTransaction();
    for (int row = 0; row < options.rows; ++row) {
        const Station& station = pick(rng, kStations);
        const Site& site = kSites[station.site + std::uniform_int_distribution<int>(0, station.sites - 1)(rng)];
        const auto& band = kBands[std::uniform_int_distribution<std::size_t>(0, kBands.size() - 1)(rng)];
        const int khz = band.first + 5 * std::uniform_int_distribution<int>(0, (band.second - band.first) / 5)(rng);
        const int start = 15 * std::uniform_int_distribution<int>(0, 95)(rng);
        const int length = 15 * std::uniform_int_distribution<int>(1, 12)(rng);
        const int modeRoll = std::uniform_int_distribution<int>(0, 99)(rng);
        const char* mode = modeRoll < 85 ? "AM" : modeRoll < 93 ? "DRM" : modeRoll < 97 ? "USB" : "LSB";

        table.append();
        f("FREQ").setFloat(khz);
        f("MODE").setString(QLatin1String(mode));
        f("STATION").setString(QString::fromLatin1(station.name));
        f("COUNTRY").setString(QLatin1String(site.country));
        f("LOCATION").setString(QLatin1String(site.location));
        f("LAT").setFloat(site.lat);
        f("LON").setFloat(site.lon);
        f("START").setString(hhmm(start));
        f("STOP").setString(hhmm(start + length));
        f("DAYSOFWEEK").setString(QLatin1String(pick(rng, kDays)));
        f("LANGUAGE").setString(QLatin1String(pick(rng, kLanguages)));
        if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
            f("REMARKS").setString(QStringLiteral("Target: ") + QLatin1String(pick(rng, kTargets)));
        table.post();
        if ((row + 1) % kBatch == 0) {
            table.commit();
            if (options.progress)
                options.progress(row + 1);
            table.startTransaction();
        }
    }
    table.commit();
    if (options.progress)
        options.progress(options.rows);
    table.close();
}

} // namespace kivo::tools
