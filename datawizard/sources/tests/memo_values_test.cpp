// Memo and blob values: dBase III and IV memo files written from their layouts beside tables
// written by shapelib, Paradox memo and blob values written by pxlib (in the record and in its
// ".mb" file), and damaged or missing memo files, whose values are left empty and reported.

#include "datawizard/sources/foreign_table.h"
#include "datawizard/sources/memo_files.h"
#include "datawizard/sources/tests/paradox_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

using namespace kivo::dsi;
using namespace kivo::dsi::fixtures;

namespace {

QByteArray bytesOfFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QList<QVariantList> allRows(ForeignTable& table)
{
    QList<QVariantList> rows;
    QVariantList row;
    while (table.readRow(&row))
        rows.append(row);
    return rows;
}

// A ".dbf" of STATION and NOTES (a memo) whose NOTES hold `references`, the version byte
// patched to `version` (0x83 dBase III, 0x8b dBase IV, both with memo).
void writeMemoDbf(const QString& path, quint8 version, const QList<QByteArray>& references)
{
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    ASSERT_NE(dbf, nullptr);
    ASSERT_GE(DBFAddNativeFieldType(dbf, "STATION", 'C', 20, 0), 0);
    ASSERT_GE(DBFAddNativeFieldType(dbf, "NOTES", 'M', 10, 0), 0);
    for (int r = 0; r < references.size(); ++r) {
        const QByteArray station = "Station " + QByteArray::number(r + 1);
        DBFWriteAttributeDirectly(dbf, r, 0, const_cast<char*>(station.constData()));
        QByteArray ref = references[r].rightJustified(10, ' ');
        DBFWriteAttributeDirectly(dbf, r, 1, ref.data());
    }
    DBFClose(dbf);
    QByteArray bytes = bytesOfFile(path);
    bytes[0] = char(version);
    putFile(path, bytes);
}

// A dBase III memo file: the header block, then each memo from its block on, ended by 1A 1A.
// Gives each memo's first block.
QByteArray dbase3Memos(const QList<QByteArray>& memos, QList<int>* blocks)
{
    QByteArray file(512, '\0');
    for (const QByteArray& memo : memos) {
        blocks->append(int(file.size() / 512));
        QByteArray body = memo + "\x1a\x1a";
        body.append(QByteArray((512 - body.size() % 512) % 512, '\0'));
        file += body;
    }
    qToLittleEndian<quint32>(quint32(file.size() / 512), file.data());
    return file;
}

// A dBase IV memo file of `blockSize`: each memo starts a block with FF FF 08 00 and its length
// (the 8-byte head counted).
QByteArray dbase4Memos(int blockSize, const QList<QByteArray>& memos, QList<int>* blocks)
{
    QByteArray file(blockSize, '\0');
    qToLittleEndian<quint16>(quint16(blockSize), file.data() + 20);
    for (const QByteArray& memo : memos) {
        blocks->append(int(file.size() / blockSize));
        QByteArray body("\xff\xff\x08\x00", 4);
        body.append(QByteArray(4, '\0'));
        qToLittleEndian<quint32>(quint32(memo.size() + 8), body.data() + 4);
        body += memo;
        body.append(QByteArray((blockSize - body.size() % blockSize) % blockSize, '\0'));
        file += body;
    }
    return file;
}

class MemoValuesTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(MemoValuesTest, DbaseMemosOfBothLayoutsAreReadInTheTablesCodePage)
{
    // 700 bytes: a memo over two blocks; 0xE9 is "é" in Windows-1252.
    const QByteArray longMemo = QByteArray(690, 'x') + "\xe9t\xe9 end";
    const QList<QByteArray> memos{"Heard well\r\nat dusk", longMemo, "Caf\xe9"};
    struct Case {
        const char* what;
        quint8 version;
        int blockSize;  // 0: dBase III
    };
    for (const Case& c : {Case{"dBase III", 0x83, 0}, Case{"dBase IV, blocks of 512", 0x8b, 512},
                          Case{"dBase IV, blocks of 64", 0x8b, 64}}) {
        SCOPED_TRACE(c.what);
        QList<int> blocks;
        const QByteArray dbt = c.blockSize ? dbase4Memos(c.blockSize, memos, &blocks) : dbase3Memos(memos, &blocks);
        const QString table = path("memos.dbf");
        // The memo file's name in another letter case, as DOS programs left them.
        putFile(path("MEMOS.DBT"), dbt);
        writeMemoDbf(table, c.version,
                     {QByteArray::number(blocks[0]), "", QByteArray::number(blocks[1]), "0", QByteArray::number(blocks[2])});
        auto [source, error] = OpenForeignTable(table);
        ASSERT_TRUE(source) << error.toStdString();
        const QList<QVariantList> rows = allRows(*source);
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows[0][1], QStringLiteral("Heard well\r\nat dusk"));
        EXPECT_TRUE(rows[1][1].isNull());
        EXPECT_EQ(rows[2][1], QString(690, 'x') + QStringLiteral("été end"));
        EXPECT_TRUE(rows[3][1].isNull());
        EXPECT_EQ(rows[4][1], QStringLiteral("Café"));
        EXPECT_TRUE(source->report().isEmpty()) << source->report().join('\n').toStdString();
        QFile::remove(path("MEMOS.DBT"));
    }
}

TEST_F(MemoValuesTest, DamagedOrMissingDbaseMemosAreLeftEmptyAndReported)
{
    QList<int> blocks;
    const QByteArray sound3 = dbase3Memos({"One", "Two"}, &blocks);
    QList<int> blocks4;
    const QByteArray sound4 = dbase4Memos(512, {"One", "Two"}, &blocks4);
    auto patched = [](QByteArray bytes, int at, const QByteArray& with) { return bytes.replace(at, with.size(), with); };
    auto u32 = [](quint32 v) { QByteArray b(4, '\0'); qToLittleEndian<quint32>(v, b.data()); return b; };

    struct Case {
        const char* what;
        quint8 version;
        QByteArray dbt;      // empty: no memo file
        QByteArray reference;
        const char* memo;    // nullptr: left empty
        const char* report;  // in the report; nullptr: nothing reported
    };
    const Case cases[] = {
        {"sound", 0x83, sound3, "2", "Two", nullptr},
        {"no memo file", 0x83, {}, "1", nullptr, "\"memo.DBT\" is missing"},
        {"block past the end", 0x83, sound3, "3", nullptr, "block 3 lies past the end"},
        {"a huge block number", 0x83, sound3, "9999999999", nullptr, "lies past the end"},
        {"no block number", 0x83, sound3, "12AB", nullptr, "\"12AB\" is no block number"},
        {"negative block number", 0x83, sound3, "-1", nullptr, "is no block number"},
        {"a memo without its end runs to the end of the file", 0x83, sound3.left(1024 + 3), "2", "Two", nullptr},
        {"a file cut in the header", 0x83, sound3.left(100), "1", nullptr, "lies past the end"},
        {"dBase IV sound", 0x8b, sound4, "2", "Two", nullptr},
        {"dBase IV length past the end", 0x8b, patched(sound4, 1024 + 4, u32(5000)), "2", nullptr, "announces 5000 bytes"},
        {"dBase IV length shorter than its head", 0x8b, patched(sound4, 512 + 4, u32(3)), "1", nullptr, "announces 3 bytes"},
        {"dBase IV length of 4 GiB", 0x8b, patched(sound4, 512 + 4, u32(0xffffffff)), "1", nullptr, "announces"},
        {"dBase IV block size 0 in the header: 512", 0x8b, patched(sound4, 20, QByteArray(2, '\0')), "1", "One", nullptr},
        {"dBase IV block size 1 in the header: 512", 0x8b, patched(sound4, 20, QByteArray("\x01\x00", 2)), "2", "Two", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = path("memo.dbf");
        QFile::remove(path("memo.dbt"));
        if (!c.dbt.isEmpty())
            putFile(path("memo.dbt"), c.dbt);
        writeMemoDbf(table, c.version, {c.reference, "1"});
        auto [source, error] = OpenForeignTable(table);
        ASSERT_TRUE(source) << error.toStdString();
        const QList<QVariantList> rows = allRows(*source);
        ASSERT_EQ(rows.size(), 2);  // a memo that cannot be read does not end the pass
        if (c.memo)
            EXPECT_EQ(rows[0][1], QString::fromLatin1(c.memo));
        else
            EXPECT_TRUE(rows[0][1].isNull()) << rows[0][1].toString().toStdString();
        const QString report = source->report().join('\n');
        if (c.report)
            EXPECT_TRUE(report.contains(QLatin1String(c.report))) << report.toStdString();
        else
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    }
}

namespace {

// Four rows of NAME, NOTES (a memo with 10 bytes before its pointer) and PIC (a blob with 5):
// a memo kept in the record, memos and a blob in shared blocks of the ".mb", a memo in a block
// of its own, and a row without any.
const QList<PxField> kBlobFields{{"NAME", pxfAlpha, 10}, {"NOTES", pxfMemoBLOb, 20}, {"PIC", pxfBLOb, 15}};
const QByteArray kShortMemo = "Short";
const QByteArray kSharedMemo = QByteArray("Heard at dusk, ") + QByteArray(185, 'm');
const QByteArray kOwnMemo = QByteArray(5000, 'z') + "\x81 end";  // 0x81 is "ü" in CP437
const QByteArray kBlob = QByteArray::fromHex("00010203fffefd") + QByteArray(30, 'b');

void fillBlobs(pxdoc_t* doc, char* rec, int r, const QList<int>& o)
{
    PX_put_data_alpha(doc, rec + o[0], 10, const_cast<char*>("Row"));
    const QByteArray memo = r == 0 ? kShortMemo : r == 1 ? kSharedMemo : r == 2 ? kOwnMemo : QByteArray();
    if (!memo.isEmpty())
        PX_put_data_blob(doc, rec + o[1], 20, const_cast<char*>(memo.constData()), int(memo.size()));
    if (r == 1)
        PX_put_data_blob(doc, rec + o[2], 15, const_cast<char*>(kBlob.constData()), int(kBlob.size()));
}

QString cp437(const QByteArray& bytes)
{
    QString s = QString::fromLatin1(bytes);
    return s.replace(QChar(0x81), QChar(0xfc));
}

} // namespace

TEST_F(MemoValuesTest, ParadoxMemoAndBlobValuesAreReadFromTheRecordAndTheBlobFile)
{
    const QString db = path("blobs.db");
    writeDb(db, kBlobFields, 4, fillBlobs, 437, 0, path("blobs.mb"));
    // The blob file's name in capitals, as Paradox wrote it.
    ASSERT_TRUE(QFile::rename(path("blobs.mb"), path("BLOBS.MB")));
    auto [source, error] = OpenForeignTable(db);
    ASSERT_TRUE(source) << error.toStdString();
    EXPECT_EQ(source->fields()[1].type, ForeignFieldType::Memo);
    EXPECT_EQ(source->fields()[2].type, ForeignFieldType::Binary);
    const QList<QVariantList> rows = allRows(*source);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][1], QString::fromLatin1(kShortMemo));
    EXPECT_EQ(rows[1][1], QString::fromLatin1(kSharedMemo));
    EXPECT_EQ(rows[2][1], cp437(kOwnMemo));
    EXPECT_TRUE(rows[3][1].isNull());
    EXPECT_EQ(rows[1][2], kBlob);
    for (int r : {0, 2, 3})
        EXPECT_TRUE(rows[r][2].isNull()) << r;
    EXPECT_TRUE(source->report().isEmpty()) << source->report().join('\n').toStdString();
    source->rewind();
    EXPECT_EQ(allRows(*source), rows);
}

TEST_F(MemoValuesTest, DamagedOrMissingParadoxBlobFilesLeaveTheirValuesEmpty)
{
    const QString db = path("blobs.db");
    writeDb(db, kBlobFields, 4, fillBlobs, 437, 0, path("made.mb"));
    const QByteArray mb = bytesOfFile(path("made.mb"));
    ASSERT_TRUE(QFile::remove(path("made.mb")));
    // pxlib put the shared memo and the blob in the block at 0x1000 and the long memo in its own
    // block at 0x2000.
    ASSERT_EQ(quint8(mb[0x1000]), 3);
    ASSERT_EQ(quint8(mb[0x2000]), 2);
    auto patched = [&](int at, const QByteArray& with) { return QByteArray(mb).replace(at, with.size(), with); };
    const int own = 0x2000;
    const int sharedTable = 0x1000 + 12;

    struct Case {
        const char* what;
        QByteArray file;   // the ".mb"; empty: none
        bool shared;       // row 1's memo and blob read
        bool ownBlock;     // row 2's memo read
        const char* report;
    };
    const Case cases[] = {
        {"sound", mb, true, true, nullptr},
        {"no blob file", {}, false, false, "\"blobs.MB\" is missing"},
        {"cut in the long memo", mb.left(own + 9 + 100), true, false, "run past the end"},
        {"cut before the long memo", mb.left(own), true, false, "offset 8192 of a blob file of 8192 bytes"},
        {"cut in the shared block", mb.left(0x1000 + 40), false, false, "cut short"},
        {"own block's size changed", patched(own + 3, QByteArray::fromHex("ffffff7f")), true, false, "another size"},
        {"own block marked free", patched(own, QByteArray(1, 4)), true, false, "holds no value"},
        {"shared block marked free", patched(0x1000, QByteArray(1, 4)), false, true, "holds no value"},
        {"shared entries emptied", patched(sharedTable, QByteArray(64 * 5, '\0')), false, true, "does not match"},
        {"shared entries pointing to the block's end",
         patched(sharedTable, QByteArray(64 * 5, '\xff')), false, true, "does not match"},
        {"garbage", QByteArray(20000, '\xa5'), false, false, "holds no value"},
        // pxlib overruns its stack listing the blocks of a file of whole 4 KiB blocks.
        {"garbage of whole blocks", QByteArray(3 * 4096, '\xa5'), false, false, "holds no value"},
        {"its header alone", mb.left(0x1000), false, false, "offset 4096 of a blob file of 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("blobs.MB"));
        if (!c.file.isEmpty())
            putFile(path("blobs.MB"), c.file);
        auto [source, error] = OpenForeignTable(db);
        ASSERT_TRUE(source) << error.toStdString();
        const QList<QVariantList> rows = allRows(*source);
        ASSERT_EQ(rows.size(), 4);  // a value that cannot be read does not end the pass
        EXPECT_EQ(rows[0][1], QString::fromLatin1(kShortMemo));  // in the record: always read
        if (c.shared) {
            EXPECT_EQ(rows[1][1], QString::fromLatin1(kSharedMemo));
            EXPECT_EQ(rows[1][2], kBlob);
        } else {
            EXPECT_TRUE(rows[1][1].isNull());
            EXPECT_TRUE(rows[1][2].isNull());
        }
        if (c.ownBlock)
            EXPECT_EQ(rows[2][1], cp437(kOwnMemo));
        else
            EXPECT_TRUE(rows[2][1].isNull());
        const QString report = source->report().join('\n');
        if (c.report)
            EXPECT_TRUE(report.contains(QLatin1String(c.report))) << report.toStdString();
        else
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    }
}

TEST(ParadoxBlobPointer, FieldOffsets)
{
    const QByteArray field = QByteArray(5, 'x') + QByteArray::fromHex("3f10000019000000 0200");
    const ParadoxBlobPointer p = ReadParadoxBlobPointer(field.constData(), int(field.size()));
    EXPECT_EQ(p.offset(), 0x1000u);
    EXPECT_EQ(p.index(), 0x3f);
    EXPECT_EQ(p.size, 25u);
    EXPECT_EQ(p.modification, 2);
    EXPECT_FALSE(ParadoxBlobInRecord(p, int(field.size()), false));
    EXPECT_TRUE(ParadoxBlobInRecord(ParadoxBlobPointer{0, 5, 0}, 15, false));
    EXPECT_TRUE(ParadoxBlobInRecord(ParadoxBlobPointer{0, 13, 0}, 15, true));  // a picture's 8 bytes of head
}
