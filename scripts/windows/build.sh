#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, one command: installs what it needs from Debian, builds Qt (base, serial
# port), muparser and QCustomPlot for x86_64-w64-mingw32 from Debian's source packages into a
# cache folder outside the work tree (once per machine, keyed by their versions and this
# folder's options), then cross-builds the project into build-windows/ and packages it into
# dist/ (the installer and the portable zip).
#   TQ_WINDOWS_CACHE  the cache folder (default: ${XDG_CACHE_HOME:-~/.cache}/tarnquillo-windows)
#   TQ_WINDOWS_JOBS   parallel jobs (default: the processors, at most 8)
#   --deps-only       build the libraries only
#   --print-prefix    print the folder the libraries are (or would be) built into, and stop
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
deps_only=0 print_prefix=0
[[ "${1:-}" == "--deps-only" ]] && deps_only=1
[[ "${1:-}" == "--print-prefix" ]] && print_prefix=1

jobs="${TQ_WINDOWS_JOBS:-$(nproc)}"
((jobs > 8)) && jobs=8
log() { printf '[windows] %s\n' "$*" >&2; }
sudo_() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

# --- what it needs from Debian ---------------------------------------------------------------
src_list=/etc/apt/sources.list.d/tarnquillo-windows-src.sources
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 wine32:i386 nsis xvfb xauth
          zip unzip dpkg-dev ninja-build cmake pkg-config librsvg2-bin qt6-base-dev
          qt6-base-dev-tools qt6-serialport-dev libcli11-dev)
need_update=0
if [[ ! -f $src_list ]]; then
  log "adding Debian's source packages in $src_list"
  sudo_ tee "$src_list" >/dev/null <<'SRC'
# Debian's source packages, for the Windows cross-build of Qt (scripts/windows/build.sh).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_ dpkg --add-architecture i386
  need_update=1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})) || ((need_update)); then
  sudo_ apt-get update -q >&2
fi
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >&2
fi

# --- the libraries, built once ---------------------------------------------------------------
# Raise when a change to the build steps below must rebuild the libraries.
recipe=1
# The source versions are those of the host's Qt, whose tools (moc, rcc, uic) the cross-build
# uses and which must be of the same version.
ver() { dpkg-query -W -f='${Version}' "$1"; }
qtbase_ver="$(ver qt6-base-dev)"
serial_ver="$(ver qt6-serialport-dev)"
muparser_ver="$(apt-cache showsrc muparser | sed -n 's/^Version: //p' | sort -V | tail -1)"
qcp_ver="$(apt-cache showsrc qcustomplot | sed -n 's/^Version: //p' | sort -V | tail -1)"
mingw_ver="$(ver g++-mingw-w64-x86-64-posix)"
cli11_ver="$(ver libcli11-dev)"
key="$( {
  echo "qtbase=$qtbase_ver serialport=$serial_ver muparser=$muparser_ver qcp=$qcp_ver"
  echo "mingw=$mingw_ver cli11=$cli11_ver"
  cat "$here/toolchain-mingw64.cmake" "$here/qt-options.txt" "$here/qcustomplot/CMakeLists.txt"
  echo "recipe=$recipe"
} | sha256sum | cut -c1-16)"
cache="${TQ_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnquillo-windows}/$key"
prefix="$cache/prefix"
work="$cache/work"
if ((print_prefix)); then
  echo "$prefix"
  exit 0
fi
mkdir -p "$prefix" "$work"
# The prefix carries its own copy of the toolchain file: Qt's own toolchain file names it.
cp "$here/toolchain-mingw64.cmake" "$prefix/toolchain-mingw64.cmake"
export TQ_WINDOWS_PREFIX="$prefix"
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain-mingw64.cmake" -DTQ_WINDOWS_PREFIX="$prefix")

fetch() { # package version [debian] -> unpacked source folder on stdout
  # The upstream source as Debian ships it; with "debian", Debian's patches applied too.
  local d="$work/src-$1"
  if [[ ! -f "$d/.unpacked" ]]; then
    rm -rf "$d" && mkdir -p "$d"
    (cd "$d" && apt-get source -q --download-only "$1=$2" >&2)
    if [[ "${3:-}" == debian ]]; then
      (cd "$d" && dpkg-source --no-check -x ./*.dsc >&2)
    else
      (cd "$d" && for t in *.orig.tar.*; do tar xf "$t"; done)
    fi
    touch "$d/.unpacked"
  fi
  find "$d" -mindepth 1 -maxdepth 1 -type d | head -1
}
step() { # name: runs "build_$name" once
  if [[ -f "$cache/.done-$1" ]]; then return; fi
  local t0=$SECONDS
  log "building $1 for Windows into $prefix"
  "build_$1"
  touch "$cache/.done-$1"
  log "$1 built in $((SECONDS - t0)) s"
}
# Configures, builds and installs one library into the prefix, its build folder removed after.
build_install() { # source build-folder cmake-options...
  local s=$1 b=$2
  shift 2
  rm -rf "$b"
  cmake -S "$s" -B "$b" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
  rm -rf "$b"
}
# The libraries built on Qt find it through its own toolchain file, which chains to ours.
qt_toolchain=(-DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
              -DQT_CHAINLOAD_TOOLCHAIN_FILE="$prefix/toolchain-mingw64.cmake"
              -DTQ_WINDOWS_PREFIX="$prefix")
build_qtbase() {
  local opts
  mapfile -t opts < <(grep -v '^#' "$here/qt-options.txt" | grep .)
  build_install "$(fetch qt6-base "$qtbase_ver")" "$work/build-qtbase" "${toolchain[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${opts[@]}"
}
build_serialport() {
  build_install "$(fetch qt6-serialport "$serial_ver")" "$work/build-serialport" \
    "${qt_toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
}
build_muparser() {
  build_install "$(fetch muparser "$muparser_ver")" "$work/build-muparser" "${toolchain[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SAMPLES=OFF -DENABLE_OPENMP=OFF -DENABLE_WIDE_CHAR=OFF \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
}
build_qcustomplot() {
  # Debian's patches make its header build with Qt 6.
  build_install "$here/qcustomplot" "$work/build-qcustomplot" "${qt_toolchain[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DQCP_SOURCE_DIR="$(fetch qcustomplot "$qcp_ver" debian)"
}
build_cli11() {
  # Headers only: Debian's, copied so that the cross-build never searches the host's /usr/include.
  rm -rf "$prefix/include/CLI" && cp -r /usr/include/CLI "$prefix/include/CLI"
  mkdir -p "$prefix/lib/cmake/CLI11"
  cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'CFG'
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
CFG
}
build_runtime() {
  # The MinGW runtime libraries the programs need beside them, as Windows looks for them.
  local dll
  mkdir -p "$prefix/bin"
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$prefix/bin/"
  done
}
step runtime
step qtbase
step serialport
step muparser
step qcustomplot
step cli11
# --- end of the libraries --------------------------------------------------------------------
log "libraries ready in $prefix"
echo "$prefix" >"$cache/../latest"
((deps_only)) && exit 0

# --- the project -----------------------------------------------------------------------------
t0=$SECONDS
cmake -S "$root" -B "$root/build-windows" -G Ninja "${toolchain[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_BUILD_BENCH=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" -DTQ_WINDOWS_PREFIX="$prefix" \
  -DTQ_HOST_BUILD_DIR="${TQ_HOST_BUILD_DIR:-$root/build}"
cmake --build "$root/build-windows" -j"${TQ_WINDOWS_JOBS:-$((jobs < 4 ? jobs : 4))}"
log "project built in $((SECONDS - t0)) s into $root/build-windows"
t0=$SECONDS
bash "$here/package.sh"
log "packages made in $((SECONDS - t0)) s in $root/dist"
