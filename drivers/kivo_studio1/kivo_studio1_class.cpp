#include "drivers/kivo_studio1/kivo_studio1_class.h"

#include "drivers/kivo_studio1/kivo_studio1_base.h"

namespace kivo::drivers::studio1 {

std::shared_ptr<TDriverProtocol> TKivoStudio1::createProtocol()
{
    return std::make_shared<TStudio1>(instanceName(), clock());
}

HRESULT TKivoStudio1::GetState(QByteArray* Value)
{
    if (!protocol())
        return Value ? com::S_OK : com::E_POINTER;
    return TDriverObject::GetState(Value);
}

} // namespace kivo::drivers::studio1
