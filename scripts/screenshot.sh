#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots: the desktop program on a virtual display, reading the virtual
# ECU's logger through its "Read logger" button, then its data, chart and analysis pages, the
# chart again with two markers and a second run (downloaded by the command-line tool from
# another virtual ECU) compared with the first, and the setup window and the export dialog.
# Usage: scripts/screenshot.sh [OUTPUT_FOLDER]   (default: docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${BUILD_DIR:-build}

source scripts/lib/virtual-display.sh
display_tools

# The second run, from a virtual ECU of another seed, for the comparison.
start_ecu ecu2 --records 1800 --seed 7
"$build/src/cli/tarnquillo-cli" --device "$device" --settings "$work/T2.INI" --yes download \
  -o "$work/run2.tlg" >/dev/null 2>&1
kill "${pids[-1]}"

start_ecu ecu --records 1800 --seed 2026
start_display
# A copy of the program in a folder of its own, so the file browser shows only its logs.
mkdir -p "$work/app"
cp "$build/src/ui/tarnquillo" "$work/app/"
"$work/app/tarnquillo" --device "$device" --settings "$work/T.INI" >"$work/app.log" 2>&1 &
pids+=($!)

wait_for_main_window
xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 windowfocus --sync "$window"
# Keys go through the X server as typed ones (XTEST): keys sent to a window lose their Alt.
sleep 1
xdotool key alt+r   # Read logger
sleep 4
xdotool key alt+n   # the name box
xdotool type "session1"
xdotool key alt+s   # Save to file
sleep 1
xdotool key Escape                      # closes "Save Complete"
sleep 1
mkdir -p "$out"
import -window root "$out/main-window.png"
xdotool mousemove 113 104 click 1     # the "Log Chart" tab
sleep 1
import -window root "$out/chart.png"
# The chart page must be what the second picture shows: a message box left open, or a key that
# went astray, would leave two pictures of the same page.
differ=$(compare -metric AE "$out/main-window.png" "$out/chart.png" null: 2>&1 || true)
# The chart replaces the whole page: at least a tenth of the pixels must change.
if [ "${differ%%[!0-9]*}" -lt 102400 ]; then
  echo "screenshot: the chart page did not show; both pictures are the same" >&2
  exit 1
fi
# The findings beside the chart: the first one clicked zooms the chart to it, cursors A and B
# at its ends.
xdotool mousemove 1140 178 click 1
sleep 1
xdotool mousemove 640 780             # the mouse off the traces
sleep 1
import -window root "$out/findings.png"
differ=$(compare -metric AE "$out/chart.png" "$out/findings.png" null: 2>&1 || true)
if [ "${differ%%[!0-9]*}" -lt 20000 ]; then
  echo "screenshot: the click on a finding did not zoom the chart" >&2
  exit 1
fi
xdotool mousemove 123 132 click 1     # "Reset view"
xdotool mousemove 318 132 click 1     # "Clear A/B"
sleep 1
xdotool mousemove 190 104 click 1     # the "Analysis" tab
sleep 1
import -window root "$out/analysis.png"
differ=$(compare -metric AE "$out/chart.png" "$out/analysis.png" null: 2>&1 || true)
if [ "${differ%%[!0-9]*}" -lt 102400 ]; then
  echo "screenshot: the analysis page did not show" >&2
  exit 1
fi
# Back on the chart: a marker at two places (a click sets the cursor, M asks for the note), then
# the second run compared through the toolbar's file dialog.
xdotool mousemove 113 104 click 1     # the "Log Chart" tab
sleep 1
for spot in "420 300 wheelspin" "900 300 knock here"; do
  read -r x y note <<<"$spot"
  xdotool mousemove "$x" "$y" click 1
  sleep 0.5
  xdotool key m
  sleep 1
  xdotool type "$note"
  xdotool key Return
  sleep 1
done
xdotool mousemove 588 132 click 1     # "Compare with..." on the toolbar
sleep 2
xdotool type "$work/run2.tlg"
xdotool key Return
sleep 2
# Zoomed to about 80 to 130 s (a drag in Zoom mode), where the first marker is.
xdotool mousemove 327 250 mousedown 1 mousemove 400 260 mousemove 466 270 mouseup 1
sleep 1
xdotool mousemove 640 780             # the mouse off the traces: no hover cursor in the picture
sleep 1
import -window root "$out/compare.png"
differ=$(compare -metric AE "$out/chart.png" "$out/compare.png" null: 2>&1 || true)
if [ "${differ%%[!0-9]*}" -lt 20000 ]; then
  echo "screenshot: the comparison did not show" >&2
  exit 1
fi
# Two dialogs over the data page: the setup window (File > Comms settings), then the export
# dialog (its button) with every field moved to the exported ones.
dialog()
{
  local w=""
  for _ in $(seq 50); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "screenshot: the dialog \"$1\" did not show" >&2; exit 1; }
  echo "$w"
}
xdotool mousemove 36 104 click 1      # the "Log Data" tab
sleep 1
xdotool key alt+f c
setup=$(dialog '^Application Setup')
sleep 1
import -window root "$out/setup.png"
xdotool windowfocus --sync "$setup" key Escape
sleep 1
xdotool mousemove 1096 563 click 1    # "Export"
dialog '^Export data$' >/dev/null
sleep 1
xdotool mousemove 725 327 click 1     # ">>"
xdotool mousemove 640 780             # the mouse off the buttons
sleep 1
import -window root "$out/export.png"
echo "screenshot: wrote $out/main-window.png, $out/chart.png, $out/findings.png, $out/analysis.png, $out/compare.png, $out/setup.png and $out/export.png"
