#!/usr/bin/env bash
# End-to-end: what cannot be a cartridge is refused. Through "Load Rom", an empty .rom and a
# text file named .rom each give "Can't load file !" and the menu stays; the "Media" line opens
# its sub-menu. A run folder without the MSX2's system ROM shows why on the emulation screen,
# in one red line. Keeps media_*.png in the build folder.
. "$(dirname "$0")/lib/e2e.sh" "$1"
name=media

e2e_checks <<'EOF_CHECKS'
from look import *


def refused(p, args):
    """The main menu with a red message at (50, 135): "Can't load file !" is 17 cells."""
    return p.menu() and p.count(RED, 50, 135, 152, 145) > p.area(60)


def cleared(p, args):
    """The main menu with its message gone (presses made while it shows are dropped)."""
    return p.menu() and p.count(RED, 50, 135, 152, 145) == 0


def media_menu(p, args):
    """The Media menu: "Load Tape" under the cursor at (50, 15), "Back to Menu" at (50, 85)."""
    return (p.count(CYAN, 50, 15, 104, 25) > p.area(20)
            and p.count(GREY, 50, 85, 122, 95) > p.area(20))


def start_failure(p, args):
    """The emulation screen with the red line of the failed start at y 115."""
    return not p.menu() and p.count(RED, 4, 115, 300, 125) > p.area(150)


run({"refused": refused, "cleared": cleared, "media_menu": media_menu, "start_failure": start_failure})
EOF_CHECKS

e2e_run_folder
: >"$run/roms/empty.rom"
printf '10 PRINT "HELLO"\n20 GOTO 10\n' >"$run/roms/text.rom"
e2e_start
await_first_menu

# "Load Rom" (six lines down). The selector lists "..", empty.rom, text.rom.
press_until Down cursor 95
key Control_L # A: the selector
sleep 0.5
key Down Control_L # empty.rom
await empty_refused refused
keep empty_refused
# The menu stayed, its cursor on "Load Rom"; the selector's cursor is still on empty.rom.
await menu_again cleared
await menu_again cursor 95
key Control_L
sleep 0.5
key Down Control_L # text.rom
await text_refused refused
keep text_refused
grep -q "cartridge ./roms/empty.rom: the file is empty" "$work/msx.log" ||
  fail "the log does not say why the empty file was refused"
grep -q "cartridge ./roms/text.rom: no \"AB\" cartridge header" "$work/msx.log" ||
  fail "the log does not say why the text was refused"

# "Media" (below "Eject ROM") opens the sub-menu; SELECT goes back to the main menu.
press_until Down cursor 135
key Control_L
await media media_menu
keep media
key Escape
await menu_back cursor 135
e2e_close

# Without the MSX2's main ROM the start fails: "Back to MSX" shows why.
rm "$run/msx2.rom"
e2e_launch
await_first_menu
key Escape # SELECT: back to the emulation
await start_failure start_failure
keep start_failure
grep -q 'machine start: missing or short system ROM "msx2.rom"' "$work/msx.log" ||
  fail "the log does not name the missing ROM"
e2e_close
echo "passed"
