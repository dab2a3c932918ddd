// A table's definition file (".K00"): read as the database window reads it (checked and
// repaired), and brought from the older layout as the upgrade does.

#include "database/definition/db_definition.h"
#include "fuzz/support/fuzz_support.h"

#include <exception>

using namespace kivo::database;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QByteArray bytes = kivo::fuzz::bytesOf(data, size);
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("table.K00"), bytes);

    TDBDefinition definition;
    QStringList problems;
    if (ReadDefinition(path, definition, &problems)) {
        // A definition that was made safe must encode and read back.
        const QByteArray again = EncodeDefinition(definition);
        (void)DecodeDefinition(again);
    }
    try {
        UpgradeDefinitionFile(path);
        TDBDefinition upgraded;
        ReadDefinition(path, upgraded);
    } catch (const std::exception&) {
        // A file too short for either layout is refused with InOutError.
    }
    return 0;
}
