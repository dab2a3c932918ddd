#!/usr/bin/env bash
# Takes the pictures of the user manual (data/help/images) again, from the screenshots the test
# programs save when they are asked to: each program runs the cases named below with every
# screenshot folder pointing at one scratch folder, and the pictures the manual uses are copied
# from there under the manual's names. Windows and dialogs are pictured offscreen; the desktop
# pictures (docking, floating windows above the main window, the Recall menu, the radio window)
# on a virtual X display with a window manager, as a listener sees them.
#
#   scripts/manual-pictures.sh [BUILD-FOLDER]        (default build/test-asan)
#
# Needs the packages of scripts/setup-debian.sh and the test programs named below built in
# BUILD-FOLDER (configured with -DKIVO_BUILD_TESTS=ON). Not part of the test run: it takes a few
# minutes and changes files of the source tree. Look at every picture before committing it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/test-asan}" && pwd)
images=$root/data/help/images
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT

# display | program | cases | picture the cases save | picture in the manual
pictures=(
  "offscreen|db_window_tests|DatabaseWindow.TheMainWindowOpens*|main-window.png|main-window.png"
  "offscreen|db_window_tests|DatabasePages.ATitleClick*|database-grid.png|database.png"
  "offscreen|shell_dialogs_tests|QuickStartWizard.EveryPage*|quickstart_5_closing.png|quick-start.png"
  "offscreen|shell_dialogs_tests|ConfigDialog.OpeningShows*|properties_preferences.png|properties.png"
  "offscreen|shell_dialogs_tests|StatusWindow.Screenshot|status_large_0.png|status.png"
  "offscreen|shell_tests|AboutBox.*|about.png|about.png"
  "offscreen|shell_common_tests|LogWindow.*|activity-log.png|activity-log.png"
  "offscreen|shell_radio_tests|MemoryWindowOnPty.EditsAre*|memories-edit.png|memories.png"
  "offscreen|shell_radio_tests|RxOptionsDialog.*|rx-options.png|rx-options.png"
  "offscreen|rx_setup_tests|*|4-assignments.png|receiver-setup.png"
  "offscreen|dsi_wizard_tests|DsiWizard.AStandardDatabaseIsMadeAndNamedOnFinish|kivo4dsi_0_select_mode.png|data-wizard.png"
  "offscreen|audio_window_tests|AudioWindowOnFileDevices.TheAudioCommand*|audio-window.png|audio.png"
  "offscreen|recorder_window_tests|*|recorder_window.png|recorder.png"
  "offscreen|recorder_window_tests|*|recorder_configuration_channel.png|recording-event.png"
  "offscreen|propagation_map_tests|*|map_window.png|map.png"
  "offscreen|propagation_forecast_tests|*|propagation-muf.png|propagation.png"
  "offscreen|propagation_forecast_tests|*|places-forecast.png|forecast.png"
  "offscreen|propagation_beaconwin_tests|*|beacon-matrix.png|beacons.png"
  "offscreen|db_scanwindow_tests|*|scan-window-profile-graph.png|scan.png"
  "offscreen|server_program_tests|*|server_configuration.png|server-configuration.png"
  "offscreen|net_window_tests|*|net_report.png|kivo-net.png"
  "offscreen|updater_window_tests|*|update_question.png|updates.png"
  "x11|shell_radio_tests|RadioProgram.Screenshot|radio-window.png|radio.png"
  "x11|shell_tests|Screenshot.*|desktop-raised.png|docking.png"
  "x11|shell_tests|Screenshot.*|desktop-menus-empty.png|menus-no-recall.png"
  "x11|shell_tests|Screenshot.*|desktop-menus-recall.png|menus-recall.png"
)

export ASAN_OPTIONS=detect_leaks=0
export KIVO_SCREENSHOT_DIR=$shots KIVO_SCREENSHOTS=$shots KIVO_SCREENSHOT_RXSETUP=$shots
export KIVO_MAP_SCREENSHOTS=$shots KIVO_STATUS_SCREENSHOT=$shots
export KIVO_SCREENSHOT=$shots/desktop.png KIVO_SCREENSHOT_RADIO=$shots/radio.png

# Runs `program` with `cases` once on `display` (its output in the scratch folder's log).
declare -A ran=()
run() {
  local display=$1 program=$2 cases=$3
  local key="$display|$program|$cases"
  [[ -n "${ran[$key]:-}" ]] && return 0
  ran[$key]=1
  echo "== $program ($cases, $display)"
  local test=("$build/tests/$program" "--gtest_filter=$cases")
  if [[ $display == offscreen ]]; then
    QT_QPA_PLATFORM=offscreen dbus-run-session -- "${test[@]}" >>"$shots/log" 2>&1 || true
  else
    # A window manager keeps the tool windows above the main window as on a desktop.
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
      bash -c 'openbox >/dev/null 2>&1 & sleep 2; dbus-run-session -- "$@"' _ "${test[@]}" >>"$shots/log" 2>&1 || true
  fi
}

missing=0
for row in "${pictures[@]}"; do
  IFS='|' read -r display program cases made name <<<"$row"
  run "$display" "$program" "$cases"
  if [[ -f "$shots/$made" ]]; then
    cp "$shots/$made" "$images/$name"
  else
    echo "missing: $made from $program ($cases)" >&2
    missing=1
  fi
done
if ((missing)); then
  echo "some pictures were not made; the programs' output: $shots/log (kept)" >&2
  trap - EXIT
  exit 1
fi
echo "pictures in $images"
