#!/usr/bin/env bash
# The pacing benchmark: the program's own loop on the demo cartridge in a window under Xvfb
# (desktop build, the fps line on), PAL at 50 fps and NTSC at 60 fps, first with the sound off
# (the speed limit alone paces), then with the sound on SDL's dummy driver (whose pace the
# emulation then follows), each for 30 seconds after a 3-second warm-up; last, where openbox is
# installed, PAL full screen under it. Prints the frame rate over the run and the CPU use of the
# whole process in per cent of one core.
#   bench/pacing.sh [--seconds N] [--build DIR]      (default: 30 s, build folder "build")
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=30
dir=build
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --build) dir=$2; shift 2 ;;
    *) echo "usage: bench/pacing.sh [--seconds N] [--build DIR]" >&2; exit 2 ;;
  esac
done
./scripts/build.sh "$dir" --target msx-pacing-bench --target demo >/dev/null
B=$PWD/$dir
work=$(mktemp -d)
xvfb_pid="" wm_pid=""
trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
./scripts/prepare_run.sh "$dir" "$work/run" >/dev/null
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
cd "$work/run"
run() {
  printf '%-22s ' "$1"
  shift
  env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$B/tools/pacing-bench/msx-pacing-bench" --seconds "$seconds" "$@"
}
run "PAL, silent" --silent
run "NTSC, silent" --ntsc --silent
run "PAL, sound (dummy)"
run "NTSC, sound (dummy)" --ntsc
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
  run "PAL, silent, full" --silent --full-screen
fi
