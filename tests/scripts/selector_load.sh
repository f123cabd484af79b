#!/usr/bin/env bash
# End-to-end: the real program under Xvfb loads a cartridge from a zip archive and from a plain
# file through "Load Rom", and a disk image through "Load Disk 0", driven with desktop keys.
# Each load must show "File loaded !"; both cartridges must bring up the game's own screen
# instead of C-BIOS's. The screenshots stay in the build folder as selector_*.png.
. "$(dirname "$0")/lib/e2e.sh" "$1"
name=selector
source_dir=$(cd "$lib/../../.." && pwd)

# The run folder with the game as a plain file and inside an archive after a text file, and an
# empty 720 KB disk.
e2e_run_folder
game="$source_dir/tests/data/roms/msxgl-target-plain16k.rom"
cp "$game" "$run/roms/plain16k.rom"
"$python" - "$run/roms/zipped.zip" "$game" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("readme.txt", "The cartridge is the second entry.\n")
    z.write(sys.argv[2], "target.mx2")
EOF
mformat -C -f 720 -i "$run/disk/work.dsk" ::
# "Load Disk" needs a disk ROM: our boot ROM, as run.sh installs it.
cp "$build/src/storage/diskboot.rom" "$run/disk.rom"

# The game's screen (black backdrop) and C-BIOS's last start screen ("No cartridge found.", a
# deep blue backdrop), both once drawn.
e2e_checks <<'EOF'
from look import *
run({
    "game": lambda p, args: emulation(p, args) and near(p.px[5, 5], (0, 0, 0)),
    "cbios_end": lambda p, args: not p.menu() and p.px[5, 5][1] < 64 and p.px[5, 5][2] > 200,
    "no_yellow": lambda p, args: p.menu() and p.count(YELLOW, 0, 0, 400, 240) < p.area(20),
})
EOF
e2e_start
echo "window: $geometry"

# Pixels of the message colour (yellow) in a screenshot.
yellow_pixels() {
  convert "$1" -alpha off -fuzz 10% -fill white -opaque '#ffff00' -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
# "File loaded !" (or "Rom ejected !") stays one second: look for its yellow while it is up
# (the load before it may take a while on a loaded machine).
expect_loaded() {
  local shot_name=$1
  for _ in $(seq 100); do
    shot "$shot_name"
    if [ "$(yellow_pixels "$work/$shot_name.png")" -gt 100 ]; then
      keep "$shot_name"
      echo "$shot_name: message shown"
      return 0
    fi
    sleep 0.1
  done
  keep "$shot_name"
  fail "$shot_name: no message in yellow"
}

# The main menu opens at the first frame. Its cursor starts on "Save Screenshot :"; "Load Rom"
# is six lines down (y 95). The selector starts in roms/: "..", plain16k.rom, zipped.zip.
await_first_menu
cp "$work/start.png" "$work/menu.png"
keep menu
press_until Down cursor 95
key_then_change Control_L browser
keep browser
key Down Down
press Control_L
expect_loaded zip_loaded
await_steady zip_game game
keep zip_game

# Back to the menu (its cursor is still on "Load Rom"), "Eject ROM" three lines down (y 125),
# then back to the emulation: C-BIOS without a cartridge.
key Escape
await menu_eject menu
press_until Down cursor 125
press Control_L
# "Rom ejected !" in yellow for a second; the menu stays and takes no key meanwhile.
expect_loaded ejected
await ejected_gone no_yellow
key Escape
await_steady cbios cbios_end
keep cbios

# "Load Rom" again: the selector opens in roms/ with the shared cursor on zipped.zip.
key Escape
await menu_load menu
press_until Up cursor 95
key_then_change Control_L browser_again
key Up
press Control_L
expect_loaded plain_loaded
await_steady plain_game game
keep plain_game

# "Load Disk 0" one line below (y 105): disk/ holds "..", work.dsk; the cursor (1) is on the
# image.
key Escape
await menu_disk menu
press_until Down cursor 105
key_then_change Control_L disk_browser
keep disk_browser
# START opens the on-screen keyboard for letter jumps, SELECT closes it again.
key_then_change Return keyboard
keep keyboard
key_then_change Escape keyboard_closed
press Control_L
expect_loaded disk_loaded
alive
key Escape
await disk_menu menu
keep disk_menu

# The game's screen differs from C-BIOS's, and is the same from the archive and the file.
zip_vs_cbios=$(differing "$work/zip_game.png" "$work/cbios.png" 5%)
plain_vs_cbios=$(differing "$work/plain_game.png" "$work/cbios.png" 5%)
zip_vs_plain=$(differing "$work/zip_game.png" "$work/plain_game.png" 5%)
echo "differing pixels: zip/cbios $zip_vs_cbios, plain/cbios $plain_vs_cbios, zip/plain $zip_vs_plain"
[ "$zip_vs_cbios" -gt 50000 ] || fail "the archive's game did not start"
[ "$plain_vs_cbios" -gt 50000 ] || fail "the file's game did not start"
[ "$zip_vs_plain" -lt 10000 ] || fail "the two loads show different screens"
[ ! -e "$run/unzip.tmp" ] || fail "the temporary file was left behind"

kill -TERM "$msx_pid"
e2e_wait_end || true
echo "passed"
