#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan (build-fuzz) and runs each
# for SECONDS (default 30) from its committed seed corpus. New inputs go to build-fuzz/corpus;
# a finding stops the run with the crashing input saved in build-fuzz/findings.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${BUILD_DIR:-build-fuzz}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTQ_FUZZ=ON -DTQ_SANITIZE=ON -DTQ_BUILD_UI=OFF -DTQ_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
targets=(fuzz_log_reader fuzz_packet_matcher fuzz_settings_file fuzz_format_pattern fuzz_export_writers
  fuzz_math_channels fuzz_export_options fuzz_log_notes fuzz_text_import)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/findings"
total=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work="$build/corpus/$name"
  mkdir -p "$work"
  log="$build/$t.log"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/$t" "$work" "fuzz/corpus/$name" -max_total_time="$seconds" \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t-" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $t found a defect; the input is in $build/findings/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz: $t: ${runs:-0} executions, no finding"
  total=$((total + ${runs:-0}))
done
echo "fuzz: $total executions in total, no finding"
