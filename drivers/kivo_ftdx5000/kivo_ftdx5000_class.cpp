#include "drivers/kivo_ftdx5000/kivo_ftdx5000_class.h"

#include "platform/rtl/kivo_exceptions.h"

namespace kivo::drivers::ftdx5000 {

HRESULT TKivoFTDX5000::SetModeIndex(std::int32_t Value)
{
    return member("SetModeIndex", [&] {
        TDriverProtocol& p = needProtocol();
        if (Value < 0 || Value > 12)
            throw RangeError(QStringLiteral("Mode %1 is not a generic mode 0..12").arg(Value));
        p.setMode(p.table().modeMap(Value));
    });
}

} // namespace kivo::drivers::ftdx5000
