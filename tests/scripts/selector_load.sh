#!/usr/bin/env bash
# End-to-end: the real program under Xvfb loads a cartridge from a zip archive and from a plain
# file through "Load Rom", and a disk image through "Load Disk 0", driven with desktop keys.
# Each load must show "File loaded !"; both cartridges must bring up the game's own screen
# instead of C-BIOS's. The screenshots stay in the build folder as selector_*.png.
set -euo pipefail
build=$(cd "${1:?usage: selector_load.sh BUILD_DIR}" && pwd)
program="$build/msx"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

work=$(mktemp -d)
xvfb_pid="" msx_pid=""
cleanup() {
  [ -n "$msx_pid" ] && kill -KILL "$msx_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The run folder: C-BIOS as the MSX2 system ROMs, the built images and keyboard skins, the
# per-game folders; the game as a plain file and inside an archive after a text file, and an
# empty 720 KB disk.
run="$work/run"
mkdir -p "$run"/{save,kbd,joy,cht,set,txt,scr,roms,disk}
cp /usr/share/cbios/cbios_main_msx2.rom "$run/msx2.rom"
cp /usr/share/cbios/cbios_sub.rom "$run/msx2ext.rom"
cp "$build"/assets/*.png "$run/"
[ -d "$build/assets/graphics" ] && cp -r "$build/assets/graphics" "$run/"
game="$source_dir/tests/data/roms/msxgl-target-plain16k.rom"
cp "$game" "$run/roms/plain16k.rom"
/usr/bin/python3 - "$run/roms/zipped.zip" "$game" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("readme.txt", "The cartridge is the second entry.\n")
    z.write(sys.argv[2], "target.mx2")
EOF
mformat -C -f 720 -i "$run/disk/work.dsk" ::

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

(cd "$run" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >"$work/msx.log" 2>&1) &
msx_pid=$!

geometry="" window=""
for _ in $(seq 100); do
  line=$(xwininfo -root -tree 2>/dev/null | awk '/"MSX"/ { print $1, $(NF-1); exit }')
  [ -n "$line" ] && { window=${line%% *}; geometry=${line#* }; break; }
  kill -0 "$msx_pid" 2>/dev/null || { echo "the program ended early"; cat "$work/msx.log"; exit 1; }
  sleep 0.1
done
[ -n "$geometry" ] || { echo "no MSX window appeared"; exit 1; }
echo "window: $geometry"
xdotool windowfocus "$window" 2>/dev/null || true

alive() { kill -0 "$msx_pid" 2>/dev/null || { echo "the program died"; cat "$work/msx.log"; exit 1; }; }
shot() { import -window root -crop "$geometry" +repage "$1"; }
# Key presses far enough apart for the menus' 150 ms repeat rule.
press() { xdotool keydown "$1"; sleep 0.08; xdotool keyup "$1"; }
keys() {
  for k in "$@"; do
    press "$k"
    sleep 0.3
  done
}
# Pixels of the message colour (yellow) in a screenshot.
yellow_pixels() {
  convert "$1" -alpha off -fuzz 10% -fill white -opaque '#ffff00' -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
# "File loaded !" stays one second: look for its yellow while it is up.
expect_loaded() {
  local name=$1
  for _ in $(seq 12); do
    shot "$work/$name.png"
    if [ "$(yellow_pixels "$work/$name.png")" -gt 100 ]; then
      cp "$work/$name.png" "$build/selector_$name.png"
      echo "$name: message shown"
      return 0
    fi
    sleep 0.1
  done
  cp "$work/$name.png" "$build/selector_$name.png"
  echo "$name: no \"File loaded !\" message"
  exit 1
}
differing() { (compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 || true) | grep -oE '^[0-9]+' || echo 0; }

# The main menu opens at the first frame. Its cursor starts on "Save Screenshot :"; "Load Rom"
# is six lines down. The selector starts in roms/: "..", plain16k.rom, zipped.zip.
sleep 3
alive
shot "$work/menu.png"; cp "$work/menu.png" "$build/selector_menu.png"
keys Down Down Down Down Down Down Control_L
sleep 0.5
shot "$work/browser.png"; cp "$work/browser.png" "$build/selector_browser.png"
keys Down Down
press Control_L
expect_loaded zip_loaded
sleep 3
alive
shot "$work/zip_game.png"; cp "$work/zip_game.png" "$build/selector_zip_game.png"

# Back to the menu (its cursor is still on "Load Rom"), "Eject ROM" three lines down, then back
# to the emulation: C-BIOS without a cartridge.
keys Escape
sleep 0.5
keys Down Down Down Control_L
sleep 1.5
keys Escape
sleep 3
shot "$work/cbios.png"; cp "$work/cbios.png" "$build/selector_cbios.png"

# "Load Rom" again: the selector opens in roms/ with the shared cursor on zipped.zip.
keys Escape
sleep 0.5
keys Up Up Up Control_L
sleep 0.5
keys Up
press Control_L
expect_loaded plain_loaded
sleep 3
alive
shot "$work/plain_game.png"; cp "$work/plain_game.png" "$build/selector_plain_game.png"

# "Load Disk 0" one line below: disk/ holds "..", work.dsk; the cursor (1) is on the image.
keys Escape
sleep 0.5
keys Down Control_L
sleep 0.5
shot "$work/disk_browser.png"; cp "$work/disk_browser.png" "$build/selector_disk_browser.png"
# START opens the on-screen keyboard for letter jumps, SELECT closes it again.
keys Return
sleep 0.3
shot "$work/keyboard.png"; cp "$work/keyboard.png" "$build/selector_keyboard.png"
keys Escape
press Control_L
expect_loaded disk_loaded
sleep 2
alive
keys Escape
sleep 0.5
shot "$work/disk_menu.png"; cp "$work/disk_menu.png" "$build/selector_disk_menu.png"

# The game's screen differs from C-BIOS's, and is the same from the archive and the file.
zip_vs_cbios=$(differing "$work/zip_game.png" "$work/cbios.png")
plain_vs_cbios=$(differing "$work/plain_game.png" "$work/cbios.png")
zip_vs_plain=$(differing "$work/zip_game.png" "$work/plain_game.png")
echo "differing pixels: zip/cbios $zip_vs_cbios, plain/cbios $plain_vs_cbios, zip/plain $zip_vs_plain"
[ "$zip_vs_cbios" -gt 50000 ] || { echo "the archive's game did not start"; exit 1; }
[ "$plain_vs_cbios" -gt 50000 ] || { echo "the file's game did not start"; exit 1; }
[ "$zip_vs_plain" -lt 10000 ] || { echo "the two loads show different screens"; exit 1; }
[ ! -e "$run/unzip.tmp" ] || { echo "the temporary file was left behind"; exit 1; }

kill -TERM "$msx_pid"
for _ in $(seq 50); do kill -0 "$msx_pid" 2>/dev/null || { msx_pid=""; break; }; sleep 0.1; done
echo "passed"
