#!/usr/bin/env bash
# End-to-end: the real program under Xvfb with the demo cartridge as carta.rom, the way a
# first-time user meets it: the main menu at the first frame, "Back to MSX" (SELECT, Escape on
# the desktop), then the demo changing its screens every few seconds, up to its fourth picture. Keeps demo_e2e_menu.png
# and demo_e2e_screen_N.png in the build folder.
. "$(dirname "$0")/lib/e2e.sh" "$1"
demo="$build/demo/demo.rom"
[ -s "$demo" ] || fail "no demo cartridge at $demo"
e2e_run_folder
cp "$demo" "$run/carta.rom"
# A picture of the demo's own: not the menu, some detail, and not C-BIOS's start screen (its
# backdrop is the light blue 64, 96, 224).
e2e_checks <<'EOF'
from look import *
def demo(p, args):
    return emulation(p, args) and not near(p.px[5, 5], (64, 96, 224))
run({"demo": demo})
EOF
e2e_start

await_first_menu
keep start
key Escape
await running emulation
rm -f "$build"/demo_e2e_screen_*.png

# The demo shows each screen for four seconds: four different pictures must appear, none of
# them blank, within a minute; the watch ends at the fourth. Between two screens the demo
# blanks the display while it draws the next one: a picture counts once two shots in a row
# show it (within the 2 % of "differs"), so a blank or half-drawn screen is passed over.
distinct=()
n=0
for _ in $(seq 240); do
  alive
  n=$((n + 1))
  shot "screen_$n"
  if [ $n -gt 1 ] && look "$work/screen_$n.png" demo &&
    ! look "$work/screen_$n.png" differs "$work/screen_$((n - 1)).png"; then
    new=1
    for d in "${distinct[@]}"; do
      look "$work/screen_$n.png" differs "$work/$d.png" || { new=0; break; }
    done
    if [ $new = 1 ]; then
      distinct+=("screen_$n")
      keep "screen_$n"
      [ "${#distinct[@]}" -ge 4 ] && break
    fi
  fi
  sleep 0.25
done
echo "distinct pictures: ${#distinct[@]} (${distinct[*]})"
[ "${#distinct[@]}" -ge 4 ] || fail "the demo did not change its screens"
alive
echo "demo runs"
