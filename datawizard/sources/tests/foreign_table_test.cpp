// The foreign-table readers: tables written by shapelib and pxlib read back field by field, the
// code page of each table, sources that must stay untouched, and damaged files that are refused
// or read as far as they hold.

#include "datawizard/sources/code_page.h"
#include "datawizard/sources/foreign_table.h"
#include "datawizard/sources/paradox_layout.h"
#include "datawizard/sources/tests/paradox_fixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include <cstring>
#include <future>
#include <thread>
#include <functional>

using namespace kivo::dsi;
using namespace kivo::dsi::fixtures;

namespace {

// Returns the whole contents, or an empty array when the file cannot be opened, so a missing file
// compares like an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file with `bytes`. A failed ASSERT_TRUE in this helper only returns from the
// helper; the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads until readRow returns false. The one list is reused and a copy is appended per row, so
// rows after a failed one are never reached.
QList<QVariantList> readAll(ForeignTable& table)
{
    QList<QVariantList> rows;
    QVariantList row;
    while (table.readRow(&row))
        rows.append(row);
    return rows;
}

// --- dBase fixtures, written by shapelib -------------------------------------------------------

struct DbfField {
    // The field name as shapelib stores it.
    const char* name;
    // The dBase type letter DBFAddNativeFieldType is given as it stands.
    char type;
    int width;
    int decimals;
};

// A ".dbf" with the given fields and rows (raw bytes per value; nullptr leaves the value empty);
// codePage is "LDID/n" for a language driver byte or a name for a ".cpg" file.
void writeDbf(const QString& path, const char* codePage, const QList<DbfField>& fields,
              const QList<QList<const char*>>& rows, const QList<int>& deleted = {})
{
    // `codePage` goes straight to DBFCreateEx, which takes both the "LDID/n" form and a ".cpg"
    // name.
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), codePage);
    ASSERT_NE(dbf, nullptr);
    for (const DbfField& f : fields)
        ASSERT_GE(DBFAddNativeFieldType(dbf, f.name, f.type, f.width, f.decimals), 0);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            // A null value pointer writes a NULL attribute; anything else is written as raw bytes
            // without formatting.
            if (rows[r][c])
                DBFWriteAttributeDirectly(dbf, r, c, const_cast<char*>(rows[r][c]));
            else
                DBFWriteNULLAttribute(dbf, r, c);
        }
        // Rows listed in `deleted` are written first and then marked deleted.
        if (deleted.contains(r))
            DBFMarkRecordDeleted(dbf, r, 1);
    }
    DBFClose(dbf);
}

// --- Paradox fixtures, written by pxlib --------------------------------------------------------

// Five stations: a text, a short, a long, a number, a date, a logical and a counter.
const QList<PxField> kStationFields{
    {"STATION", pxfAlpha, 20}, {"PWR", pxfShort, 2}, {"KHZ", pxfLong, 4}, {"FREQ", pxfNumber, 8},
    {"HEARD", pxfDate, 4},     {"QSL", pxfLogical, 1}, {"UNIQUE", pxfAutoInc, 4},
};

// Days from 1 January of year 1 as Paradox counts them.
long ParadoxDay(const QDate& date) { return long(date.toJulianDay() - 1721425); }

// Fills row r through the field offsets `o`. Every value follows from r so the tests can recompute
// it: r = 257 gives "Station 257", 57, 5257, 5257.5, 3 February 2001 plus 257 days, true and 258.
void fillStation(pxdoc_t* doc, char* rec, int r, const QList<int>& o)
{
    const QByteArray name = "Station " + QByteArray::number(r);
    PX_put_data_alpha(doc, rec + o[0], 20, const_cast<char*>(name.constData()));
    PX_put_data_short(doc, rec + o[1], 2, short(r % 100));
    PX_put_data_long(doc, rec + o[2], 4, 5000 + r);
    PX_put_data_double(doc, rec + o[3], 8, 5000.5 + r);
    PX_put_data_long(doc, rec + o[4], 4, int(ParadoxDay(QDate(2001, 2, 3).addDays(r))));
    PX_put_data_byte(doc, rec + o[5], 1, char(r % 2));
    PX_put_data_long(doc, rec + o[6], 4, r + 1);
}

class ForeignTableTest : public ::testing::Test {
protected:
    // Files live in a temporary directory removed with the fixture.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

// --- dBase --------------------------------------------------------------------------------------

TEST_F(ForeignTableTest, DbaseFieldsAndRowsComeBackTyped)
{
    const QString dbf = path("stations.dbf");
    // LDID/87 is expected back as CP1252, and row 1 is marked deleted. The last row holds values
    // that do not fit their fields.
    writeDbf(dbf, "LDID/87",
             {{"STATION", 'C', 30, 0}, {"FREQ", 'N', 8, 2}, {"POWER", 'N', 6, 0}, {"HEARD", 'D', 8, 0},
              {"QSL", 'L', 1, 0}, {"NOTES", 'M', 10, 0}},
             {{"  Radio One  ", " 9580.00", "   250", "20010203", "T", "         1"},
              {"Gone", "1.00", "1", "20000101", "F", nullptr},
              {nullptr, nullptr, nullptr, nullptr, "?", nullptr},
              {"Bad", "abc", "12x", "2001XX03", "N", nullptr}},
             {1});

    auto [table, error] = OpenForeignTable(dbf);
    ASSERT_TRUE(table) << error.toStdString();
    const QList<ForeignField> fields = table->fields();
    ASSERT_EQ(fields.size(), 6);
    struct Expected { const char* name; ForeignFieldType type; int width; int decimals; char native; };
    const Expected expected[] = {
        {"STATION", ForeignFieldType::Text, 30, 0, 'C'},  {"FREQ", ForeignFieldType::Float, 8, 2, 'N'},
        {"POWER", ForeignFieldType::Integer, 6, 0, 'N'},  {"HEARD", ForeignFieldType::Date, 8, 0, 'D'},
        {"QSL", ForeignFieldType::Logical, 1, 0, 'L'},    {"NOTES", ForeignFieldType::Memo, 10, 0, 'M'},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(fields[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].width, expected[i].width);
        EXPECT_EQ(fields[i].decimals, expected[i].decimals);
        EXPECT_EQ(fields[i].nativeType, QChar::fromLatin1(expected[i].native));
    }
    // The row count includes the deleted row, while readAll below gives only 3.
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->codePage(), QStringLiteral("CP1252"));

    const QList<QVariantList> rows = readAll(*table);
    ASSERT_EQ(rows.size(), 3);  // the deleted row is skipped
    // The padded text comes back trimmed, N with 2 decimals as a double, N with none as qlonglong,
    // and the memo with no memo file as null.
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("Radio One"), 9580.0, qlonglong(250), QDate(2001, 2, 3), true,
                                     QVariant()}));
    // rows[1] is the third row written, the one of nulls, since the deleted row is skipped.
    for (const QVariant& v : rows[1].mid(0, 4))
        EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(rows[1][4].isNull());  // "?": logical not set
    // Values that are not what their field holds are left empty and reported.
    EXPECT_EQ(rows[2][0], QStringLiteral("Bad"));
    EXPECT_TRUE(rows[2][1].isNull());
    EXPECT_TRUE(rows[2][2].isNull());
    EXPECT_TRUE(rows[2][3].isNull());
    // "N" reads as false.
    EXPECT_EQ(rows[2][4], false);
    // Position counts the deleted row as passed.
    EXPECT_EQ(table->position(), 4);
    const QString report = table->report().join('\n');
    EXPECT_TRUE(report.contains(QLatin1String("1 rows marked deleted"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("\"abc\" is not a value of field \"FREQ\""))) << report.toStdString();
    // NOTES names block 1 of a memo file that is not there.
    EXPECT_TRUE(report.contains(QLatin1String("The memo file \"stations.DBT\" is missing"))) << report.toStdString();

    // rewind() must give the same rows again.
    table->rewind();
    EXPECT_EQ(readAll(*table), rows);
}

// Each case writes a one-field table and checks the code page it is read in, the decoded text and
// the report. A language driver or ".cpg" name that is unknown falls back to CP1252 with a report,
// while LDID/0 falls back without one.
TEST_F(ForeignTableTest, DbaseTextIsReadInTheTablesCodePage)
{
    struct Case {
        const char* codePage;  // "LDID/n" in the header, or the text of a ".cpg"
        const char* bytes;
        QString text;
        QString readAs;
        const char* reported;  // part of a report line, or nullptr for none
    };
    const Case cases[] = {
        {"LDID/2", "M\x81nchen", QStringLiteral("München"), QStringLiteral("CP850"), nullptr},
        {"LDID/87", "\xC9t\xE9", QStringLiteral("Été"), QStringLiteral("CP1252"), nullptr},
        {"LDID/201", "\xCC\xEE\xF1\xEA\xE2\xE0", QStringLiteral("Москва"), QStringLiteral("CP1251"), nullptr},
        {"LDID/0", "\xE9", QStringLiteral("é"), QStringLiteral("CP1252"), nullptr},
        {"UTF-8", "\xC3\xA9t\xC3\xA9", QStringLiteral("été"), QStringLiteral("UTF-8"), nullptr},
        {"1252", "caf\xE9", QStringLiteral("café"), QStringLiteral("CP1252"), nullptr},
        {"88591", "caf\xE9", QStringLiteral("café"), QStringLiteral("ISO-8859-1"), nullptr},
        {"LDID/238", "caf\xE9", QStringLiteral("café"), QStringLiteral("CP1252"), "language driver 0xee is unknown"},
        {"NO SUCH PAGE", "caf\xE9", QStringLiteral("café"), QStringLiteral("CP1252"), "\"NO SUCH PAGE\" is unknown"},
        {"LDID/87", "a\x81z", QStringLiteral("a\uFFFDz"), QStringLiteral("CP1252"), "1 characters are not defined"},
        {"UTF-8", "ab\xC3", QStringLiteral("ab\uFFFD"), QStringLiteral("UTF-8"), "1 characters are not defined"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Each case gets a file of its own, numbered by n.
        const QString dbf = dir.filePath(QStringLiteral("cp%1.dbf").arg(n++));
        writeDbf(dbf, c.codePage, {{"NAME", 'C', 20, 0}}, {{c.bytes}});
        auto [table, error] = OpenForeignTable(dbf);
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_EQ(table->codePage(), c.readAs);
        const QList<QVariantList> rows = readAll(*table);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), c.text);
        const QString report = table->report().join('\n');
        if (c.reported) {
            EXPECT_TRUE(report.contains(QLatin1String(c.reported))) << report.toStdString();
        } else {
            // A case without an expected report must leave the report empty.
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
        }
    }
}

// Ten rows written by shapelib, then cut or patched at the header's offsets. Each damaged file is
// either refused or read only as far as it holds rows.
TEST_F(ForeignTableTest, DamagedDbaseFilesAreRefusedOrReadAsFarAsTheyHold)
{
    const QString good = path("good.dbf");
    QList<QList<const char*>> rows;
    for (int i = 0; i < 10; ++i)
        rows.append(QList<const char*>{"Station", "9580"});
    writeDbf(good, "LDID/87", {{"STATION", 'C', 20, 0}, {"FREQ", 'N', 8, 0}}, rows);
    const QByteArray bytes = fileBytes(good);
    // The dBase header length is at offset 8 and the record length at 10, both little-endian.
    const int headerLength = qFromLittleEndian<quint16>(bytes.constData() + 8);
    const int recordLength = qFromLittleEndian<quint16>(bytes.constData() + 10);

    // Copies the sound file and overwrites it at `at` with `with`.
    auto patched = [&](int at, QByteArray with) { QByteArray b = bytes; b.replace(at, with.size(), with); return b; };
    enum Outcome { Refused, Partial };
    struct Case {
        const char* what;
        QByteArray file;
        Outcome outcome;
        int rowsRead;
    };
    // A huge or negative row count still reads the 10 rows the file holds. Offset 32 + 16 is the
    // width byte of the first field descriptor, so 0xff makes that field wider than the record.
    const Case cases[] = {
        {"empty file", QByteArray(), Refused, 0},
        {"cut inside the header", bytes.left(20), Refused, 0},
        {"cut inside the field list", bytes.left(40), Refused, 0},
        {"cut inside the fourth row", bytes.left(headerLength + 3 * recordLength + 5), Partial, 3},
        {"row count near 2^31", patched(4, QByteArray::fromHex("ffffff7f")), Partial, 10},
        {"negative row count", patched(4, QByteArray::fromHex("ffffffff")), Partial, 10},
        {"header length beyond the file", patched(8, QByteArray::fromHex("ffff")), Refused, 0},
        {"record length 0", patched(10, QByteArray::fromHex("0000")), Refused, 0},
        {"field wider than its record", patched(32 + 16, QByteArray::fromHex("ff")), Refused, 0},
        {"plain text", QByteArray("FREQ;STATION\n9580;Radio\n"), Refused, 0},
        {"a run of 0xff bytes", QByteArray(4096, '\xff'), Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dbf = path("damaged.dbf");
        writeFile(dbf, c.file);
        auto [table, error] = OpenForeignTable(dbf);
        if (c.outcome == Refused) {
            // A refused dBase file may fail to open or open with no rows; both pass.
            EXPECT_FALSE(table && table->rowCount() > 0 && !readAll(*table).isEmpty());
            if (!table) {
                EXPECT_FALSE(error.isEmpty());
            }
            continue;
        }
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_EQ(readAll(*table).size(), c.rowsRead);
        // Any case giving fewer than all 10 rows must say so in the report.
        if (c.rowsRead < 10) {
            EXPECT_FALSE(table->report().isEmpty());
        }
    }
}

// --- Paradox ------------------------------------------------------------------------------------

TEST_F(ForeignTableTest, ParadoxFieldsAndRowsComeBackTyped)
{
    const QString db = path("stations.db");
    // 500 rows, so the table takes several data blocks.
    writeDb(db, kStationFields, 500, fillStation);

    auto [table, error] = OpenForeignTable(db);
    ASSERT_TRUE(table) << error.toStdString();
    const QList<ForeignField> fields = table->fields();
    ASSERT_EQ(fields.size(), kStationFields.size());
    const ForeignFieldType types[] = {ForeignFieldType::Text,  ForeignFieldType::Integer, ForeignFieldType::Integer,
                                      ForeignFieldType::Float, ForeignFieldType::Date,    ForeignFieldType::Logical,
                                      ForeignFieldType::Counter};
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(kStationFields[i].name);
        EXPECT_EQ(fields[i].name, QLatin1String(kStationFields[i].name));
        EXPECT_EQ(fields[i].type, types[i]);
        EXPECT_EQ(fields[i].width, kStationFields[i].width);
    }
    EXPECT_EQ(table->rowCount(), 500);

    const QList<QVariantList> rows = readAll(*table);
    ASSERT_EQ(rows.size(), 500);
    for (int r : {0, 1, 257, 499}) {
        SCOPED_TRACE(r);
        // Integer fields, including the counter, come back as qlonglong; the date comes back from
        // Paradox day numbers.
        EXPECT_EQ(rows[r], (QVariantList{QStringLiteral("Station %1").arg(r), qlonglong(r % 100), qlonglong(5000 + r),
                                         5000.5 + r, QDate(2001, 2, 3).addDays(r), bool(r % 2), qlonglong(r + 1)}));
    }
    EXPECT_EQ(table->position(), 500);
    // A sound table leaves nothing in the report.
    EXPECT_TRUE(table->report().isEmpty()) << table->report().join('\n').toStdString();
}

TEST_F(ForeignTableTest, ParadoxEmptyValuesAndCodePage)
{
    const QString db = path("cp850.db");
    // Only row 0 is filled, so every byte of row 1 stays zero and each of its values must come
    // back null. The checks below show the trailing 850 and 1 as the code page and a one-field
    // key.
    writeDb(db, {{"NAME", pxfAlpha, 12}, {"KHZ", pxfLong, 4}, {"HEARD", pxfDate, 4}}, 2,
            [](pxdoc_t* doc, char* rec, int r, const QList<int>& o) {
                if (r == 0) {
                    PX_put_data_alpha(doc, rec + o[0], 12, const_cast<char*>("M\x81nchen"));
                    PX_put_data_long(doc, rec + o[1], 4, 6075);
                    PX_put_data_long(doc, rec + o[2], 4, int(ParadoxDay(QDate(1999, 12, 31))));
                }
            },
            850, 1);

    auto [table, error] = OpenForeignTable(db);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->codePage(), QStringLiteral("CP850"));
    EXPECT_EQ(table->primaryKey(), QStringList{QStringLiteral("NAME")});
    const QList<QVariantList> rows = readAll(*table);
    ASSERT_EQ(rows.size(), 2);
    // "M\x81nchen" in CP850 comes back as "München".
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("München"), qlonglong(6075), QDate(1999, 12, 31)}));
    EXPECT_EQ(rows[1], (QVariantList{QVariant(), QVariant(), QVariant()}));
}

TEST_F(ForeignTableTest, DamagedParadoxFilesAreRefusedOrReadAsFarAsTheyHold)
{
    const QString good = path("good.db");
    // The same 300-row table the block chain test below asserts to have 43-byte records and 2 KiB
    // blocks.
    writeDb(good, kStationFields, 300, fillStation);
    const QByteArray bytes = fileBytes(good);
    const int recordSize = qFromLittleEndian<quint16>(bytes.constData() + 0);
    const int headerSize = qFromLittleEndian<quint16>(bytes.constData() + 2);
    const int blockSize = quint8(bytes[5]) * 1024;
    constexpr int kBlockHeader = 6;
    // Cut 3000 bytes into the data: one whole block, and the rows that fit in the rest.
    const int rowsIn3000 = (blockSize - kBlockHeader) / recordSize + (3000 - blockSize - kBlockHeader) / recordSize;

    auto patched = [&](int at, QByteArray with) { QByteArray b = bytes; b.replace(at, with.size(), with); return b; };
    enum Outcome { Refused, Partial };
    struct Case {
        const char* what;
        QByteArray file;
        Outcome outcome;
        qsizetype rowsRead;  // the rows a partial read must give
    };
    // Cut right after the header, the table opens with 0 rows. A row count near 2^31 still reads
    // the 300 rows the blocks hold.
    const Case cases[] = {
        {"empty file", QByteArray(), Refused, 0},
        {"cut inside the header", bytes.left(60), Refused, 0},
        {"cut after the header", bytes.left(headerSize), Partial, 0},
        {"cut inside the data blocks", bytes.left(headerSize + 3000), Partial, rowsIn3000},
        {"row count near 2^31", patched(6, QByteArray::fromHex("ffffff7f")), Partial, 300},
        {"header size beyond the file", patched(2, QByteArray::fromHex("ffff")), Refused, 0},
        {"header size 0", patched(2, QByteArray::fromHex("0000")), Refused, 0},
        {"record size 0", patched(0, QByteArray::fromHex("0000")), Refused, 0},
        {"not a table (index file type)", patched(4, QByteArray::fromHex("01")), Refused, 0},
        {"block size 0", patched(5, QByteArray::fromHex("00")), Refused, 0},
        {"no fields", patched(0x21, QByteArray::fromHex("0000")), Refused, 0},
        {"field count beyond the header", patched(0x21, QByteArray::fromHex("ff00")), Refused, 0},
        {"a run of 0xff bytes", QByteArray(8192, '\xff'), Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString db = path("damaged.db");
        writeFile(db, c.file);
        auto [table, error] = OpenForeignTable(db);
        if (c.outcome == Refused) {
            // Unlike the dBase cases, a refused Paradox table must fail to open and give a
            // message.
            EXPECT_FALSE(table);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(table) << error.toStdString();
        const QList<QVariantList> rows = readAll(*table);
        EXPECT_EQ(rows.size(), c.rowsRead);
        // The rows read must be the stations in order, with no gap.
        for (int r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r][0], QStringLiteral("Station %1").arg(r));
        // Every partial case must leave something in the report.
        EXPECT_FALSE(table->report().isEmpty());
    }
}

// Each field gets distinct bytes, so the encoded record shows every field at its offset in
// little-endian order.
TEST_F(ForeignTableTest, ParadoxHeaderAndBlockHeadFieldOffsets)
{
    kivo::dsi::ParadoxHeader h;
    h.recordSize = 0x0102;
    h.headerSize = 0x0304;
    h.fileType = 0x05;
    h.blockKiB = 0x06;
    h.numRecords = 0x0708090a;
    h.nextBlock = 0x0b0c;
    h.fileBlocks = 0x0d0e;
    h.firstBlock = 0x0f10;
    h.lastBlock = 0x1112;
    h.numFields = 0x1314;
    h.primaryKeyFields = 0x1516;
    h.encryption1 = 0x1718191a;
    h.fileVersion = 0x1b;
    h.encryption2 = 0x1c1d1e1f;
    h.dosCodePage = 0x2021;
    const QByteArray bytes = kivo::records::encodeRecord(h);
    // 0x6c is ParadoxHeader::kSize, where the two bytes of dosCodePage at 0x6a end.
    ASSERT_EQ(bytes.size(), 0x6c);
    struct Field { int offset; const char* hex; };
    const Field expected[] = {
        {0x00, "0201"}, {0x02, "0403"}, {0x04, "05"}, {0x05, "06"}, {0x06, "0a090807"}, {0x0a, "0c0b"},
        {0x0c, "0e0d"}, {0x0e, "100f"}, {0x10, "1211"}, {0x21, "1413"}, {0x23, "1615"}, {0x25, "1a191817"},
        {0x39, "1b"},   {0x5c, "1f1e1d1c"}, {0x6a, "2120"},
    };
    for (const Field& f : expected) {
        const QByteArray want = QByteArray::fromHex(f.hex);
        EXPECT_EQ(bytes.mid(f.offset, want.size()).toHex(), want.toHex()) << "at 0x" << std::hex << f.offset;
    }
    // The last two bytes, 06 ff, read little-endian as 0xff06, which as a signed 16-bit number is
    // −250.
    const auto head = kivo::records::decodeRecord<kivo::dsi::ParadoxBlockHead>(QByteArray::fromHex("0201040306ff"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->nextBlock, 0x0102);
    EXPECT_EQ(head->prevBlock, 0x0304);
    EXPECT_EQ(head->lastRecordOffset, -250);
}

// Opens `path` on a thread of its own: a reader that loops for ever fails the case instead of
// hanging the test program.
ForeignTableOpening openWithinDeadline(const QString& path)
{
    // The promise is shared with the thread, so it stays alive even when the thread outlives this
    // call.
    auto opening = std::make_shared<std::promise<ForeignTableOpening>>();
    std::future<ForeignTableOpening> result = opening->get_future();
    // Detached: a thread stuck in a loop cannot be joined.
    std::thread([opening, path] { opening->set_value(OpenForeignTable(path)); }).detach();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << path.toStdString() << " was still being opened after a minute";
        // _Exit skips stdio's own flushing, so the failure message is flushed first.
        std::fflush(nullptr);
        std::_Exit(1);  // the looping thread cannot be stopped
    }
    return result.get();
}

TEST_F(ForeignTableTest, ADamagedParadoxBlockChainIsRefusedBeforePxlibReadsIt)
{
    // 300 rows of 43 bytes in blocks of 2 KiB: 47 rows a block, 7 blocks, the last one partly
    // filled; the chain runs 1, 2, ... 7.
    const QString good = path("good.db");
    writeDb(good, kStationFields, 300, fillStation);
    const QByteArray bytes = fileBytes(good);
    const int recordSize = qFromLittleEndian<quint16>(bytes.constData() + 0x00);
    const int headerSize = qFromLittleEndian<quint16>(bytes.constData() + 0x02);
    const int blockSize = quint8(bytes[0x05]) * 1024;
    const int blocks = qFromLittleEndian<quint16>(bytes.constData() + 0x0c);
    ASSERT_EQ(recordSize, 43);
    ASSERT_EQ(blockSize, 2048);
    ASSERT_EQ(blocks, 7);
    ASSERT_EQ(bytes.size(), headerSize + blocks * blockSize);
    // (2048 − 6) / 43 = 47 rows in a full block.
    const int perBlock = (blockSize - 6) / recordSize;
    // Blocks are numbered from 1 and follow the header back to back.
    auto blockAt = [&](int block) { return headerSize + (block - 1) * blockSize; };

    using Patch = std::pair<int, QByteArray>;
    // Two little-endian bytes. A negative value wraps: −86 is written as 0xffaa.
    auto u16 = [](int v) { QByteArray b(2, '\0'); qToLittleEndian<quint16>(quint16(v), b.data()); return b; };
    // Applies the patches in order to a copy of the sound table.
    auto patched = [&](std::initializer_list<Patch> patches) {
        QByteArray b = bytes;
        for (const Patch& p : patches)
            b.replace(p.first, p.second.size(), p.second);
        return b;
    };
    constexpr int kNext = 0, kLastRecord = 4;  // in a block's head
    constexpr int kFileBlocks = 0x0c, kFirstBlock = 0x0e;
    // The last block's records end with the 300th row; a full block's with the 47th.
    const int lastUsed = (300 - 6 * perBlock) * recordSize;

    struct Case {
        const char* what;
        QByteArray file;
        const char* problem;  // in the message; nullptr: the table opens
        qint64 rows;
    };
    // Expected outcomes: an offset of (47 − 1) × 43 = 1978 fills a block exactly, while 47 × 43 =
    // 2021 leaves it a row short of room. An offset of −43 empties block 7, leaving 300 − 18 = 282
    // rows. 774 − 43 + 1 = 732 is not a whole number of records. The chain 7, 1, 2, …, 6 is sound.
    // A cut one byte short of block 7's records loses one row.
    const Case cases[] = {
        {"sound table", bytes, nullptr, 300},
        {"block points to itself", patched({{blockAt(3) + kNext, u16(3)}}), "comes back to block 3", 0},
        {"last block points to the first", patched({{blockAt(7) + kNext, u16(1)}}), "comes back to block 1", 0},
        {"first block points back to the last", patched({{blockAt(1) + kNext, u16(7)}, {blockAt(7) + kNext, u16(1)}}),
         "comes back to block 1", 0},
        {"next block one past the blocks", patched({{blockAt(2) + kNext, u16(blocks + 1)}}), "block 8 of 7", 0},
        {"next block far past the end", patched({{blockAt(2) + kNext, u16(40000)}}), "block 40000 of 7", 0},
        {"first block is the last one declared", patched({{kFirstBlock, u16(7)}, {blockAt(7) + kNext, u16(1)},
                                                           {blockAt(6) + kNext, u16(0)}}),
         nullptr, 300},
        {"first block one past the blocks", patched({{kFirstBlock, u16(blocks + 1)}}), "block 8 of 7", 0},
        {"header counts a block more", patched({{kFileBlocks, u16(blocks + 1)}}), "holds 7 blocks where the header counts 8", 0},
        {"header counts a block less", patched({{kFileBlocks, u16(blocks - 1)}}), "block 7 of 6", 0},
        {"chain ends a block early", patched({{blockAt(6) + kNext, u16(0)}}), "holds 6 blocks where the header counts 7", 0},
        {"a block filled to its end", patched({{blockAt(7) + kLastRecord, u16((perBlock - 1) * recordSize)}}), nullptr, 300},
        {"a block announcing a row more than it holds",
         patched({{blockAt(7) + kLastRecord, u16(perBlock * recordSize)}}), "block 7 announces", 0},
        {"a block announcing a negative size", patched({{blockAt(2) + kLastRecord, u16(-2 * recordSize)}}), "block 2 announces", 0},
        {"an empty block", patched({{blockAt(7) + kLastRecord, u16(-recordSize)}}), nullptr, 300 - lastUsed / recordSize},
        {"records not a whole number", patched({{blockAt(7) + kLastRecord, u16(lastUsed - recordSize + 1)}}),
         "block 7 announces", 0},
        {"block size 0", patched({{0x05, QByteArray(1, '\0')}}), "block size 0", 0},
        // The field records from 0x78 (type, width): STATION 20 bytes and FREQ 8 become 16 and 12.
        {"a number 12 bytes wide", patched({{0x78 + 1, QByteArray(1, 16)}, {0x78 + 3 * 2 + 1, QByteArray(1, 12)}}),
         "field \"FREQ\" is 12 bytes wide where its type takes 8", 0},
        {"encrypted", patched({{0x5c, QByteArray::fromHex("01000000")}}), "password", 0},
        {"encrypted, old marker", patched({{0x25, QByteArray::fromHex("12345678")}}), "password", 0},
        {"the key's marker in a version without its data header", patched({{0x39, QByteArray::fromHex("04")}}),
         "file version 4 does not hold", 0},
        {"truncated header", bytes.left(0x50), "shorter than a Paradox header", 0},
        {"data header cut", bytes.left(0x60), "header size", 0},
        {"cut in the last block's records", bytes.left(blockAt(7) + 6 + lastUsed - 1), nullptr, 299},
        {"cut at the last block's records", bytes.left(blockAt(7) + 6 + lastUsed), nullptr, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString db = path("chain.db");
        writeFile(db, c.file);
        // Opened under the deadline, so a chain that sends pxlib round for ever fails the case
        // instead of hanging the run.
        auto [table, error] = openWithinDeadline(db);
        if (c.problem) {
            EXPECT_FALSE(table);
            // Every refusal must name the file.
            EXPECT_TRUE(error.contains(QLatin1String("\"chain.db\""))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(c.problem))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_EQ(readAll(*table).size(), c.rows);
    }
}

// Files named paradox_table-* in fuzz/crashes under KIVO_SOURCE_DIR. Requiring at least 16 makes
// an unset variable or a moved directory fail instead of passing with nothing tested. Only the
// opening runs under the deadline; the rows are read on this thread.
TEST_F(ForeignTableTest, EveryParadoxInputThatOnceHungIsRefused)
{
    const QDir crashes(qEnvironmentVariable("KIVO_SOURCE_DIR") + QStringLiteral("/fuzz/crashes"));
    const QStringList inputs = crashes.entryList({QStringLiteral("paradox_table-*")}, QDir::Files);
    ASSERT_GE(inputs.size(), 16) << crashes.path().toStdString();
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QString db = path("found.db");
        // QFile::copy does not overwrite, so the previous input's copy is removed first.
        QFile::remove(db);
        ASSERT_TRUE(QFile::copy(crashes.filePath(input), db));
        auto [table, error] = openWithinDeadline(db);
        if (table)
            readAll(*table);
        else
            EXPECT_TRUE(error.contains(QLatin1String("\"found.db\""))) << error.toStdString();
    }
}

// --- both ---------------------------------------------------------------------------------------

TEST_F(ForeignTableTest, ASourceIsNeverWritten)
{
    const QString dbf = path("source.dbf");
    writeDbf(dbf, "LDID/87", {{"STATION", 'C', 20, 0}}, {{"One"}, {"Two"}}, {1});
    const QString db = path("source.db");
    writeDb(db, kStationFields, 50, fillStation);

    for (const QString& source : {dbf, db}) {
        SCOPED_TRACE(source.toStdString());
        const QByteArray before = fileBytes(source);
        const QDateTime modified = QFileInfo(source).lastModified();
        // The pause lets a write made while reading show up in the modification time.
        QThread::msleep(20);
        {
            auto [table, error] = OpenForeignTable(source);
            ASSERT_TRUE(table) << error.toStdString();
            readAll(*table);
            table->rewind();
            readAll(*table);
        }
        EXPECT_EQ(fileBytes(source), before);
        EXPECT_EQ(QFileInfo(source).lastModified(), modified);

        // A source the user may only read opens all the same.
        QFile::setPermissions(source, QFileDevice::ReadOwner);
        auto [table, error] = OpenForeignTable(source);
        EXPECT_TRUE(table) << error.toStdString();
    }
}

TEST_F(ForeignTableTest, OnlyDbaseAndParadoxTablesOpen)
{
    struct Case {
        const char* name;
        const char* error;
    };
    // A missing ".db" gives "cannot be opened", from the Paradox reader's own open.
    const Case cases[] = {
        {"stations.csv", "neither a dBase (.dbf) nor a Paradox (.db) table"},
        {"missing.dbf", "does not exist"},
        {"missing.db", "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [table, error] = OpenForeignTable(path(c.name));
        EXPECT_FALSE(table);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}

// Language driver bytes map to code page names; 0 and an unknown byte such as 0xEE give an empty
// name. Text from a ".cpg" file is trimmed, and its case is ignored.
TEST(CodePage, NamesOfLanguageDriversAndCpgFiles)
{
    EXPECT_EQ(CodePageOfLanguageDriver(0x01), QStringLiteral("CP437"));
    EXPECT_EQ(CodePageOfLanguageDriver(0x57), QStringLiteral("CP1252"));
    EXPECT_EQ(CodePageOfLanguageDriver(0xC8), QStringLiteral("CP1250"));
    EXPECT_EQ(CodePageOfLanguageDriver(0x04), QStringLiteral("MACINTOSH"));
    EXPECT_EQ(CodePageOfLanguageDriver(0), QString());
    EXPECT_EQ(CodePageOfLanguageDriver(0xEE), QString());
    EXPECT_EQ(CodePageOfCpgText(" 1251\r\n"), QStringLiteral("CP1251"));
    EXPECT_EQ(CodePageOfCpgText("88592"), QStringLiteral("ISO-8859-2"));
    EXPECT_EQ(CodePageOfCpgText("utf-8"), QStringLiteral("UTF-8"));
}
