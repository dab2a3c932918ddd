#pragma once

// A list import of the data support wizard run on the fuzz input as its source file, into a
// new table in the scratch folder that is removed afterwards.

#include "datawizard/imports/import_run.h"
#include "fuzz/support/fuzz_support.h"

namespace kivo::fuzz {

template <class Import>
int fuzzListImport(Import import, const QString& sourceName, const std::uint8_t* data, std::size_t size)
{
    ensureApplication();
    const QString source = writeScratchFile(sourceName, bytesOf(data, size));
    dsi::TSilentImportProgress progress;
    (void)import(dsi::TImportRequest{source, scratchFolder() + QStringLiteral("/Kivo3.db")}, progress);
    clearScratchFolder({sourceName});
    return 0;
}

} // namespace kivo::fuzz
