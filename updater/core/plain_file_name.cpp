/*
 * Accepts a name only when the suite's rules find no fault and no colon.
 */
#include "updater/core/plain_file_name.h"

#include "platform/app/file_name_rules.h"

namespace kivo::update {

bool IsPlainFileName(const QString& name)
{
    return FileNameFaultOf(name) == FileNameFault::None && !name.contains(u':');
}

} // namespace kivo::update
