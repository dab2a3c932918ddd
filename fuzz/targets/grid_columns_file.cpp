// A table's column file (".col"): the grid's columns as the database window reads them.

#include "database/definition/db_columns.h"
#include "fuzz/support/fuzz_support.h"

using namespace kivo::database;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("table.col"), kivo::fuzz::bytesOf(data, size));
    if (auto columns = ReadGridColumns(path))
        (void)DecodeGridColumns(EncodeGridColumns(*columns));
    return 0;
}
