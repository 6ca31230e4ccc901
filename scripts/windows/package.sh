#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages of build-windows/ (made by build.sh): the programs with the DLLs and Qt
# plugins they need in one folder, as dist/tarnquillo-VERSION-windows.zip (runs from any
# folder) and the installer dist/tarnquillo-VERSION-setup.exe (NSIS).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build-windows"
prefix="$(bash "$here/build.sh" --print-prefix)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[[ -n "$version" ]] || { echo "no build in $build: run scripts/windows/build.sh" >&2; exit 1; }
name="tarnquillo-$version"
stage="$build/package/$name"
rm -rf "$stage" && mkdir -p "$stage" "$root/dist"

# The programs. The virtual ECU serves a pseudo-terminal, which Windows does not have.
programs=("$build/src/ui/tarnquillo.exe" "$build/src/cli/tarnquillo-cli.exe")
cp "${programs[@]}" "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe
# The plugins Qt loads from beside the program: the Windows platform, its style, image formats.
# The offscreen platform draws the command-line tool's charts.
for p in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll \
         imageformats/qgif.dll imageformats/qico.dll; do
  mkdir -p "$stage/$(dirname "$p")"
  cp "$prefix/plugins/$p" "$stage/$p"
done
# Every DLL of the prefix that a program or plugin needs, and what those need in turn.
dlls_of() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("${programs[@]}" "$stage"/*/*.dll)
declare -A seen=()
while ((${#queue[@]})); do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while read -r dll; do
    [[ -n "$dll" && -z "${seen[$dll]:-}" ]] || continue
    seen[$dll]=1
    if [[ -f "$prefix/bin/$dll" ]]; then
      cp "$prefix/bin/$dll" "$stage/"
      queue+=("$prefix/bin/$dll")
    fi # else a system library of Windows
  done < <(dlls_of "$file")
done
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.dll "$stage"/*/*.dll
cp "$root/LICENSE" "$stage/LICENSE.txt"
# The icon of the programs and the .TLG files: the logo (twice as wide as high) centred on a
# square canvas.
sed 's|viewBox="0 0 128 64"|viewBox="0 -32 128 128"|; s|width="128" height="64"|width="128" height="128"|' \
  "$root/src/ui/resources/logo.svg" >"$build/package/logo-square.svg"
grep -q 'viewBox="0 -32 128 128"' "$build/package/logo-square.svg" ||
  { echo "the logo's size changed: update the icon's canvas in $0" >&2; exit 1; }
icons=()
for size in 16 32 48 256; do
  rsvg-convert --width "$size" --height "$size" -o "$build/package/logo-$size.png" \
    "$build/package/logo-square.svg"
  icons+=("$build/package/logo-$size.png")
done
python3 "$here/make-ico.py" "$stage/tarnquillo.ico" "${icons[@]}"

zip_file="$root/dist/$name-windows.zip"
rm -f "$zip_file"
(cd "$build/package" && zip -q -r -X "$zip_file" "$name")
echo "$zip_file"

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$root/dist/$name-setup.exe" \
  "$here/installer.nsi" >&2
echo "$root/dist/$name-setup.exe"
