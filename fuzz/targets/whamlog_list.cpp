// A WHAMLog list imported by the data support wizard into a new table.

#include "datawizard/imports/whamlog_import.h"
#include "fuzz/support/import_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzListImport(&kivo::dsi::ImportWHAMLog, QStringLiteral("WHAMLOG.DAT"), data, size);
}
