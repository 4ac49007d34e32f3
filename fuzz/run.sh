#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them.
#   fuzz/run.sh TARGET SECONDS [LIBFUZZER OPTIONS...]  fuzz one target (picture or module) for a
#                                                      while, on FUZZ_WORKERS processes (default:
#                                                      all cores), growing build-fuzz/corpus/TARGET
#   fuzz/run.sh --ci                                   replay every regression input, then fuzz
#                                                      each target for FUZZ_CI_SECONDS (default 30)
#   fuzz/run.sh --replay TARGET FILE...                run the target once on each file
# A crash, leak, input over 1 s or use of over 512 MB stops the run and leaves the input in
# build-fuzz/artifacts/TARGET/; copy it to fuzz/regressions/TARGET/ once the fault is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

# libtiff and the module mixer instrumented like the targets, from Debian's source packages
# (fuzz/libraries.sh), then the targets themselves.
configure_and_build() {
  "$root/fuzz/libraries.sh" "$build/libraries"
  CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZT_FUZZ_LIBRARIES="$build/libraries/prefix" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
  targets=()
  for t in picture module; do
    if [ -x "$build/${t}_fuzz" ]; then targets+=("$t"); fi
  done
}

# Seeds made by our generators, plus the shipped assets of the target's kind.
make_seeds() {
  local target=$1 dir=$build/seeds/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  "$build/${target}_seeds" "$dir" >/dev/null
  local pattern
  case $target in
    picture) pattern='*.tif *.tiff *.bmp' ;;
    module) pattern='*.xm' ;;
  esac
  for p in $pattern; do
    find "$root/fonts" -maxdepth 1 -type f -iname "$p" -exec cp {} "$dir/" \; 2>/dev/null || true
  done
}

# The limits every run keeps: no input over 1 s, nothing over 512 MB (the fork mode would
# otherwise carry on past timeouts and memory faults); libtiff's messages about
# broken files go nowhere (sanitizer reports still reach the log).
limits=(-timeout=1 -rss_limit_mb=512 -malloc_limit_mb=512 -close_fd_mask=2)

replay() {  # replay TARGET FILE...
  local target=$1; shift
  [ $# -gt 0 ] || return 0
  "$build/${target}_fuzz" "${limits[@]}" -runs=1 "$@" >"$build/logs/${target}_replay.log" 2>&1 || {
    cat "$build/logs/${target}_replay.log" >&2
    echo "regression input of $target fails" >&2
    return 1
  }
  echo "$target: $# regression input(s) pass"
}

fuzz() {  # fuzz TARGET SECONDS WORKERS [OPTIONS...]
  local target=$1 seconds=$2 workers=$3; shift 3
  local corpus=$build/corpus/$target artifacts=$build/artifacts/$target
  local log=$build/logs/$target.log
  mkdir -p "$corpus" "$artifacts"
  make_seeds "$target"
  local inputs=("$corpus" "$build/seeds/$target")
  [ -d "$root/fuzz/corpus/$target" ] && inputs+=("$root/fuzz/corpus/$target")
  [ -d "$root/fuzz/regressions/$target" ] && inputs+=("$root/fuzz/regressions/$target")
  local status=0
  (cd "$artifacts" && "$build/${target}_fuzz" "${limits[@]}" -fork="$workers" \
    -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -max_total_time="$seconds" \
    -artifact_prefix="$artifacts/" "$@" "${inputs[@]}") >"$log" 2>&1 || status=$?
  # The fork mode's last status line carries the executions summed over every worker.
  local last
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  echo "$target: ${seconds}s on $workers worker(s): ${last:-no status line}"
  if [ $status -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY:' "$log"; then
    grep -E 'ERROR:|SUMMARY:|runtime error:|Test unit written|artifact' "$log" | head -n 20 >&2
    echo "$target: fault found, see $log and $artifacts" >&2
    return 1
  fi
}

# Leak suppressions for faults inside the libraries (see the file).
export LSAN_OPTIONS="suppressions=$root/fuzz/module.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Undefined-behaviour reports: each one stops the run, but for the mixer's known ones (see the file).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/fuzz/mixer.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# A smaller quarantine for freed memory: the module target frees a 200 KiB stream every run, and
# the default 256 MiB quarantine alone would take half of the 512 MiB limit.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

mkdir -p "$build/logs"
case ${1:-} in
  --ci)
    configure_and_build
    workers=$(( $(nproc) < 8 ? $(nproc) : 8 ))
    for t in "${targets[@]}"; do
      shopt -s nullglob
      files=("$root/fuzz/regressions/$t"/*)
      shopt -u nullglob
      replay "$t" "${files[@]}"
    done
    for t in "${targets[@]}"; do
      fuzz "$t" "${FUZZ_CI_SECONDS:-30}" "$workers"
    done
    ;;
  --replay)
    [ $# -ge 3 ] || { echo "usage: $0 --replay TARGET FILE..." >&2; exit 2; }
    configure_and_build
    target=$2; shift 2
    "$build/${target}_fuzz" -timeout=1 -rss_limit_mb=512 -runs=1 "$@"
    ;;
  picture|module)
    [ $# -ge 2 ] || { echo "usage: $0 TARGET SECONDS [OPTIONS...]" >&2; exit 2; }
    configure_and_build
    target=$1 seconds=$2; shift 2
    fuzz "$target" "$seconds" "${FUZZ_WORKERS:-$(nproc)}" "$@"
    ;;
  *)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
