#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kivo 4 need.
# Idempotent and non-interactive; safe to run again. With --package, also the tools that build
# and check the Debian package (scripts/build-deb.sh, scripts/check-deb.sh), which the test run
# does not need.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build ccache mold pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-remoteobjects-dev
  libqt6remoteobjects6-bin qt6-tools-dev libqt6svg6 libgl-dev
  qt6-documentation-tools libqt6help6 libqt6sql6-sqlite
  libsqlite3-dev libsndfile1-dev libsamplerate0-dev libgsm1-dev libfftw3-dev
  libasound2-dev libcurl4-openssl-dev libssl-dev libmspack-dev pxlib-dev libshp-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev
  # the transliteration of names into Latin-1 (the headers of the ICU that Qt links)
  libicu-dev
  # run
  dbus dbus-x11 xdg-utils fonts-dejavu-core qt6-qpa-plugins
  # test peers
  xvfb xauth socat sox libhamlib-utils python3-pyftpdlib chrony gcab cabextract desktop-file-utils
  alsa-utils libasound2-plugins pulseaudio pulseaudio-utils openssl iproute2 util-linux poppler-utils
  python3-openpyxl unrtf
  python3-openssl
  # NetworkManager's stand-in for the dial-up tests
  python3-dbusmock
  # a disk whose sync fails for real (the checked writer's tests): mkfs.ext2
  e2fsprogs
  # the READMEs' check (scripts/check-readmes.py)
  python3
  # the manual's pictures (scripts/manual-pictures.sh) and the desktop tests: a window manager that
  # keeps tool windows above, and xprop to read its stacking order
  openbox x11-utils
  # fuzzing (scripts/fuzz.sh): clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
)
if [[ "${1:-}" == "--package" ]]; then
  # the package's shared-library dependencies (dpkg-shlibdeps), its checks, and a clean
  # Debian system to install it in
  packages+=(dpkg-dev file lintian mmdebstrap)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
