#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless: the browser build, a plain build
# (with the browser tests in headless Chromium), an AddressSanitizer + UndefinedBehaviorSanitizer
# build, and a ThreadSanitizer build of the tests that touch the sound thread.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh test
jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
summary=$(mktemp)  # every ctest run's output, for the totals at the end
trap 'rm -f "$summary"' EXIT

build() {  # build DIR [cmake options...] [-- targets...]
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs" "${targets[@]}"
}

echo "== formatting"
if git rev-parse --git-dir >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

echo "== browser build (emscripten; its first run builds the web libraries)"
tools/web/build.sh

echo "== plain build"
build build-test -DZT_WEB_SITE="$PWD/build-web/site"
ctest --test-dir build-test --output-on-failure -j"$jobs" | tee "$summary"

echo "== address and undefined-behaviour sanitizers"
build build-asan -DZT_SANITIZE=address
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer |
  tee -a "$summary"

echo "== thread sanitizer (sound thread, picture workers)"
build build-tsan -DZT_SANITIZE=thread -- test_sound test_platform
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L "sound|threads" |
  tee -a "$summary"

echo "== fuzz targets, briefly (clang, libFuzzer)"
if command -v clang++ >/dev/null && [ -e "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  FUZZ_CI_SECONDS=${FUZZ_CI_SECONDS:-30} fuzz/run.sh --ci
else
  echo "clang with libFuzzer is missing: fuzz step skipped"
fi

# The totals of the three test runs (the fuzzing above stops the script on any fault).
awk '/tests passed, .* tests failed out of/ { failed += $4; total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$summary"
