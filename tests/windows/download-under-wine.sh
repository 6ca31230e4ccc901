#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# download-under-wine.sh WINE_RUN WINDOWS_CLI LINUX_ECUSIM LINUX_CLI
# The Windows tool downloads a log from the Linux virtual ECU over a pseudo-terminal mapped as
# COM21, and gets the same bytes as the Linux tool from the same ECU; a unit that stops
# answering mid-download is told as on Linux, the rows before it kept.
set -euo pipefail
wine_run=$1 win_cli=$2 ecusim=$3 linux_cli=$4
for f in "$ecusim" "$linux_cli"; do
  [[ -x "$f" ]] || { echo "FAIL: $f is missing: build the Linux programs first" >&2; exit 1; }
done
work=$(mktemp -d)
ecu_pid=""
stop_ecu() { [[ -n "$ecu_pid" ]] && kill "$ecu_pid" 2>/dev/null && wait "$ecu_pid" 2>/dev/null; ecu_pid=""; }
trap 'stop_ecu; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$wine_run")/wine-env.sh"
com=21
start_ecu() { # options of the virtual ECU; maps its device as COM21
  "$ecusim" "$@" >"$work/ecu.out" 2>"$work/ecu.err" &
  ecu_pid=$!
  for _ in $(seq 100); do [[ -s "$work/ecu.out" ]] && break; sleep 0.05; done
  device=$(head -n 1 "$work/ecu.out")
  [[ "$device" == /dev/* ]] || fail "the virtual ECU did not start: $(cat "$work/ecu.err")"
  ln -sfn "$device" "$WINEPREFIX/dosdevices/com$com"
}
winpath() { local p="${1//\//\\}"; printf 'Z:%s' "$p"; }

# A whole log, byte for byte the Linux tool's.
start_ecu --records 600 --seed 7
"$wine_run" "$win_cli" --port $com --yes status --json >"$work/status.json" 2>"$work/status.err" ||
  fail "status under wine: $(cat "$work/status.err")"
grep -q '"recordSize": 11' "$work/status.json" || fail "status: $(cat "$work/status.json")"
"$wine_run" "$win_cli" --port $com --yes download -o "$(winpath "$work/win.tlg")" \
  >"$work/win.out" 2>"$work/win.err" || fail "download under wine: $(cat "$work/win.err")"
grep -q "601 records written to " "$work/win.err" || fail "download: $(cat "$work/win.err")"
stop_ecu
start_ecu --records 600 --seed 7
"$linux_cli" --device "$device" --yes download -o "$work/linux.tlg" >/dev/null 2>&1 ||
  fail "download on Linux"
stop_ecu
cmp "$work/win.tlg" "$work/linux.tlg" || fail "the Windows download differs from the Linux one"
echo "PASS: a download under wine is byte for byte the Linux one ($(stat -c %s "$work/win.tlg") bytes)"

# A unit that stops answering: the rows so far are saved, and the tool says how many.
start_ecu --records 600 --seed 7 --stall-after 100
set +e
"$wine_run" "$win_cli" --port $com --yes download -o "$(winpath "$work/stall.tlg")" \
  >"$work/stall.out" 2>"$work/stall.err"
rc=$?
set -e
stop_ecu
grep -q "The logger stopped answering after 100 records." "$work/stall.err" ||
  fail "a stalled download (exit $rc): $(cat "$work/stall.err")"
rows=$("$linux_cli" info "$work/stall.tlg" | sed -n 's/^rows: //p')
[[ "$rows" == 100 ]] || fail "a stalled download kept $rows rows, not 100"
echo "PASS: a stalled download under wine keeps its 100 rows and says so"
rm -f "$WINEPREFIX/dosdevices/com$com"
echo "2 passed, 0 failed"
