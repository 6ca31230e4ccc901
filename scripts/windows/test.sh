#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build's tests under wine, on a virtual display of their own: every test of
# build-windows/ (built by build.sh), then the installer's silent install and uninstall.
#   TQ_WINDOWS_JOBS  tests run side by side (default: the processors, at most 4)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
jobs="${TQ_WINDOWS_JOBS:-$(nproc)}"
((jobs > 4)) && jobs=4

# A display of its own: Qt Widgets need one under wine, also offscreen.
display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done

# shellcheck source=scripts/windows/wine-env.sh
source "$here/wine-env.sh"
# One wine server for all the tests, kept up between them.
wineserver -p >/dev/null 2>&1 || true

t0=$SECONDS
ctest --test-dir "$root/build-windows" -j"$jobs" --timeout 600 --output-on-failure "$@"
echo "[windows] tests ran in $((SECONDS - t0)) s" >&2
t0=$SECONDS
bash "$here/test-installer.sh"
echo "[windows] installer tested in $((SECONDS - t0)) s" >&2
