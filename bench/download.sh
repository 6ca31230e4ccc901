#!/usr/bin/env bash
# End-to-end download benchmark: tarnquillo-cli downloads a full logger (4829 eleven-byte
# records) from tarnquillo-ecusim over a pseudo-terminal, unpaced and paced at 19200 baud.
# Prints records/s, the share of the wire limit (16 bytes per record exchange at 1920 bytes/s
# = 120 records/s) and the client's CPU time as a share of the wall time.
# Usage: bench/download.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/src/cli/tarnquillo-cli
ecusim=$build/src/ecusim/tarnquillo-ecusim
[ -x "$cli" ] && [ -x "$ecusim" ] || { echo "build first: cmake --build $build" >&2; exit 1; }

work=$(mktemp -d)
sim_pid=""
trap '[ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null; rm -rf "$work"' EXIT

run() {
  local label=$1; shift
  "$ecusim" --records 4829 --seed 5 "$@" >"$work/sim.out" &
  sim_pid=$!
  local dev=""
  for _ in $(seq 100); do
    dev=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
    [ -n "$dev" ] && break
    sleep 0.1
  done
  python3 - "$cli" "$dev" "$work/full.tlg" "$label" <<'PY'
import os, resource, subprocess, sys, time
cli, dev, out, label = sys.argv[1:5]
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
records = 4829
rate = records / wall
wire_limit = 1920 / 16
print(f"{label:>10}: {records} records in {wall:6.2f} s = {rate:8.1f} records/s, "
      f"{100 * rate / wire_limit:6.1f} % of the 19200-baud wire limit, "
      f"client CPU {cpu:5.2f} s = {100 * cpu / wall:5.1f} % of wall "
      f"(wire time at 19200 baud: {records * 16 / 1920:.1f} s)")
PY
  kill $sim_pid 2>/dev/null || true
  wait $sim_pid 2>/dev/null || true
  sim_pid=""
}

run unpaced
run paced --baud 19200
