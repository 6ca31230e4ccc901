#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a shipped program or library holds code of the test-support library: a symbol
# that the support library itself defines (its functions and data, not the Qt and standard
# templates that every program shares).
# Usage: check-no-test-doubles.sh SUPPORT_LIBRARY PROGRAM_OR_LIBRARY...
set -euo pipefail
support=$1
shift
own() { nm -C --defined-only "$1" | sed -n 's/^[0-9a-f]* [TDRB] //p' | sort -u; }
doubles=$(own "$support")
# Windows objects (COFF) have no weak symbols: the templates and inline functions that every
# program shares show as defined code there. Only the members of the classes the support
# library defines (those whose virtual table it holds) then count as its own.
if objdump -f "$support" 2>/dev/null | grep -q 'file format pe-'; then
  classes=$(printf '%s\n' "$doubles" | sed -n 's/^vtable for //p')
  doubles=$(printf '%s\n' "$doubles" | grep -F -f <(printf '%s::\n' $classes) | grep -v '^\.refptr' || true)
fi
if [ -z "$doubles" ]; then
  echo "$support defines no symbols: nothing to look for" >&2
  exit 1
fi
status=0
for product in "$@"; do
  found=$(comm -12 <(own "$product") <(printf '%s\n' "$doubles"))
  if [ -n "$found" ]; then
    echo "$product holds $(printf '%s\n' "$found" | wc -l) symbols of $support, as:" >&2
    printf '%s\n' "$found" | head -n 5 >&2
    status=1
  fi
done
exit $status
