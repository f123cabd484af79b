#!/usr/bin/env bash
# End-to-end: typing on the PC keyboard. F12 switches from "buttons" to "MSX keyboard", where
# "abc" and a shifted "A" typed on the PC reach a cartridge that echoes what CHGET reads (read
# back from the text screen in VRAM, through a save state); F10 opens the main menu from there;
# F12 switches back, and the buttons work again (the save hotkey). F11 makes the window full
# screen and back.
. "$(dirname "$0")/lib/e2e.sh" "$1"
e2e_run_folder
e2e_assemble "$run/carta.rom" <<'ASM'
CHGET:          equ     009Fh           ; BIOS: wait for a key, character in A
CHPUT:          equ     00A2h           ; BIOS: print the character in A
INITXT:         equ     006Ch           ; BIOS: text mode, screen cleared

                org     4000h
                db      "AB"
                dw      init
                dw      0, 0, 0
                ds      6, 0

init:           ei
                call    INITXT
                ld      a, '>'
                call    CHPUT
echo:           call    CHGET
                call    CHPUT
                jr      echo

                ds      8000h - $, 0FFh
ASM
e2e_checks <<'PY'
from look import *
run({
    "message": lambda p, args: p.count(YELLOW, 0, 225, 399, 239) > p.area(20),
    "no_menu": lambda p, args: not p.menu(),
    # The cartridge's ">" at the top left of the text screen.
    "prompt": lambda p, args: not p.menu() and p.count(WHITE, 0, 0, 200, 60) > p.area(5),
})
PY
e2e_start
await_first_menu
key Escape
await running prompt
sleep 3 # C-BIOS takes no key in its first seconds

state="$run/save/sav_carta_0.sta"
# screen_text: saves a state with the save hotkey (LTRIGGER+B: Tab with left Alt) and prints
# the text screen's first line (VRAM from 0, after RAM, whose size in 16 KB pages is byte 5).
screen_text() {
  rm -f "$state"
  xdotool keydown Tab; sleep 0.1; xdotool key Alt_L; sleep 0.1; xdotool keyup Tab
  for _ in $(seq 50); do [ -s "$state" ] && break; sleep 0.1; done
  [ -s "$state" ] || fail "the save hotkey wrote no state"
  sleep 0.3
  "$python" -c 'import sys; d = open(sys.argv[1], "rb").read(); v = 1790 + d[5] * 16384
print(d[v:v + 40].decode("latin-1").strip())' "$state"
}

key F12
await keyboard_mode message
keep keyboard_mode
xdotool type --delay 120 abc
xdotool key --delay 120 shift+a
sleep 0.5
shot typed; keep typed
# The main menu from the keyboard mode; Escape is a button there again.
key F10
await menu_from_keys menu
key Escape
await back no_menu
key F12 # back to the buttons
sleep 0.5
text=$(screen_text)
echo "the text screen reads: \"$text\""
[ "$text" = ">abcA" ] || fail "typing gave \"$text\", not \">abcA\""

# Full screen and back: F11 reaches SDL's toggle, which reports success. A bare Xvfb has no
# window manager to make the window cover the screen, so only the program's report is looked
# at, and that it goes on running.
key F11
key F11
[ "$(grep -c "full screen switched" "$work/msx.log")" = 2 ] || fail "F11 did not switch the full screen twice"
alive
e2e_close
echo "typing and full screen work"
