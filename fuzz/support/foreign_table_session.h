#pragma once

// A foreign table (dBase or Paradox) opened on the fuzz input and read through twice, as the
// custom import reads its source (once for the modes, once for the rows).

#include "datawizard/sources/foreign_table.h"
#include "fuzz/support/fuzz_support.h"

#include <QVariantList>

namespace kivo::fuzz {

inline int fuzzForeignTable(const QString& fileName, const std::uint8_t* data, std::size_t size)
{
    ensureApplication();
    const QString path = writeScratchFile(fileName, bytesOf(data, size));
    dsi::ForeignTableOpening opening = dsi::OpenForeignTable(path);
    if (!opening.table)
        return 0;
    dsi::ForeignTable& table = *opening.table;
    (void)table.fields();
    (void)table.primaryKey();
    (void)table.codePage();
    const qint64 rows = table.rowCount();
    for (int pass = 0; pass < 2; ++pass) {
        QVariantList row;
        for (qint64 n = 0; n <= rows && table.readRow(&row); ++n)
            (void)table.position();
        table.rewind();
    }
    (void)table.report();
    return 0;
}

} // namespace kivo::fuzz
