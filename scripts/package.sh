#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package dist/tarnquillo_<version>_amd64.deb: installs what is missing,
# makes a Release build in build-package/ and runs CPack on it (dependencies computed by
# dpkg-shlibdeps, binaries stripped). Install it with: sudo apt install ./dist/tarnquillo_*.deb
# Usage: scripts/package.sh [BUILD_DIR]   (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

bash scripts/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQ_BUILD_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnquillo tarnquillo-cli tarnquillo-ecusim \
  tq_packaging_data
mkdir -p dist
(cd "$build" && cpack -G DEB -B "$OLDPWD/dist" >/dev/null)
rm -rf dist/_CPack_Packages
ls -1 dist/tarnquillo_*.deb
