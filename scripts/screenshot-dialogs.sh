#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's pictures of two dialogs on a virtual display: the setup window (File >
# Comms settings, where the port is chosen) over the main window on the virtual ECU, and the
# export dialog (Ctrl+E) with a downloaded log loaded.
# Usage: scripts/screenshot-dialogs.sh [OUTPUT_FOLDER]   (default: docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${BUILD_DIR:-build}

source scripts/lib/virtual-display.sh
display_tools

start_ecu ecu --records 1800 --seed 2026
mkdir -p "$work/app"
"$build/src/cli/tarnquillo-cli" --device "$device" --settings "$work/T2.INI" --yes download \
  -o "$work/app/session1.TLG" >/dev/null 2>&1
start_display
# A copy of the program in the log's folder, so the file browser shows only that log.
cp "$build/src/ui/tarnquillo" "$work/app/"
"$work/app/tarnquillo" --device "$device" --settings "$work/T.INI" "$work/app/session1.TLG" \
  >"$work/app.log" 2>&1 &
pids+=($!)

# The first window whose title matches, within ten seconds.
find_window()
{
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "screenshot: no window \"$1\"" >&2; cat "$work/app.log" >&2; exit 1; }
  echo "$w"
}

window=$(find_window '^Data logger$')
xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 windowfocus --sync "$window"
sleep 2
mkdir -p "$out"

xdotool key alt+f c                    # File > Comms settings
setup=$(find_window '^Application Setup')
sleep 1
import -window root "$out/setup.png"
xdotool windowfocus --sync "$setup" key Escape
sleep 1

xdotool windowfocus --sync "$window" key ctrl+e
export_dialog=$(find_window '^Export')
sleep 1
xdotool mousemove 725 327 click 1     # ">>": every field to the exported ones
xdotool mousemove 640 780             # the mouse off the buttons
sleep 1
import -window root "$out/export.png"
xdotool windowfocus --sync "$export_dialog" key Escape
echo "screenshot: wrote $out/setup.png and $out/export.png"
