#!/usr/bin/env bash
# The intro's processor use while another window has the focus, against its use in front, on a
# virtual X server: each phase's CPU time (all threads) over the same span, as a share of one core.
# Target: under 5 % while inactive. Run from the repository root:
#   bench/inactive_cpu.sh [build-dir]     (default build-bench, configured in Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target zorva-telik -j"$(nproc)" >/dev/null
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
cores=${BENCH_CORES:-0,1}  # two cores, as CI has
span=${BENCH_SECONDS:-10}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")" SDL_AUDIODRIVER=dummy
xmessage -geometry 200x80+10+10 other &
pids+=($!)
taskset -c "$cores" "$(pwd)/$build/zorva-telik" 2>/dev/null &
intro=$!
pids+=("$intro")
for _ in $(seq 200); do xdotool search --name '^Zorva Telik$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 2  # past start-up

# Clock ticks of user and system time of the whole process so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$intro/stat"; }
share() {  # share of one core over the span, in per cent
  local before after
  before=$(ticks)
  sleep "$span"
  after=$(ticks)
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$span" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}
active=$(share)
xdotool windowfocus "$(xdotool search --name '^xmessage$' | head -n1)"  # the intro loses the focus
sleep 1
inactive=$(share)
echo "in front: ${active} % of a core; another window in front: ${inactive} % (target < 5 %)" \
  "[cores $cores of $(nproc), ${span} s each]"
