#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan in build/fuzz) and runs
# each for a while, at most four at once. Not run by CI.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [-n] [-k] [TARGET ...]
#
#   -t  seconds per target (default 180)
#   -j  targets run side by side (default 4, at most 4: the machine is shared)
#   -n  do not build (run what build/fuzz holds)
#   -k  keep fuzzing past a hang (libFuzzer's fork mode): for a target whose known hang is
#       not fixed yet, so that it still searches for everything else
#   TARGET  names without the fuzz_ prefix (default: every target in fuzz/corpus)
#
# Each target starts from its seeds in fuzz/corpus/<target> and grows a working corpus in
# build/fuzz/corpus/<target>; at the end the inputs that reach new code are merged into
# fuzz/corpus/<target>. A crash, a hang (over 30 s for one input) or a sanitizer report is
# kept as fuzz/crashes/<target>-<kind>-<hash>. Logs go to build/fuzz/logs; the last lines
# printed are one summary line per target.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=180
parallel=4
do_build=1
keep_going=0
while getopts "t:j:nk" opt; do
    case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    n) do_build=0 ;;
    k) keep_going=1 ;;
    *) sed -n '2,19p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
((parallel >= 1 && parallel <= 4)) || { echo "fuzz.sh: -j must be 1 to 4" >&2; exit 2; }

if (($# > 0)); then
    targets=("$@")
else
    mapfile -t targets < <(find "$root/fuzz/corpus" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi

if ((do_build)); then
    if [ ! -f "$build/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DKIVO_BUILD_TESTS=OFF -DKIVO_FUZZ=ON
    fi
    cmake --build "$build" -j4 --target "${targets[@]/#/fuzz_}"
fi

mkdir -p "$build/logs" "$root/fuzz/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

run_one() {
    local name=$1 seconds=$2 root=$3 build=$4 keep_going=$5
    local program="$build/fuzz/bin/fuzz_$name" work="$build/corpus/$name" seeds="$root/fuzz/corpus/$name"
    local log="$build/logs/$name.log"
    mkdir -p "$work" "$seeds"
    local stamp="$build/logs/$name.start"
    touch "$stamp"
    local status=0 mode=()
    ((keep_going)) && mode=(-fork=1 -ignore_timeouts=1)
    "$program" "${mode[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$root/fuzz/crashes/$name-" "$work" "$seeds" >"$log" 2>&1 || status=$?
    # The inputs of this run that reach code the seeds do not: kept in the tree.
    "$program" -merge=1 "$seeds" "$work" >>"$log" 2>&1 || true
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    # Fork mode prints no final statistics: its last progress line counts the runs.
    [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*:' "$log" | tr -d '#:' | tail -1)
    local found="clean"
    if ((status != 0)); then
        # What this run kept, by kind (crash, timeout, oom, leak), and the first report.
        local kept
        kept=$(find "$root/fuzz/crashes" -name "$name-*" -newer "$stamp" -printf '%f\n' | sed "s/^$name-//; s/-.*//" | sort | uniq -c | xargs)
        found="FOUND (exit $status): ${kept:-nothing kept}; $(grep -m1 -o 'ERROR: [A-Za-z]*: [^ ]*\|runtime error: .*' "$log" || echo see "$log")"
    fi
    printf '%-20s %5ss %10s runs  %s\n' "$name" "$seconds" "${runs:-?}" "$found"
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$root" "$build" "$keep_going"
