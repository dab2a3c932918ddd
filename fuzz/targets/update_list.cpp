// An update list as the updater reads it after fetching it: every file, its CAB, registration
// and hashes.

#include "fuzz/support/fuzz_support.h"
#include "updater/core/update_list.h"

using namespace kivo::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TUpdateList list = TUpdateList::fromBytes(kivo::fuzz::bytesOf(data, size));
    (void)list.TimeOfUpdate();
    (void)list.Value(list_sections::kIdent, QStringLiteral("Version"));
    for (const QString& name : list.FileNames()) {
        (void)list.FileValue(name);
        const QString cab = list.CabOf(name);
        (void)list.IsRegistered(name);
        (void)list.FileHash(name);
        (void)list.CabHash(cab);
    }
    return 0;
}
