#!/usr/bin/env bash
# End-to-end: the real program under Xvfb with a cartridge of its own that echoes every key
# through the BIOS (CHGET, CHPUT). START (Return) opens the on-screen keyboard, UP+LEFT held with
# Y (left Shift) types "a", START closes it again, and the "a" must stand on the emulated screen
# exactly like the reference "a" the cartridge printed itself. Then the "Keyboard" menu opens
# from the main menu and its on-screen keyboard chooses a key. The screenshots stay in the build
# folder as keys_vkbd_*.png.
set -euo pipefail
build=$(cd "${1:?usage: keys_vkbd_e2e.sh BUILD_DIR}" && pwd)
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
cp "$build"/assets/*.png "$run/"
cp -r "$build/assets/graphics" "$run/"
[ -e "$build/assets/help.txt" ] && cp "$build/assets/help.txt" "$run/"

# The cartridge: text mode, a reference "a" on the first row, then every key read is echoed on
# a row of its own, two rows further down.
cat >"$work/echo.asm" <<'EOF'
CHGET:          equ     009Fh           ; BIOS: wait for a key, character in A
CHPUT:          equ     00A2h           ; BIOS: print the character in A
INITXT:         equ     006Ch           ; BIOS: text mode, screen cleared

                org     4000h
                db      "AB"            ; cartridge header: ID, INIT, STATEMENT, DEVICE, TEXT
                dw      init
                dw      0, 0, 0
                ds      6, 0

init:           ei
                call    INITXT
                ld      a, 'a'
                call    CHPUT
                call    newline
                call    newline
echo:           call    CHGET
                call    CHPUT
                call    newline
                jr      echo

newline:        ld      a, 13
                call    CHPUT
                ld      a, 10
                jp      CHPUT

                ds      8000h - $, 0FFh
EOF
z80asm -o "$run/carta.rom" "$work/echo.asm" || fail "the cartridge does not assemble"
[ "$(stat -c %s "$run/carta.rom")" -eq 16384 ] || fail "the cartridge is not 16 KB"

# What a screenshot of the window shows, in screen positions (the window is the 400 x 240
# screen at a whole multiple).
cat >"$work/look.py" <<'EOF'
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
scale = max(1, img.width // 400)
px = img.load()

def count(colour, x0, y0, x1, y1):
    """Pixels of the colour, give or take the rounding of 16-bit pixels to 24 bits."""
    n = 0
    for y in range(y0 * scale, min(y1 * scale, img.height)):
        for x in range(x0 * scale, min(x1 * scale, img.width)):
            if all(abs(a - b) <= 8 for a, b in zip(px[x, y], colour)):
                n += 1
    return n

def text_bands():
    """Runs of window rows holding anything but the picture's main colour."""
    _, background = max(img.getcolors(1 << 20))
    rows = [any(sum(abs(a - b) for a, b in zip(px[x, y], background)) > 60
                for x in range(img.width)) for y in range(img.height)]
    bands, start = [], None
    for y, ink in enumerate(rows + [False]):
        if ink and start is None:
            start = y
        elif not ink and start is not None:
            bands.append((start, y))
            start = None
    return bands

RED, GREEN, CYAN, GREY = (255, 0, 0), (0, 255, 0), (0, 255, 255), (128, 128, 128)
EDGE = (110, 120, 230)  # the default skin's cell edges, drawn opaque
WHITE = (255, 255, 255)  # the edge of the highlighted cell
area = lambda n: n * scale * scale
main_menu = (count(RED, 50, 225, 74, 235) + count(CYAN, 50, 225, 74, 235) > area(20) and
             count(GREEN, 50, 75, 74, 85) + count(CYAN, 50, 75, 74, 85) > area(20))
# The keyboard menu: "Mapping  :" green (or cyan) on the second line, "Back to Menu" last.
keyboard_menu = (count(GREEN, 50, 15, 110, 25) + count(CYAN, 50, 15, 110, 25) > area(20) and
                 count(GREY, 50, 225, 122, 235) + count(CYAN, 50, 225, 122, 235) > area(20))
what = sys.argv[2]
if what == "menu":
    ok = main_menu
elif what == "cursor":  # the main menu's cyan line at label y
    y = int(sys.argv[3])
    ok = main_menu and count(CYAN, 50, y, 110, y + 10) > area(20)
elif what == "keyboard_menu":
    ok = keyboard_menu and not main_menu
elif what == "keyboard":  # the on-screen keyboard's cells at (x, y)
    x, y = int(sys.argv[3]), int(sys.argv[4])
    ok = count(EDGE, x, y, x + 150, y + 150) > area(300) and count(WHITE, x, y, x + 150, y + 150) > area(60)
elif what == "no_keyboard":
    ok = count(EDGE, 220, 15, 370, 165) < area(20) and not main_menu
elif what == "echoed":  # the typed character's row equals the reference row
    bands = text_bands()
    print("text rows:", [(a // scale, b // scale) for a, b in bands])
    ok = False
    if len(bands) >= 2:
        (a0, b0), (a1, b1) = bands[0], bands[1]
        h = max(b0 - a0, b1 - a1)
        ref = img.crop((0, a0, img.width, a0 + h)).tobytes()
        typed = img.crop((0, a1, img.width, a1 + h)).tobytes()
        ok = ref == typed
elif what == "reference":  # the cartridge runs: its reference row alone, one text row high
    bands = text_bands()
    ok = len(bands) == 1 and bands[0][1] - bands[0][0] <= 9 * scale and not main_menu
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
keep() { cp "$work/$1.png" "$build/keys_vkbd_$1.png"; }
key() { xdotool keydown "$1"; sleep 0.08; xdotool keyup "$1"; sleep 0.3; }
# Waits until the window shows what `look` checks (up to about 10 s), keeping the last shot.
await() {
  local name=$1; shift
  for _ in $(seq 40); do
    kill -0 "$msx_pid" 2>/dev/null || fail "the program died waiting for: $*"
    shot "$name"
    look "$work/$name.png" "$@" >/dev/null && return 0
    sleep 0.25
  done
  keep "$name"
  fail "the window never showed: $*"
}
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

# 1. The main menu opens at the first frame; SELECT (Escape) goes to the emulation, where the
#    cartridge prints its reference "a".
await menu menu
key Escape
await reference reference
keep reference
look "$work/reference.png" echoed >/dev/null && fail "the check of the echo passes before typing"
echo "the cartridge runs"
# C-BIOS takes no key in its first seconds after the start.
sleep 3

# 2. START opens the on-screen keyboard over the picture at (220, 15).
key Return
await keyboard keyboard 220 15
keep keyboard
echo "on-screen keyboard open"

# 3. UP+LEFT held picks the top-left cell, Y (left Shift) types its "a". START closes.
xdotool keydown Up keydown Left
sleep 0.3
shot cell
keep cell
xdotool keydown Shift_L
sleep 0.15
xdotool keyup Shift_L
sleep 0.2
xdotool keyup Left keyup Up
sleep 0.3
shot typing
keep typing
key Return
await no_keyboard no_keyboard
await echoed echoed
keep echoed
look "$work/echoed.png" echoed
echo "the typed \"a\" reached the emulated machine"

# 4. The "Keyboard" menu: SELECT, DOWN to "Keyboard" (y 165), A (left Ctrl).
key Escape
await main_menu menu
press_until Down cursor 165
key Control_L
await keyboard_menu keyboard_menu
keep keyboard_menu
echo "keyboard menu open"

# 5. START opens its on-screen keyboard at (240, 40); the cursor goes to "Up". X (Space) types
#    the centre cell's DELETE, which becomes the Up button's key; START closes.
key Return
await menu_keyboard keyboard 240 40
keep menu_keyboard
key space
key Return
sleep 0.3
shot menu_chosen
keep menu_chosen
look "$work/menu_chosen.png" keyboard_menu || fail "the keyboard menu went away"
echo "a key chosen by its character"

# 6. Y (left Shift) leaves without applying; SIGTERM ends the program as closing the window does.
key Shift_L
await main_menu_again menu
kill -TERM "$msx_pid"
status=""
for _ in $(seq 50); do
  if ! kill -0 "$msx_pid" 2>/dev/null; then
    wait "$msx_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not close"
msx_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "closed"
