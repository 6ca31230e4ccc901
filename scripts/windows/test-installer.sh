#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer and the portable folder under wine, in a wine prefix of their own that has no
# path to the build's libraries: a silent install (/S) puts the programs, their libraries, the
# Start menu entry and the .TLG file type in place, the installed programs run, a silent
# uninstall takes it all away again; the zip's folder runs from anywhere.
# Needs DISPLAY (test.sh starts a virtual display) and dist/ from package.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build-windows/CMakeCache.txt")"
setup="$root/dist/tarnquillo-$version-setup.exe"
zip="$root/dist/tarnquillo-$version-windows.zip"
[[ -f "$setup" && -f "$zip" ]] || { echo "FAIL: no packages in dist/: run package.sh" >&2; exit 1; }
: "${DISPLAY:?no display: run through scripts/windows/test.sh}"
export WINEPREFIX="$(mktemp -d)/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
work="$(dirname "$WINEPREFIX")"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
passed=0
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
wineboot -i >/dev/null 2>&1
wineserver -w

# Silent install.
wine "$setup" /S >/dev/null 2>&1
wineserver -w
dir="$WINEPREFIX/drive_c/Program Files/Tarn Quillo"
for f in tarnquillo.exe tarnquillo-cli.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll \
         Qt6SerialPort.dll libQCustomPlotQt6.dll libmuparser.dll libstdc++-6.dll \
         platforms/qwindows.dll platforms/qoffscreen.dll; do
  [[ -f "$dir/$f" ]] || fail "the installer left out $f"
done
pass "the silent install puts the programs and their libraries in Program Files"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarn Quillo"
[[ -f "$menu/Tarn Quillo.lnk" ]] || fail "no Start menu entry in $menu"
pass "the Start menu has an entry"
reg() { wine reg query "$@" 2>/dev/null | tr -d '\r'; }
reg 'HKCR\.TLG' /ve | grep -q 'TarnQuillo.Log' || fail ".TLG is not the program's file type"
reg 'HKCR\TarnQuillo.Log\shell\open\command' /ve | grep -q 'tarnquillo.exe" "%1"' ||
  fail ".TLG files do not open in the program: $(reg 'HKCR\TarnQuillo.Log\shell\open\command' /ve)"
pass ".TLG files open in the program"
installed_cli='C:\Program Files\Tarn Quillo\tarnquillo-cli.exe'
wine "$installed_cli" --version 2>/dev/null | tr -d '\r' | grep -q "tarnquillo-cli $version" ||
  fail "the installed tool does not run: $(wine "$installed_cli" --version 2>&1 | head -3)"
# A text log made a log file and drawn offscreen: the Qt plugins are found beside the program.
printf 'Time,RPM,TPS\n0.2,1000,10\n0.4,2000,20\n0.6,3000,30\n' >"$work/sample.csv"
w() { local p="${1//\//\\}"; printf 'Z:%s' "$p"; }
wine "$installed_cli" convert "$(w "$work/sample.csv")" -o "$(w "$work/sample.tlg")" >/dev/null 2>&1 ||
  fail "the installed tool cannot make a log file"
wine "$installed_cli" plot "$(w "$work/sample.tlg")" -o "$(w "$work/chart.png")" >/dev/null 2>&1 ||
  fail "the installed tool cannot draw a chart"
[[ "$(head -c 8 "$work/chart.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
  fail "the chart is not a PNG"
pass "the installed programs run"

# Silent uninstall: nothing of ours is left.
wine "$dir/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
for _ in $(seq 50); do [[ -e "$dir" ]] || break; sleep 0.2; done # it finishes from a copy
[[ ! -e "$dir" ]] || fail "the uninstaller left $(ls "$dir")"
[[ ! -e "$menu" ]] || fail "the uninstaller left the Start menu entry"
reg 'HKCR\.TLG' /ve | grep -q 'TarnQuillo.Log' && fail "the uninstaller left the .TLG file type"
reg 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnQuillo' >/dev/null &&
  fail "the uninstaller left its entry among the installed programs"
pass "the silent uninstall takes it all away"

# The portable folder, unpacked somewhere else.
mkdir -p "$work/elsewhere/any folder"
unzip -q "$zip" -d "$work/elsewhere/any folder"
portable="$work/elsewhere/any folder/tarnquillo-$version/tarnquillo-cli.exe"
wine "$portable" --version 2>/dev/null | tr -d '\r' | grep -q "tarnquillo-cli $version" ||
  fail "the portable tool does not run"
pass "the zip's folder runs from any folder"
echo "$passed passed, 0 failed"
