#!/usr/bin/env bash
# End-to-end: starts the real program under Xvfb in a fresh run folder, waits for its window,
# takes screenshots, checks that they show a picture, and closes the program the way a window
# manager does (SIGTERM becomes SDL's quit event). The screenshots stay in the build folder as
# frontend_smoke_first.png and frontend_smoke.png.
set -euo pipefail
build=$(cd "${1:?usage: frontend_smoke.sh BUILD_DIR}" && pwd)
program="$build/msx"
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

work=$(mktemp -d)
xvfb_pid="" msx_pid=""
cleanup() {
  [ -n "$msx_pid" ] && kill -KILL "$msx_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The run folder: C-BIOS as the MSX2 system ROMs, the built images, the per-game folders.
run="$work/run"
mkdir -p "$run"/{save,kbd,joy,cht,set,txt,scr,roms,disk}
cp /usr/share/cbios/cbios_main_msx2.rom "$run/msx2.rom"
cp /usr/share/cbios/cbios_sub.rom "$run/msx2ext.rom"
cp "$build"/assets/*.png "$run/"
cp -r "$build/assets/graphics" "$run/"

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

(cd "$run" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >"$work/msx.log" 2>&1) &
msx_pid=$!

geometry=""
for _ in $(seq 100); do
  geometry=$(xwininfo -root -tree 2>/dev/null | awk '/"MSX"/ { print $(NF-1); exit }')
  [ -n "$geometry" ] && break
  kill -0 "$msx_pid" 2>/dev/null || { echo "the program ended early"; cat "$work/msx.log"; exit 1; }
  sleep 0.1
done
[ -n "$geometry" ] || { echo "no MSX window appeared"; exit 1; }
echo "window: $geometry"

# First the splash screen, then the emulated machine's picture (C-BIOS's start screen): both
# must show something, and the second must differ from the first.
shot() { import -window root -crop "$geometry" +repage "$1"; convert "$1" -format '%k' info:; }
first="" done=""
for _ in $(seq 60); do
  colours=$(shot "$work/shot.png")
  if [ "$colours" -ge 2 ]; then
    if [ -z "$first" ]; then
      first="$work/first.png"
      cp "$work/shot.png" "$first"
      echo "first picture: $colours colours"
    else
      differing=$( (compare -metric AE "$first" "$work/shot.png" null: 2>&1 || true) | grep -oE '^[0-9]+' || true)
      if [ "${differing:-0}" -gt 1000 ]; then
        echo "emulated picture: $colours colours, $differing pixels differ from the first"
        done=1
        break
      fi
    fi
  fi
  sleep 0.25
done
[ -n "$first" ] && cp "$first" "$build/frontend_smoke_first.png"
cp "$work/shot.png" "$build/frontend_smoke.png"
[ -n "$first" ] || { echo "the window stayed blank"; exit 1; }
[ -n "$done" ] || { echo "the picture never moved on from the first one"; cat "$work/msx.log"; exit 1; }
kill -0 "$msx_pid" 2>/dev/null || { echo "the program died"; cat "$work/msx.log"; exit 1; }

kill -TERM "$msx_pid"
status=""
for _ in $(seq 50); do
  if ! kill -0 "$msx_pid" 2>/dev/null; then
    wait "$msx_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || { echo "the program did not close"; exit 1; }
msx_pid=""
echo "exit status: $status"
[ "$status" -eq 0 ] || { cat "$work/msx.log"; exit 1; }
