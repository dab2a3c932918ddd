// An ILGRadio list imported by the data support wizard into a new table.

#include "datawizard/imports/ilgradio_import.h"
#include "fuzz/support/import_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kivo::fuzz::fuzzListImport(&kivo::dsi::ImportILGRadio, QStringLiteral("ILGRADIO.DBF"), data, size);
}
