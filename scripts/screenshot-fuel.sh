#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's picture of the Fuel correction page: a run downloaded from the virtual ECU
# by the command-line tool, opened in the desktop program on a virtual display, with a fuel map
# and a target table loaded through the page's buttons and a sensor delay typed in.
# Usage: scripts/screenshot-fuel.sh [OUTPUT_FOLDER]   (default: docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${BUILD_DIR:-build}

source scripts/lib/virtual-display.sh
display_tools

start_ecu ecu --records 1800 --seed 2026
"$build/src/cli/tarnquillo-cli" --device "$device" --settings "$work/T.INI" --yes download \
  -o "$work/run.tlg" >/dev/null 2>&1
kill "${pids[-1]}"

# The map as the tuning software exports it: RPM 500 to 7000 across, load -80 to 80 kPa down.
{
  printf 'Y\\X'
  for x in $(seq 500 500 7000); do printf ',%s' "$x"; done
  echo
  for y in $(seq -80 20 80); do
    printf '%s' "$y"
    for x in $(seq 500 500 7000); do
      awk -v x="$x" -v y="$y" 'BEGIN { printf ",%.1f", 30 + x / 7000 * 30 + (y + 80) / 160 * 40 }'
    done
    echo
  done
} >"$work/fuel.csv"
# Stoichiometric in vacuum, richer with boost.
printf 'Y\\X,500,7000\n-80,14.7,14.7\n0,14.7,14.7\n20,13.2,13.2\n80,12.5,12.5\n' >"$work/target.csv"

start_display
mkdir -p "$work/app"
cp "$build/src/ui/tarnquillo" "$work/app/"
"$work/app/tarnquillo" --settings "$work/T.INI" "$work/run.tlg" >"$work/app.log" 2>&1 &
pids+=($!)
wait_for_main_window
xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 windowfocus --sync "$window"
sleep 1
xdotool key alt+u                     # the "Fuel correction" tab
sleep 2
xdotool mousemove 240 298 click 1     # the delay
sleep 0.5
xdotool key ctrl+a
xdotool type "0.2"
sleep 1
xdotool mousemove 100 706 click 1     # "Load map..."
sleep 3
xdotool type "$work/fuel.csv"
xdotool key Return
sleep 1
xdotool mousemove 263 270 click 1     # "Target table..."
sleep 2
xdotool type "$work/target.csv"
xdotool key Return
sleep 1
xdotool mousemove 640 780             # the mouse off the table
sleep 1
mkdir -p "$out"
import -window root "$out/fuel-correction.png"
echo "screenshot: wrote $out/fuel-correction.png"
