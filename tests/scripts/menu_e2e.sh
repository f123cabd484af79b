#!/usr/bin/env bash
# End-to-end: the real program under Xvfb, driven with key presses like a person at the desktop
# keyboard. Opens the main menu and goes back to the emulation, saves a state into slot 1 and
# loads it back, takes a screenshot that must land in scr/, and leaves through Exit and
# "press B to confirm !" with exit code 0. The screenshots of each screen stay in the build
# folder as menu_e2e_*.png.
set -euo pipefail
build=$(cd "${1:?usage: menu_e2e.sh BUILD_DIR}" && pwd)
program="$build/msx"
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
python=/usr/bin/python3

work=$(mktemp -d)
xvfb_pid="" msx_pid=""
cleanup() {
  [ -n "$msx_pid" ] && kill -KILL "$msx_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/msx.log" ] && sed 's/^/msx: /' "$work/msx.log" | tail -20; exit 1; }

run="$work/run"
mkdir -p "$run"/{save,kbd,joy,cht,set,txt,scr,roms,disk}
cp /usr/share/cbios/cbios_main_msx2.rom "$run/msx2.rom"
cp /usr/share/cbios/cbios_sub.rom "$run/msx2ext.rom"
# The images, the help text and the keyboard skins the build made.
cp "$build"/assets/*.png "$run/"
for extra in help.txt graphics; do
  [ -e "$build/assets/$extra" ] && cp -r "$build/assets/$extra" "$run/"
done

# What a screenshot of the window shows. The window is the 400 x 240 screen at twice the size;
# positions below are screen positions. Colours are the menu's; C-BIOS's start screen is mostly
# blue.
cat >"$work/look.py" <<'EOF'
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
scale = max(1, img.width // 400)
px = img.load()

def count(colour, x0, y0, x1, y1):
    """Pixels of the colour, give or take the rounding of 16-bit pixels to 24 bits."""
    n = 0
    for y in range(y0 * scale, y1 * scale):
        for x in range(x0 * scale, x1 * scale):
            if all(abs(a - b) <= 8 for a, b in zip(px[x, y], colour)):
                n += 1
    return n

def bluish(x0, y0, x1, y1):
    colours = Image.Image.getcolors(img.crop((x0 * scale, y0 * scale, x1 * scale, y1 * scale)), 1 << 20)
    n, (r, g, b) = max(colours)
    return b > 128 and r < 128 and g < 128 and n * 2 > (x1 - x0) * (y1 - y0) * scale * scale

RED, YELLOW, CYAN, PINK = (255, 0, 0), (255, 255, 0), (0, 255, 255), (255, 0, 128)
# The menu: "Exit" red at (50, 225) or cyan under the cursor, "Help" green or cyan at (50, 75).
menu = (count(RED, 50, 225, 74, 235) + count(CYAN, 50, 225, 74, 235) > 20 * scale * scale and
        count((0, 255, 0), 50, 75, 74, 85) + count(CYAN, 50, 75, 74, 85) > 20 * scale * scale)
what = sys.argv[2]
if what == "menu":
    ok = menu
elif what == "emulation":
    ok = not menu and bluish(0, 0, 400, 240)
elif what == "message":  # colour name: the text at (160, 100)
    ok = menu and count({"yellow": YELLOW, "red": RED}[sys.argv[3]], 160, 100, 400, 110) > 30 * scale * scale
elif what == "cursor":  # the cyan line at label y
    y = int(sys.argv[3])
    ok = menu and count(CYAN, 50, y, 110, y + 10) > 20 * scale * scale
elif what == "slot":  # the pink slot k
    y = 35 + 10 * int(sys.argv[3])
    ok = menu and count(PINK, 140, y, 190, y + 10) > 20 * scale * scale
elif what == "thumbnail":  # the slot's own picture at (230, 115), not the placeholder
    ok = menu and bluish(232, 117, 388, 233)
elif what == "screenshot":  # a 320 x 240 file of the emulated picture
    ok = img.size == (320, 240) and bluish(0, 0, 320, 240)
else:
    sys.exit("unknown check " + what)
sys.exit(0 if ok else 1)
EOF
look() { "$python" "$work/look.py" "$@"; }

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

shot() { import -window root -crop "$geometry" +repage "$work/$1.png"; }
keep() { cp "$work/$1.png" "$build/menu_e2e_$1.png"; }
# A press the way a person makes one: down, a short hold, up, then a pause longer than the
# menu's 150 ms repeat.
key() { xdotool keydown "$1"; sleep 0.08; xdotool keyup "$1"; sleep 0.3; }
# Waits until the window shows what `look` checks (up to about 10 s), keeping the last shot.
await() {
  local name=$1; shift
  for _ in $(seq 40); do
    kill -0 "$msx_pid" 2>/dev/null || fail "the program died waiting for: $*"
    shot "$name"
    look "$work/$name.png" "$@" && return 0
    sleep 0.25
  done
  keep "$name"
  fail "the window never showed: $*"
}

# Presses KEY until `look` sees CHECK...: a press that the menu takes as its 150 ms repeat (when
# the program is slow to read two presses) is simply made again.
press_until() {
  local key=$1; shift
  for _ in $(seq 25); do
    shot moving
    look "$work/moving.png" "$@" && return 0
    key "$key"
  done
  keep moving
  fail "pressing $key never gave: $*"
}

# 1. The menu opens (by itself on the first frame, or with SELECT = Escape from the emulation).
for _ in $(seq 60); do
  shot start
  if look "$work/start.png" menu; then break; fi
  if look "$work/start.png" emulation; then key Escape; fi
  sleep 0.25
done
await menu menu
keep menu
echo "menu open"

# 2. SELECT goes back to the emulation.
key Escape
await emulation emulation
keep emulation
echo "back to the emulation"

# 3. Save into slot 1: DOWN to "Save Slot", RIGHT makes slot 1 current, A (left Ctrl) saves.
key Escape
await menu_again menu
press_until Down cursor 45
press_until Right slot 1
xdotool keydown Control_L; sleep 0.08; xdotool keyup Control_L
await saved message yellow
keep saved
for f in save/sav_carta_1.sta save/sav_carta_1.png; do
  [ -s "$run/$f" ] || fail "no $f after saving"
done
# The state: 1790 bytes of registers and blocks, 256 KB of RAM and 128 KB of VRAM.
size=$(stat -c %s "$run/save/sav_carta_1.sta")
[ "$size" -eq $((1790 + 16 * 16384 + 8 * 16384)) ] || fail "state file of $size bytes"
sleep 1.2
await thumbnail thumbnail
keep thumbnail
echo "saved into slot 1: $size bytes and its thumbnail"

# 4. Load it back: UP to "Load Slot", A. The menu says so and gives the emulation back.
press_until Up cursor 35
xdotool keydown Control_L; sleep 0.08; xdotool keyup Control_L
await loaded message yellow
keep loaded
await after_load emulation
keep after_load
echo "loaded slot 1"

# 5. A screenshot: the cursor stayed on "Load Slot"; UP to "Save Screenshot :", A. The file
#    is written ten shown frames after the menu closes.
key Escape
await menu_shot menu
press_until Up cursor 5
key Control_L
for _ in $(seq 40); do [ -s "$run/scr/screenshot_0.png" ] && break; sleep 0.25; done
[ -s "$run/scr/screenshot_0.png" ] || fail "no screenshot in scr/"
sleep 0.3
look "$run/scr/screenshot_0.png" screenshot || fail "scr/screenshot_0.png is not the emulated picture"
cp "$run/scr/screenshot_0.png" "$build/menu_e2e_screenshot_0.png"
echo "screenshot written to scr/screenshot_0.png"

# 6. Exit: UP from the first line wraps to "Exit"; A asks, B (left Alt) ends the program.
key Escape
await menu_exit menu
press_until Up cursor 225
key Control_L
await confirm message red
keep confirm
xdotool keydown Alt_L; sleep 0.08; xdotool keyup Alt_L
status=""
for _ in $(seq 50); do
  if ! kill -0 "$msx_pid" 2>/dev/null; then
    wait "$msx_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not end after B"
msx_pid=""
echo "exit status: $status"
[ "$status" -eq 0 ] || fail "exit status $status"
