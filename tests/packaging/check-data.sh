#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the packaging data: the desktop entry and the AppStream metadata validate and carry
# the application ID, the metadata and the copyright file name the licence, the file type maps *.tlg, the manual pages format without warnings and name every command and option
# that the programs' --help lists, and the bash completion offers commands, options and logs.
# Usage: check-data.sh PACKAGING_SOURCE_DIR PACKAGING_BUILD_DIR TARNQUILLO_CLI TARNQUILLO_ECUSIM
#        APP_ID
set -euo pipefail
src=$1 bin=$2 cli=$3 ecusim=$4 app_id=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

desktop-file-validate "$src/tarnquillo.desktop" || fail "desktop entry"
metainfo=$bin/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "metainfo"
grep -qx "  <id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -qx "  <launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
grep -qx '  <project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
    fail "the metainfo's project_license is not GPL-3.0-or-later"
grep -qxE '  <metadata_license>(FSFAP|CC0-1.0)</metadata_license>' "$metainfo" ||
    fail "the metainfo's metadata_license is neither FSFAP nor CC0-1.0"
# The copyright file: machine-readable, our files under GPL-3.0-or-later, the licence text of
# what is compiled in, and the maintainer the build was configured with.
copyright=$bin/debian/copyright
head -n 1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"
grep -qx 'Files: \*' "$copyright" && grep -qx 'License: GPL-3.0-or-later' "$copyright" ||
    fail "the copyright file does not put our files under GPL-3.0-or-later"
grep -q 'Licensed under BSD-3-Clause:' "$copyright" || fail "the copyright file lacks CLI11's licence"
grep -qE '^Upstream-Contact: .+ <[^<>@ ]+@[^<>@ ]+>$' "$copyright" ||
    fail "the copyright file has no Upstream-Contact address"

# The file type, compiled as the shared MIME database would be.
mkdir -p "$work/mime/packages"
cp "$src/tarnquillo-mime.xml" "$work/mime/packages/tarnquillo.xml"
XDG_DATA_DIRS="$work:/usr/share" update-mime-database "$work/mime" || fail "update-mime-database"
grep -qx '50:application/x-tarnquillo-log:\*\.tlg' "$work/mime/globs2" || fail "no *.tlg glob"
grep -q 'MimeType=application/x-tarnquillo-log;' "$src/tarnquillo.desktop" ||
    fail "the desktop entry does not open the log type"

# Manual pages: no formatter warnings.
for page in tarnquillo tarnquillo-cli tarnquillo-ecusim; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$bin/man/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# Options a --help text lists: every --long option of its option lines.
help_options() {
    "$@" --help | sed -n '/^Options:/,/^[A-Z][a-z]*:$/p' | grep -oE '^ +(-[a-zA-Z],)?--[a-z0-9-]+' |
        grep -oE -- '--[a-z0-9-]+' | grep -vx -- '--help'
}
commands=$("$cli" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF {print $1}')
[ -n "$commands" ] || fail "no commands in tarnquillo-cli --help"
completion="$src/completion/tarnquillo-cli"
for option in $(help_options "$cli"); do
    grep -qF -- "${option//-/\\-}" "$bin/man/tarnquillo-cli.1" || fail "tarnquillo-cli.1 lacks $option"
    grep -qF -- "$option" "$completion" || fail "completion lacks $option"
done
for command in $commands; do
    grep -qE "^\.BI? \"?$command( |\"|$)" "$bin/man/tarnquillo-cli.1" ||
        fail "tarnquillo-cli.1 lacks the command $command"
    grep -qE "commands=\"[^\"]*\b$command\b" "$completion" || fail "completion lacks $command"
    for option in $(help_options "$cli" "$command"); do
        grep -qF -- "${option//-/\\-}" "$bin/man/tarnquillo-cli.1" ||
            fail "tarnquillo-cli.1 lacks $command $option"
        grep -qF -- "$option" "$completion" || fail "completion lacks $command $option"
    done
done
for option in $(help_options "$ecusim"); do
    grep -qF -- "${option//-/\\-}" "$bin/man/tarnquillo-ecusim.1" ||
        fail "tarnquillo-ecusim.1 lacks $option"
done
for section in "EXIT STATUS" "EXAMPLES" "SERIAL PORTS"; do
    grep -qx ".SH $section" "$bin/man/tarnquillo-cli.1" || fail "tarnquillo-cli.1 lacks $section"
done
grep -q 'usermod \\-a \\-G dialout' "$bin/man/tarnquillo-cli.1" || fail "no dialout fix in the manual"

# Bash completion, driven as bash drives it.
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
    fail "bash-completion is not installed (scripts/install-deps.sh installs it)"
else
    mkdir -p "$work/logs/sub"
    touch "$work/logs/run1.tlg" "$work/logs/RUN2.TLG" "$work/logs/notes.txt"
    complete_line() {
        bash -c '
            source /usr/share/bash-completion/bash_completion
            source "$1"
            shift
            COMP_WORDS=("$@")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE="${COMP_WORDS[*]}"
            COMP_POINT=${#COMP_LINE}
            _tarnquillo_cli tarnquillo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
        ' _ "$completion" "$@"
    }
    check_completion() {
        local expected=$1
        shift
        local got
        got=$(complete_line "$@")
        [ "$got" = "$expected" ] || fail "completing '$*': expected '$expected', got '$got'"
    }
    check_completion "config convert correct " tarnquillo-cli --json co
    check_completion "bilinear nearest " tarnquillo-cli correct x.tlg --method ""
    check_completion "engine\\ running engine\\ warm " tarnquillo-cli correct x.tlg --no-filter eng
    check_completion "--kind " tarnquillo-cli convert x.tlg --ki
    check_completion "csv dbf msl txt xls " tarnquillo-cli convert x.tlg --kind ""
    check_completion "rpm,af rpm,af2 rpm,air-temp " tarnquillo-cli plot x.tlg --bands rpm,a
    check_completion "set " tarnquillo-cli config ""
    check_completion "count " tarnquillo-cli table x.tlg --stat co
    check_completion "--min-hits " tarnquillo-cli table x.tlg --min
    check_completion "$work/logs/RUN2.TLG $work/logs/run1.tlg $work/logs/sub " \
        tarnquillo-cli info "$work/logs/"
fi

[ "$failures" -eq 0 ] || { echo "$failures packaging data check(s) failed" >&2; exit 1; }
echo "packaging data: all checks passed"
