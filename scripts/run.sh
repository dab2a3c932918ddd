#!/usr/bin/env bash
# Installs what Kivo 4 needs, builds it and starts the main program kivo4.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$here/scripts/setup-debian.sh"
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_TESTS=OFF
cmake --build "$build"
exec "$build/bin/kivo4" "$@"
