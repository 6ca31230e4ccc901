#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a built tree and checks it: its name, its files, the
# dependencies dpkg-shlibdeps computed, that lintian finds no error or warning, that apt would
# install it here, that its programs, unpacked into a scratch root, answer --version with the
# version and the licence without a display, and that the maintainer is the configured one.
# Lintian checks a copyright file against the source, not in a binary package, so the package's
# copyright file is also checked as part of a native source package of SOURCE_DIR.
# Usage: check-package.sh BUILD_DIR VERSION APP_ID MAINTAINER SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) version=$2 app_id=$3 maintainer=$4 source=$(cd "$5" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
deb=$work/out/tarnquillo_${version}_amd64.deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb") in: $(ls "$work/out")" >&2; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/files"
for f in usr/bin/tarnquillo usr/bin/tarnquillo-cli usr/bin/tarnquillo-ecusim \
    "usr/share/applications/$app_id.desktop" \
    "usr/share/metainfo/$app_id.metainfo.xml" \
    usr/share/mime/packages/tarnquillo.xml \
    usr/share/icons/hicolor/scalable/apps/tarnquillo.svg \
    usr/share/icons/hicolor/16x16/apps/tarnquillo.png \
    usr/share/icons/hicolor/48x48/apps/tarnquillo.png \
    usr/share/icons/hicolor/256x256/apps/tarnquillo.png \
    usr/share/man/man1/tarnquillo.1.gz usr/share/man/man1/tarnquillo-cli.1.gz \
    usr/share/man/man1/tarnquillo-ecusim.1.gz \
    usr/share/bash-completion/completions/tarnquillo-cli \
    usr/share/doc/tarnquillo/copyright usr/share/doc/tarnquillo/changelog.gz \
    usr/share/doc/tarnquillo/README.Debian; do
    grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
grep -v '^usr/\(bin\|share\)/' "$work/files" | grep -v '^usr/$' | grep . &&
    fail "files outside /usr/bin and /usr/share"

[ "$(dpkg-deb -f "$deb" Package)" = tarnquillo ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
    fail "package maintainer: '$(dpkg-deb -f "$deb" Maintainer)'"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
    libqt6serialport6 libqt6svg6 libqcustomplot2.1-qt6; do
    [[ ", $depends" == *", $lib ("* ]] || fail "Depends lacks a versioned $lib: $depends"
done

lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>"$work/lintian.err" ||
    fail "lintian: $(grep -v 'root privileges' "$work/lintian.err")"

# The copyright file as the source package's debian/copyright: every file of the source tree
# covered, the machine-readable format as lintian reads it.
tree=$work/source/tarnquillo-$version
mkdir -p "$tree/debian/source"
tar -C "$source" --exclude-vcs --exclude='./build*' --exclude=./dist --exclude=./demo-output \
    -cf - . | tar -C "$tree" -xf -
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tarnquillo/copyright >"$tree/debian/copyright"
echo '3.0 (native)' >"$tree/debian/source/format"
printf '%s\n' "Source: tarnquillo" "Maintainer: $maintainer" "Section: electronics" \
    "Priority: optional" "Standards-Version: 4.6.2" "Rules-Requires-Root: no" \
    "Build-Depends: debhelper-compat (= 13)" "" "Package: tarnquillo" "Architecture: any" \
    "Description: ECU data log" " Tarn Quillo." >"$tree/debian/control"
printf '%s\n' "tarnquillo ($version) unstable; urgency=medium" "" "  * Release." "" \
    " -- $maintainer  Tue, 15 Dec 2026 00:00:00 +0000" >"$tree/debian/changelog"
printf '#!/usr/bin/make -f\n%%:\n\tdh $@\n' >"$tree/debian/rules"
chmod +x "$tree/debian/rules"
if (cd "$work/source" && dpkg-source -b "tarnquillo-$version" >"$work/dpkg-source.log" 2>&1); then
    lintian --check-part debian/copyright,debian/copyright/dep5 --fail-on error,warning \
        --tag-display-limit 0 "$work/source/tarnquillo_$version.dsc" >"$work/lintian-source.log" \
        2>&1 || fail "lintian on the copyright file: $(grep -v 'root privileges' "$work/lintian-source.log")"
else
    fail "dpkg-source: $(tail -n 5 "$work/dpkg-source.log")"
fi

# apt resolves the dependencies against this machine's packages without installing anything.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt cannot install the package: $(tail -n 5 "$work/apt.log")"

dpkg-deb -x "$deb" "$work/root"
for program in tarnquillo tarnquillo-cli tarnquillo-ecusim; do
    got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/$program" \
        --version 2>&1) || fail "$program --version failed: $got"
    [ "$(head -n 1 <<<"$got")" = "$program $version" ] || fail "$program --version: '$got'"
    [ "$(sed -n 2p <<<"$got")" = \
        "Licence: GPL-3.0-or-later <https://www.gnu.org/licenses/gpl-3.0.html>" ] ||
        fail "$program --version does not name the licence: '$got'"
done
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" ||
    fail "installed desktop entry"
appstreamcli validate --no-net \
    "$work/root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "installed metainfo"
grep -qx "Upstream-Contact: $maintainer" "$work/root/usr/share/doc/tarnquillo/copyright" ||
    fail "the copyright file's contact is not $maintainer"
zcat "$work/root/usr/share/man/man1/tarnquillo-cli.1.gz" | grep -q "Tarn Quillo $version" ||
    fail "the manual page does not carry the version"

[ "$failures" -eq 0 ] || { echo "$failures package check(s) failed" >&2; exit 1; }
echo "package $(basename "$deb"): all checks passed"
