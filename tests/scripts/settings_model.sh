#!/usr/bin/env bash
# End-to-end: the real program under Xvfb, driven by desktop keys. The main menu opens at the
# first frame; LTRIGGER (Tab) opens the settings, the "MSX version" line goes from MSX2 to
# MSX1, "Save settings" applies it (the machine restarts on the MSX1 system ROM) and writes
# set/carta.set, SELECT (Escape) leaves the settings, Y (left Shift) the main menu. C-BIOS
# then shows its MSX1 start screen, which differs from the MSX2 one the program began with.
# The screenshots stay in the build folder as settings_model_*.png.
set -euo pipefail
build=$(cd "${1:?usage: settings_model.sh BUILD_DIR}" && pwd)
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

# The run folder: C-BIOS for MSX1 and MSX2, the built images, skins and help text.
run="$work/run"
mkdir -p "$run"/{save,kbd,joy,cht,set,txt,scr,roms,disk}
cp /usr/share/cbios/cbios_main_msx1.rom "$run/msx.rom"
cp /usr/share/cbios/cbios_main_msx2.rom "$run/msx2.rom"
cp /usr/share/cbios/cbios_sub.rom "$run/msx2ext.rom"
cp -r "$build"/assets/*.png "$build"/assets/help.txt "$run/"
[ -d "$build/assets/graphics" ] && cp -r "$build/assets/graphics" "$run/"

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
  if [ -n "$line" ]; then window=${line%% *}; geometry=${line#* }; break; fi
  kill -0 "$msx_pid" 2>/dev/null || { echo "the program ended early"; cat "$work/msx.log"; exit 1; }
  sleep 0.1
done
[ -n "$geometry" ] || { echo "no MSX window appeared"; exit 1; }
echo "window: $geometry"
xdotool windowfocus "$window" 2>/dev/null || true

shot() { import -window root -crop "$geometry" +repage "$1"; }
alive() { kill -0 "$msx_pid" 2>/dev/null || { echo "the program died"; cat "$work/msx.log"; exit 1; }; }
# One button: key-down and key-up queue up, so a short press is seen once and never repeats
# (a held button acts again after 150 ms).
press() {
  for key in "$@"; do
    xdotool keydown "$key"; sleep 0.05; xdotool keyup "$key"; sleep 0.3
  done
}
differ() { (compare -metric AE "$1" "$2" null: 2>&1 || true) | grep -oE '^[0-9]+' || echo 0; }

# Wait for the main menu: the picture stops changing after the splash.
sleep 3
alive
shot "$work/menu.png"
cp "$work/menu.png" "$build/settings_model_menu.png"

press Tab # LTRIGGER: the settings
sleep 0.5
shot "$work/settings.png"
cp "$work/settings.png" "$build/settings_model_settings.png"
[ "$(differ "$work/menu.png" "$work/settings.png")" -gt 1000 ] || { echo "the settings menu did not open"; exit 1; }

for _ in $(seq 8); do press Down; done
press Left # "MSX version": MSX2 -> MSX1
sleep 0.3
shot "$work/msx1_chosen.png"
cp "$work/msx1_chosen.png" "$build/settings_model_msx1_chosen.png"
for _ in $(seq 5); do press Down; done
xdotool keydown Control_L; sleep 0.05; xdotool keyup Control_L # A on "Save settings":
sleep 0.5                                                       # apply (restart), write
shot "$work/saved.png"
cp "$work/saved.png" "$build/settings_model_saved.png"
sleep 1
alive
grep -qx 'msx_version=0' "$run/set/carta.set" || { echo "set/carta.set lacks msx_version=0"; cat "$run/set/carta.set" 2>/dev/null; exit 1; }
press Escape  # SELECT: leave the settings
press Shift_L # Y: leave the main menu, the MSX1 runs
sleep 4
alive
shot "$work/msx1.png"
cp "$work/msx1.png" "$build/settings_model_msx1.png"

# The same program started on MSX2 (no settings file) shows the MSX2 start screen: a second
# run with the file removed gives the picture to compare with.
kill -TERM "$msx_pid"
for _ in $(seq 50); do kill -0 "$msx_pid" 2>/dev/null || break; sleep 0.1; done
wait "$msx_pid" 2>/dev/null || true
msx_pid=""
rm "$run/set/carta.set"
(cd "$run" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >>"$work/msx.log" 2>&1) &
msx_pid=$!
sleep 3
window=$(xwininfo -root -tree 2>/dev/null | awk '/"MSX"/ { print $1; exit }')
xdotool windowfocus "$window" 2>/dev/null || true
# On the way the help viewer ("Help", line 5 of the main menu) shows the help text.
for _ in $(seq 5); do press Down; done
press Control_L
sleep 0.5
shot "$work/help.png"
cp "$work/help.png" "$build/settings_model_help.png"
press Escape # SELECT closes the help
press Shift_L
sleep 4
alive
shot "$work/msx2.png"
cp "$work/msx2.png" "$build/settings_model_msx2.png"

# Both show C-BIOS's start screen ("No cartridge found."): the same picture once colours are
# allowed to differ a little. The backdrop colour is not the same: the MSX1 video chip has
# fixed colours, the MSX2 one a palette whose default dark blue is another shade.
colours=$(convert "$work/msx1.png" -format '%k' info:)
[ "$colours" -ge 2 ] || { echo "the MSX1 picture is blank"; exit 1; }
near=$( (compare -metric AE -fuzz 15% "$work/msx1.png" "$work/msx2.png" null: 2>&1 || true) | grep -oE '^[0-9]+' || echo 0)
echo "MSX1 and MSX2 start screens: $near pixels differ beyond 15%"
[ "$near" -lt 100 ] || { echo "the MSX1 picture is not C-BIOS's start screen"; exit 1; }
backdrop1=$(convert "$work/msx1.png" -format '%[pixel:p{5,5}]' info:)
backdrop2=$(convert "$work/msx2.png" -format '%[pixel:p{5,5}]' info:)
echo "backdrop MSX1 $backdrop1, MSX2 $backdrop2"
[ "$backdrop1" != "$backdrop2" ] || { echo "the MSX1 run shows the MSX2 colours"; exit 1; }
kill -TERM "$msx_pid"
for _ in $(seq 50); do kill -0 "$msx_pid" 2>/dev/null || break; sleep 0.1; done
wait "$msx_pid" 2>/dev/null || true
msx_pid=""
echo "ok"
