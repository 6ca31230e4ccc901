#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a program of the Windows build under wine: the tests' emulator (CMAKE_CROSSCOMPILING_EMULATOR)
# and the scripts' way to start the programs. The Qt and MinGW libraries come from the cache
# build.sh filled; wine's own prefix is kept beside it. A Qt Test program writes its results to
# a file that is printed afterwards: under wine nothing it prints comes through a pipe.
#   wine-run.sh PROGRAM.exe [ARGS...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=scripts/windows/wine-env.sh
source "$here/wine-env.sh"

program="$1"
shift
name="$(basename "$program" .exe)"
# wine hands no QT_* variable on to Windows programs: a program with windows gets the platform
# the tests ask for (offscreen) on its command line instead.
args=("$@")
if [[ -n "${QT_QPA_PLATFORM:-}" ]] && grep -q -a -i 'Qt6Gui\.dll' "$program"; then
  args+=(-platform "$QT_QPA_PLATFORM")
fi
set -- "${args[@]}"
if [[ "$name" == tst_* && " $* " != *" -o "* && " $* " != *" -functions "* ]]; then
  out="$(mktemp "${TMPDIR:-/tmp}/$name.XXXXXX.txt")"
  wine "$program" "$@" -o "$(tq_winpath "$out")",txt >/dev/null 2>&1 </dev/null
  rc=$?
  tr -d '\r' <"$out"
  rm -f "$out"
  exit "$rc"
fi
exec wine "$program" "$@"
