#!/usr/bin/env bash
# The main job: install what is missing, build, and run the program against the virtual ECU.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
echo "demo: built; the download and the desktop program come with the link and the windows."
