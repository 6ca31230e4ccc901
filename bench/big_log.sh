#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Ten-million-row logs: writes a log of ROWS rows (default 10,000,000) with bench_big_log, then
# loads and saves it, and runs `info`, `dump` (to /dev/null) and `convert` to CSV, text, dBASE
# and Excel (which must refuse) on it. Prints each step's wall time and peak resident memory
# (/usr/bin/time) against the target of 100 bytes a row plus 50 MB. Then the same number of rows
# written by an independent writer (other field types, short strings, extra fields) is loaded
# and summarised, and a log of the download's fields written ten times over (record numbers
# start again with each copy), which the load sorts. The files live in a temporary folder that
# is removed at the end (WORK_DIR overrides it).
# Usage: bench/big_log.sh [ROWS]   (BUILD_DIR: a build with TQ_BUILD_BENCH on, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-10000000}
build=${BUILD_DIR:-build}
cmake --build "$build" -j "$(nproc)" --target bench_big_log tarnquillo-cli >/dev/null
bench="$build/bench/store/bench_big_log"
cli="$build/src/cli/tarnquillo-cli"
work=${WORK_DIR:-$(mktemp -d)}
trap 'rm -rf "$work"' EXIT
log="$work/big.tlg"
limit_kb=$(((100 * rows + 50 * 1024 * 1024) / 1024))
missed=0

# step NAME EXPECTED_EXIT COMMAND...: runs COMMAND under /usr/bin/time and prints its figures;
# its output goes to STEP_OUT when set.
step() {
  local name=$1 expected=$2
  shift 2
  local rc=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"${STEP_OUT:-$work/out}" 2>"$work/err" || rc=$?
  local seconds peak_kb
  read -r seconds peak_kb < <(tail -n 1 "$work/time")
  local verdict=met
  if ((peak_kb > limit_kb)); then verdict=MISSED; missed=1; fi
  printf '%-14s %8.2f s  peak %6d MB (%5.1f bytes/row)  target %d MB: %s\n' "$name" "$seconds" \
    $((peak_kb / 1024)) "$(echo "$peak_kb * 1024 / $rows" | bc -l)" $((limit_kb / 1024)) "$verdict"
  if ((rc != expected)); then
    echo "$name: exit $rc, expected $expected" >&2
    cat "$work/err" >&2
    exit 1
  fi
}

echo "big log: $rows rows in $work ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
step write 0 "$bench" write "$log" "$rows"
echo "               file $(($(stat -c %s "$log") / 1048576)) MB"
step load 0 "$bench" load "$log"
step save 0 "$bench" save "$log" "$work/saved.tlg"
cmp -s "$log" "$work/saved.tlg" || { echo "save: the saved file differs from the loaded one" >&2; exit 1; }
rm -f "$work/saved.tlg"
step info 0 "$cli" info "$log"
STEP_OUT=/dev/null step dump 0 "$cli" dump "$log"
for kind in csv txt dbf; do
  step "convert $kind" 0 "$cli" convert "$log" -o "$work/big.$kind"
  echo "               file $(($(stat -c %s "$work/big.$kind") / 1048576)) MB"
  rm -f "$work/big.$kind"
done
step "convert xls" 1 "$cli" convert "$log" -o "$work/big.xls"
echo "               refused: $(cat "$work/err")"
rm -f "$log"
foreign="$work/foreign.tlg"
step "foreign write" 0 "$bench" write-foreign "$foreign" "$rows"
echo "               file $(($(stat -c %s "$foreign") / 1048576)) MB"
step "foreign load" 0 "$bench" load "$foreign"
step "foreign info" 0 "$cli" info "$foreign"
rm -f "$foreign"
# The log's own fields written by an independent writer ten times over: the load sorts it.
copies="$work/copies.tlg"
step "copies write" 0 "$bench" write-copies "$copies" "$rows"
echo "               file $(($(stat -c %s "$copies") / 1048576)) MB"
step "copies sort" 0 "$bench" sort "$copies"
step "copies info" 0 "$cli" info "$copies"
exit $missed
