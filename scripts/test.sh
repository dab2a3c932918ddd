#!/usr/bin/env bash
# Installs what Kivo 4 needs, builds it with its tests and runs every test.
# The tests are built with AddressSanitizer and UndefinedBehaviorSanitizer on a machine of four
# cores or more (KIVO_SANITIZE=1 or 0 chooses). Extra arguments go to ctest (for example -R platform_tests).
# Each step's time is printed at the end: packages, configure, build, tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
step_times=()
timed() { # timed <name> <command...>
    local name=$1 start=$SECONDS
    shift
    "$@"
    step_times+=("$name $((SECONDS - start)) s")
}
report_times() { printf 'Time taken: %s\n' "$(IFS=,; echo "${step_times[*]}" | sed 's/,/, /g')"; }
trap report_times EXIT

timed packages bash "$here/scripts/setup-debian.sh"

# AddressSanitizer and UndefinedBehaviorSanitizer find memory and undefined-behaviour faults, and
# with leak checking a leak fails the suite; they make the build and the run about three times as
# costly. They are on where the machine has four cores or more; on fewer the suite runs without
# them so that it ends in reasonable time. KIVO_SANITIZE=1 or KIVO_SANITIZE=0 chooses.
cores=$(nproc)
sanitize=${KIVO_SANITIZE:-$([ "$cores" -ge 4 ] && echo 1 || echo 0)}
echo "Sanitizers $([ "$sanitize" = 1 ] && echo on || echo off) ($cores cores; KIVO_SANITIZE=1 or 0 chooses)"
if [ "$sanitize" = 1 ]; then build="$here/build/test-asan"; else build="$here/build/test"; fi
# The build is for running the tests, not for stepping through them: on a machine of fewer than
# four cores the units carry line tables only (-g1), which name the function, file and line in
# every sanitizer report and failure trace and take about a seventh less compile time than full
# debug information (-g, which a developer's Debug build and the larger machines keep).
debug_info=()
if [ "$cores" -lt 4 ]; then debug_info=(-DCMAKE_CXX_FLAGS_DEBUG=-g1); fi
timed configure cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_BUILD_TESTS=ON \
      -DKIVO_SANITIZE=$([ "$sanitize" = 1 ] && echo ON || echo OFF) "${debug_info[@]}"
timed build cmake --build "$build"

# Leak checking is on: memory a test program (or a program it starts) still holds unreachable at
# its exit fails the test. The suppressions file names only the caches that Qt and the system
# libraries below it keep for the life of the process.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/support/lsan.supp:print_suppressions=0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Many cases wait on an emulator, a second process or a timer; on a small machine two programs
# per core keep the cores busy.
jobs=$(( cores < 4 ? cores * 2 : cores ))
# The leak checker's own tracer can crash at a program's exit ("Tracer caught signal 11",
# "LeakSanitizer has encountered a fatal error"), after every case has passed: it takes a range
# of the main thread's dynamic thread-local storage that is no memory at all (GCC 12's sanitizer
# runtime with glibc 2.36; seen with the database window's tests, which load many plug-ins). A
# test that failed only that way runs once more without the leak check, with every other check
# of the sanitizers on; any other failure stands as it is.
tracer_only() { # tracer_only <ctest output> <failed list>: each failed test's output has the crash
    local name
    [ -s "$2" ] || return 1
    for name in $(sed -n 's/^[0-9]*:\(.*\)$/\1/p' "$2"); do
        awk -v name="$name" '
            index($0, "Test #") && index($0, ": " name " ") { inside = 1; next }
            inside && (/^ *Start [0-9]+: / || /^ *[0-9]+\/[0-9]+ Test #/ || /tests passed, /) { exit }
            inside && /LeakSanitizer has encountered a fatal error/ { found = 1 }
            END { exit found ? 0 : 1 }' "$1" || return 1
    done
}
run_tests() {
    local output status
    output=$(mktemp)
    # The companions meet on the session bus: the tests get a bus of their own.
    dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$output" && status=0 || status=$?
    if [ "$status" != 0 ] && tracer_only "$output" "$build/Testing/Temporary/LastTestsFailed.log"; then
        echo "Only the leak checker's tracer crashed; these tests run once more without the leak check:"
        sed 's/^/  /' "$build/Testing/Temporary/LastTestsFailed.log"
        ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" dbus-run-session -- ctest --test-dir "$build" --output-on-failure \
            -j "$jobs" --rerun-failed && status=0 || status=$?
    fi
    rm -f "$output"
    return "$status"
}
timed tests run_tests "$@"
