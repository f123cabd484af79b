#!/usr/bin/env bash
# End-to-end: typing on the PC keyboard. F12 switches from "buttons" to "MSX keyboard", where
# "abc", a shifted "A", and "d" between two presses of Caps Lock typed on the PC reach a
# cartridge that echoes what CHGET reads and shows each press of the MSX's CAPS key as "^" (read
# back from the text screen in VRAM, through a save state); F10 opens the main menu from there;
# F12 switches back, and the buttons work again (the save hotkey). Under a window manager F11
# makes the window cover the screen, and a second F11 gives the window back.
. "$(dirname "$0")/lib/e2e.sh" "$1"
e2e_run_folder
e2e_assemble "$run/carta.rom" <<'ASM'
CHSNS:          equ     009Ch           ; BIOS: Z clear when a key waits
CHGET:          equ     009Fh           ; BIOS: wait for a key, character in A
CHPUT:          equ     00A2h           ; BIOS: print the character in A
INITXT:         equ     006Ch           ; BIOS: text mode, screen cleared
SNSMAT:         equ     0141h           ; BIOS: keyboard matrix row A into A (0: pressed)
last:           equ     0E000h          ; the CAPS key's bit at the last look

                org     4000h
                db      "AB"
                dw      init
                dw      0, 0, 0
                ds      6, 0

init:           ei
                call    INITXT
                ld      a, 08h
                ld      (last), a
                ld      a, '>'
                call    CHPUT
; Echoes every key; a press of CAPS (row 6, bit 3), which C-BIOS turns into no character,
; prints "^".
echo:           call    CHSNS
                jr      z, caps
                call    CHGET
                call    CHPUT
caps:           ld      a, 6
                call    SNSMAT
                and     08h
                ld      hl, last
                cp      (hl)
                jr      z, echo
                ld      (hl), a
                or      a
                jr      nz, echo
                ld      a, '^'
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
e2e_xvfb
e2e_window_manager
e2e_launch
await_first_menu
key Escape
await running prompt
sleep 3 # C-BIOS takes no key in its first seconds

state="$run/save/sav_carta_0.sta"
# screen_text: saves a state with the save hotkey (LTRIGGER+B: Tab with left Alt) and prints
# the text screen's first line (VRAM from 0, after RAM, whose size in 16 KB pages is byte 5).
screen_text() {
  e2e_hotkey_state "$state"
  "$python" -c 'import sys; d = open(sys.argv[1], "rb").read(); v = 1790 + d[5] * 16384
print(d[v:v + 40].decode("latin-1").strip())' "$state"
}

key F12
await keyboard_mode message
keep keyboard_mode
xdotool type --delay 120 abc
xdotool key --delay 120 shift+a
# Every press of the PC's Caps Lock presses the MSX's CAPS key once (a BIOS with capitals
# switches them on and off there; C-BIOS has none, so the letters stay small).
xdotool key --delay 150 Caps_Lock d Caps_Lock e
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
[ "$text" = ">abcA^d^e" ] || fail "typing gave \"$text\", not \">abcA^d^e\""

# Full screen and back: the window covers the screen (1024 x 768), then has its own size again.
window_size() { xdotool search --name '^MSX$' getwindowgeometry 2>/dev/null | sed -n 's/ *Geometry: //p' | head -1; }
size_becomes() {
  for _ in $(seq 50); do [ "$(window_size)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
windowed=$(window_size)
[ "$windowed" = 800x480 ] || fail "the window is $windowed, not 800x480"
key F11
size_becomes 1024x768 || fail "F11 left the window at $(window_size)"
sleep 1 # the first frame at the new size
import -window root "$build/${name}_full_screen.png"
key F11
size_becomes 800x480 || fail "the second F11 left the window at $(window_size)"
[ "$(grep -c "full screen switched" "$work/msx.log")" = 2 ] || fail "F11 did not switch the full screen twice"
alive
e2e_close
echo "typing and full screen work"
