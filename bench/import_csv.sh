#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Import of a million-row CSV against pandas, side by side in one run. A sample log of ROWS rows
# (default 1,000,000) is written with bench_big_log and exported by tarnquillo-cli as our CSV
# (semicolons, thousands commas, three decimals); a plain comma-separated copy without thousands
# separators is made from it. For each file and each of RUNS rounds (default 5), in turn:
#   ours:   the whole process `tarnquillo-cli convert FILE.csv -o out.tlg` (reads, converts,
#           sorts and saves the log file), wall time by /usr/bin/time;
#   pandas: pandas.read_csv of the same file (the call alone, without Python's start-up).
# Prints the medians and checks the targets: ours at most 2 s, and pandas at least twice ours.
# The files are in /dev/shm when there is one (WORK_DIR overrides), removed at the end.
# pandas comes from Debian (python3-pandas), installed here when missing.
# Usage: bench/import_csv.sh [ROWS]   (BUILD_DIR: a build with TQ_BUILD_BENCH on, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
runs=${RUNS:-5}
build=${BUILD_DIR:-build}

# Debian's Python, where Debian's pandas is (a python3 earlier on PATH may be another one).
python=/usr/bin/python3
if ! "$python" -c 'import pandas' 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -q python3-pandas >/dev/null
fi
cmake --build "$build" --target bench_big_log tarnquillo-cli >/dev/null
bench="$build/bench/store/bench_big_log"
cli="$build/src/cli/tarnquillo-cli"
source bench/work_dir.sh

"$bench" write "$work/big.tlg" "$rows" 2>/dev/null
"$cli" --yes convert "$work/big.tlg" -o "$work/ours.csv" 2>/dev/null
# The same values, comma-separated, no thousands separators.
sed 's/,//g; s/;/,/g' "$work/ours.csv" >"$work/plain.csv"

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "import of $rows rows, $runs rounds ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
missed=0
for kind in ours plain; do
    csv="$work/$kind.csv"
    if [ "$kind" = ours ]; then sep=';' thousands=','; else sep=',' thousands=''; fi
    : >"$work/ours.times"
    : >"$work/pandas.times"
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/out.tlg"
        /usr/bin/time -f '%e' -o "$work/time" "$cli" convert "$csv" -o "$work/out.tlg" 2>/dev/null
        tail -n 1 "$work/time" >>"$work/ours.times"
        "$python" - "$csv" "$sep" "$thousands" "$rows" >>"$work/pandas.times" <<'PY'
import sys, time
import pandas
path, sep, thousands, rows = sys.argv[1], sys.argv[2], sys.argv[3] or None, int(sys.argv[4])
start = time.perf_counter()
frame = pandas.read_csv(path, sep=sep, thousands=thousands)
seconds = time.perf_counter() - start
assert len(frame) == rows, len(frame)
print(f"{seconds:.3f}")
PY
    done
    # The imported log holds every row.
    "$cli" info "$work/out.tlg" | grep -q "$rows" || { echo "$kind: the log lacks rows" >&2; exit 1; }
    ours=$(median <"$work/ours.times")
    pandas=$(median <"$work/pandas.times")
    ratio=$(echo "$pandas / $ours" | bc -l)
    verdict=met
    if (($(echo "$ours > 2 || $ratio < 2" | bc -l))); then verdict=MISSED; missed=1; fi
    printf '%-6s %4d MB  ours %6.2f s (whole process)  pandas.read_csv %6.2f s  ratio %5.2f  ' \
        "$kind" $(($(stat -c %s "$csv") / 1048576)) "$ours" "$pandas" "$ratio"
    echo "target <= 2 s and ratio >= 2: $verdict"
    echo "       ours: $(paste -sd' ' "$work/ours.times")  pandas: $(paste -sd' ' "$work/pandas.times")"
done
exit $missed
