#include "updater/core/plain_file_name.h"

namespace kivo::update {

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':')
            return false;
    }
    return true;
}

} // namespace kivo::update
