// The table layer on a frequency table of 100,000 rows, each task against the same task done
// through the sqlite3 library directly as a skilled sqlite3 user would write it (pages by
// keyset queries on the order's index, never by OFFSET; a count counted, not remembered). A
// "page" is 50 rows turned into the texts a grid shows, in both runs.
//
//   kdb_bench [--rows=N] [benchmark options]

#include "platform/kdb/kdb.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace kivo::kdb;

namespace {

// The rows in a page on both sides; the direct queries spell LIMIT 50 in their text, so those must
// change with it.
constexpr int kPage = 50;
// The number of rows made and the bound for scrolling and jumping; main sets it from --rows=
// before the table is made.
int gRows = 100000;
// The database file in the temporary folder; main sets it before any benchmark runs, and every
// benchmark opens this one file.
QString gPath;

// Only its size (eight) is used, to find where the last row begins in a flat list of texts; the
// order matches kSelect's columns.
const QStringList kColumns{"UNIQUE", "FREQ", "STATION", "LANGUAGE", "START", "STOP", "DAYSOFWEEK", "LOCATION"};

// The broadcast bands, in kHz.
constexpr int kBands[][2] = {{2300, 2495}, {3200, 3400}, {3900, 4000}, {4750, 5060}, {5900, 6200},
    {7200, 7450}, {9400, 9900}, {11600, 12100}, {13570, 13870}, {15100, 15800}, {17480, 17900},
    {18900, 19020}, {21450, 21850}, {25670, 26100}};

// The eight fields are in kColumns order, so field(n) in generate writes the nth column; each of
// the four indexes is named for its first field.
TableSchema frequencySchema()
{
    return TableSchema{
        {
            {kUniqueField, FieldType::Counter, 0, false},
            {"FREQ", FieldType::Float, 0, true},
            {"STATION", FieldType::String, 48, true},
            {"LANGUAGE", FieldType::String, 32, false},
            {"START", FieldType::String, 5, false},
            {"STOP", FieldType::String, 6, false},
            {"DAYSOFWEEK", FieldType::String, 7, false},
            {"LOCATION", FieldType::String, 36, false},
        },
        {
            {"FREQ", {"FREQ", "START", "STATION"}},
            {"STATION", {"STATION", "START", "LOCATION"}},
            {"LANGUAGE", {"LANGUAGE", "STATION", "FREQ"}},
            {"START", {"START", "STOP", "STATION", "FREQ"}},
        },
    };
}

// The fixed seed makes the same rows on each run for a given count, and every row goes in one
// transaction committed once at the end.
void generate(const QString& path, int rows)
{
    static const char* const kNames[] = {"Radio", "Voice of", "Radio Free", "Voz de", "Radio Nacional", "Deutsche Welle",
        "Trans World Radio", "Radio Television", "Adventist World Radio", "Radio Japan", "Radio Romania", "China Radio",
        "Radio Exterior", "All India Radio", "Radio Taiwan", "KBS World Radio"};
    static const char* const kPlaces[] = {"Nauen", "Kranji", "Bonaire", "Issoudun", "Meyerton", "Ascension", "Tinang",
        "Woofferton", "Moosbrunn", "Tashkent", "Yerevan", "Dhabayya", "Santa Maria di Galeria", "Okeechobee",
        "Greenville", "Kigali", "Sackville", "Montsinery", "Rampisham", "Xian", "Kashi", "Yamata", "Tiganesti",
        "Galbeni", "Babcock", "Palauig", "Kall-Krekel", "Emirates", "Al Dhabbiya", "Litomysl"};
    static const char* const kLanguages[] = {"English", "French", "Spanish", "German", "Arabic", "Chinese", "Russian",
        "Portuguese", "Hindi", "Japanese", "Korean", "Persian", "Swahili", "Hausa", "Turkish", "Indonesian",
        "Vietnamese", "Urdu", "Bengali", "Romanian", "Amharic", "Tibetan", "Uzbek", "Pashto", "Somali", "Burmese"};
    static const char* const kDays[] = {"1234567", "12345..", ".....67", "1.3.5.7", "......7", "1......"};
    QRandomGenerator random(1931);
    Table::create(path, frequencySchema());
    Table table;
    table.open(path);
    table.startTransaction();
    for (int i = 0; i < rows; ++i) {
        const auto& band = kBands[random.bounded(int(std::size(kBands)))];
        const int hour = random.bounded(24);
        const int minutes = random.bounded(2) * 30;
        // The stop is one to three hours after the start hour and wraps past midnight: hour 23
        // plus 1 plus 2 is 26, stored as 02; the minutes are the start's.
        const int stopHour = (hour + 1 + random.bounded(3)) % 24;
        const QString place = QString::fromLatin1(kPlaces[random.bounded(int(std::size(kPlaces)))]);
        // Field 0, the counter, is never set here.
        table.append();
        // Frequencies fall on a 5 kHz grid inside the band: for {2300, 2495}, (195)/5 + 1 = 40,
        // bounded gives 0 to 39, and the frequency is 2300 to 2495.
        table.field(1).setFloat(band[0] + 5 * random.bounded((band[1] - band[0]) / 5 + 1));
        table.field(2).setString(QStringLiteral("%1 %2").arg(QString::fromLatin1(kNames[random.bounded(int(std::size(kNames)))]), place));
        table.field(3).setString(QString::fromLatin1(kLanguages[random.bounded(int(std::size(kLanguages)))]));
        // Times are two digits each, zero-padded, such as "07.30".
        table.field(4).setString(QStringLiteral("%1.%2").arg(hour, 2, 10, QChar('0')).arg(minutes, 2, 10, QChar('0')));
        table.field(5).setString(QStringLiteral("%1.%2").arg(stopHour, 2, 10, QChar('0')).arg(minutes, 2, 10, QChar('0')));
        table.field(6).setString(QString::fromLatin1(kDays[random.bounded(int(std::size(kDays)))]));
        table.field(7).setString(place);
        table.post();
    }
    table.commit();
}

// --- the layer ---

// The current row and the next 49, as texts.
void readPage(Table& table, QStringList& texts)
{
    // Reads up to 50 rows from the current one; next is called only between rows, so the table
    // rests on the last row read rather than past it, and a page near the end stops early at eof.
    texts.clear();
    for (int i = 0; i < kPage && !table.eof(); ++i) {
        for (int f = 0; f < table.fieldCount(); ++f)
            texts << table.field(f).asString();
        if (i + 1 < kPage)
            table.next();
    }
}

// Flattens the rows into texts, each row's fields in order, as Direct::readPage does for a
// statement.
void readRows(const std::vector<Row>& rows, QStringList& texts)
{
    texts.clear();
    for (const Row& row : rows)
        for (int f = 0; f < row.fieldCount(); ++f)
            texts << row.asString(f);
}

double randomFrequency(QRandomGenerator& random)
{
    const auto& band = kBands[random.bounded(int(std::size(kBands)))];
    // Any whole kHz from band[0] to band[1] - 1, such as 9400 to 9899 for {9400, 9900}, so a seek
    // may fall between the stored 5 kHz steps.
    return band[0] + random.bounded(band[1] - band[0]);
}

// A new table each pass, so opening is timed with the first page, numbered from 1.
void BM_OpenFirstPage_Kdb(benchmark::State& state)
{
    QStringList texts;
    for (auto _ : state) {
        Table table;
        table.open(gPath);
        table.setIndexName("FREQ");
        readRows(table.rows(1, kPage), texts);
        benchmark::DoNotOptimize(texts);
    }
}

// Starts on STATION and alternates each pass, reading a page from wherever the table is left.
void BM_ChangeIndex_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    table.setIndexName("FREQ");
    table.findNearest({9500});
    QStringList texts;
    bool station = true;
    for (auto _ : state) {
        table.setIndexName(station ? "STATION" : "FREQ");
        station = !station;
        readPage(table, texts);
        benchmark::DoNotOptimize(texts);
    }
}

// Seed 5 is shared with the direct run and with both record-number runs, so each side seeks the
// same frequencies in the same order.
void BM_FindNearest_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    table.setIndexName("FREQ");
    QRandomGenerator random(5);
    QStringList texts;
    for (auto _ : state) {
        table.findNearest({randomFrequency(random)});
        readPage(table, texts);
        benchmark::DoNotOptimize(texts);
    }
}

// The record number of a row found by a seek (a grid scrolls to it).
void BM_RecNoAfterSeek_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    table.setIndexName("FREQ");
    QRandomGenerator random(5);
    for (auto _ : state) {
        table.findNearest({randomFrequency(random)});
        benchmark::DoNotOptimize(table.recNo());
    }
}

// The two conditions make the half-open range [low, low + 500): low 9400 keeps 9400 up to but not
// including 9900; filtering is turned on once, outside the loop.
void BM_FilterRange_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    table.setIndexName("FREQ");
    table.setFiltered(true);
    QRandomGenerator random(6);
    QStringList texts;
    for (auto _ : state) {
        const double low = randomFrequency(random);
        table.setFilter({{"FREQ", CompareOp::GreaterOrEqual, low}, {"FREQ", CompareOp::Less, low + 500}});
        table.first();
        readPage(table, texts);
        benchmark::DoNotOptimize(texts);
    }
}

// Seed 6, as in both filter runs and the direct count, so the same ranges are counted; no index is
// chosen here.
void BM_CountRange_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    table.setFiltered(true);
    QRandomGenerator random(6);
    for (auto _ : state) {
        const double low = randomFrequency(random);
        table.setFilter({{"FREQ", CompareOp::GreaterOrEqual, low}, {"FREQ", CompareOp::Less, low + 500}});
        benchmark::DoNotOptimize(table.recordCount());
    }
}

// Opening the table and counting its rows, as a window does first: nothing is held yet, so the
// rows are counted.
void BM_CountAll_Kdb(benchmark::State& state)
{
    for (auto _ : state) {
        Table table;
        table.open(gPath);
        benchmark::DoNotOptimize(table.recordCount());
    }
}

// The count again while the table is open and unchanged: the layer answers from what it holds
// (the number it counted, or its list of keys in order), as a sqlite3 user would keep the number
// instead of counting again; it has no sqlite3 counterpart.
void BM_CountAllKept_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    for (auto _ : state)
        benchmark::DoNotOptimize(table.recordCount());
}

void BM_ScrollOn_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    table.setIndexName("FREQ");
    QStringList texts;
    int first = 1;
    for (auto _ : state) {
        readRows(table.rows(first, kPage), texts);
        // Steps a page at a time and starts again from 1 when the next page would pass the end:
        // with 100,000 rows the last start is 99,951, and 99,951 + 50 is over, so it wraps.
        first = first + kPage > gRows ? 1 : first + kPage;
        benchmark::DoNotOptimize(texts);
    }
}

void BM_JumpToPage_Kdb(benchmark::State& state)
{
    Table table;
    table.open(gPath);
    table.setIndexName("FREQ");
    QRandomGenerator random(8);
    QStringList texts;
    for (auto _ : state) {
        // Starts run from 1 to gRows - 50 (99,950 for 100,000 rows), so a full page of 50 always
        // fits.
        readRows(table.rows(1 + random.bounded(gRows - kPage), kPage), texts);
        benchmark::DoNotOptimize(texts);
    }
}

// --- the same through sqlite3 directly ---

class Direct {
public:
    Direct()
    {
        // Opened read-write without a connection mutex; a failure throws, so the benchmark stops
        // rather than running on no connection.
        if (sqlite3_open_v2(gPath.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open");
    }
    ~Direct()
    {
        // Each statement this connection prepared is finalized before the connection is closed.
        for (sqlite3_stmt* s : statements_)
            sqlite3_finalize(s);
        sqlite3_close_v2(db_);
    }

    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        // Every statement is kept and freed with the connection, so a Direct made in each pass
        // prepares and frees its statements in that pass, paying the compile cost as opening the
        // table does on the other side.
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        statements_.push_back(statement);
        return statement;
    }

    // Steps through the rows, the texts of each kept; the last row's order values for a next
    // query in `last`.
    static void readPage(sqlite3_stmt* statement, QStringList& texts)
    {
        texts.clear();
        // Steps until sqlite3_step stops giving SQLITE_ROW, which is at the end or on an error,
        // keeping eight texts per row in column order.
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                    sqlite3_column_bytes(statement, c));
        // The reset lets the same statement be bound and run again; its bindings stay until
        // rebound.
        sqlite3_reset(statement);
    }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// The columns in kColumns order, so the texts of a row sit at 0 UNIQUE, 1 FREQ, 2 STATION, 4
// START, 7 LOCATION; the trailing space lets a clause follow.
constexpr const char* kSelect = "SELECT \"UNIQUE\", FREQ, STATION, LANGUAGE, START, STOP, DAYSOFWEEK, LOCATION FROM data ";

std::string sql(const char* rest)
{
    return std::string(kSelect) + rest;
}

void BM_OpenFirstPage_Direct(benchmark::State& state)
{
    QStringList texts;
    // "UNIQUE" as the last key gives every row one place even when FREQ, START and STATION repeat,
    // which the keyset queries below need.
    const std::string query = sql("ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50");
    for (auto _ : state) {
        Direct direct;
        Direct::readPage(direct.prepare(query.c_str()), texts);
        benchmark::DoNotOptimize(texts);
    }
}

void BM_ChangeIndex_Direct(benchmark::State& state)
{
    Direct direct;
    // >= starts the page on the row itself, as the table layer's readPage starts on its current
    // row.
    const std::string byStation = sql("WHERE (STATION, START, LOCATION, \"UNIQUE\") >= (?, ?, ?, ?) "
                                      "ORDER BY STATION, START, LOCATION, \"UNIQUE\" LIMIT 50");
    const std::string byFreq = sql("WHERE (FREQ, START, STATION, \"UNIQUE\") >= (?, ?, ?, ?) "
                                   "ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50");
    sqlite3_stmt* station = direct.prepare(byStation.c_str());
    sqlite3_stmt* freq = direct.prepare(byFreq.c_str());
    // The row to stay on: the page's last row (its UNIQUE, FREQ, STATION, START, LOCATION).
    QStringList texts;
    // The starting row is the first at or above 9500 kHz in the frequency order; with LIMIT 1 the
    // texts hold eight values.
    Direct::readPage(direct.prepare(sql("WHERE FREQ >= 9500 ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 1").c_str()), texts);
    bool toStation = true;
    for (auto _ : state) {
        const QStringList& row = texts;
        // The first text of the last row: with eight texts it is 0, after a 50-row page 400 - 8 =
        // 392.
        const qsizetype at = row.size() - kColumns.size();
        // The keys are copied out before readPage clears texts, and SQLITE_TRANSIENT makes sqlite3
        // copy them again at bind time.
        const QByteArray stationText = row[at + 2].toUtf8();
        const QByteArray startText = row[at + 4].toUtf8();
        const QByteArray locationText = row[at + 7].toUtf8();
        sqlite3_stmt* statement = toStation ? station : freq;
        if (toStation) {
            sqlite3_bind_text(statement, 1, stationText.constData(), int(stationText.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, startText.constData(), int(startText.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 3, locationText.constData(), int(locationText.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_double(statement, 1, row[at + 1].toDouble());
            sqlite3_bind_text(statement, 2, startText.constData(), int(startText.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 3, stationText.constData(), int(stationText.size()), SQLITE_TRANSIENT);
        }
        // Parameter 4 is "UNIQUE" in both orders.
        sqlite3_bind_int64(statement, 4, row[at].toLongLong());
        toStation = !toStation;
        Direct::readPage(statement, texts);
        benchmark::DoNotOptimize(texts);
    }
}

void BM_FindNearest_Direct(benchmark::State& state)
{
    Direct direct;
    sqlite3_stmt* statement = direct.prepare(sql("WHERE FREQ >= ? ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50").c_str());
    QRandomGenerator random(5);
    QStringList texts;
    for (auto _ : state) {
        sqlite3_bind_double(statement, 1, randomFrequency(random));
        Direct::readPage(statement, texts);
        benchmark::DoNotOptimize(texts);
    }
}

void BM_RecNoAfterSeek_Direct(benchmark::State& state)
{
    Direct direct;
    // The row's number is the count of rows before it in the order, plus one: with 1234 rows
    // before it, it is row 1235.
    sqlite3_stmt* seek = direct.prepare(sql("WHERE FREQ >= ? ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50").c_str());
    sqlite3_stmt* count = direct.prepare("SELECT count(*) FROM data WHERE (FREQ, START, STATION, \"UNIQUE\") < (?, ?, ?, ?)");
    QRandomGenerator random(5);
    QStringList texts;
    for (auto _ : state) {
        sqlite3_bind_double(seek, 1, randomFrequency(random));
        Direct::readPage(seek, texts);
        // When no row is at or above the frequency, there is nothing to number.
        if (texts.isEmpty())
            continue;
        // The first row of the page is the found row.
        const QByteArray start = texts[4].toUtf8();
        const QByteArray station = texts[2].toUtf8();
        sqlite3_bind_double(count, 1, texts[1].toDouble());
        sqlite3_bind_text(count, 2, start.constData(), int(start.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(count, 3, station.constData(), int(station.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(count, 4, texts[0].toLongLong());
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0) + 1);
        // Reset so the count can be bound and run again on the next pass.
        sqlite3_reset(count);
    }
}

void BM_FilterRange_Direct(benchmark::State& state)
{
    Direct direct;
    // The same half-open range as the table layer's filter.
    sqlite3_stmt* statement = direct.prepare(
        sql("WHERE FREQ >= ? AND FREQ < ? ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50").c_str());
    QRandomGenerator random(6);
    QStringList texts;
    for (auto _ : state) {
        const double low = randomFrequency(random);
        sqlite3_bind_double(statement, 1, low);
        sqlite3_bind_double(statement, 2, low + 500);
        Direct::readPage(statement, texts);
        benchmark::DoNotOptimize(texts);
    }
}

void BM_CountRange_Direct(benchmark::State& state)
{
    Direct direct;
    sqlite3_stmt* statement = direct.prepare("SELECT count(*) FROM data WHERE FREQ >= ? AND FREQ < ?");
    QRandomGenerator random(6);
    for (auto _ : state) {
        const double low = randomFrequency(random);
        sqlite3_bind_double(statement, 1, low);
        sqlite3_bind_double(statement, 2, low + 500);
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
        sqlite3_reset(statement);
    }
}

// The same through sqlite3: a connection opened and the rows counted.
void BM_CountAll_Direct(benchmark::State& state)
{
    for (auto _ : state) {
        Direct direct;
        // The statement is left as it is; the Direct's destructor finalizes it with the connection
        // at the end of each pass.
        sqlite3_stmt* statement = direct.prepare("SELECT count(*) FROM data");
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
    }
}

// A row's place in the frequency order (FREQ, START, STATION, "UNIQUE"), as a keyset query
// takes it.
struct FreqKey {
    double freq = 0;
    // Kept as UTF-8 bytes because bind passes them with SQLITE_STATIC.
    QByteArray start;
    QByteArray station;
    qint64 unique = 0;

    // The key of the last row of a page read by Direct::readPage.
    static FreqKey lastOf(const QStringList& texts)
    {
        // The same offset arithmetic as in BM_ChangeIndex_Direct, from the last row's first text.
        const qsizetype at = texts.size() - kColumns.size();
        return {texts[at + 1].toDouble(), texts[at + 4].toUtf8(), texts[at + 2].toUtf8(), texts[at].toLongLong()};
    }

    // With SQLITE_STATIC sqlite3 reads the bytes without copying, so the key must stay alive and
    // unchanged until the statement is reset: `last` in BM_ScrollOn_Direct lives through the
    // readPage, and the keys in BM_JumpToPage_Direct live for the whole run.
    void bind(sqlite3_stmt* statement) const
    {
        sqlite3_bind_double(statement, 1, freq);
        sqlite3_bind_text(statement, 2, start.constData(), int(start.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 3, station.constData(), int(station.size()), SQLITE_STATIC);
        sqlite3_bind_int64(statement, 4, unique);
    }
};

// Scrolling on a page at a time as a sqlite3 user would write it: the next page is the 50 rows
// after the last one shown (a keyset query on the order's index), not an OFFSET that steps over
// every row before it.
void BM_ScrollOn_Direct(benchmark::State& state)
{
    Direct direct;
    sqlite3_stmt* firstPage = direct.prepare(sql("ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50").c_str());
    sqlite3_stmt* nextPage = direct.prepare(sql("WHERE (FREQ, START, STATION, \"UNIQUE\") > (?, ?, ?, ?) "
                                                "ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50").c_str());
    QStringList texts;
    int first = 1;
    for (auto _ : state) {
        // The first page has no key before it; each later page starts strictly after the last row
        // shown, so that row does not repeat.
        if (first == 1) {
            Direct::readPage(firstPage, texts);
        } else {
            const FreqKey last = FreqKey::lastOf(texts);
            last.bind(nextPage);
            Direct::readPage(nextPage, texts);
        }
        // The same wrap as on the table layer's side, so both return to the start after the same
        // number of pages.
        first = first + kPage > gRows ? 1 : first + kPage;
        benchmark::DoNotOptimize(texts);
    }
}

// Jumping to any row number (a scroll bar's thumb dragged) as a sqlite3 user would write it:
// the key of every row in the order is read once, as the table layer holds its own list of
// keys, and a jump is a keyset query from the key at that number.
void BM_JumpToPage_Direct(benchmark::State& state)
{
    Direct direct;
    std::vector<FreqKey> keys;
    // The query returns every row, so the vector is sized once.
    keys.reserve(std::size_t(gRows));
    // Read once before the timed loop, so its cost is not in the result.
    sqlite3_stmt* all = direct.prepare("SELECT FREQ, START, STATION, \"UNIQUE\" FROM data ORDER BY FREQ, START, STATION, \"UNIQUE\"");
    while (sqlite3_step(all) == SQLITE_ROW)
        keys.push_back({sqlite3_column_double(all, 0),
                        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(all, 1)), sqlite3_column_bytes(all, 1)),
                        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(all, 2)), sqlite3_column_bytes(all, 2)),
                        sqlite3_column_int64(all, 3)});
    sqlite3_reset(all);
    sqlite3_stmt* page = direct.prepare(sql("WHERE (FREQ, START, STATION, \"UNIQUE\") >= (?, ?, ?, ?) "
                                            "ORDER BY FREQ, START, STATION, \"UNIQUE\" LIMIT 50").c_str());
    QRandomGenerator random(8);
    QStringList texts;
    for (auto _ : state) {
        // Indexes 0 to gRows - 51 are the zero-based form of the table layer's starts 1 to gRows -
        // 50; with seed 8 on both sides, keys[n] and row n + 1 are the same row.
        keys[std::size_t(random.bounded(gRows - kPage))].bind(page);
        Direct::readPage(page, texts);
        benchmark::DoNotOptimize(texts);
    }
}

// Registered in pairs, the table layer before sqlite3 for each task, with the kept count alone;
// results are in microseconds.
BENCHMARK(BM_OpenFirstPage_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFirstPage_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeIndex_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeIndex_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNearest_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNearest_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecNoAfterSeek_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecNoAfterSeek_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterRange_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterRange_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountRange_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountRange_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountAll_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountAll_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountAllKept_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOn_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOn_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpToPage_Kdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpToPage_Direct)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // --rows= is read before benchmark::Initialize; a value atoi cannot read gives 0.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            gRows = std::atoi(argv[i] + 7);
    // The temporary folder and the database in it are removed when main returns.
    QTemporaryDir folder;
    gPath = folder.filePath("Frequencies.db");
    QElapsedTimer timer;
    timer.start();
    // The table is made once, through the table layer, before any benchmark; its time is printed
    // and is not part of the results.
    generate(gPath, gRows);
    std::printf("%d rows made through the table layer in %lld ms\n", gRows, static_cast<long long>(timer.elapsed()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
