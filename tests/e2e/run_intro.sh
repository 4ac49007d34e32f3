#!/usr/bin/env bash
# Starts the intro as a user would and checks what it shows, what it says and its exit code.
# Usage: run_intro.sh EXECUTABLE CASE
set -euo pipefail
exe=$1
case=$2

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
intro_pid=
cleanup() {
  [ -n "$intro_pid" ] && kill "$intro_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/stderr" ] && sed 's/^/  stderr: /' "$work/stderr"; exit 1; }

# A virtual X server on a free display number, told back through a file descriptor.
start_x() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Waits up to $1 seconds for the intro to end; sets rc to its exit code.
wait_for_exit() {
  local limit=$1
  for _ in $(seq $((limit * 10))); do
    kill -0 "$intro_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$intro_pid" 2>/dev/null && fail "still running after ${limit} s"
  rc=0
  wait "$intro_pid" || rc=$?
  intro_pid=
}

# The red, green and blue of the screenshot's pixel at (x, y), in 0 to 255.
pixel() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:; }

unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy

case "$case" in
draws_and_ends_on_escape)
  # A backdrop from orange at the top to blue at the bottom, and a pointer.
  mkdir "$work/fonts"
  convert -size 800x600 gradient:'#ff4000-#0040ff' -depth 8 -compress none "$work/fonts/grad1.tif"
  convert -size 64x64 xc:black -fill white -draw 'circle 32,32 32,8' -depth 8 "$work/fonts/sup4.tif"
  start_x
  (cd "$work" && exec "$exe") 2>"$work/stderr" &
  intro_pid=$!
  timeout 20 xdotool search --sync --name '^Zorva Telik$' >/dev/null || fail "no window titled Zorva Telik"
  sleep 1.5
  import -window root "$work/shot.png"
  read -r r g b <<<"$(pixel 400 10)"
  [ "$r" -gt 200 ] && [ "$b" -lt 60 ] || fail "top of the backdrop is $r $g $b, not orange"
  read -r r g b <<<"$(pixel 400 590)"
  [ "$b" -gt 200 ] && [ "$r" -lt 60 ] || fail "bottom of the backdrop is $r $g $b, not blue"
  read -r r g b <<<"$(pixel 300 480)"
  [ "$r" -gt 240 ] && [ "$g" -gt 240 ] && [ "$b" -gt 240 ] || fail "no white pointer at (300, 480): $r $g $b"
  # Hold Escape for a few frames: a tap between two samples may go unseen.
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
  wait_for_exit 5
  [ "$rc" -eq 0 ] || fail "exit code $rc"
  ;;
no_display_server)
  # Nothing to show a box on: the reason goes to standard error.
  unset DISPLAY WAYLAND_DISPLAY
  "$exe" 2>"$work/stderr" &
  intro_pid=$!
  wait_for_exit 20
  [ "$rc" -eq 0 ] || fail "exit code $rc"
  grep -qx 'hoyt: bi sakatlık var, kolon cd keyim yok' "$work/stderr" || fail "no service message on stderr"
  ;;
software_drawing_only)
  # Without accelerated drawing the service message comes as a box; OK ends the intro.
  start_x
  SDL_RENDER_DRIVER=software "$exe" 2>"$work/stderr" &
  intro_pid=$!
  # The box names itself in UTF-8 only, which xdotool's search does not read.
  box=
  for _ in $(seq 100); do
    box=$(xwininfo -root -tree | awk '/ "hoyt": /{print $1}')
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no message box titled hoyt"
  xdotool search --name '^Zorva Telik$' >/dev/null && fail "the display opened"
  xdotool windowfocus "$box"
  xdotool key Return
  wait_for_exit 10
  [ "$rc" -eq 0 ] || fail "exit code $rc"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "ok: $case"
