#pragma once

// The leak checker of the sanitizer build, asked in the middle of a test.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kivo::test {

// True when the program is built with the leak checker.
inline constexpr bool kLeakCheckerBuilt =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// True when the leak checker finds memory that nothing points at any more (it prints each
// block and where it was allocated); false when it finds none, is turned off, or is not built.
inline bool leaksFound()
{
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

} // namespace kivo::test
