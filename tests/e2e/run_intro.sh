#!/usr/bin/env bash
# Starts the intro as a user would and checks what it shows, what it says and its exit code.
# Usage: run_intro.sh EXECUTABLE CASE [RECORDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The session a process of this case belongs to, from /proc (the case needs no ps).
session_of() {
  local s
  s=$(<"/proc/$1/stat") 2>/dev/null || return 1
  s=${s##*) }
  read -r _ _ _ s _ <<<"$s"
  echo "$s"
}
# Each case is a session of its own, so that everything it starts, and everything those start,
# can be found again and ended with it.
[ "$(session_of $$)" = $$ ] || exec setsid -w "$0" "$@"

exe=$1
case=$2
recorder=${3:-}

for tool in Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
# Should the case itself be killed outright (a test's timeout kills with no chance to clean up),
# a keeper outside the session ends the session's processes once the case is gone.
setsid -f perl "$here/end_session.pl" --after $$ $$ "$work" </dev/null >/dev/null 2>&1
xvfb_pid=
intro_pid=
wm_pid=
bus_pid=
other_pid=

# True while process $1 runs in this case's session (not ended, not a number used again).
ours() { [ -n "$1" ] && [ "$(session_of "$1" 2>/dev/null)" = $$ ] && [ "$(state_of "$1")" != Z ]; }
state_of() {
  local s
  { s=$(<"/proc/$1/stat"); } 2>/dev/null || return 0
  s=${s##*) }
  echo "${s%% *}"
}

# Asks the processes given to end, waits up to $1 seconds, then kills those still there.
end_processes() {
  local limit=$1 pid left
  shift
  for pid in "$@"; do ours "$pid" && kill -TERM "$pid" 2>/dev/null; done
  for _ in $(seq $((limit * 10))); do
    left=
    for pid in "$@"; do ours "$pid" && left=1; done
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  for pid in "$@"; do ours "$pid" && kill -KILL "$pid" 2>/dev/null; done
  return 0
}

cleanup() {
  trap '' INT TERM HUP
  end_processes 5 $intro_pid $other_pid
  # A compositor whose X server has gone spins instead of ending: it ends before the server.
  end_processes 5 $wm_pid
  end_processes 3 $bus_pid
  end_processes 5 $xvfb_pid
  perl "$here/end_session.pl" $$ "$work"  # whatever those started, and the work folder
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

fail() {
  set +e +o pipefail  # what follows only reports: each part says what it can
  echo "FAIL: $*"
  [ -f "$work/stderr" ] && sed 's/^/  stderr: /' "$work/stderr"
  [ -s "$work/xvfb.log" ] && tail -n 5 "$work/xvfb.log" | sed 's/^/  X server: /'
  if [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ]; then
    xwininfo -root -tree 2>&1 | grep -E '^ +0x[0-9a-f]+ "' | head -n 8 | sed 's/^ */  window: /'
    local id
    id=$(window_id 'Zorva Telik')
    [ -n "$id" ] && xwininfo -id "$id" 2>&1 | grep -E 'Map State|geometry' | sed 's/^ */  intro window: /'
    id=$(window_id xmessage)
    [ -n "$id" ] && { xwininfo -id "$id" | grep -E 'Map State'; xprop -id "$id" WM_STATE; } 2>&1 |
      sed 's/^ */  other window: /'
  fi
  [ -s "$work/wm.log" ] && grep -v '^$' "$work/wm.log" | tail -n 20 | sed 's/^/  window manager: /'
  # Where the intro's and the window manager's main threads wait, should one be stuck.
  local pid
  for pid in $intro_pid $wm_pid $xvfb_pid; do
    [ -r "/proc/$pid/wchan" ] && echo "  waits: $(<"/proc/$pid/comm") in $(<"/proc/$pid/wchan")," \
      "children: $(ps -o comm= --ppid "$pid" | tr '\n' ' ')"
  done 2>/dev/null
  exit 1
}

# Milliseconds on a steady count, for time limits that hold however slowly each try runs.
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# Runs the command given until it succeeds, every 0.1 s for up to $1 seconds; false if it never did.
wait_until() {
  local limit=$(($(now_ms) + $1 * 1000))
  shift
  while ! "$@"; do
    [ "$(now_ms)" -lt "$limit" ] || return 1
    sleep 0.1
  done
}

# The intro has ended although the case did not end it: fails with what it said.
intro_gone() { [ -n "$intro_pid" ] && ! ours "$intro_pid"; }

# A virtual X server with a screen of $1 (default 800x600) on a free display number, told back
# through a file descriptor. It runs no window manager. It never resets: by default a server
# starts over whenever its last client goes (each probe of this script is one), and a client
# connecting meanwhile is refused, which on a loaded machine made a window manager or the intro
# fail to start. A server that does not answer its first client is replaced, twice at most.
start_x() {
  local n try
  for try in 1 2 3; do
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp -noreset 3>"$work/display" \
      >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until 30 test -s "$work/display" || fail "Xvfb did not start"
    n=$(head -n1 "$work/display")
    # The number and the socket's inode, for the sweep, should the server die without removing it:
    # a socket of that name with another inode is a later server's.
    echo "$n $(stat -c %i "/tmp/.X11-unix/X$n" 2>/dev/null)" >>"$work/displays"
    DISPLAY=":$n"
    export DISPLAY
    wait_until 20 x_answers && return 0
    echo "the X server on :$n (try $try) does not answer: $(tail -n 3 "$work/xvfb.log")"
    end_processes 5 "$xvfb_pid"
  done
  fail "no X server answered"
}
x_answers() { xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; }

# Waits up to $1 seconds for the intro to end; sets rc to its exit code.
wait_for_exit() {
  wait_until "$1" intro_gone || fail "still running after $1 s"
  rc=0
  wait "$intro_pid" || rc=$?
  intro_pid=
}

# Fails if the intro has ended before the case ended it.
intro_still_running() { intro_gone && fail "the intro ended by itself"; return 0; }

# Waits up to $2 seconds for a top-level window titled $1 and prints its id. Message boxes name
# themselves in UTF-8 only, which xdotool's search does not read, so the tree is searched.
window_id() { xwininfo -root -tree 2>/dev/null | awk -v t=" \"$1\": " 'index($0, t) {print $1; exit}'; }
has_window() { intro_still_running && [ -n "$(window_id "$1")" ]; }
find_window() { wait_until "$2" has_window "$1" && window_id "$1"; }

# Waits up to $2 seconds for a window named exactly $1.
wait_for_window() { wait_until "$2" has_window "$1"; }

# Starts the intro in the folder $1 and waits for its display window.
start_intro_in() {
  (cd "$1" && exec "$exe") 2>"$work/stderr" &
  intro_pid=$!
  wait_for_window 'Zorva Telik' 30 || fail "no window titled Zorva Telik"
}

# Holds Escape for a few frames; the intro must end with exit code 0.
end_with_escape() {
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
  wait_for_exit 20
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}

# The red, green and blue of the screenshot's pixel at (x, y), in 0 to 255.
pixel() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:; }

# Whether the screenshot's pixel ($1, $2) is $3: black, white, not-white, orange (the test
# backdrop's top), blue (its bottom), green (the other window) or not-green. Otherwise sets why.
is() {
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  case "$3" in
  black) [ "$r" -lt 10 ] && [ "$g" -lt 10 ] && [ "$b" -lt 10 ] ;;
  white) [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ] ;;
  not-white) ! { [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ]; } ;;
  orange) [ "$r" -gt 200 ] && [ "$b" -lt 60 ] ;;
  blue) [ "$b" -gt 200 ] && [ "$r" -lt 60 ] ;;
  green) [ "$r" -lt 60 ] && [ "$g" -gt 200 ] && [ "$b" -lt 60 ] ;;
  not-green) [ "$g" -lt 200 ] ;;
  esac || { why="($1, $2) is $r $g $b, not $3"; return 1; }
}

# Whether a fresh screenshot shows every "X Y COLOUR" given; otherwise sets why.
shows() {
  local spec
  intro_still_running
  import -window root "$work/shot.png" 2>/dev/null || { why="no screenshot"; return 1; }
  for spec in "$@"; do
    # shellcheck disable=SC2086
    is $spec || return 1
  done
}

# Takes screenshots for up to $1 seconds until one shows every "X Y COLOUR" given; fails with $2
# and what was last seen otherwise. The screenshot that passed stays in shot.png.
screen_shows() {
  local limit=$1 what=$2
  shift 2
  why=
  wait_until "$limit" shows "$@" || fail "$what: $why"
}

# Starts the window manager $1 on the virtual screen and waits until it has announced itself.
start_window_manager() {
  case "$1" in
  # Openbox announces itself on the root window early in its start, and a window mapped from then
  # until its start is over may never be managed (seen on a fresh machine: the window stayed
  # unmapped, and so did every later one). It runs its start-up command at the end of its start:
  # that says it is ready. It also logs what it manages, for a failure to show.
  openbox)
    rm -f "$work/wm-ready"
    openbox --sm-disable --debug --startup "touch $work/wm-ready" >"$work/wm.log" 2>&1 &
    ;;
  xfwm4)
    # xfwm4 reads its settings over a session bus: a private one, ended with the case.
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
    bus_pid=$!
    wait_until 30 test -S "$work/bus" || fail "the session bus did not start"
    xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 &
    ;;
  esac
  wm_pid=$!
  wait_until 60 wm_announced "$1" || fail "$1 did not start: $(tail -n 5 "$work/wm.log")"
}
wm_announced() {
  ours "$wm_pid" || fail "$1 ended at its start: $(tail -n 5 "$work/wm.log")"
  [ "$1" != openbox ] || [ -e "$work/wm-ready" ] || return 1
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# The name of the window that has the keyboard focus.
focused() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
focus_is() { [ "$(focused)" = "$1" ]; }

# Alt-tab as a hand does it: Alt held, Tab tapped, Alt let go. Then waits up to 20 s for the focus
# to reach the window named $1; fails with $2 if it does not.
alt_tab() {
  xdotool keydown alt
  sleep 0.05
  xdotool key Tab
  sleep 0.3
  xdotool keyup alt
  wait_until 20 focus_is "$1" || fail "$2: alt-tab left the focus on $(focused)"
}

repo=$(cd "$here/../.." && pwd)
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# Nothing reaches for the user's desktop: no session bus but the case's own (and no bus started on
# demand for a missing one), no accessibility bus, runtime files in the work folder.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" NO_AT_BRIDGE=1 XDG_RUNTIME_DIR="$work/run"
mkdir -p "$work/run"
chmod 700 "$work/run"

# A scene folder with the shipped module, so that no "music missing" box stops the start, and a
# backdrop from orange at the top to blue at the bottom; with "pointer", a white disc as the pointer.
make_scene() {
  mkdir -p "$work/scene/fonts"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  convert -size 800x600 gradient:'#ff4000-#0040ff' -depth 8 -compress none "$work/scene/fonts/grad1.tif"
  if [ "${1:-}" = pointer ]; then
    convert -size 64x64 xc:black -fill white -draw 'circle 32,32 32,8' -depth 8 "$work/scene/fonts/sup4.tif"
  fi
}

# The window with the keyboard focus is the X window $1 (as a number in any base xdotool reads).
focused_window_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]; }

# Whether the sink's monitor has given at least 6.5 s of sound (from its first sound on).
heard_enough() { intro_still_running && perl "$here/same_sound.pl" --heard "$work/heard.wav" 6.5; }

# Whether a screenshot's frame (1920 x 1440 from x 320) keeps at least a quarter of its pixels pure
# black or white; sets pure to the share in per cent.
sharp_frame() {
  intro_still_running
  import -window root "$work/shot.png" 2>/dev/null || return 1
  pure=$(convert "$work/shot.png" -crop 1920x1440+320+0 +repage -colorspace gray \
    \( -clone 0 -threshold 87.5% \) \( -clone 0 -negate -threshold 87.5% \) -delete 0 \
    -compose plus -composite -format '%[fx:int(100*mean)]' info:)
  [ "${pure:-0}" -ge 25 ]
}

# Whether a screenshot of the 800 x 600 screen holds more than 100 colours; sets colours.
varied_picture() {
  intro_still_running
  import -window root "$work/shot.png" 2>/dev/null || return 1
  colours=$(convert "$work/shot.png" -crop 800x600+0+0 -format '%k' info:)
  [ "${colours:-0}" -gt 100 ]
}

case "$case" in
draws_and_ends_on_escape)
  make_scene pointer
  start_x
  start_intro_in "$work/scene"
  screen_shows 30 "the backdrop and the pointer" "400 10 orange" "400 590 blue" "300 480 white"
  end_with_escape
  ;;
fills_a_wider_screen)
  # On a 1280 x 720 screen without an 800 x 600 mode the frame fills the height, 4:3, with black
  # bars at the sides: 960 x 720 from x 160.
  make_scene
  start_x 1280x720
  start_intro_in "$work/scene"
  screen_shows 30 "the frame between bars" "20 360 black" "1260 360 black" "170 5 orange" "1110 715 blue"
  end_with_escape
  ;;
alt_tab_openbox | alt_tab_xfwm4)
  # Under a window manager, with the hidden pointer first where the switcher shows (the screen's
  # centre) and then elsewhere: alt-tab gives the other window the focus and shows it, alt-tab
  # back brings the intro's drawing and its pointer back, and Escape ends it.
  wm=${case#alt_tab_}
  command -v "$wm" >/dev/null || { echo "skipped: $wm is not installed"; exit 77; }
  make_scene pointer
  start_x 1024x768  # the frame fills it at 1.28 times
  start_window_manager "$wm"
  xmessage -geometry 300x100+50+50 -bg green other &
  other_pid=$!
  wait_until 30 has_window xmessage || fail "no other window"
  xdotool mousemove 512 384
  start_intro_in "$work/scene"
  wait_until 30 focus_is "Zorva Telik" || fail "$wm: the intro did not get the focus but $(focused)"
  # The pointer starts at (300, 480) in the frame.
  screen_shows 30 "full screen" "200 100 not-green" "1020 4 orange" "384 614 white"
  for at in centre elsewhere; do
    alt_tab xmessage "$wm, pointer at the $at"
    screen_shows 20 "$wm, pointer at the $at: the other window is hidden" "200 100 green"
    alt_tab "Zorva Telik" "$wm, pointer at the $at: alt-tab back"
    if [ "$at" = centre ]; then
      # Moved by (0, -100): (300, 380) in the frame.
      xdotool mousemove_relative -- 0 -100
      screen_shows 20 "$wm: the pointer after alt-tab back" "384 486 white" "384 614 not-white"
      # To the screen's (300, 200), (-212, -84) from its centre: (88, 296) in the frame.
      xdotool mousemove 300 200
      screen_shows 20 "$wm: the pointer moved again" "113 379 white" "384 486 not-white"
    else
      screen_shows 20 "$wm: the pointer after the second alt-tab back" "113 379 white"
    fi
  done
  end_with_escape
  ;;
wayland_bars)
  # On a Wayland compositor (weston, shown in a window of the virtual X server) with a 16:9
  # output of 1280 x 720: the frame is 960 x 720 from x 160, with black bars at the sides.
  command -v weston >/dev/null || { echo "skipped: weston is not installed"; exit 77; }
  make_scene
  start_x 1280x720
  weston --backend=x11-backend.so --width=1280 --height=720 --socket=zt-wayland --idle-time=0 \
    >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_until 30 test -S "$work/run/zt-wayland" || fail "weston did not start"
  (cd "$work/scene" && SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=zt-wayland exec "$exe") 2>"$work/stderr" &
  intro_pid=$!
  # No X window to wait for: the output shows the frame and its bars once the intro draws.
  screen_shows 60 "the frame between bars" "20 360 black" "158 360 black" "1121 360 black" \
    "1260 360 black" "162 2 orange" "1117 717 blue"
  # Keys reach the compositor through its window.
  weston_window=$(xwininfo -root -tree | awk '/Weston Compositor/ {print $1; exit}')
  [ -n "$weston_window" ] || fail "no window of the compositor"
  xdotool windowfocus "$weston_window"
  wait_until 20 focused_window_is "$weston_window" || fail "the compositor's window did not get the focus"
  # On a loaded machine the compositor may hand the keyboard to the intro's surface late, and a key
  # pressed before that is lost: a click on the frame activates the surface, and Escape is pressed
  # again every two seconds until the intro ends.
  for _ in $(seq 15); do
    xdotool mousemove 640 360 click 1
    xdotool keydown Escape
    sleep 0.3
    xdotool keyup Escape
    wait_until 2 intro_gone && break
  done
  wait_for_exit 5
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
  wait_until 30 test -S "$work/pulse/native" || fail "pulseaudio did not start"
  # A short latency, so that what the sink plays reaches the file while the intro still runs.
  parecord --device=zt.monitor --format=s16le --rate=44100 --channels=2 --file-format=wav \
    --latency-msec=50 "$work/heard.wav" &
  other_pid=$!
  start_x
  SDL_AUDIODRIVER=pulseaudio start_intro_in "$work/scene"
  # Escape only once the file holds the span compared, however slowly the machine runs.
  wait_until 60 heard_enough || fail "less than 6.5 s of the intro's sound were heard in 60 s"
  end_with_escape
  end_processes 5 "$other_pid"
  other_pid=
  (cd "$work/scene" && "$recorder" --frames 600 --wav "$work/rendered.wav") || fail "the recorder failed"
  perl "$here/same_sound.pl" "$work/heard.wav" "$work/rendered.wav" 6 ||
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
  wait_until 30 sharp_frame || fail "only $pure % of the frame's pixels are pure black or white: a soft picture"
  screen_shows 5 "the bars" "100 720 black" "2460 720 black"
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
  box=$(find_window 'lan!' 30) || fail "no message box about the music"
  xdotool windowfocus "$box"
  xdotool key Return
  wait_for_window 'Zorva Telik' 30 || fail "no window titled Zorva Telik"
  screen_shows 30 "the scene" "400 10 orange"
  end_with_escape
  ;;
shipped_scene)
  # The intro as shipped, started from the repository's root: a varied picture, then Escape.
  [ -d "$repo/fonts" ] || { echo "skipped: no fonts folder"; exit 77; }
  start_x
  start_intro_in "$repo"
  wait_until 30 varied_picture || fail "only $colours colours on the screen"
  end_with_escape
  ;;
ends_on_signals)
  # Interrupt, termination and hang-up end the intro as Escape does, at once, with exit status
  # 128 + the signal's number (an exit, not a death by the signal), and take its window away.
  # perl (always there on Debian) tells an exit from a death, which the shell's wait does not.
  mkdir -p "$work/scene/fonts"
  cp "$repo"/fonts/*.xm "$work/scene/fonts/" 2>/dev/null || true
  start_x
  # The handlers are in place before the window is made, so the window's coming is the cue.
  for sig in INT TERM HUP; do
    rm -f "$work/ended" "$work/ended.pid"
    (cd "$work/scene" && exec perl -e 'my $out = shift; my $pid = fork;
      if ($pid == 0) { exec @ARGV; exit 127 }
      open(my $f, ">", "$out.pid"); print $f $pid; close $f; waitpid($pid, 0);
      open($f, ">", "$out.tmp"); print $f (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8));
      close $f; rename("$out.tmp", $out)' "$work/ended" "$exe") 2>"$work/stderr" &
    intro_pid=$!
    wait_for_window 'Zorva Telik' 30 || fail "no window titled Zorva Telik"
    kill -s "$sig" "$(cat "$work/ended.pid")"
    wait_for_exit 20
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
    wait_until 30 varied_picture || fail "$how: the scene did not show"  # and its music plays
    if [ "$how" = server ]; then
      kill -KILL "$xvfb_pid"
    else
      xkill -id "$(xdotool search --name '^Zorva Telik$' | head -n1)" >/dev/null
    fi
    wait_for_exit 30
    [ "$rc" -eq 1 ] || fail "$how gone: exit code $rc, not 1"
    grep -q 'connection to the display was lost' "$work/stderr" || fail "$how gone: no reason on stderr"
    grep -qi 'terminate' "$work/stderr" && fail "$how gone: terminated"
    end_processes 5 "$xvfb_pid"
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
  grep -q '^Zorva Telik: no video output: no display server' "$work/stderr" || fail "no reason on stderr"
  ;;
no_sound_output)
  # The display works (headless, named on purpose) but the sound output cannot be opened.
  unset DISPLAY WAYLAND_DISPLAY
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=no-such-output "$exe" 2>"$work/stderr" &
  intro_pid=$!
  wait_for_exit 20
  [ "$rc" -eq 1 ] || fail "exit code $rc, not 1 for a failed start"
  grep -qx 'hoyt: bi sakatlık var, kolon cd keyim yok' "$work/stderr" || fail "no service message on stderr"
  grep -q '^Zorva Telik: no sound output: ' "$work/stderr" || fail "no reason on stderr"
  ;;
software_drawing_only)
  # Without accelerated drawing the service message comes as a box; OK ends the intro.
  start_x
  SDL_RENDER_DRIVER=software "$exe" 2>"$work/stderr" &
  intro_pid=$!
  box=$(find_window hoyt 30) || fail "no message box titled hoyt"
  xdotool search --name '^Zorva Telik$' >/dev/null && fail "the display opened"
  xdotool windowfocus "$box"
  xdotool key Return
  wait_for_exit 20
  [ "$rc" -eq 1 ] || fail "exit code $rc, not 1 for a failed start"
  # The box is shown, and its words also go to standard error, with the reason.
  grep -qx 'hoyt: bi sakatlık var, kolon cd keyim yok' "$work/stderr" || fail "no service message on stderr"
  grep -q '^Zorva Telik: no accelerated drawing: ' "$work/stderr" || fail "no reason on stderr"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "ok: $case"
