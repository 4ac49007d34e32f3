#!/usr/bin/env bash
# Long-run checks, reported as figures (not part of ctest):
#   tools/soak/soak.sh restarts [N]    N song restarts in a row (default 1000): resident memory
#                                      and threads before and after
#   tools/soak/soak.sh focus [N]       the intro in a real window under Xvfb loses and regains
#                                      the input focus N times (default 100) to a second window;
#                                      the scene must be still while unfocused and move afterwards
#   tools/soak/soak.sh sound [SECONDS] the song plays SECONDS (default 600) through the music
#                                      service on SDL's audio output, restarted at its end; fails
#                                      on any underrun; memory and threads each minute
#   tools/soak/soak.sh intro [SECONDS] the whole intro runs SECONDS (default 600) with its music
#                                      in a window under Xvfb; memory and threads each minute
#   tools/soak/soak.sh all             restarts, focus and sound with their defaults
# Builds the program into build-soak (override with SOAK_BUILD_DIR). Exit status 1 on a fault.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${SOAK_BUILD_DIR:-$root/build-soak}
out=$build/soak
cd "$root"

build_program() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}

soak_restarts() {
  build_program soak_restarts
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$build/tools/soak/soak_restarts" "${1:-1000}"
}

# The dummy driver asks for sound in real time, so the feeders keep the same pace as on a device.
soak_sound() {
  build_program soak_sound
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$build/tools/soak/soak_sound" "${1:-600}" \
    "$root/fonts/selivorna-tumkari.xm"
}

# Runs "$@" under a fresh 800 x 600 X server.
with_x() {
  xvfb-run -a -s "-screen 0 800x600x24" "$@"
}

# Inside the X server: starts the intro and waits for its window; sets intro_pid and intro_window.
start_intro() {
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$build/zorva-telik" >"$out/intro.log" 2>&1 &
  intro_pid=$!
  intro_window=$(timeout 20 xdotool search --sync --pid "$intro_pid" | head -n 1)
  [ -n "$intro_window" ] || { echo "the intro opened no window" >&2; return 1; }
  sleep 2  # start-up and the first frames
}

stop_intro() {
  xdotool windowfocus --sync "$intro_window" key Escape
  local status=0
  timeout 10 tail --pid="$intro_pid" -f /dev/null || status=$?
  if kill -0 "$intro_pid" 2>/dev/null; then
    echo "the intro did not end on Escape" >&2
    kill "$intro_pid"
    return 1
  fi
  wait "$intro_pid" || { echo "the intro ended with status $?" >&2; return 1; }
}

shot() { import -window root "$1"; }
# Number of pixels that differ between two screenshots.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Figures of a running process: resident memory (KiB) and threads.
process_figures() {
  echo "$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status") KiB resident, $(ls "/proc/$1/task" | wc -l) threads"
}

focus_inside() {
  local cycles=$1
  start_intro
  xmessage -geometry 300x80+250+260 "another program" &
  local other_pid=$!
  local other
  other=$(timeout 20 xdotool search --sync --class Xmessage | head -n 1)
  [ -n "$other" ] || { echo "the second window did not open" >&2; return 1; }
  local still=0 before
  before=$(process_figures "$intro_pid")
  for ((i = 1; i <= cycles; i++)); do
    xdotool windowfocus --sync "$other"
    sleep 0.15
    if [ "$i" -eq 1 ] || [ "$i" -eq "$cycles" ]; then
      # Unfocused, the display shows nothing new: two shots a moment apart are the same.
      shot "$out/unfocused_a.png"
      sleep 0.3
      shot "$out/unfocused_b.png"
      [ "$(differing "$out/unfocused_a.png" "$out/unfocused_b.png")" = 0 ] && still=$((still + 1))
    fi
    xdotool windowfocus --sync "$intro_window"
    sleep 0.15
  done
  sleep 0.5
  shot "$out/after_a.png"
  sleep 0.5
  shot "$out/after_b.png"
  local moved
  moved=$(differing "$out/after_a.png" "$out/after_b.png")
  echo "focus: $cycles losses and regains; intro $before before, $(process_figures "$intro_pid") after"
  echo "focus: unfocused shots unchanged in $still of 2 checks; $moved pixels changed in 0.5 s after the last regain"
  local rss_before rss_after
  rss_before=${before%% KiB*}
  rss_after=$(awk '/^VmRSS:/ {print $2}' "/proc/$intro_pid/status")
  kill "$other_pid" 2>/dev/null || true
  local ok=1
  [ "$moved" != 0 ] && [ -n "$moved" ] || { echo "focus: the scene did not move after the regain" >&2; ok=0; }
  if [ "$rss_after" -gt $((rss_before + 65536)) ]; then
    echo "focus: resident memory grew by $(((rss_after - rss_before) / 1024)) MiB" >&2
    ok=0
  fi
  stop_intro || ok=0
  [ $ok = 1 ]
}

intro_inside() {
  local seconds=$1
  start_intro
  echo "intro: start: $(process_figures "$intro_pid")"
  local elapsed=0
  while [ "$elapsed" -lt "$seconds" ]; do
    local step=$((seconds - elapsed < 60 ? seconds - elapsed : 60))
    sleep "$step"
    elapsed=$((elapsed + step))
    kill -0 "$intro_pid" 2>/dev/null || { echo "the intro ended by itself after ${elapsed}s" >&2; return 1; }
    echo "intro: ${elapsed}s: $(process_figures "$intro_pid")"
  done
  shot "$out/intro_a.png"
  sleep 0.5
  shot "$out/intro_b.png"
  echo "intro: $(differing "$out/intro_a.png" "$out/intro_b.png") pixels changed in 0.5 s at the end"
  stop_intro
}

run_inside() {  # the X server's side of the focus and intro soaks
  mkdir -p "$out"
  case $1 in
    focus) focus_inside "$2" ;;
    intro) intro_inside "$2" ;;
  esac
}

case ${1:-} in
  restarts) soak_restarts "${2:-1000}" ;;
  sound) soak_sound "${2:-600}" ;;
  focus | intro)
    build_program zorva-telik
    mkdir -p "$out"
    default=100
    [ "$1" = intro ] && default=600
    with_x "$0" --inside "$1" "${2:-$default}"
    ;;
  --inside) shift; run_inside "$@" ;;
  all)
    "$0" restarts
    "$0" focus
    "$0" sound
    ;;
  *)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
