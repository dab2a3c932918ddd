#!/usr/bin/env bash
# Installs what Kivo 4 needs, builds it and starts the main program kivo4.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$here/scripts/setup-debian.sh"
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_TESTS=OFF
cmake --build "$build"
# Put the receiver drivers in the user's class registry, as an installer would.
for plugin in "$build"/bin/kivo_*.so; do
  [ -e "$plugin" ] && "$build/bin/kivo4regsvr" -q "$plugin"
done
exec "$build/bin/kivo4" "$@"
