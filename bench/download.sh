#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end download benchmark: tarnquillo-cli downloads a full logger (4829 eleven-byte
# records) from tarnquillo-ecusim over a pseudo-terminal, unpaced and paced at 19200 baud.
# Prints, for the record exchanges through the link (start command to last record), records/s
# and their share of the wire limit (16 bytes per exchange at 1920 bytes/s = 120/s); for the
# whole command (process start, status query, download, save), its wall time against the
# wire time of the 4829 records (40.2 s) and its CPU time as a share of the wall time.
# Then, as "floor", the same exchanges by a bare client (bench_link_floor: blocking reads of
# whole records, nothing else) at the same pace: what the machine allows at that moment, since
# on a busy or virtual machine the pseudo-terminal's own hand-overs vary from run to run.
# The paced download and the floor run as interleaved pairs (PAIRS of them, 5 by default), so
# that both see the same moment of the machine; the last line is the median of the pairs'
# ratios of records/s (download / floor) and the median client CPU share.
# Usage: bench/download.sh [BUILD_DIR] [PAIRS]   (default: build 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pairs=${2:-5}
cli=$build/src/cli/tarnquillo-cli
ecusim=$build/src/ecusim/tarnquillo-ecusim
floor=$build/bench/link/bench_link_floor
[ -x "$cli" ] && [ -x "$ecusim" ] || { echo "build first: cmake --build $build" >&2; exit 1; }
# A full logger: eleven-byte records with seed 5.
records=4829

work=$(mktemp -d)
sim_pid=""
trap '[ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null; rm -rf "$work"' EXIT

# Starts the virtual ECU with the given options; sets dev to its device. Its banner is kept out
# of the result lines, and shown only if it fails to start.
start_sim() {
  "$ecusim" --records "$records" --seed 5 "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  dev=""
  for _ in $(seq 100); do
    dev=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
    [ -n "$dev" ] && break
    sleep 0.1
  done
  [ -n "$dev" ] || { cat "$work/sim.err" >&2; echo "the virtual ECU did not start" >&2; exit 1; }
}

stop_sim() {
  kill $sim_pid 2>/dev/null || true
  wait $sim_pid 2>/dev/null || true
  sim_pid=""
}

run() {
  local label=$1; shift
  start_sim "$@"
  python3 - "$cli" "$dev" "$work/full.tlg" "$label" "$records" <<'PY'
import os, resource, subprocess, sys, time
cli, dev, out, label = sys.argv[1:5]
records = int(sys.argv[5])
if os.path.exists(out):
    os.remove(out)
start = time.monotonic()
proc = subprocess.run([cli, "--device", dev, "download", "-o", out],
                      stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
wall = time.monotonic() - start
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = ru.ru_utime + ru.ru_stime
if proc.returncode != 0:
    sys.exit(f"{label}: download failed: {proc.stderr.strip()}")
import re
m = re.search(r"\((\d+) record exchanges in ([0-9.]+) s", proc.stderr)
exchanges, link_s = int(m.group(1)), float(m.group(2))
link_rate = exchanges / link_s
wire_limit = 1920 / 16
wire_time = records * 16 / 1920
with open(os.environ["TQ_BENCH_RESULTS"], "a") as f:
    f.write(f"{label} {link_rate} {cpu / wall}\n")
print(f"{label:>8}: link {exchanges} exchanges in {link_s:6.2f} s = {link_rate:8.1f} records/s "
      f"= {100 * link_rate / wire_limit:7.1f} % of the wire limit; "
      f"command {wall:6.2f} s = {100 * (wall / wire_time - 1):+7.1f} % against the wire time "
      f"{wire_time:.1f} s; client CPU {cpu:5.2f} s = {100 * cpu / wall:4.1f} % of wall")
PY
  stop_sim
}

# The same exchanges as the paced download: every record and the two blank ones that end the log.
floor_run() {
  printf '%8s: ' floor
  # The benchmarks are optional in a build; say so rather than leave the line out.
  if [ ! -x "$floor" ]; then
    echo "not built (cmake -DTQ_BUILD_BENCH=ON, then cmake --build $build --target bench_link_floor)"
    return
  fi
  start_sim --baud 19200
  "$floor" "$dev" $((records + 2)) 11 19200 | tee -a "$work/floor.out"
  stop_sim
}

export TQ_BENCH_RESULTS="$work/results"
: >"$TQ_BENCH_RESULTS"
: >"$work/floor.out"
run unpaced
for pair in $(seq "$pairs"); do
  run paced --baud 19200
  floor_run
done
[ -x "$floor" ] || exit 0
python3 - "$TQ_BENCH_RESULTS" "$work/floor.out" <<'PY'
import re, statistics, sys
paced = [(float(r), float(c)) for l, r, c in (line.split() for line in open(sys.argv[1]))
         if l == "paced"]
floor = [float(m.group(1)) for m in
         (re.search(r"= ([0-9.]+) records/s", line) for line in open(sys.argv[2])) if m]
ratios = [p / f for (p, _), f in zip(paced, floor)]
print("   pairs: " + " ".join(f"{r:.4f}" for r in ratios))
print(f"  median: {statistics.median(ratios):.4f} of the floor's records/s; client CPU "
      f"{100 * statistics.median(c for _, c in paced):.1f} % of wall (median)")
PY
