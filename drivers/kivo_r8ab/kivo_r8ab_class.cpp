#include "drivers/kivo_r8ab/kivo_r8ab_class.h"

#include <QFile>

namespace kivo::drivers::r8ab {

QString TKivoR8AB::optionsSpec()
{
    if (QFile::exists(controlTablePath()))
        return QString();
    options_ = r8ab::optionsSpec();
    return options_;
}

void TKivoR8AB::applyOptions(TDriverProtocol& protocol)
{
    const Options o = parseOptions(options_, model_);
    model_ = o.model;
    static_cast<TR8AB&>(protocol).setOptions(o);
}

} // namespace kivo::drivers::r8ab
