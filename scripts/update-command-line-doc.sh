#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copies the programs' own --help into docs/command-line.md: every block between
# "<!-- help: PROGRAM [COMMAND...] -->" and "<!-- end help -->" is replaced by what
# "PROGRAM [COMMAND...] --help" of a build prints, so the page cannot drift from the options.
# Usage: scripts/update-command-line-doc.sh [--check] [BUILD_DIR]   (default: build)
# With --check the page is left alone, and the exit status is 1 when it differs from the help.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
build=${1:-${BUILD_DIR:-build}}
doc=docs/command-line.md

program_path() {
  case "$1" in
    tarnquillo-cli) echo "$build/src/cli/tarnquillo-cli" ;;
    tarnquillo-ecusim) echo "$build/src/ecusim/tarnquillo-ecusim" ;;
    tarnquillo) echo "$build/src/ui/tarnquillo" ;;
    *) echo "update-command-line-doc: unknown program $1" >&2; exit 2 ;;
  esac
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
skipping=0
while IFS= read -r line || [ -n "$line" ]; do
  if [[ $line =~ ^\<!--\ help:\ ([^ ]+)(.*)\ --\>$ ]]; then
    program=${BASH_REMATCH[1]}
    read -r -a args <<<"${BASH_REMATCH[2]}"
    path=$(program_path "$program")
    [ -x "$path" ] || { echo "update-command-line-doc: $path is not built" >&2; exit 1; }
    printf '%s\n```text\n' "$line" >>"$out"
    # The usage line names the program as it was started; the page names it as installed.
    help=$(QT_QPA_PLATFORM=offscreen "$path" "${args[@]}" --help) # without its closing blank lines
    printf '%s\n' "${help//$path/$program}" >>"$out"
    printf '```\n' >>"$out"
    skipping=1
  elif [ "$line" = "<!-- end help -->" ]; then
    printf '%s\n' "$line" >>"$out"
    skipping=0
  elif [ "$skipping" = 0 ]; then
    printf '%s\n' "$line" >>"$out"
  fi
done <"$doc"
[ "$skipping" = 0 ] || { echo "update-command-line-doc: a help block has no end" >&2; exit 1; }
if [ "$check" = 1 ]; then
  diff -u "$doc" "$out" || { echo "update-command-line-doc: $doc differs from the help" >&2; exit 1; }
else
  cp "$out" "$doc"
fi
