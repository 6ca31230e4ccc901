#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: install what is missing, build, download a logger and show what came of it.
# With no ECU attached (or --virtual), a virtual ECU on a pseudo-terminal stands in for it.
# With a display (or --gui) it then opens the desktop program on the same ECU; --no-gui keeps to
# the command line. The chart picture is written in every case.
# Usage: scripts/demo.sh [--device PATH | --virtual] [--records N] [--gui | --no-gui]
set -euo pipefail
cd "$(dirname "$0")/.."

device=""
records=600
gui=auto
while [ $# -gt 0 ]; do
  case "$1" in
    --device) device="$2"; shift 2 ;;
    --virtual) device=""; shift ;;
    --records) records="$2"; shift 2 ;;
    --gui) gui=yes; shift ;;
    --no-gui) gui=no; shift ;;
    *) echo "usage: $0 [--device PATH | --virtual] [--records N] [--gui | --no-gui]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

cli=build/src/cli/tarnquillo-cli
ecusim=build/src/ecusim/tarnquillo-ecusim
out=demo-output
mkdir -p "$out"

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "$device" ]; then
  sim_out="$out/ecusim.out"
  "$ecusim" --records "$records" --seed 2026 >"$sim_out" &
  sim_pid=$!
  for _ in $(seq 100); do
    device=$(head -n 1 "$sim_out" 2>/dev/null || true)
    [ -n "$device" ] && break
    sleep 0.1
  done
  [ -n "$device" ] || { echo "demo: the virtual ECU did not start" >&2; exit 1; }
  echo "demo: virtual ECU on $device"
fi

"$cli" --device "$device" status
"$cli" --device "$device" config
"$cli" --device "$device" --yes download -o "$out/demo.tlg"
"$cli" info "$out/demo.tlg"
# What the log says by itself: the health checks' findings and the wideband's delay.
"$cli" check "$out/demo.tlg"
"$cli" delay "$out/demo.tlg"
# Every export must succeed: a failure stops the demo and says which one.
for ext in csv txt xls dbf; do
  if ! "$cli" --yes convert "$out/demo.tlg" -o "$out/demo.$ext"; then
    echo "demo: the export to $out/demo.$ext failed" >&2
    exit 1
  fi
  echo "demo: wrote $out/demo.$ext"
done
echo "demo: the log and its exports are in $(cd "$out" && pwd)"
"$cli" --yes plot "$out/demo.tlg" -o "$out/demo-chart.png"
echo "demo: wrote $out/demo-chart.png"

if [ "$gui" = auto ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then gui=yes; else gui=no; fi
fi
if [ "$gui" = yes ]; then
  echo "demo: opening the desktop program on $device (press Read logger to download)"
  # A settings file of the demo's own, kept between runs; a named file that is missing is
  # reported by the program, so an empty one starts it.
  [ -e "$out/TARNQUILLO.INI" ] || : >"$out/TARNQUILLO.INI"
  build/src/ui/tarnquillo --device "$device" --settings "$out/TARNQUILLO.INI" "$out/demo.tlg"
fi
