# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced: the environment the Windows programs run in under wine. Needs the cache that
# build.sh fills (TQ_WINDOWS_PREFIX, else the one build.sh built last).
tq_cache_root="${TQ_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnquillo-windows}"
if [[ -z "${TQ_WINDOWS_PREFIX:-}" ]]; then
  TQ_WINDOWS_PREFIX="$(cat "$tq_cache_root/latest" 2>/dev/null || true)"
fi
if [[ ! -d "${TQ_WINDOWS_PREFIX:-}/bin" ]]; then
  echo "no Windows libraries: run scripts/windows/build.sh first" >&2
  exit 1
fi
export TQ_WINDOWS_PREFIX
export WINEPREFIX="${WINEPREFIX:-$tq_cache_root/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs on a new prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# A folder of this machine as wine's Z: drive names it (winepath would start wine for it).
tq_winpath() { local p="${1//\//\\}"; printf 'Z:%s' "$p"; }
# A new wine prefix is made before WINEPATH is set: made with it, its system libraries come out
# incomplete ("could not load kernel32.dll").
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  env -u WINEPATH wineboot -i >/dev/null 2>&1 || true
  # A program that crashes fails its test; no debugger window waits for a click.
  env -u WINEPATH wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
    /d 0 /f >/dev/null 2>&1 || true
  wineserver -w
fi
# The Qt, muparser, QCustomPlot and MinGW runtime libraries (build.sh puts them all in bin/).
export WINEPATH="$(tq_winpath "$TQ_WINDOWS_PREFIX/bin")"
export QT_PLUGIN_PATH="$(tq_winpath "$TQ_WINDOWS_PREFIX/plugins")"
# Qt Widgets need a display under wine, also for offscreen windows.
if [[ -z "${DISPLAY:-}" ]]; then
  echo "no display: start Xvfb and set DISPLAY (scripts/windows/test.sh does)" >&2
  exit 1
fi
