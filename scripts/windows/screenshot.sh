#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# docs/windows.png: the Windows program under wine, on a virtual display, after it read the
# logger of the (Linux) virtual ECU over a pseudo-terminal that wine maps as COM22.
# Needs build/ (the Linux virtual ECU) and build-windows/ (build.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-$root/docs/windows.png}"
build="$root/build"
source "$root/scripts/lib/virtual-display.sh"
display_tools
start_ecu ecu --records 1800 --seed 2026
start_display
# A wine prefix of its own whose fonts are DejaVu and Liberation alone: wine otherwise takes
# its text fonts from whatever fontconfig offers, and a math font among them (such as LyX's
# cmex10) turns every letter into a symbol.
export WINEPREFIX="$work/wine"
export FONTCONFIG_FILE="$work/fonts.conf"
cat >"$FONTCONFIG_FILE" <<FONTS
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/liberation</dir>
  <cachedir>$work/fontconfig</cachedir>
</fontconfig>
FONTS
source "$here/wine-env.sh"
ln -sfn "$device" "$WINEPREFIX/dosdevices/com22"
winpath() { local p="${1//\//\\}"; printf 'Z:%s' "$p"; }
mkdir -p "$work/logs"
cd "$work/logs" # the file browser starts in the program's folder: a copy of it, with no build files
cp "$root/build-windows/src/ui/tarnquillo.exe" "$work/logs/"
wine "$work/logs/tarnquillo.exe" --device COM22 --settings "$(winpath "$work/T.INI")" \
  >"$work/app.log" 2>&1 &
pids+=($!)
wait_for_main_window
xdotool windowsize "$window" 1280 800 windowmove "$window" 0 0 windowfocus --sync "$window"
sleep 2
xdotool key alt+r # Read logger
sleep 6
mkdir -p "$(dirname "$out")"
import -window root "$out"
wineserver -k || true
cd "$root"
echo "$out"
