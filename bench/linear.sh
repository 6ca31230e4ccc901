#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Does the command-line tool's cost grow in proportion to the rows? Writes a log of ROWS rows
# (default 1,000,000) and one of ten times as many, then for RUNS rounds (default 3) runs
# `info`, `dump` (to /dev/null) and `convert` to CSV, text and dBASE on the small log and at once
# on the large one. Prints, per command, the medians of wall time and of CPU time (user +
# system, which the other work on a shared machine disturbs less) and their ratios, against
# the targets: every command on the large log at most 10.5 times the small log, and `info` of
# the large log at most 3 s besides.
# The files are in /dev/shm when there is one (WORK_DIR overrides), removed at the end.
# Usage: bench/linear.sh [ROWS]   (BUILD_DIR: a build with TQ_BUILD_BENCH on, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
small=${1:-1000000}
large=$((small * 10))
runs=${RUNS:-3}
build=${BUILD_DIR:-build}
cmake --build "$build" --target bench_big_log tarnquillo-cli >/dev/null
bench="$build/bench/store/bench_big_log"
cli="$build/src/cli/tarnquillo-cli"
source bench/work_dir.sh

"$bench" write "$work/small.tlg" "$small" >/dev/null
"$bench" write "$work/large.tlg" "$large" >/dev/null
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# run NAME SIZE COMMAND...: appends the wall and CPU seconds to NAME.SIZE.{wall,cpu}.
run() {
    local name=$1 size=$2
    shift 2
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
    local wall user sys
    read -r wall user sys < <(tail -n 1 "$work/time")
    echo "$wall" >>"$work/$name.$size.wall"
    echo "$user + $sys" | bc -l >>"$work/$name.$size.cpu"
}

echo "linear: $small and $large rows, $runs rounds ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
steps=(info dump csv txt dbf)
for ((i = 0; i < runs; i++)); do
    for size in small large; do
        log="$work/$size.tlg"
        run info "$size" "$cli" info "$log"
        run dump "$size" "$cli" dump "$log"
        for kind in csv txt dbf; do
            rm -f "$work/out.$kind"
            run "$kind" "$size" "$cli" convert "$log" -o "$work/out.$kind"
        done
        rm -f "$work"/out.*
    done
done

missed=0
for name in "${steps[@]}"; do
    sw=$(median <"$work/$name.small.wall")
    lw=$(median <"$work/$name.large.wall")
    sc=$(median <"$work/$name.small.cpu")
    lc=$(median <"$work/$name.large.cpu")
    wr=$(echo "$lw / $sw" | bc -l)
    cr=$(echo "$lc / $sc" | bc -l)
    if [ "$name" = info ]; then
        target="ratio <= 10.5, large <= 3 s"
        bad=$(echo "$wr > 10.5 || $lw > 3" | bc -l)
    else
        target="ratio <= 10.5"
        bad=$(echo "$wr > 10.5" | bc -l)
    fi
    verdict=met
    if ((bad)); then verdict=MISSED; missed=1; fi
    printf '%-5s wall %6.2f s / %6.2f s (x%5.2f)  cpu %6.2f s / %6.2f s (x%5.2f)  %s: %s\n' \
        "$name" "$sw" "$lw" "$wr" "$sc" "$lc" "$cr" "$target" "$verdict"
done
exit $missed
