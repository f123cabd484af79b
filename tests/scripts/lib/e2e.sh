# Shared pieces of the end-to-end scripts: a temporary run folder, the real program under Xvfb,
# screenshots of its window and key presses the way a person makes them. Source it with the
# build folder as $1:   . "$(dirname "$0")/lib/e2e.sh" "$1"
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
program="$build/msx"
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
python=/usr/bin/python3
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
name=$(basename "$0" .sh)

work=$(mktemp -d)
run="$work/run"
xvfb_pid="" msx_pid=""
e2e_cleanup() {
  [ -n "$msx_pid" ] && kill -KILL "$msx_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap e2e_cleanup EXIT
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

# Starts Xvfb and the program in the run folder and waits for its window ($geometry). In a
# sanitizer build the program's exit is not checked for leaks: the X11 and D-Bus libraries it
# loads keep allocations for the life of the process.
e2e_start() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  export DISPLAY=":$(cat "$work/display")"
  (cd "$run" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >"$work/msx.log" 2>&1) &
  msx_pid=$!
  geometry=""
  for _ in $(seq 100); do
    geometry=$(xwininfo -root -tree 2>/dev/null | awk '/"MSX"/ { print $(NF-1); exit }')
    [ -n "$geometry" ] && break
    kill -0 "$msx_pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  [ -n "$geometry" ] || fail "no MSX window appeared"
  xdotool search --name '^MSX$' windowfocus 2>/dev/null || true
}

# shot NAME: the window into $work/NAME.png. keep NAME: a copy in the build folder.
shot() { import -window root -crop "$geometry" +repage "$work/$1.png"; }
keep() { cp "$work/$1.png" "$build/${name}_$1.png"; }
# A press: down, a short hold, up, then a pause longer than the menus' 150 ms repeat.
key() { xdotool keydown "$1"; sleep 0.08; xdotool keyup "$1"; sleep 0.3; }
# look FILE CHECK...: the checks of lib/look.py ("menu", "emulation", "differs", ...).
look() { "$python" "$lib/look.py" "$@"; }
# await NAME CHECK...: shoots until the window passes the check (about 10 s), else fails.
await() {
  local shot_name=$1; shift
  for _ in $(seq 40); do
    kill -0 "$msx_pid" 2>/dev/null || fail "the program died waiting for: $*"
    shot "$shot_name"
    look "$work/$shot_name.png" "$@" && return 0
    sleep 0.25
  done
  keep "$shot_name"
  fail "the window never showed: $*"
}
# The main menu opens by itself at the first frame; this waits for it.
await_first_menu() {
  for _ in $(seq 60); do
    shot start
    look "$work/start.png" menu && return 0
    sleep 0.25
  done
  keep start
  fail "the main menu did not open at the first frame"
}
