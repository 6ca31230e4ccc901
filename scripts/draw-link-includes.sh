#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the includes between the files of src/link into docs/link-includes.png (graphviz dot),
# grouped into the port worker, the exchange ledger and the protocol, with the port layers
# and the pieces free of I/O beside them. Fails when the ledger includes anything of the port.
# Usage: scripts/draw-link-includes.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/link-includes.png}
if ! command -v dot >/dev/null; then
  echo "installing graphviz for dot" >&2
  sudo apt-get install -y graphviz >/dev/null 2>&1 || apt-get install -y graphviz >/dev/null
fi

# One node per file stem (Foo.h and Foo.cpp together), one edge per include of another stem.
declare -A group=(
  [PortWorker]=worker [ProcessorHold]=worker [SerialPortLayer]=port [QtSerialPortLayer]=port [PortLock]=port
  [ExchangeLedger]=ledger
  [TarnComPort]=protocol [TarnComPortRequests]=protocol
  [PacketMatcher]=pure [LinkFrames]=pure [LinkClock]=pure [EcuMemoryMap]=pure
  [LinkLog]=pure [ScopeExit]=pure [StatusLight]=pure
)
edges=$(for f in src/link/*.h src/link/*.cpp; do
  from=$(basename "${f%.*}")
  grep -oE '^#include "link/[A-Za-z]+\.h"' "$f" | sed -E 's/.*link\/([A-Za-z]+)\.h"/\1/' |
    while read -r to; do [ "$to" != "$from" ] && echo "$from $to"; done
done | sort -u)

# The ledger stays free of the port: no include of a port file, directly or through another.
reach() {
  local seen=" $1 " frontier=$1 next
  while [ -n "$frontier" ]; do
    next=""
    for n in $frontier; do
      for t in $(awk -v n="$n" '$1 == n { print $2 }' <<<"$edges"); do
        case "$seen" in *" $t "*) ;; *) seen="$seen$t "; next="$next $t" ;; esac
      done
    done
    frontier=$next
  done
  echo "$seen"
}
for p in SerialPortLayer QtSerialPortLayer PortWorker PortLock; do
  if [[ " $(reach ExchangeLedger) " == *" $p "* ]]; then
    echo "the ledger reaches $p through its includes" >&2
    exit 1
  fi
done

cluster() {
  local name=$1 label=$2 colour=$3
  echo "  subgraph cluster_$name { label=\"$label\"; style=filled; color=\"$colour\";"
  for stem in "${!group[@]}"; do
    [ "${group[$stem]}" = "$name" ] && [ -e "src/link/$stem.h" -o -e "src/link/$stem.cpp" ] &&
      echo "    $stem;"
  done
  echo "  }"
}
mkdir -p "$(dirname "$out")"
{
  echo "digraph link {"
  echo "  rankdir=TB; node [shape=box, style=filled, fillcolor=white, fontname=Helvetica];"
  echo "  label=\"src/link: who includes whom\"; fontname=Helvetica;"
  cluster protocol "protocol (TTarnComPort)" "#dbe8f7"
  cluster ledger "exchange ledger (no I/O)" "#dcf2dc"
  cluster worker "port worker (own thread)" "#f7e3cf"
  cluster port "serial port layers" "#f2dede"
  cluster pure "free of I/O" "#eeeeee"
  while read -r a b; do [ -n "$a" ] && echo "  $a -> $b;"; done <<<"$edges"
  echo "}"
} | dot -Tpng -o "$out"
echo "$out"
