#!/usr/bin/env bash
# End-to-end: the real program under Xvfb, driven with desktop key presses. A small cartridge
# keeps a "lives" byte in RAM, shows it as the backdrop colour of a blanked screen and takes a
# life whenever SPACE (the B button, left Alt) is pressed. The cheat menu's RAM search finds the
# byte (8 in the snapshot, 7 now), "Add Cheat" pokes 0x0A into it, and from then on every frame
# shows colour 10 however often a life is taken; "Save cheat" writes cht/carta.cht. Then a
# comment is typed on the on-screen keyboard in the text editor, saved as txt/carta.txt, the
# main menu says "View comment", and the file selector shows the comment next to the game.
# The screenshots of each screen stay in the build folder as cheat_e2e_*.png.
. "$(dirname "$0")/lib/e2e.sh" "$1"

# The cartridge. Lives start at 8 at 0C123h, page 3, which C-BIOS maps to RAM segment 0: RAM
# offset 0123h. The display is blanked so that the backdrop (register 7) fills the screen.
e2e_assemble "$work/lives.rom" <<'EOF'
LIVES:          equ     0C123h
VDP_CONTROL:    equ     99h
PPI_ROW:        equ     0AAh            ; port C: keyboard row in the low nibble
PPI_KEYS:       equ     0A9h            ; port B: the row's keys, active low
                org     4000h
                db      "AB"
                dw      init
                dw      0, 0, 0
                ds      6, 0

init:           ld      a, 8
                ld      (LIVES), a
                di
                ld      a, 20h          ; R1: display off, frame interrupt on
                out     (VDP_CONTROL), a
                ld      a, 81h
                out     (VDP_CONTROL), a
                ei
loop:           halt
                di
                ld      a, (LIVES)
                and     0Fh
                out     (VDP_CONTROL), a
                ld      a, 87h          ; R7: backdrop colour
                out     (VDP_CONTROL), a
                ei
                call    space
                jr      nz, loop
                ld      hl, LIVES       ; one life per press
                dec     (hl)
held:           halt
                call    space
                jr      z, held
                jr      loop

space:          in      a, (PPI_ROW)    ; Z when SPACE (row 8, bit 0) is down
                and     0F0h
                or      8
                out     (PPI_ROW), a
                in      a, (PPI_KEYS)
                bit     0, a
                ret
                ds      8000h - $, 0FFh
EOF

e2e_run_folder
cp "$work/lives.rom" "$run/carta.rom"     # the cartridge of the start, game "carta"
cp "$work/lives.rom" "$run/roms/carta.rom" # what the file selector lists

# The checks of this script: the colour filling the screen, the cheat menu, the editor and the
# file selector's comment line.
e2e_checks <<'EOF'
from look import *


def dominant(p):
    n, colour = max(p.img.getcolors(1 << 20))
    return colour if n * 2 > p.img.width * p.img.height else None


def backdrop(test):
    """The blanked screen's backdrop: a colour filling most of the window that passes test."""
    def check(p, args):
        c = dominant(p)
        return c is not None and test(*c)
    return check


def label(p, y, colours=(GREY, CYAN)):
    return sum(p.count(c, 50, y, 110, y + 10) for c in colours) > p.area(20)


def cheat_menu(p):
    return label(p, 15) and label(p, 225) and p.count(YELLOW, 50, 135, 104, 145) > p.area(20)


def editor(p, args):  # cyan text in the editor's first row, the keyboard at (250, 90)
    s = p.scale
    return (not p.menu() and p.count(CYAN, 2, 0, 100, 10) > p.area(10)
            and len(p.img.crop((250 * s, 90 * s, 400 * s, 240 * s)).getcolors(1 << 20)) > 4)


run({
    "red": backdrop(lambda r, g, b: r > 160 and g < 120 and b < 120),     # colour 8, medium red
    "cyan": backdrop(lambda r, g, b: r < 120 and g > 160 and b > 160),    # colour 7
    "yellow": backdrop(lambda r, g, b: r > 150 and g > 150 and b < 120),  # colour 10, dark yellow
    "cheats": lambda p, args: cheat_menu(p),
    # the cyan cursor on the cheat menu line at y
    "cheat_line": lambda p, args: cheat_menu(p) and label(p, int(args[0]), (CYAN,)),
    # the selected cheat listed (pink) in the first row
    "pink_cheat": lambda p, args: cheat_menu(p) and p.count(PINK, 130, 65, 330, 75) > p.area(40),
    "editor": editor,
    # the file selector's yellow comment line at (10, 230)
    "comment": lambda p, args: p.count(YELLOW, 10, 230, 200, 240) > p.area(20),
})
EOF
e2e_start

# 1. The main menu opens at the first frame; SELECT (Escape) starts the game: red, 8 lives.
await_first_menu
key Escape
await lives_8 red
keep lives_8
echo "the game runs with 8 lives"

# 2. The first opening of the cheat menu takes the RAM snapshot: main menu line 12, A.
key Escape
await menu_2 menu
key_times Down 12
await on_cheats cursor 155
key Control_L
await cheats_first cheats
keep cheats_first
key Escape
await menu_3 menu
key Escape
await lives_8_again red

# 3. A life is lost: 7, cyan.
key Alt_L
await lives_7 cyan
keep lives_7
echo "a life lost"

# 4. Search: Scan Old 08, Scan New 07, Poke Value 0A; the one match; Add Cheat.
key Escape
await menu_4 menu
key Control_L
await cheats_search cheat_line 15
key_times Right 8
key Down
key_times Right 7
key Down
key_times Right 10
key Down
await on_add cheat_line 45
keep on_add
key Control_L
await added pink_cheat
keep added
echo "cheat added"

# 5. "Save cheat" (line 12): DOWN from "Add Cheat" (3) nine times, A.
key_times Down 9
await on_save cheat_line 195
key Control_L
expected="1,123,a,Cheat 0123"
await_file "$run/cht/carta.cht" "$expected"
echo "cht/carta.cht: $expected"

# 6. Back to the game: every frame shows the poked value however many lives are taken. The
#    "File saved !" message takes no key while it shows, so SELECT goes again until it counts.
press_until Escape menu
key Escape
await cheat_applied yellow
keep cheat_applied
for _ in 1 2 3; do key Alt_L; done
holds after_presses yellow
keep after_presses
echo "the cheat holds the byte at every frame"

# 7. The comment: main menu line 10 ("New comment"), A opens the editor; START (Return) opens
#    the on-screen keyboard; UP+RIGHT selects the cell "! g h i": B (left Alt) types "h",
#    A (left Ctrl) "i"; START closes the keyboard, SELECT leaves and saves.
key Escape
await menu_6 menu
key Up
await on_comment cursor 145
keep on_comment
key_then_change Control_L editor_open
key_then_change Return editor_keyboard
xdotool keydown Up keydown Right
sleep 0.2
key Alt_L
key Control_L
xdotool keyup Right keyup Up
await editor editor
keep editor
key_then_change Return editor_typed
key Escape
await menu_7 cursor 145
keep menu_7
await_file "$run/txt/carta.txt" hi
echo "comment saved: txt/carta.txt"

# 8. The file selector lists roms/ with the game's comment under the cursor: "Load Rom" is
#    line 6, five lines up; the list starts with "..", the game is next.
key_times Up 5
await on_load_rom cursor 95
key_then_change Control_L selector_open
key Down
await selector comment
keep selector
echo "the file selector shows the comment"
key Escape
await menu_8 menu

e2e_close
echo "done"
