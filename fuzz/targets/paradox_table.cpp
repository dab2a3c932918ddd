// A Paradox table (".db") as the data support wizard reads a source table.

#include "fuzz/support/foreign_table_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzForeignTable(QStringLiteral("source.db"), data, size);
}
