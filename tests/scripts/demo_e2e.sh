#!/usr/bin/env bash
# End-to-end: the real program under Xvfb with the demo cartridge as carta.rom, the way a
# first-time user meets it: the main menu at the first frame, "Back to MSX" (SELECT, Escape on
# the desktop), then the demo changing its screens every few seconds. Keeps demo_e2e_menu.png
# and demo_e2e_screen_N.png in the build folder.
. "$(dirname "$0")/lib/e2e.sh" "$1"
demo="$build/demo/demo.rom"
[ -s "$demo" ] || fail "no demo cartridge at $demo"
e2e_run_folder
cp "$demo" "$run/carta.rom"
e2e_start

await_first_menu
keep start
key Escape
await running emulation

# The demo shows each screen for four seconds: over 22 seconds at least four different
# pictures must appear, none of them blank.
distinct=()
for n in $(seq 1 11); do
  sleep 2
  # Between two screens the demo blanks the display while it draws the next one: a blank shot
  # is taken again a moment later.
  for _ in 1 2 3 4 5; do
    shot "screen_$n"
    look "$work/screen_$n.png" emulation && break
    sleep 0.3
  done
  look "$work/screen_$n.png" emulation || { keep "screen_$n"; fail "screen $n is not a picture"; }
  new=1
  for d in "${distinct[@]}"; do
    look "$work/screen_$n.png" differs "$work/$d.png" || { new=0; break; }
  done
  if [ $new = 1 ]; then
    distinct+=("screen_$n")
    keep "screen_$n"
  fi
done
echo "distinct pictures: ${#distinct[@]} (${distinct[*]})"
[ "${#distinct[@]}" -ge 4 ] || fail "the demo did not change its screens"
kill -0 "$msx_pid" 2>/dev/null || fail "the program ended"
echo "demo runs"
