#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, naming each file, when a source file of the project does not open with its licence
# line: "// SPDX-License-Identifier: GPL-3.0-or-later" in C++, "#" in CMake, shell, Python and
# the bash completion, '.\"' in manual pages; after the "#!" line where there is one.
# Source files: *.h, *.cpp, *.cmake, CMakeLists.txt, *.sh, *.py, manual pages (*.1.in), the
# bash completion and every file that starts with "#!". Data (fuzz corpora, icons, desktop entry,
# metadata, Debian files) carries no such line: the package's copyright file covers it.
# The files are git's (tracked and new, not ignored); outside a git checkout, every file under
# the project's folders.
# Usage: scripts/check-spdx.sh [PROJECT_DIR]   (default: this script's project)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
licence=GPL-3.0-or-later

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list_files() { git ls-files -z --cached --others --exclude-standard; }
else
    list_files() {
        find . \( -name .git -o -name 'build*' -o -name dist \) -prune -o -type f -print0 |
            sed -z 's|^\./||'
    }
fi

# The comment that opens the licence line of FILE, or nothing when FILE is not a source file.
comment_for() {
    local file=$1
    case $file in
        fuzz/corpus/*) return ;;
        *.h | *.cpp) echo '//' ;;
        CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py | packaging/completion/*) echo '#' ;;
        *.1.in) echo '.\"' ;;
        *) [ "$(head -c 2 "$file")" = '#!' ] && echo '#' ;;
    esac
    return 0
}

checked=0 missing=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue # deleted from the worktree but still in the index
    comment=$(comment_for "$file")
    [ -n "$comment" ] || continue
    checked=$((checked + 1))
    expected="$comment SPDX-License-Identifier: $licence"
    line=$(head -n 1 "$file")
    [[ $line == '#!'* ]] && line=$(sed -n 2p "$file")
    if [ "$line" != "$expected" ]; then
        echo "$file: does not open with '$expected'" >&2
        missing=$((missing + 1))
    fi
done < <(list_files)

if [ "$missing" -ne 0 ]; then
    echo "$missing of $checked source files lack the licence line" >&2
    exit 1
fi
echo "licence lines: all $checked source files carry $licence"
