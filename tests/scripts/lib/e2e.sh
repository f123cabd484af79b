# Shared pieces of the end-to-end scripts: a temporary run folder, the real program under Xvfb,
# screenshots of its window and key presses the way a person makes them. Source it with the
# build folder as $1:   . "$(dirname "$0")/lib/e2e.sh" "$1"
set -Eeuo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
program="$build/msx"
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
python=/usr/bin/python3
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
name=$(basename "$0" .sh)

work=$(mktemp -d)
run="$work/run"
xvfb_pid="" msx_pid="" wm_pid=""
e2e_cleanup() {
  [ -n "$msx_pid" ] && kill -KILL "$msx_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap e2e_cleanup EXIT
# A command failing under set -e says which one it was.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" ended with status $?"' ERR
fail() { echo "FAIL: $*"; [ -f "$work/msx.log" ] && sed 's/^/msx: /' "$work/msx.log" | tail -20; exit 1; }

# The run folder: per-game folders, the C-BIOS system ROMs of every model, and the images, help
# text and keyboard skins the build made.
e2e_run_folder() {
  mkdir -p "$run"/{save,kbd,joy,cht,set,txt,scr,roms,disk}
  local cbios=/usr/share/cbios
  cp "$cbios/cbios_main_msx1.rom" "$run/msx.rom"
  cp "$cbios/cbios_main_msx2.rom" "$run/msx2.rom"
  cp "$cbios/cbios_main_msx2+.rom" "$run/msx2p.rom"
  cp "$cbios/cbios_sub.rom" "$run/msx2ext.rom"
  cp "$cbios/cbios_sub.rom" "$run/msx2pext.rom"
  cp "$build"/assets/*.png "$run/"
  local extra
  for extra in help.txt graphics; do
    [ -e "$build/assets/$extra" ] && cp -r "$build/assets/$extra" "$run/"
  done
  return 0
}

# e2e_xvfb: a display of its own; Xvfb picks a free number and writes it to fd 3. -noreset:
# when the program (the only client) ends, the server stays up for the key-up that follows.
e2e_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  export DISPLAY=":$(cat "$work/display")"
}

# e2e_window_manager: a window manager on the display (openbox), for what only a desktop does
# with a window: full screen. Waits until it has taken the screen over.
e2e_window_manager() {
  command -v openbox >/dev/null || fail "needs openbox"
  openbox >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  fail "the window manager did not start"
}

# e2e_await_window TITLE: waits up to 30 s for the program's window of that title to be shown,
# sets $geometry to its size and its place on the screen (under a window manager it sits in a
# frame, and only the absolute position is its own) and focuses it. Either query may fail while
# windows come and go (a window manager's start); then it is asked again.
e2e_await_window() {
  geometry=""
  local wid
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null) || wid=
    wid=${wid%%$'\n'*}
    if [ -n "$wid" ]; then
      geometry=$(xwininfo -id "$wid" 2>/dev/null | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { if (w != "") print w "x" h "+" x "+" y }') || geometry=
    fi
    [ -n "$geometry" ] && break
    kill -0 "$msx_pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  [ -n "$geometry" ] || fail "no window titled \"$1\" appeared"
  xdotool windowfocus "$wid" 2>/dev/null || true
}

# e2e_hotkey_state FILE: saves a state with the save hotkey (LTRIGGER+B: Tab with left Alt) and
# waits until FILE holds it.
e2e_hotkey_state() {
  rm -f "$1"
  xdotool keydown Tab; sleep 0.1; xdotool key Alt_L; sleep 0.1; xdotool keyup Tab
  for _ in $(seq 50); do [ -s "$1" ] && break; sleep 0.1; done
  [ -s "$1" ] || fail "the save hotkey wrote no state"
  sleep 0.3
}

# e2e_launch: the program in the run folder (its output added to $work/msx.log); waits for its
# window ($geometry) and focuses it. In a sanitizer build the program's exit is not checked for
# leaks: the X11 and D-Bus libraries it loads keep allocations for the life of the process.
# The sound goes to SDL's dummy driver, or with $e2e_sound_file set to SDL's disk driver, which
# writes it there (raw 16-bit stereo) as the device plays it.
e2e_sound_file=""
e2e_launch() {
  local audio=(SDL_AUDIODRIVER=dummy)
  [ -n "$e2e_sound_file" ] && audio=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$e2e_sound_file")
  (cd "$run" && exec env -u SDL_VIDEODRIVER "${audio[@]}" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >>"$work/msx.log" 2>&1) &
  msx_pid=$!
  e2e_await_window MSX
}

# e2e_start: Xvfb, then the program.
e2e_start() {
  e2e_xvfb
  e2e_launch
}

# e2e_wait_end: waits up to 5 s for the program to end. Returns 1 if it still runs; else its
# exit status is in $status and $msx_pid is cleared.
e2e_wait_end() {
  status=""
  for _ in $(seq 50); do
    if ! kill -0 "$msx_pid" 2>/dev/null; then
      wait "$msx_pid" && status=0 || status=$?
      msx_pid=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# e2e_close: closes the program the way a window manager does (SIGTERM becomes SDL's quit
# event); it must end with status 0.
e2e_close() {
  kill -TERM "$msx_pid"
  e2e_wait_end || fail "the program did not close"
  [ "$status" -eq 0 ] || fail "exit status $status"
}

alive() { kill -0 "$msx_pid" 2>/dev/null || fail "the program died"; }

# e2e_assemble FILE: the Z80 source on standard input, assembled with Debian's z80asm into FILE.
e2e_assemble() {
  command -v z80asm >/dev/null || fail "needs Debian's z80asm"
  local source
  source="$work/$(basename "$1" .rom).asm"
  cat >"$source"
  z80asm -o "$1" "$source" || fail "the cartridge does not assemble"
}

# shot NAME: the window into $work/NAME.png. keep NAME: a copy in the build folder as
# ${name}_NAME.png ($name: the script's, unless it sets another).
shot() { import -window root -crop "$geometry" +repage "$work/$1.png"; }
keep() { cp "$work/$1.png" "$build/${name}_$1.png"; }
# press KEY: down, a short hold, up. key KEY...: a press of each, every one followed by a pause
# longer than the menus' 150 ms repeat. key_times KEY N: N of them.
press() { xdotool keydown "$1"; sleep 0.08; xdotool keyup "$1"; }
key() {
  local k
  for k in "$@"; do
    press "$k"
    sleep 0.3
  done
}
key_times() { for _ in $(seq "$2"); do key "$1"; done; }
# look FILE CHECK...: the checks of lib/look.py ("menu", "cursor", "emulation", "differs", ...)
# and the script's own (e2e_checks).
checks="$lib/look.py"
look() { PYTHONPATH="$lib" "$python" "$checks" "$@"; }
# e2e_checks: the script's own checks, Python on standard input that imports lib/look.py.
e2e_checks() {
  checks="$work/checks.py"
  cat >"$checks"
}
# await NAME CHECK...: shoots until the window passes the check (about 30 s: sanitizer builds on
# a busy machine are slow), else fails.
await() {
  local shot_name=$1; shift
  for _ in $(seq 120); do
    kill -0 "$msx_pid" 2>/dev/null || fail "the program died waiting for: $*"
    shot "$shot_name"
    look "$work/$shot_name.png" "$@" >/dev/null && return 0
    sleep 0.25
  done
  keep "$shot_name"
  fail "the window never showed: $*"
}
# await_with NAME COMMAND...: shoots NAME until COMMAND succeeds (a check of the script's own
# that reads $work/NAME.png), for about 20 s, else fails.
await_with() {
  local shot_name=$1; shift
  for _ in $(seq 80); do
    kill -0 "$msx_pid" 2>/dev/null || fail "the program died waiting for: $*"
    shot "$shot_name"
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  keep "$shot_name"
  "$@" || true
  fail "the window never showed: $*"
}
# key_then_change KEY NAME: a press of KEY, then waits until the window differs from what it
# showed before the press (a menu or the keyboard opening, a screen redrawn).
key_then_change() {
  shot before_key
  key "$1"
  await "$2" changed "$work/before_key.png"
}
# await_steady NAME [CHECK...]: waits until two shots a quarter of a second apart are the same
# picture (and pass the check): the emulated machine has finished drawing its screen.
await_steady() {
  local shot_name=$1; shift
  rm -f "$work/$shot_name.prev.png"
  for _ in $(seq 80); do
    kill -0 "$msx_pid" 2>/dev/null || fail "the program died waiting for a steady picture"
    shot "$shot_name"
    if [ $# = 0 ] || look "$work/$shot_name.png" "$@" >/dev/null; then
      [ -f "$work/$shot_name.prev.png" ] &&
        [ "$(differing "$work/$shot_name.png" "$work/$shot_name.prev.png")" = 0 ] && return 0
      cp "$work/$shot_name.png" "$work/$shot_name.prev.png"
    else
      rm -f "$work/$shot_name.prev.png"
    fi
    sleep 0.25
  done
  keep "$shot_name"
  fail "the picture never settled${1:+ on: $*}"
}
# holds NAME CHECK...: the check passes on every shot for about a second (something that must
# not happen does not).
holds() {
  local shot_name=$1; shift
  for _ in 1 2 3 4 5; do
    alive
    shot "$shot_name"
    look "$work/$shot_name.png" "$@" >/dev/null || { keep "$shot_name"; fail "the window stopped showing: $*"; }
    sleep 0.25
  done
}
# await_file FILE [TEXT]: waits about 10 s for FILE to exist with something in it (with TEXT
# as its whole content, when given).
await_file() {
  for _ in $(seq 40); do
    if [ -s "$1" ] && { [ $# = 1 ] || [ "$(cat "$1")" = "$2" ]; }; then return 0; fi
    sleep 0.25
  done
  fail "$1 holds '$(cat "$1" 2>/dev/null || true)'${2:+, not '$2'}"
}
# press_until KEY CHECK...: presses KEY until the window passes the check. A press that a menu
# takes as its 150 ms repeat (when the program is slow to read two presses) is made again.
press_until() {
  local k=$1; shift
  for _ in $(seq 25); do
    shot moving
    look "$work/moving.png" "$@" >/dev/null && return 0
    key "$k"
  done
  keep moving
  fail "pressing $k never gave: $*"
}
# differing A B [FUZZ]: how many pixels of two pictures differ (beyond FUZZ, ImageMagick's).
differing() {
  (compare -metric AE -fuzz "${3:-0%}" "$1" "$2" null: 2>&1 || true) | grep -oE '^[0-9]+' || echo 0
}
# The main menu opens by itself at the first frame; this waits for it (up to a minute: the
# splash, the audio device's start and a sanitizer build on a busy machine all come first).
await_first_menu() {
  for _ in $(seq 240); do
    shot start
    look "$work/start.png" menu && return 0
    sleep 0.25
  done
  keep start
  fail "the main menu did not open at the first frame"
}
