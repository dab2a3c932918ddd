#!/usr/bin/env bash
# Builds the Debian package of the suite, build/deb/package/kivo4_<version>_<arch>.deb: installs
# what the build needs from Debian, configures a release build (no tests) installing to /usr
# with Debian's hardening flags, builds it and runs cpack. KIVO_JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-debian.sh --package

# Debian's build flags (hardened), without debugging information: the package is stripped.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
export DEB_CXXFLAGS_MAINT_STRIP="-g"
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

build=build/deb
# A package build starts from a fresh configuration, so that no earlier setting is carried.
rm -f "$build/CMakeCache.txt"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DKIVO_BUILD_TESTS=OFF \
  -DKIVO_DEB_PACKAGE=ON
cmake --build "$build" -j"${KIVO_JOBS:-$(nproc)}"
rm -f "$build"/package/kivo4_*.deb
(cd "$build" && cpack -G DEB)
ls -l "$build"/package/kivo4_*.deb
