#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless: a plain build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of the tests
# that touch the sound thread.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh test
jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

echo "== plain build"
build build-test
ctest --test-dir build-test --output-on-failure -j"$jobs"

echo "== address and undefined-behaviour sanitizers"
build build-asan -DZT_SANITIZE=address
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer

echo "== thread sanitizer (sound thread)"
build build-tsan -DZT_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L sound

echo "== fuzz targets, briefly (clang, libFuzzer)"
if command -v clang++ >/dev/null && [ -e "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  FUZZ_CI_SECONDS=${FUZZ_CI_SECONDS:-30} fuzz/run.sh --ci
else
  echo "clang with libFuzzer is missing: fuzz step skipped"
fi
