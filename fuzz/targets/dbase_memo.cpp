// A dBase memo file (".dbt") as the data support wizard reads a source table's memos: the input
// is the memo file beside two fixed tables, a dBase III and a dBase IV one, whose memo fields
// point to blocks near its start, in it and past it.

#include "datawizard/sources/foreign_table.h"
#include "fuzz/support/fuzz_support.h"

#include <QFile>
#include <QVariantList>

#include <shapefil.h>

namespace {

// The table `name` (".dbf") with the version byte of its kind and memo references.
QString writeTable(const QString& name, char version)
{
    const QString path = kivo::fuzz::scratchFolder() + QLatin1Char('/') + name;
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/87");
    if (!dbf)
        std::abort();
    DBFAddNativeFieldType(dbf, "STATION", 'C', 12, 0);
    DBFAddNativeFieldType(dbf, "NOTES", 'M', 10, 0);
    const char* references[] = {"1", "2", "3", "5", "9", "40", "400", "0", "", "4294967297"};
    int row = 0;
    for (const char* reference : references) {
        DBFWriteAttributeDirectly(dbf, row, 0, const_cast<char*>("Station"));
        QByteArray field = QByteArray(reference).rightJustified(10, ' ');
        DBFWriteAttributeDirectly(dbf, row++, 1, field.data());
    }
    DBFClose(dbf);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.putChar(version))
        std::abort();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    static const QString dbase3 = writeTable(QStringLiteral("memo3.dbf"), char(0x83));
    static const QString dbase4 = writeTable(QStringLiteral("memo4.dbf"), char(0x8b));
    const QByteArray memo = kivo::fuzz::bytesOf(data, size);
    kivo::fuzz::writeScratchFile(QStringLiteral("memo3.dbt"), memo);
    kivo::fuzz::writeScratchFile(QStringLiteral("memo4.dbt"), memo);
    for (const QString& table : {dbase3, dbase4}) {
        kivo::dsi::ForeignTableOpening opening = kivo::dsi::OpenForeignTable(table);
        if (!opening.table)
            std::abort();  // the tables are sound: only their memo file is the input
        QVariantList row;
        while (opening.table->readRow(&row))
            (void)row.value(1).toString().size();
        (void)opening.table->report();
    }
    return 0;
}
