#!/usr/bin/env bash
# End-to-end: the real program under Xvfb, driven with key presses like a person at the desktop
# keyboard. Opens the main menu and goes back to the emulation, saves a state into slot 1 and
# loads it back, takes a screenshot that must land in scr/, and leaves through Exit and
# "press B to confirm !" with exit code 0. The screenshots of each screen stay in the build
# folder as menu_e2e_*.png.
. "$(dirname "$0")/lib/e2e.sh" "$1"
e2e_run_folder

# The checks of this script: the menu's messages, slots and thumbnail, and C-BIOS's start
# screen, which is mostly blue.
e2e_checks <<'EOF'
from look import *


def bluish(p, x0, y0, x1, y1):
    s = p.scale
    n, (r, g, b) = max(p.img.crop((x0 * s, y0 * s, x1 * s, y1 * s)).getcolors(1 << 20))
    return b > 128 and r < 128 and g < 128 and n * 2 > (x1 - x0) * (y1 - y0) * s * s


def message(p, args):  # colour name: the text at (50, 135)
    colour = {"yellow": YELLOW, "red": RED}[args[0]]
    return p.menu() and p.count(colour, 50, 135, 200, 145) > p.area(30)


def slot(p, args):  # the pink slot k
    y = 35 + 10 * int(args[0])
    return p.menu() and p.count(PINK, 140, y, 190, y + 10) > p.area(20)


run({
    "cbios": lambda p, args: not p.menu() and bluish(p, 0, 0, 400, 240),
    "message": message,
    # the message gone again (the menu takes no key while it is shown)
    "no_message": lambda p, args: p.menu() and not message(p, ["yellow"]) and not message(p, ["red"]),
    "slot": slot,
    # the slot's own picture at (230, 115), not the placeholder
    "thumbnail": lambda p, args: p.menu() and bluish(p, 232, 117, 388, 233),
    # a 320 x 240 file of the emulated picture
    "screenshot": lambda p, args: p.img.size == (320, 240) and bluish(p, 0, 0, 320, 240),
})
EOF
e2e_start

# 1. The menu opens (by itself on the first frame, or with SELECT = Escape from the emulation).
for _ in $(seq 60); do
  shot start
  if look "$work/start.png" menu; then break; fi
  if look "$work/start.png" cbios; then key Escape; fi
  sleep 0.25
done
await menu menu
keep menu
echo "menu open"

# 2. SELECT goes back to the emulation.
key Escape
await emulation cbios
keep emulation
echo "back to the emulation"

# 3. Save into slot 1: DOWN to "Save Slot", RIGHT makes slot 1 current, A (left Ctrl) saves.
key Escape
await menu_again menu
press_until Down cursor 45
press_until Right slot 1
press Control_L
await saved message yellow
keep saved
for f in save/sav_carta_1.sta save/sav_carta_1.png; do
  [ -s "$run/$f" ] || fail "no $f after saving"
done
# The state: 1790 bytes of registers and blocks, 256 KB of RAM and 128 KB of VRAM, then the
# sound chips' block.
size=$(stat -c %s "$run/save/sav_carta_1.sta")
layout=$((1790 + 16 * 16384 + 8 * 16384))
[ "$size" -gt "$layout" ] || fail "state file of $size bytes"
[ "$(dd if="$run/save/sav_carta_1.sta" bs=1 skip="$layout" count=4 2>/dev/null)" = SNDS ] ||
  fail "no sound block after VRAM"
await thumbnail thumbnail
await message_gone no_message
keep thumbnail
echo "saved into slot 1: $size bytes and its thumbnail"

# 4. Load it back: UP to "Load Slot", A. The menu says so and gives the emulation back.
press_until Up cursor 35
press Control_L
await loaded message yellow
keep loaded
await after_load cbios
keep after_load
echo "loaded slot 1"

# 5. A screenshot: the cursor stayed on "Load Slot"; UP to "Save Screenshot :", A. The file
#    is written ten shown frames after the menu closes.
key Escape
await menu_shot menu
press_until Up cursor 5
key Control_L
await_file "$run/scr/screenshot_0.png"
# Read again until the whole file is there.
for _ in $(seq 40); do look "$run/scr/screenshot_0.png" screenshot >/dev/null 2>&1 && break; sleep 0.25; done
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
press Alt_L
e2e_wait_end || fail "the program did not end after B"
echo "exit status: $status"
[ "$status" -eq 0 ] || fail "exit status $status"
