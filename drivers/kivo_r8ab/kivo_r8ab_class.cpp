#include "drivers/kivo_r8ab/kivo_r8ab_class.h"

#include "drivers/kivo_r8ab/r8ab_base.h"

#include <QFile>

namespace kivo::drivers::r8ab {

std::shared_ptr<TDriverProtocol> TKivoR8AB::createProtocol()
{
    return std::make_shared<TR8AB>(instanceName(), clock());
}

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

QByteArray TKivoR8AB::allMemories()
{
    return static_cast<TR8AB&>(needProtocol()).allMemories();
}

void TKivoR8AB::setAllMemories(const QByteArray& channels)
{
    static_cast<TR8AB&>(needProtocol()).setAllMemories(channels);
}

QByteArray TKivoR8AB::memory(std::int32_t index)
{
    return static_cast<TR8AB&>(needProtocol()).memory(index);
}

void TKivoR8AB::setMemory(std::int32_t, const QByteArray& record)
{
    static_cast<TR8AB&>(needProtocol()).setMemory(record);
}

} // namespace kivo::drivers::r8ab
