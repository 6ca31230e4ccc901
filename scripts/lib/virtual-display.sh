# SPDX-License-Identifier: GPL-3.0-or-later
# What the screenshot scripts share: the display tools, a work folder cleaned up on exit, the
# virtual ECU and a virtual display. Sourced with `build` set to the build folder.

# Installs Xvfb, xdotool and ImageMagick where missing, and checks that the program is built.
display_tools()
{
  local need=() p
  for p in xvfb xauth xdotool imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
  fi
  [ -x "$build/src/ui/tarnquillo" ] || { echo "screenshot: build first (cmake --build $build)" >&2; exit 1; }
}

# A work folder ($work) with empty settings files of the run's own (a named file that is missing
# would be reported), and the processes started ($pids), both cleaned up on exit.
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
: >"$work/T.INI"
: >"$work/T2.INI"

# Starts the virtual ECU with the arguments given, its output in $work/NAME.out; sets $device.
start_ecu()
{
  local name=$1
  shift
  "$build/src/ecusim/tarnquillo-ecusim" "$@" >"$work/$name.out" &
  pids+=($!)
  device=""
  for _ in $(seq 100); do
    device=$(head -n 1 "$work/$name.out" 2>/dev/null || true)
    [ -n "$device" ] && break
    sleep 0.1
  done
  [ -n "$device" ] || { echo "screenshot: the virtual ECU did not start" >&2; exit 1; }
}

# A virtual display of 1280 x 800 as $DISPLAY.
start_display()
{
  local display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  export DISPLAY=$display
}

# Waits up to 30 s for the main window to show; sets $window, or fails with the program's log.
wait_for_main_window()
{
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name '^Data logger$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return
    sleep 0.1
  done
  echo "screenshot: the window did not appear" >&2
  cat "$work/app.log" >&2
  exit 1
}
