// A table's view state file (".K20"): read and checked against a table as the database window
// does when it opens the table.

#include "database/definition/db_view_state.h"
#include "fuzz/support/fuzz_support.h"

using namespace kivo::database;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("table.K20"), kivo::fuzz::bytesOf(data, size));
    if (auto state = ReadViewState(path)) {
        TViewStateTable table;
        table.fields = {QStringLiteral("FREQ"), QStringLiteral("STATION"), QStringLiteral("START"), QStringLiteral("STOP")};
        table.indexes = {QStringLiteral("FREQ"), QStringLiteral("STATION")};
        table.timeIndexEnabled = true;
        ValidateViewState(*state, table);
        (void)DecodeViewState(EncodeViewState(*state));
    }
    return 0;
}
