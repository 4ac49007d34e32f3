#!/usr/bin/env bash
# Starts the intro as a user would and checks what it shows, what it says and its exit code.
# Usage: run_intro.sh EXECUTABLE CASE [RECORDER]
set -euo pipefail
exe=$1
case=$2
recorder=${3:-}

for tool in Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
intro_pid=
wm_pid=
other_pid=
cleanup() {
  [ -n "$intro_pid" ] && kill "$intro_pid" 2>/dev/null || true
  # A compositor that loses its X server spins instead of ending: it goes first, and for good.
  for pid in $other_pid $wm_pid; do kill -9 "$pid" 2>/dev/null || true; done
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

# Waits up to $2 seconds for a window named exactly $1. xdotool's own --sync wait gives up with an
# X error when some other window goes away during its search, so the search is repeated instead.
wait_for_window() {
  for _ in $(seq $(($2 * 10))); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Starts the intro in the folder $1 and waits for its display window.
start_intro_in() {
  (cd "$1" && exec "$exe") 2>"$work/stderr" &
  intro_pid=$!
  wait_for_window 'Zorva Telik' 20 || fail "no window titled Zorva Telik"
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

# Starts the window manager $1 on the virtual screen and waits until it has announced itself.
start_window_manager() {
  case "$1" in
  openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
  # xfwm4 reads its settings over a session bus; a private one lives as long as it does.
  xfwm4) dbus-run-session -- xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 & ;;
  esac
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "$1 did not start"
}

# Alt-tab as a hand does it: Alt held, Tab tapped, Alt let go. Then waits up to 5 s for the focus
# to reach the window named $1, and half a second more for the screen to settle.
alt_tab() {
  xdotool keydown alt
  sleep 0.05
  xdotool key Tab
  sleep 0.3
  xdotool keyup alt
  for _ in $(seq 50); do
    [ "$(focused)" = "$1" ] && break
    sleep 0.1
  done
  sleep 0.5
}

# The name of the window that has the keyboard focus.
focused() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }

# Fails unless the screenshot's pixel ($1, $2) is white (the pointer's disc) or, with "not", is not.
expect_white() {
  read -r r g b <<<"$(pixel "$1" "$2")"
  local white=0
  [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ] && white=1
  if [ "${3:-}" = not ]; then [ "$white" -eq 0 ] || fail "$4: white at ($1, $2)"; else
    [ "$white" -eq 1 ] || fail "$4: not the pointer at ($1, $2): $r $g $b"; fi
}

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
alt_tab_openbox | alt_tab_xfwm4)
  # Under a window manager, with the hidden pointer first where the switcher shows (the screen's
  # centre) and then elsewhere: alt-tab gives the other window the focus and shows it, alt-tab
  # back brings the intro's drawing and its pointer back, and Escape ends it.
  wm=${case#alt_tab_}
  command -v "$wm" >/dev/null || { echo "skipped: $wm is not installed"; exit 77; }
  mkdir -p "$work/scene/fonts"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  convert -size 800x600 gradient:'#ff4000-#0040ff' -depth 8 -compress none "$work/scene/fonts/grad1.tif"
  convert -size 64x64 xc:black -fill white -draw 'circle 32,32 32,8' -depth 8 "$work/scene/fonts/sup4.tif"
  start_x 1024x768  # the frame fills it at 1.28 times
  start_window_manager "$wm"
  xmessage -geometry 300x100+50+50 -bg green other &
  other_pid=$!
  wait_for_window xmessage 10 || fail "no other window"
  xdotool mousemove 512 384
  start_intro_in "$work/scene"
  import -window root "$work/shot.png"
  read -r r g b <<<"$(pixel 200 100)"
  [ "$g" -lt 200 ] || fail "full screen: the other window shows through"
  read -r r g b <<<"$(pixel 1020 4)"
  [ "$r" -gt 200 ] && [ "$b" -lt 60 ] || fail "full screen: the top right corner is $r $g $b"
  expect_white 384 614 "" "at start"  # the pointer's start (300, 480)
  # The pointer's place in the frame and on the screen after each move: start (300, 480), moved by
  # (0, -100), then to the screen's (300, 200), i.e. by (-212, -84) from its centre.
  for at in centre elsewhere; do
    alt_tab xmessage
    [ "$(focused)" = xmessage ] || fail "$wm, pointer at the $at: alt-tab left the focus on $(focused)"
    import -window root "$work/shot.png"
    read -r r g b <<<"$(pixel 200 100)"
    [ "$r" -lt 60 ] && [ "$g" -gt 200 ] && [ "$b" -lt 60 ] || fail "$wm, pointer at the $at: the other window is hidden"
    alt_tab "Zorva Telik"
    [ "$(focused)" = "Zorva Telik" ] || fail "$wm, pointer at the $at: alt-tab back left the focus on $(focused)"
    if [ "$at" = centre ]; then
      xdotool mousemove_relative -- 0 -100
      sleep 0.5
      import -window root "$work/shot.png"
      expect_white 384 486 "" "$wm: the pointer after alt-tab back"  # (300, 380) in the frame
      expect_white 384 614 not "$wm: the pointer did not move"
      xdotool mousemove 300 200
      sleep 0.5
    else
      sleep 0.5
      import -window root "$work/shot.png"
      expect_white 113 379 "" "$wm: the pointer after the second alt-tab back"  # (88, 296)
    fi
  done
  end_with_escape
  ;;
wayland_bars)
  # On a Wayland compositor (weston, shown in a window of the virtual X server) with a 16:9
  # output of 1280 x 720: the frame is 960 x 720 from x 160, with black bars at the sides.
  command -v weston >/dev/null || { echo "skipped: weston is not installed"; exit 77; }
  mkdir -p "$work/scene/fonts" "$work/run"
  chmod 700 "$work/run"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  convert -size 800x600 gradient:'#ff4000-#0040ff' -depth 8 -compress none "$work/scene/fonts/grad1.tif"
  start_x 1280x720
  export XDG_RUNTIME_DIR="$work/run"
  weston --backend=x11-backend.so --width=1280 --height=720 --socket=zt-wayland --idle-time=0 \
    >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    [ -S "$work/run/zt-wayland" ] && break
    sleep 0.1
  done
  [ -S "$work/run/zt-wayland" ] || fail "weston did not start"
  (cd "$work/scene" && SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=zt-wayland exec "$exe") 2>"$work/stderr" &
  intro_pid=$!
  # No X window to wait for: wait until the output shows the frame's orange top and a black bar.
  for _ in $(seq 80); do
    sleep 0.25
    import -window root "$work/shot.png"
    read -r r g b <<<"$(pixel 640 5)"
    read -r br bg bb <<<"$(pixel 20 360)"
    [ "$r" -gt 200 ] && [ "$b" -lt 60 ] && [ $((br + bg + bb)) -lt 30 ] && break
  done
  sleep 0.5
  import -window root "$work/shot.png"
  for x in 20 158 1121 1260; do
    read -r r g b <<<"$(pixel $x 360)"
    [ "$r" -lt 10 ] && [ "$g" -lt 10 ] && [ "$b" -lt 10 ] || fail "no black bar at ($x, 360): $r $g $b"
  done
  read -r r g b <<<"$(pixel 162 2)"
  [ "$r" -gt 200 ] && [ "$b" -lt 60 ] || fail "top left corner of the frame is $r $g $b, not orange"
  read -r r g b <<<"$(pixel 1117 717)"
  [ "$b" -gt 200 ] && [ "$r" -lt 60 ] || fail "bottom right corner of the frame is $r $g $b, not blue"
  # Keys reach the compositor through its window.
  xdotool windowfocus --sync "$(xwininfo -root -tree | awk '/Weston Compositor/ {print $1; exit}')"
  sleep 0.3
  # On a loaded machine the compositor may hand the keyboard to the intro's surface late, and a key
  # pressed before that is lost: Escape is pressed again every two seconds until the intro ends.
  for _ in $(seq 10); do
    xdotool keydown Escape
    sleep 0.3
    xdotool keyup Escape
    for _ in $(seq 17); do
      kill -0 "$intro_pid" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  wait_for_exit 2
  [ "$rc" -eq 0 ] || fail "exit code $rc"
  ;;
sound_server)
  # On a real sound server (PulseAudio with a null sink, its own private instance): the sound the
  # intro plays, taken from the sink's monitor, is sample for sample what the recorder renders
  # for the same span, allowing only for when it starts.
  for tool in pulseaudio parecord perl; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  [ -x "$recorder" ] || fail "no recorder given"
  [ -f "$repo/fonts/selivorna-tumkari.xm" ] || { echo "skipped: no module"; exit 77; }
  mkdir -p "$work/scene/fonts" "$work/pulse" "$work/home"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/"
  export HOME="$work/home" PULSE_RUNTIME_PATH="$work/pulse" PULSE_STATE_PATH="$work/pulse"
  export PULSE_SERVER="unix:$work/pulse/native"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-null-sink sink_name=zt rate=44100 format=s16le channels=2" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    [ -S "$work/pulse/native" ] && break
    sleep 0.1
  done
  [ -S "$work/pulse/native" ] || fail "pulseaudio did not start"
  parecord --device=zt.monitor --format=s16le --rate=44100 --channels=2 --file-format=wav \
    "$work/heard.wav" &
  other_pid=$!
  start_x
  SDL_AUDIODRIVER=pulseaudio start_intro_in "$work/scene"
  sleep 6
  end_with_escape
  sleep 0.3
  kill -INT "$other_pid"
  wait "$other_pid" || true
  other_pid=
  (cd "$work/scene" && "$recorder" --frames 600 --wav "$work/rendered.wav") || fail "the recorder failed"
  perl "$(dirname "$0")/same_sound.pl" "$work/heard.wav" "$work/rendered.wav" 6 ||
    fail "the sound heard is not the sound rendered"
  ;;
sharp_on_a_large_screen)
  # 2560 x 1440: the frame is 1920 x 1440 from x 320, enlarged twice pixel for pixel and only the
  # last 1.2 times with filtering. A backdrop of single-pixel black and white squares then keeps
  # most of its screen pixels pure black or white; filtering the whole way turns them grey.
  mkdir -p "$work/scene/fonts"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  convert -size 800x600 pattern:gray50 -depth 8 -type TrueColor -compress none "$work/scene/fonts/grad1.tif"
  start_x 2560x1440
  start_intro_in "$work/scene"
  import -window root "$work/shot.png"
  for x in 100 2460; do
    read -r r g b <<<"$(pixel $x 720)"
    [ "$r" -lt 10 ] && [ "$g" -lt 10 ] && [ "$b" -lt 10 ] || fail "no black bar at ($x, 720): $r $g $b"
  done
  pure=$(convert "$work/shot.png" -crop 1920x1440+320+0 +repage -colorspace gray \
    \( -clone 0 -threshold 87.5% \) \( -clone 0 -negate -threshold 87.5% \) -delete 0 \
    -compose plus -composite -format '%[fx:int(100*mean)]' info:)
  [ "$pure" -ge 25 ] || fail "only $pure % of the frame's pixels are pure black or white: a soft picture"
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
  wait_for_window 'Zorva Telik' 20 || fail "no window titled Zorva Telik"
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
ends_on_signals)
  # Interrupt, termination and hang-up end the intro as Escape does, at once, with exit status
  # 128 + the signal's number (an exit, not a death by the signal), and take its window away.
  # perl (always there on Debian) tells an exit from a death, which the shell's wait does not.
  mkdir -p "$work/scene/fonts"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  start_x
  for sig in INT TERM HUP; do
    rm -f "$work/ended" "$work/ended.pid"
    (cd "$work/scene" && exec perl -e 'my $out = shift; my $pid = fork;
      if ($pid == 0) { exec @ARGV; exit 127 }
      open(my $f, ">", "$out.pid"); print $f $pid; close $f; waitpid($pid, 0);
      open($f, ">", "$out.tmp"); print $f (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8));
      close $f; rename("$out.tmp", $out)' "$work/ended" "$exe") 2>"$work/stderr" &
    intro_pid=$!
    wait_for_window 'Zorva Telik' 20 || fail "no window titled Zorva Telik"
    sleep 0.5
    kill -s "$sig" "$(cat "$work/ended.pid")"
    wait_for_exit 3
    want="exit $((128 + $(kill -l "$sig")))"
    [ "$(cat "$work/ended")" = "$want" ] || fail "SIG$sig: $(cat "$work/ended"), not $want"
    xwininfo -root -tree | grep -q '"Zorva Telik"' && fail "SIG$sig: the window is still there"
  done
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
  [ "$rc" -eq 1 ] || fail "exit code $rc, not 1 for a failed start"
  grep -qx 'hoyt: bi sakatlık var, kolon cd keyim yok' "$work/stderr" || fail "no service message on stderr"
  ;;
no_sound_output)
  # The display works (headless, named on purpose) but the sound output cannot be opened.
  unset DISPLAY WAYLAND_DISPLAY
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=no-such-output "$exe" 2>"$work/stderr" &
  intro_pid=$!
  wait_for_exit 20
  [ "$rc" -eq 1 ] || fail "exit code $rc, not 1 for a failed start"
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
  [ "$rc" -eq 1 ] || fail "exit code $rc, not 1 for a failed start"
  # The box is shown, and its words also go to standard error.
  grep -qx 'hoyt: bi sakatlık var, kolon cd keyim yok' "$work/stderr" || fail "no service message on stderr"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "ok: $case"
