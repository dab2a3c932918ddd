#pragma once

// The receiver component category: every driver class registers itself in it, and hosts find
// the installed drivers by enumerating it.

#include "platform/com/com_base.h"

namespace kivo::drivers {

inline constexpr QUuid CATID_ReceiverSupportModule{0x3A7D1000, 0x7634, 0x11D4, 0x8F, 0xE6, 0x00, 0x00, 0xB4, 0x56, 0xAD, 0x69};
inline constexpr std::uint32_t ReceiverCategoryLocale = 0x800;
inline constexpr char ReceiverCategoryDescription[] = "KIVO Receiver Support Module";

// With `doRegister`: registers the category and then the class as implementing it. Without:
// unregisters the class from the category and deletes its "Implemented Categories" key. A
// failing call raises ComError with its result code.
void RegisterReceiverClass(const QUuid& clsid, bool doRegister);

} // namespace kivo::drivers
