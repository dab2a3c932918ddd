#pragma once

// What the library's own units share: the marks that tell an initialised state from a record
// the caller never gave to its Init routine.

#include <cstdint>

namespace kivo::dsx {

inline constexpr std::int32_t kFirMagic = 0x31524946;    // "FIR1"
inline constexpr std::int32_t kLmsTapMagic = 0x31534D4C; // "LMS1"
inline constexpr std::int32_t kLmsDlyMagic = 0x31594C44; // "DLY1"

} // namespace kivo::dsx
