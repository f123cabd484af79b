#!/usr/bin/env bash
# End-to-end: what one short press does, and the main screens as they must look. A 20 ms tap
# moves the main menu's cursor every time; "Delete Slot", "Reset MSX" and RTRIGGER (Backspace)
# ask "press B to confirm !" before they act, and B confirms; screenshots of a second run of
# the program leave the first run's files; a model change in the settings keeps the cartridge
# running. The main menu, the help, a message over the menu, the slot list and the on-screen
# keyboard are compared with the reference pictures in tests/scripts/reference/ (a person looked
# at each; MSX_REBASELINE=1 writes new ones there, to be looked at before they are committed).
. "$(dirname "$0")/lib/e2e.sh" "$1"
e2e_run_folder
references=$(cd "$(dirname "$0")" && pwd)/reference
e2e_checks <<'EOF2'
from look import *


def message(p, args):  # colour name: the menu's message row (50, 135)
    colour = {"yellow": YELLOW, "red": RED}[args[0]]
    return p.menu() and p.count(colour, 50, 135, 200, 145) > p.area(30)


run({"message": message,
     # a picture with detail that is neither of two others
     "new_picture": lambda p, args: emulation(p, []) and differs(p, args[:1]) and differs(p, args[1:]),
     "no_message": lambda p, args: p.menu() and not message(p, ["red"])
     and not message(p, ["yellow"])})
EOF2

# same_as NAME: a shot of the window now matches the reference picture NAME (colours within
# 8 %, at most 0.2 % of the pixels apart); kept in the build folder either way.
same_as() {
  shot "$1"
  keep "$1"
  local ref="$references/$1.png"
  if [ "${MSX_REBASELINE:-0}" = 1 ] || [ ! -e "$ref" ]; then
    mkdir -p "$references"
    cp "$work/$1.png" "$ref"
    echo "NEW REFERENCE: $ref (look at it before committing it)"
    return 0
  fi
  local n total
  n=$(differing "$work/$1.png" "$ref" 8%)
  total=$(identify -format '%[fx:w*h]' "$ref")
  [ "$n" -le $((total / 500)) ] || fail "$1 differs from its reference in $n pixels (build folder: ${name}_$1.png)"
}
# wait_for_file PATH: up to 10 s for the file to appear.
wait_for_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "no $1"
}
tap() { xdotool keydown "$1"; sleep 0.02; xdotool keyup "$1"; }

e2e_start
await_first_menu
await top cursor 5
same_as main_menu
echo "main menu as its reference"

# 1. Ten taps of 20 ms, each after a pause past the 150 ms repeat: the cursor goes from
#    "Save Screenshot" (y 5) to line 10 (y 135).
for _ in $(seq 10); do
  tap Down
  sleep 0.25
done
await tapped cursor 135
echo "ten taps of 20 ms: ten lines"

# 2. The help, on its own background.
press_until Up cursor 75
press Control_L
for _ in $(seq 40); do shot help; look "$work/help.png" menu || break; sleep 0.25; done
same_as help
key Escape
await back_from_help cursor 75

# 3. Save into slot 0, then "Delete Slot" asks: another button keeps the state, B deletes it.
press_until Up cursor 45
press Control_L
await saved message yellow
await saved_gone no_message
same_as slots
[ -s "$run/save/sav_carta_0.sta" ] || fail "no state saved"
press_until Down cursor 55
press Control_L
await asking message red
same_as message
key space
await kept no_message
[ -s "$run/save/sav_carta_0.sta" ] || fail "the state went without a B"
press Control_L
await asking_again message red
press Alt_L
await deleted message yellow
[ ! -e "$run/save/sav_carta_0.sta" ] || fail "B did not delete the state"
echo "Delete Slot asks, B deletes"

# 4. RTRIGGER and "Reset MSX" ask too: another button keeps the menu, B resets and leaves it.
await deleted_gone no_message
key BackSpace
await reset_asking message red
key space
await reset_kept no_message
press_until Down cursor 205
press Control_L
await reset_line_asking message red
press Alt_L
await reset_done emulation
echo "Reset asks, B resets"

# 5. The on-screen keyboard over C-BIOS's screen for a machine without cartridge, which holds
#    still once C-BIOS has gone from its start screen to it.
await cbios_final differs "$work/reset_done.png"
key Return
await keyboard_now differs "$work/cbios_final.png"
same_as keyboard
key Return
echo "on-screen keyboard as its reference"

# 6. A screenshot of this run, then the program ends.
key Escape
await menu_for_shot menu
press_until Up cursor 5
press Control_L
wait_for_file "$run/scr/screenshot_0.png"
first=$(md5sum <"$run/scr/screenshot_0.png")
e2e_close

# 7. A second run, now with the demo cartridge: its screenshot takes the next number and the
#    first run's file stays as it was.
cp "$build/demo/demo.rom" "$run/carta.rom"
e2e_launch
await_first_menu
press_until Up cursor 5
press Control_L
wait_for_file "$run/scr/screenshot_1.png"
[ "$(md5sum <"$run/scr/screenshot_0.png")" = "$first" ] || fail "the first run's screenshot changed"
echo "a second run's screenshot leaves the first run's"

# 8. A model change in the settings (MSX2 -> MSX2+) restarts with the cartridge: the demo runs
#    on, where C-BIOS alone would show its own screen.
key Escape
await demo_menu menu
key Tab
sleep 0.5
key Down Down Down Down Down Down Down Down Right Escape
await after_settings menu
key Escape
await demo_runs new_picture "$work/reset_done.png" "$work/cbios_final.png"
keep demo_runs
echo "a model change keeps the cartridge"
e2e_close
echo "PASS"
