#!/usr/bin/env bash
# Checks the Debian package on a clean Debian 12 system: lintian on the package, then in a chroot
# made with mmdebstrap from Debian's registry (nothing of the build in it): `apt install` of the
# package with its dependencies, a first start of kivo4 by a user under Xvfb (the drivers
# registered from /usr/lib, the manual opened with F1, File > New starting the data wizard over
# the session bus), nothing written outside the user's home while it runs, and `apt remove`
# and purge leaving nothing of the package behind.
#
#   sudo scripts/check-deb.sh [--base FILE.tar] [build/deb/package/kivo4_*.deb]
#   sudo scripts/check-deb.sh --make-base FILE.tar
#
# Needs root (the chroot) and the network to Debian's registry; making the clean system takes
# most of the time (several minutes): --make-base keeps one in a tar file, and --base starts
# each check from a copy of it. Not part of the test run. The report, lintian's output, the file lists and the screenshots are left in
# build/deb-check/. Exits non-zero when a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."
# The whole script is read before it runs (a block), so that editing it meanwhile is safe.
{

if [ "$(id -u)" -ne 0 ]; then
  echo "check-deb.sh: run it as root (it makes and enters a chroot)" >&2
  exit 2
fi
suites=("deb http://deb.debian.org/debian bookworm main"
        "deb http://deb.debian.org/debian bookworm-updates main"
        "deb http://deb.debian.org/debian-security bookworm-security main")
# A clean Debian 12 system with the tools of this check (an X server, a window manager, key
# presses and screenshots) but nothing of the suite.
make_clean_system() {
  mmdebstrap --variant=apt --include=xvfb,xauth,x11-utils,xdotool,openbox,imagemagick,procps,passwd \
    bookworm "$1" "${suites[@]}"
}
base=""
case "${1:-}" in
  --make-base)
    [ -n "${2:-}" ] || { echo "check-deb.sh: --make-base FILE.tar" >&2; exit 2; }
    ./scripts/setup-debian.sh --package
    make_clean_system "$2"
    exit 0 ;;
  --base)
    base="$(realpath "${2:?--base FILE.tar}")"
    shift 2 ;;
esac
deb="${1:-$(ls -t build/deb/package/kivo4_*.deb 2>/dev/null | head -1)}"
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "check-deb.sh: no package; build it with scripts/build-deb.sh" >&2
  exit 2
fi
deb="$(realpath "$deb")"
./scripts/setup-debian.sh --package

out="$PWD/build/deb-check"
rm -rf "$out"
mkdir -p "$out/shots"
report="$out/report.txt"
failures=0
ok() { echo "ok: $*" | tee -a "$report"; }
failed() { echo "FAILED: $*" | tee -a "$report"; failures=$((failures + 1)); }

multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes" | tee -a "$report"
dpkg-deb -f "$deb" Depends | sed 's/^/Depends: /' | tee -a "$report"
dpkg-deb -f "$deb" Installed-Size | sed 's/^/Installed-Size (KiB): /' | tee -a "$report"

# lintian: no error (its warnings are listed in the report).
lintian_status=0
lintian --tag-display-limit 0 --info "$deb" > "$out/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^N:' "$out/lintian.txt" | sed 's/^/  lintian: /' | tee -a "$report"
if grep -q '^E: ' "$out/lintian.txt" || [ "$lintian_status" -ne 0 ]; then
  failed "lintian reports errors"
else
  ok "lintian reports no error"
fi

# The clean system.
root="$(mktemp -d /var/tmp/kivo4-check.XXXXXX)"
mounted=()
end_chroot_processes() {
  local p
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then
      kill -9 "${p#/proc/}" 2>/dev/null || true
    fi
  done
}
cleanup() {
  end_chroot_processes
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

if [ -n "$base" ]; then
  tar -C "$root" --numeric-owner -xf "$base"
else
  make_clean_system "$root" > "$out/mmdebstrap.log" 2>&1
fi
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
in_root useradd --create-home --shell /bin/bash listener

# The files of the system outside the user's home and the places that change on their own.
file_list() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run -o -path ./tmp \
      -o -path ./home -o -path ./root -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt/lists \
      -o -path ./var/tmp -o -name '*-old' \) -prune -o -print | sort)
}
file_list > "$out/files-before-install.txt"

# The install, as a user does it.
cp "$deb" "$root/tmp/"
if in_root sh -c "cd /tmp && apt-get update -q && apt install -y ./$(basename "$deb")" > "$out/install.log" 2>&1; then
  ok "apt install ./$(basename "$deb") installs it with its dependencies"
else
  failed "apt install ./$(basename "$deb") (see install.log)"
  tail -20 "$out/install.log"
  exit 1
fi
in_root dpkg -L kivo4 > "$out/package-files.txt"
for f in /usr/bin/kivo4 /usr/bin/kivo4dsi /usr/bin/kivo4regsvr "/usr/lib/$multiarch/kivo4/kivo_r8ab.so" \
         /usr/share/kivo4/help/kivo4.qhc /usr/share/kivo4/MAPDATA.BIN /usr/share/applications/kivo4.desktop \
         /usr/share/icons/hicolor/scalable/apps/kivo4.svg /usr/share/dbus-1/services/org.kivo4.DSI.service \
         /usr/share/doc/kivo4/copyright; do
  if grep -qx "$f" "$out/package-files.txt"; then ok "installs $f"; else failed "does not install $f"; fi
done
file_list > "$out/files-after-install.txt"

# A first start by the user, under Xvfb with a session bus.
mkdir -p "$root/tmp/.X11-unix" "$root/tmp/shots"
chmod 1777 "$root/tmp/.X11-unix" "$root/tmp/shots"
cat > "$root/tmp/first-start.sh" <<EOF
#!/bin/bash
# Runs inside the session bus as the user "listener"; says what it saw, one line a step.
export XDG_RUNTIME_DIR=/tmp/runtime-listener
mkdir -m 700 -p "\$XDG_RUNTIME_DIR"
log() { echo "\$*"; }
# Waits up to \$1 seconds for the command after it to succeed.
wait_for() { local limit=\$1; shift; local i; for ((i = 0; i < limit * 4; i++)); do "\$@" >/dev/null 2>&1 && return 0; sleep 0.25; done; return 1; }
shot() { import -window root "/tmp/shots/\$1.png"; }
Xvfb :99 -screen 0 1280x900x24 -nolisten tcp > /tmp/xvfb.log 2>&1 &
wait_for 60 xdpyinfo || { log "FAILED: Xvfb does not start"; exit 1; }
openbox > /tmp/openbox.log 2>&1 &
kivo4 > "\$HOME/kivo4-output.txt" 2>&1 &
if wait_for 120 grep -qF "/usr/lib/$multiarch/kivo4/kivo_r8ab.so" "\$HOME/.config/Halvex/Kivo4.ini"; then
  log "ok: the first start registers the shipped drivers from /usr/lib/$multiarch/kivo4"
else
  log "FAILED: the drivers are not registered"
fi
# A first start shows the quick start wizard over the main window.
wizard_title='^KIVO 4  Quick Start Wizard'
main_title='^KIVO 4\$'
if wait_for 120 xdotool search --onlyvisible --name "\$wizard_title"; then
  log "ok: kivo4 starts with its quick start wizard"
else
  log "FAILED: kivo4 shows no quick start wizard"
fi
sleep 2
shot 1-first-start
# Escape skips the quick start wizard; the main window comes.
wizard=\$(xdotool search --onlyvisible --name "\$wizard_title" | head -1)
[ -n "\$wizard" ] && xdotool windowactivate --sync "\$wizard" key Escape
if wait_for 60 xdotool search --onlyvisible --name "\$main_title"; then
  log "ok: kivo4 shows its main window"
else
  log "FAILED: kivo4 shows no main window"
fi
sleep 2
shot 2-main-window
main=\$(xdotool search --onlyvisible --name "\$main_title" | head -1)
# F1: the manual at the main window's page.
[ -n "\$main" ] && xdotool windowactivate --sync "\$main" key F1
if wait_for 60 xdotool search --onlyvisible --name '^KIVO 4 Help' && [ -f "\$HOME/.cache/kivo4/help/kivo4.qhc" ]; then
  log "ok: F1 opens the manual (the help collection found in /usr/share/kivo4/help)"
else
  log "FAILED: F1 does not open the manual"
fi
sleep 2
shot 3-help
help=\$(xdotool search --onlyvisible --name '^KIVO 4 Help' | head -1)
[ -n "\$help" ] && xdotool windowactivate --sync "\$help" key alt+F4
wait_for 30 sh -c "! xdotool search --onlyvisible --name '^KIVO 4 Help'"
main=\$(xdotool search --onlyvisible --name "\$main_title" | head -1)
if [ -n "\$main" ]; then
  xdotool windowactivate --sync "\$main" key alt+f
  sleep 1
  xdotool key n
fi
if wait_for 60 pgrep -x kivo4dsi && wait_for 60 xdotool search --onlyvisible --name '^KIVO 4 DSI'; then
  log "ok: File > New starts the data wizard kivo4dsi through the session bus"
else
  log "FAILED: File > New does not start the data wizard"
fi
sleep 2
shot 4-data-wizard
EOF
chmod 755 "$root/tmp/first-start.sh"
# DISPLAY is in the session bus's environment, as a desktop session puts it there, so that the
# programs the bus starts find the display.
in_root chroot --userspec=listener:listener / env HOME=/home/listener USER=listener DISPLAY=:99 \
  QT_QPA_PLATFORM=xcb dbus-run-session -- /tmp/first-start.sh > "$out/first-start.txt" 2>&1 || true
cat "$out/first-start.txt" >> "$report"
grep -E '^(ok|FAILED):' "$out/first-start.txt" || true
failures=$((failures + $(grep -c '^FAILED:' "$out/first-start.txt" || true)))
cp "$root"/tmp/shots/*.png "$out/shots/" 2>/dev/null || true
cp "$root/home/listener/kivo4-output.txt" "$out/" 2>/dev/null || true
end_chroot_processes
(cd "$root/home/listener" && find . -mindepth 1 | sort) > "$out/user-files.txt"

# Nothing written outside the user's home while the programs ran.
file_list > "$out/files-after-run.txt"
if diff -u "$out/files-after-install.txt" "$out/files-after-run.txt" > "$out/written-by-run.diff"; then
  ok "the programs wrote nothing outside the user's home"
else
  failed "the programs wrote outside the user's home (written-by-run.diff)"
  cat "$out/written-by-run.diff"
fi

# apt remove (and purge, where something is left to purge): none of the package's files is
#    left, nothing else is added, and nothing named after it stays outside the user's home.
in_root apt remove -y kivo4 > "$out/remove.log" 2>&1
# (After the remove dpkg knows the package no more when it left no configuration behind.)
if in_root dpkg -s kivo4 > /dev/null 2>&1; then
  in_root apt purge -y kivo4 >> "$out/remove.log" 2>&1
fi
file_list > "$out/files-after-remove.txt"
left=()
while read -r f; do
  if [ -e "$root$f" ] && [ ! -d "$root$f" ]; then left+=("$f"); fi
done < "$out/package-files.txt"
comm -13 "$out/files-after-install.txt" "$out/files-after-remove.txt" > "$out/added-by-remove.txt"
grep -i kivo4 "$out/files-after-remove.txt" > "$out/named-after-remove.txt" || true
if [ "${#left[@]}" -eq 0 ] && [ ! -s "$out/added-by-remove.txt" ] && [ ! -s "$out/named-after-remove.txt" ]; then
  ok "apt remove kivo4 leaves nothing of it behind"
else
  failed "apt remove kivo4 leaves something behind"
  printf '  left: %s\n' "${left[@]}"
  sed 's/^/  added: /' "$out/added-by-remove.txt"
  sed 's/^/  named kivo4: /' "$out/named-after-remove.txt"
fi
# The dependencies it brought: what apt's autoremove leaves of them (it keeps what the check's
# own tools recommend) is listed, not judged.
in_root apt autoremove --purge -y >> "$out/remove.log" 2>&1
file_list > "$out/files-after-autoremove.txt"
comm -13 "$out/files-before-install.txt" "$out/files-after-autoremove.txt" > "$out/left-by-dependencies.txt"
echo "after autoremove, $(wc -l < "$out/left-by-dependencies.txt") files of the dependencies stay (left-by-dependencies.txt)" | tee -a "$report"
echo "the user's own files stay in /home/listener: $(wc -l < "$out/user-files.txt") files and folders (user-files.txt)" | tee -a "$report"

echo "$failures failed" | tee -a "$report"
[ "$failures" -eq 0 ]
exit
}
