#!/usr/bin/env bash
# Starts the intro as a user would and checks what it shows, what it says and its exit code.
# Usage: run_intro.sh EXECUTABLE CASE
set -euo pipefail
exe=$1
case=$2

for tool in Xvfb xdotool xwininfo import convert; do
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

# A virtual X server with a screen of $1 (default 800x600) on a free display number, told back
# through a file descriptor. It runs no window manager.
start_x() {
  Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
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

# Waits up to $2 seconds for a top-level window titled $1 and prints its id. Message boxes name
# themselves in UTF-8 only, which xdotool's search does not read, so the tree is searched.
find_window() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(xwininfo -root -tree | awk -v t="\"$1\":" '$2 == t {print $1; exit}')
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Starts the intro in the folder $1 and waits for its display window.
start_intro_in() {
  (cd "$1" && exec "$exe") 2>"$work/stderr" &
  intro_pid=$!
  timeout 20 xdotool search --sync --name '^Zorva Telik$' >/dev/null || fail "no window titled Zorva Telik"
  sleep 1.5  # the first frames
}

# Holds Escape for a few frames (a tap between two samples may go unseen); the intro must end at
# once with exit code 0.
end_with_escape() {
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
  wait_for_exit 5
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}

# The red, green and blue of the screenshot's pixel at (x, y), in 0 to 255.
pixel() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:; }

repo=$(cd "$(dirname "$0")/../.." && pwd)
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy

case "$case" in
draws_and_ends_on_escape)
  # A backdrop from orange at the top to blue at the bottom, and a pointer.
  # The shipped module comes along so that no "music missing" box stops the start.
  mkdir -p "$work/scene/fonts"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  convert -size 800x600 gradient:'#ff4000-#0040ff' -depth 8 -compress none "$work/scene/fonts/grad1.tif"
  convert -size 64x64 xc:black -fill white -draw 'circle 32,32 32,8' -depth 8 "$work/scene/fonts/sup4.tif"
  start_x
  start_intro_in "$work/scene"
  import -window root "$work/shot.png"
  read -r r g b <<<"$(pixel 400 10)"
  [ "$r" -gt 200 ] && [ "$b" -lt 60 ] || fail "top of the backdrop is $r $g $b, not orange"
  read -r r g b <<<"$(pixel 400 590)"
  [ "$b" -gt 200 ] && [ "$r" -lt 60 ] || fail "bottom of the backdrop is $r $g $b, not blue"
  read -r r g b <<<"$(pixel 300 480)"
  [ "$r" -gt 240 ] && [ "$g" -gt 240 ] && [ "$b" -gt 240 ] || fail "no white pointer at (300, 480): $r $g $b"
  end_with_escape
  ;;
fills_a_wider_screen)
  # On a 1280 x 720 screen without an 800 x 600 mode the frame fills the height, 4:3, with black
  # bars at the sides: 960 x 720 from x 160.
  mkdir -p "$work/scene/fonts"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  convert -size 800x600 gradient:'#ff4000-#0040ff' -depth 8 -compress none "$work/scene/fonts/grad1.tif"
  start_x 1280x720
  start_intro_in "$work/scene"
  import -window root "$work/shot.png"
  for x in 20 1260; do
    read -r r g b <<<"$(pixel $x 360)"
    [ "$r" -lt 10 ] && [ "$g" -lt 10 ] && [ "$b" -lt 10 ] || fail "no black bar at ($x, 360): $r $g $b"
  done
  read -r r g b <<<"$(pixel 170 5)"
  [ "$r" -gt 200 ] && [ "$b" -lt 60 ] || fail "top left of the frame is $r $g $b, not orange"
  read -r r g b <<<"$(pixel 1110 715)"
  [ "$b" -gt 200 ] && [ "$r" -lt 60 ] || fail "bottom right of the frame is $r $g $b, not blue"
  end_with_escape
  ;;
hostile_asset_files)
  # Asset names that are no regular files, or far too large: the module and a picture are FIFOs
  # that nobody writes, a picture leads to /dev/zero, another is a sparse 512 MB file. None may hold
  # up the start: the missing music is reported, the rest of the scene starts without them.
  mkdir -p "$work/scene/fonts"
  mkfifo "$work/scene/fonts/selivorna-tumkari.xm" "$work/scene/fonts/bib5.tif"
  ln -s /dev/zero "$work/scene/fonts/dag.tif"
  truncate -s 512M "$work/scene/fonts/bulut1.tif"
  convert -size 800x600 gradient:'#ff4000-#0040ff' -depth 8 -compress none "$work/scene/fonts/grad1.tif"
  start_x
  (cd "$work/scene" && exec "$exe") 2>"$work/stderr" &
  intro_pid=$!
  box=$(find_window 'lan!' 20) || fail "no message box about the music"
  xdotool windowfocus "$box"
  xdotool key Return
  timeout 20 xdotool search --sync --name '^Zorva Telik$' >/dev/null || fail "no window titled Zorva Telik"
  sleep 1.5
  import -window root "$work/shot.png"
  read -r r g b <<<"$(pixel 400 10)"
  [ "$r" -gt 200 ] && [ "$b" -lt 60 ] || fail "top of the backdrop is $r $g $b, not orange"
  end_with_escape
  ;;
shipped_scene)
  # The intro as shipped, started from the repository's root: a varied picture, then Escape.
  [ -d "$repo/fonts" ] || { echo "skipped: no fonts folder"; exit 77; }
  start_x
  start_intro_in "$repo"
  import -window root "$work/shot.png"
  colours=$(convert "$work/shot.png" -crop 800x600+0+0 -format '%k' info:)
  [ "$colours" -gt 100 ] || fail "only $colours colours on the screen"
  end_with_escape
  ;;
display_connection_lost)
  # The X connection goes while the intro and its music run: once the server itself ends, once
  # the desktop kills the window's client. Each time the intro ends at once, with the reason,
  # status 1 and no abort (a feeder thread left running makes exit abort with 134).
  [ -f "$repo/fonts/selivorna-tumkari.xm" ] || { echo "skipped: no module"; exit 77; }
  command -v xkill >/dev/null || { echo "skipped: xkill is not installed"; exit 77; }
  mkdir -p "$work/scene"
  cp -r "$repo/fonts" "$work/scene/"
  for how in server client; do
    start_x
    start_intro_in "$work/scene"
    if [ "$how" = server ]; then
      kill -KILL "$xvfb_pid"
    else
      xkill -id "$(xdotool search --name '^Zorva Telik$' | head -n1)" >/dev/null
    fi
    wait_for_exit 10
    [ "$rc" -eq 1 ] || fail "$how gone: exit code $rc, not 1"
    grep -q 'connection to the display was lost' "$work/stderr" || fail "$how gone: no reason on stderr"
    grep -qi 'terminate' "$work/stderr" && fail "$how gone: terminated"
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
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
no_sound_output)
  # The display works (headless, named on purpose) but the sound output cannot be opened.
  unset DISPLAY WAYLAND_DISPLAY
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=no-such-output "$exe" 2>"$work/stderr" &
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
  box=$(find_window hoyt 20) || fail "no message box titled hoyt"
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
