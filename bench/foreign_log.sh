#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `info` on logs that another program wrote, whose first rows are unlike the rest: a log of the
# thirteen fields of a download written out ten times over (record numbers start again with each
# copy, so the rows must be sorted, and the first row is shorter than most), and the independent
# writer's log of other field types (its first row is longer than the rest). For each, a log of
# ROWS rows (default 1,000,000) and one of ten times as many are written, and `info` runs RUNS
# times (default 5) on each, the two sizes taking turns. Prints the median wall time of each
# size, their ratio, and the peak resident memory of the large one (/usr/bin/time -v, the
# highest of the runs) against the targets: at most 11 times the small log's time, and 100
# bytes a row plus 50 MB. The files are in /dev/shm when there is one (WORK_DIR overrides),
# removed at the end.
# Usage: bench/foreign_log.sh [ROWS]   (BUILD_DIR: a build with TQ_BUILD_BENCH on, default build;
#        KINDS: which logs, default "copies foreign")
set -euo pipefail
cd "$(dirname "$0")/.."
small=${1:-1000000}
large=$((small * 10))
runs=${RUNS:-5}
kinds=${KINDS:-copies foreign}
build=${BUILD_DIR:-build}
cmake --build "$build" --target bench_big_log tarnquillo-cli >/dev/null
bench="$build/bench/store/bench_big_log"
cli="$build/src/cli/tarnquillo-cli"
source bench/work_dir.sh

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
limit_kb=$(((100 * large + 50 * 1024 * 1024) / 1024))

# run FILE OUT: appends the wall seconds and the peak kilobytes of `info FILE` to OUT.{wall,peak}.
run() {
    /usr/bin/time -v -o "$work/time" "$cli" info "$1" >/dev/null 2>&1
    local wall peak
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/time")
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    echo "$wall" >>"$2.wall"
    echo "$peak" >>"$2.peak"
}

echo "foreign logs: $small and $large rows, $runs rounds ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
missed=0
for kind in $kinds; do
    case $kind in
    copies) mode=write-copies ;;
    foreign) mode=write-foreign ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
    esac
    "$bench" "$mode" "$work/small.tlg" "$small" >/dev/null
    "$bench" "$mode" "$work/large.tlg" "$large" >/dev/null
    rm -f "$work"/*.wall "$work"/*.peak
    for ((i = 0; i < runs; i++)); do
        run "$work/small.tlg" "$work/small"
        run "$work/large.tlg" "$work/large"
    done
    sw=$(median <"$work/small.wall")
    lw=$(median <"$work/large.wall")
    peak_kb=$(sort -g "$work/large.peak" | tail -n 1)
    ratio=$(echo "$lw / $sw" | bc -l)
    time_verdict=met
    if (($(echo "$ratio > 11" | bc -l))); then time_verdict=MISSED; missed=1; fi
    memory_verdict=met
    if ((peak_kb > limit_kb)); then memory_verdict=MISSED; missed=1; fi
    printf '%-8s info %6.2f s / %6.2f s (x%5.2f, target <= 11: %s)  peak %5d MB (%5.1f bytes/row, target %d MB: %s)\n' \
        "$kind" "$sw" "$lw" "$ratio" "$time_verdict" $((peak_kb / 1024)) \
        "$(echo "$peak_kb * 1024 / $large" | bc -l)" $((limit_kb / 1024)) "$memory_verdict"
    rm -f "$work/small.tlg" "$work/large.tlg"
done
exit $missed
