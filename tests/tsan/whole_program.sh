#!/usr/bin/env bash
# The whole program under ThreadSanitizer for 30 seconds (test.sh runs it on the build-tsan
# folder): the demo cartridge playing its PSG, SCC and FM music through SDL's disk audio
# driver under Xvfb, driven a little: out of the main menu, into it and back again, the FM-PAC
# and the sound volume changed in the settings while the music plays around them. The audio
# thread shares nothing with the emulation but the sound ring's atomics, so any report fails.
#   tests/tsan/whole_program.sh BUILD_DIR   (a build configured with -DMSX_TSAN=ON)
. "$(dirname "$0")/../scripts/lib/e2e.sh" "$1"
name=tsan_whole_program
demo="$build/demo/demo.rom"
[ -s "$demo" ] || fail "no demo cartridge at $demo"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$(cd "$(dirname "$0")" && pwd)/suppressions.txt ${TSAN_OPTIONS:-}"
e2e_run_folder
cp "$demo" "$run/carta.rom"
e2e_sound_file="$work/device.raw"
e2e_checks <<'EOF'
from look import *
run({
    "no_message": lambda p, args: p.count(YELLOW, 50, 175, 240, 185) < p.area(30),
    # the settings menu's cyan cursor on the line at y
    "line": lambda p, args: p.count(CYAN, 50, int(args[0]), 110, int(args[0]) + 10) > p.area(20),
})
EOF
started=$SECONDS
e2e_start
await_first_menu
key Escape
await music emulation
sleep 6 # the music plays
alive
# Into the main menu and out again, twice (the device paused and resumed).
for _ in 1 2; do
  key Escape
  await menu_again menu
  key Escape
  await music_again emulation
  sleep 3 # the music plays
  alive
done
# The settings: FM-PAC on, the sound volume up, saved (applied), then back to the music.
key Escape
await menu_settings menu
key_then_change Tab settings
press_until Down line 25 # "Music FM-PAC": the menu takes keys
key Right Down Down Right Right
key_times Down 11 # "Save settings", below "Mapper"
press Control_L
await_file "$run/set/carta.set"
for _ in $(seq 40); do grep -qx 'msx_use_2413=1' "$run/set/carta.set" && break; sleep 0.25; done
# "File saved !" (yellow at (50, 175)) stays a second; the menus take no key meanwhile.
await saved_gone no_message
key Escape Shift_L
await music_fm emulation
while [ $((SECONDS - started)) -lt 30 ]; do
  sleep 1
  alive
done
e2e_close
grep -q ThreadSanitizer "$work/msx.log" && fail "ThreadSanitizer reported"
grep -qx 'msx_use_2413=1' "$run/set/carta.set" || fail "the settings were not changed"
[ -s "$work/device.raw" ] || fail "no sound was played"
echo "30 seconds under ThreadSanitizer: clean ($(stat -c %s "$work/device.raw") bytes of sound)"
