#!/usr/bin/env bash
# End-to-end: starts the real program under Xvfb in a fresh run folder, waits for its window,
# takes screenshots, checks that they show a picture, and closes the program the way a window
# manager does (SIGTERM becomes SDL's quit event). The screenshots stay in the build folder as
# frontend_smoke_first.png and frontend_smoke.png.
. "$(dirname "$0")/lib/e2e.sh" "$1"
e2e_run_folder
e2e_start
echo "window: $geometry"

# First the splash screen, then the emulated machine's picture (C-BIOS's start screen): both
# must show something, and the second must differ from the first.
first="" done=""
for _ in $(seq 60); do
  shot shot
  colours=$(convert "$work/shot.png" -format '%k' info:)
  if [ "$colours" -ge 2 ]; then
    if [ -z "$first" ]; then
      first="$work/first.png"
      cp "$work/shot.png" "$first"
      echo "first picture: $colours colours"
    else
      pixels=$(differing "$first" "$work/shot.png")
      if [ "$pixels" -gt 1000 ]; then
        echo "emulated picture: $colours colours, $pixels pixels differ from the first"
        done=1
        break
      fi
    fi
  fi
  sleep 0.25
done
[ -n "$first" ] && keep first
cp "$work/shot.png" "$build/frontend_smoke.png"
[ -n "$first" ] || fail "the window stayed blank"
[ -n "$done" ] || fail "the picture never moved on from the first one"
alive

e2e_close
echo "exit status: $status"
