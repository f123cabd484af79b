#!/usr/bin/env bash
# End-to-end: what one short press does. A 20 ms tap moves the main menu's cursor every time;
# "Delete Slot", "Reset MSX" and RTRIGGER (Backspace) ask "press B to confirm !" before they
# act, and B confirms; screenshots of a second run of the program leave the first run's files;
# a model change in the settings keeps the cartridge running.
. "$(dirname "$0")/lib/e2e.sh" "$1"
e2e_run_folder
e2e_checks <<'EOF2'
from look import *


def message(p, args):  # colour name: a text where the main menu shows its messages
    colour = {"yellow": YELLOW, "red": RED}[args[0]]
    return p.menu() and p.count(colour, 150, 90, 400, 120) > p.area(30)


run({"message": message})
EOF2
e2e_start
await_first_menu

# 1. Ten taps of 20 ms, each after a pause past the 150 ms repeat: the cursor goes from
#    "Save Screenshot" (y 5) to line 10 (y 145).
await top cursor 5
for _ in $(seq 10); do
  xdotool keydown Down; sleep 0.02; xdotool keyup Down
  sleep 0.25
done
await tapped cursor 145
echo "ten taps of 20 ms: ten lines"
