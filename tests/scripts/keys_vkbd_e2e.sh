#!/usr/bin/env bash
# End-to-end: the real program under Xvfb with a cartridge of its own that echoes every key
# through the BIOS (CHGET, CHPUT). START (Return) opens the on-screen keyboard, UP+LEFT held with
# Y (left Shift) types "a", START closes it again, and the "a" must stand on the emulated screen
# exactly like the reference "a" the cartridge printed itself. Then the "Keyboard" menu opens
# from the main menu and its on-screen keyboard chooses a key. The screenshots stay in the build
# folder as keys_vkbd_*.png.
. "$(dirname "$0")/lib/e2e.sh" "$1"
name=keys_vkbd
e2e_run_folder

# The cartridge: text mode, a reference "a" on the first row, then every key read is echoed on
# a row of its own, two rows further down.
e2e_assemble "$run/carta.rom" <<'EOF'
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
[ "$(stat -c %s "$run/carta.rom")" -eq 16384 ] || fail "the cartridge is not 16 KB"

# The checks of this script: the keyboard menu, the on-screen keyboard and the echoed text.
e2e_checks <<'EOF'
from look import *

EDGE = (110, 120, 230)  # the default skin's cell edges, drawn opaque


def text_bands(p):
    """Runs of window rows holding anything but the picture's main colour."""
    img, px = p.img, p.px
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


def keyboard_menu(p, args):
    """The keyboard menu: "Mapping" green or cyan second, "Back to Menu" grey or cyan last."""
    return (p.count(GREEN, 50, 15, 110, 25) + p.count(CYAN, 50, 15, 110, 25) > p.area(20) and
            p.count(GREY, 50, 225, 122, 235) + p.count(CYAN, 50, 225, 122, 235) > p.area(20) and
            not p.menu())


def keyboard(p, args):
    """The on-screen keyboard's cells at (x, y); the highlighted cell's edge is white."""
    x, y = int(args[0]), int(args[1])
    return (p.count(EDGE, x, y, x + 150, y + 150) > p.area(300) and
            p.count(WHITE, x, y, x + 150, y + 150) > p.area(60))


def echoed(p, args):
    """The typed character's row equals the reference row."""
    bands = text_bands(p)
    print("text rows:", [(a // p.scale, b // p.scale) for a, b in bands])
    if len(bands) < 2:
        return False
    (a0, b0), (a1, b1) = bands[0], bands[1]
    h = max(b0 - a0, b1 - a1)
    w = p.img.width
    return p.img.crop((0, a0, w, a0 + h)).tobytes() == p.img.crop((0, a1, w, a1 + h)).tobytes()


def reference(p, args):
    """The cartridge runs: its reference row alone, one text row high."""
    bands = text_bands(p)
    return len(bands) == 1 and bands[0][1] - bands[0][0] <= 9 * p.scale and not p.menu()


run({
    "keyboard_menu": keyboard_menu,
    "keyboard": keyboard,
    "no_keyboard": lambda p, args: p.count(EDGE, 220, 15, 370, 165) < p.area(20) and not p.menu(),
    "echoed": echoed,
    "reference": reference,
})
EOF
e2e_start

# 1. The main menu opens at the first frame; SELECT (Escape) goes to the emulation, where the
#    cartridge prints its reference "a".
await menu menu
key Escape
await reference reference
keep reference
look "$work/reference.png" echoed >/dev/null && fail "the check of the echo passes before typing"
echo "the cartridge runs"

# 2. START opens the on-screen keyboard over the picture at (220, 15).
# 3. UP+LEFT held picks the top-left cell, Y (left Shift) types its "a". START closes.
# C-BIOS takes no key in its first seconds after the start: a character typed then is lost,
# and the typing is made again until the echo shows (a second "a" echoes the same).
echoed=""
for attempt in 1 2 3 4 5 6; do
  key Return
  await keyboard keyboard 220 15
  [ $attempt = 1 ] && { keep keyboard; echo "on-screen keyboard open"; }
  xdotool keydown Up keydown Left
  sleep 0.3
  shot cell
  keep cell
  xdotool keydown Shift_L
  sleep 0.15
  xdotool keyup Shift_L
  sleep 0.2
  xdotool keyup Left keyup Up
  key Return
  await no_keyboard no_keyboard
  for _ in $(seq 8); do
    shot echoed
    look "$work/echoed.png" echoed >/dev/null && { echoed=1; break; }
    sleep 0.25
  done
  [ -n "$echoed" ] && break
done
keep echoed
[ -n "$echoed" ] || fail "the typed \"a\" never reached the emulated machine"
look "$work/echoed.png" echoed
echo "the typed \"a\" reached the emulated machine (typing $attempt)"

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
await menu_chosen keyboard_menu
keep menu_chosen
echo "a key chosen by its character"

# 6. Y (left Shift) leaves without applying; SIGTERM ends the program as closing the window does.
key Shift_L
await main_menu_again menu
e2e_close
echo "closed"
