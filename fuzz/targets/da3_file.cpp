// A DA3 station list imported by the data support wizard into a new table.

#include "datawizard/imports/da3_import.h"
#include "fuzz/support/import_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzListImport(&kivo::dsi::ImportDA3, QStringLiteral("STATIONS.DA3"), data, size);
}
