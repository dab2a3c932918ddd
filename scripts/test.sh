#!/usr/bin/env bash
# Installs what Kivo 4 needs, builds it with its tests and runs every test.
# The tests are built with AddressSanitizer and UndefinedBehaviorSanitizer unless
# KIVO_SANITIZE=0 is set. Extra arguments go to ctest (for example -R Settings).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$here/scripts/setup-debian.sh"

sanitize=${KIVO_SANITIZE:-1}
if [ "$sanitize" = 1 ]; then build="$here/build/test-asan"; else build="$here/build/test"; fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_BUILD_TESTS=ON \
      -DKIVO_SANITIZE=$([ "$sanitize" = 1 ] && echo ON || echo OFF)
cmake --build "$build"

# Qt and fontconfig keep caches alive to the end of the process; leaks are not judged here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# The companions meet on the session bus: the tests get a bus of their own.
dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
