#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs scripts/check-spdx.sh on scratch trees, one a git checkout and one not: it passes a tree
# whose source files all carry the licence line, and fails one that has faults, naming exactly
# the faulty files.
# Usage: check-spdx-selftest.sh CHECK_SPDX_SCRIPT
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
line='SPDX-License-Identifier: GPL-3.0-or-later'

make_tree() {
    local t=$1
    mkdir -p "$t/src/a" "$t/scripts" "$t/fuzz/corpus/x" "$t/packaging/man" "$t/packaging/completion"
    printf '// %s\n#pragma once\n' "$line" >"$t/src/a/Good.h"
    printf '// %s\nint main() {}\n' "$line" >"$t/src/a/good.cpp"
    printf '# %s\nadd_subdirectory(src)\n' "$line" >"$t/CMakeLists.txt"
    printf '#!/usr/bin/env bash\n# %s\ntrue\n' "$line" >"$t/scripts/ok.sh"
    printf '#!/bin/sh\n# %s\ntrue\n' "$line" >"$t/scripts/run"
    printf '# %s\n"""doc"""\n' "$line" >"$t/scripts/ok.py"
    printf '.\\" %s\n.TH X 1\n' "$line" >"$t/packaging/man/x.1.in"
    printf '# %s\ncomplete -F f x\n' "$line" >"$t/packaging/completion/x"
    # Data without the line is not a source file.
    printf 'int main() {}\n' >"$t/fuzz/corpus/x/seed.cpp"
    printf '<svg/>\n' >"$t/packaging/icon.svg"
    printf 'raw bytes\n' >"$t/packaging/data"
}

# Faults: no line (also in a script known only by its shebang), the line after other text,
# the wrong comment, the wrong licence.
add_faults() {
    local t=$1
    printf 'int f();\n' >"$t/src/a/Bare.h"
    printf '// Text first.\n// %s\n' "$line" >"$t/src/a/late.cpp"
    printf '# %s\nproject(x)\n' "$line" >"$t/src/a/wrong.cpp"
    printf '# SPDX-License-Identifier: MIT\n' >"$t/src/a/CMakeLists.txt"
    printf '#!/bin/sh\ntrue\n' >"$t/scripts/tool"
    printf 'echo\n' >"$t/scripts/bare.sh"
    printf '.TH Y 1\n' >"$t/packaging/man/y.1.in"
}
expected_faults='packaging/man/y.1.in
scripts/bare.sh
scripts/tool
src/a/Bare.h
src/a/CMakeLists.txt
src/a/late.cpp
src/a/wrong.cpp'

for kind in plain git; do
    t=$work/$kind
    make_tree "$t"
    if [ $kind = git ]; then
        git -C "$t" init -q
        printf 'build/\n' >"$t/.gitignore"
        mkdir -p "$t/build"
        printf 'int generated;\n' >"$t/build/ignored.cpp"
    fi
    out=$(bash "$check" "$t" 2>&1) || fail "$kind: a clean tree failed: $out"

    add_faults "$t"
    if out=$(bash "$check" "$t" 2>&1); then
        fail "$kind: a tree with faults passed: $out"
    else
        named=$(printf '%s\n' "$out" | sed -n 's/: does not open with .*//p' | sort)
        [ "$named" = "$expected_faults" ] || fail "$kind: named
$named
expected
$expected_faults"
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "check-spdx.sh: passes a clean tree and names each faulty file"
