#!/usr/bin/env bash
# Times the recorder on 60 seconds of the intro (3,600 turns at 60 Hz) on two cores: once with a
# PNG every frame and the WAV, once with the trace alone. Run from the repository root:
#   bench/record_bench.sh [build-dir]     (default build-bench, configured in Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target zorva-telik-record -j"$(nproc)" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cores=${BENCH_CORES:-0,1}  # two cores, as CI has
seconds() {
  local TIMEFORMAT=%R
  { time taskset -c "$cores" "$@" >/dev/null 2>&1; } 2>&1
}
full=$(seconds "$build/zorva-telik-record" --frames 3600 --png "$out/png" --wav "$out/s.wav")
trace=$(seconds "$build/zorva-telik-record" --frames 3600 --trace "$out/t.jsonl")
echo "60 s with PNG every frame and WAV: ${full} s wall (target < 60, aim 20)"
echo "60 s trace alone: ${trace} s wall, $(awk "BEGIN { printf \"%.1f\", 60 / $trace }")x real time (target >= 20x)"
