#!/usr/bin/env bash
# End-to-end: the real program under Xvfb, driven by desktop keys. The main menu opens at the
# first frame; LTRIGGER (Tab) opens the settings, the "MSX version" line goes from MSX2 to
# MSX1, "Save settings" applies it (the machine restarts on the MSX1 system ROM) and writes
# set/carta.set, SELECT (Escape) leaves the settings, Y (left Shift) the main menu. C-BIOS
# then shows its MSX1 start screen, which differs from the MSX2 one the program began with.
# The screenshots stay in the build folder as settings_model_*.png.
. "$(dirname "$0")/lib/e2e.sh" "$1"
e2e_run_folder
# The settings menu's message ("File saved !", yellow at (50, 175)): shown, or gone again.
# C-BIOS's last start screen ("No cartridge found."): its backdrop is a deeper blue than the
# one of the screen before it (64, 96, 224).
e2e_checks <<'EOF'
from look import *
def saved(p, args):
    return p.count(YELLOW, 50, 175, 240, 185) > p.area(30)
def cbios_end(p, args):
    r, g, b = p.px[5, 5]
    return not p.menu() and g < 64 and b > 200
run({"saved": saved, "no_message": lambda p, args: not saved(p, args), "cbios_end": cbios_end})
EOF
e2e_start
echo "window: $geometry"

# The main menu opens at the first frame, after the splash.
await_first_menu
cp "$work/start.png" "$work/menu.png"
keep menu

key Tab # LTRIGGER: the settings
await settings differs "$work/menu.png"
keep settings
[ "$(differing "$work/menu.png" "$work/settings.png")" -gt 1000 ] || fail "the settings menu did not open"

key_times Down 8
shot before_choice
key Left # "MSX version": MSX2 -> MSX1
await msx1_chosen changed "$work/before_choice.png"
keep msx1_chosen
key_times Down 6
press Control_L # A on "Save settings": apply (restart), write
await_file "$run/set/carta.set"
for _ in $(seq 40); do grep -qx 'msx_version=0' "$run/set/carta.set" && break; sleep 0.25; done
grep -qx 'msx_version=0' "$run/set/carta.set" ||
  fail "set/carta.set lacks msx_version=0: $(cat "$run/set/carta.set" 2>/dev/null)"
await saved saved
keep saved
# The message stays a second and takes no key meanwhile.
await settings_again no_message
key Escape  # SELECT: leave the settings
key Shift_L # Y: leave the main menu, the MSX1 runs
# C-BIOS's start screen once it is drawn.
await_steady msx1 cbios_end
keep msx1

# The same program started on MSX2 (no settings file) shows the MSX2 start screen: a second
# run with the file removed gives the picture to compare with.
kill -TERM "$msx_pid"
e2e_wait_end || fail "the program did not close"
rm "$run/set/carta.set"
e2e_launch
await_first_menu
# On the way the help viewer ("Help", line 5 of the main menu) shows the help text.
press_until Down cursor 75
key_then_change Control_L help
keep help
key Escape # SELECT closes the help
await help_closed menu
key Shift_L
await_steady msx2 cbios_end
keep msx2

# Both show C-BIOS's start screen ("No cartridge found."): the same picture once colours are
# allowed to differ a little. The backdrop colour is not the same: the MSX1 video chip has
# fixed colours, the MSX2 one a palette whose default dark blue is another shade.
colours=$(convert "$work/msx1.png" -format '%k' info:)
[ "$colours" -ge 2 ] || fail "the MSX1 picture is blank"
near=$(differing "$work/msx1.png" "$work/msx2.png" 15%)
echo "MSX1 and MSX2 start screens: $near pixels differ beyond 15%"
[ "$near" -lt 100 ] || fail "the MSX1 picture is not C-BIOS's start screen"
backdrop1=$(convert "$work/msx1.png" -format '%[pixel:p{5,5}]' info:)
backdrop2=$(convert "$work/msx2.png" -format '%[pixel:p{5,5}]' info:)
echo "backdrop MSX1 $backdrop1, MSX2 $backdrop2"
[ "$backdrop1" != "$backdrop2" ] || fail "the MSX1 run shows the MSX2 colours"
kill -TERM "$msx_pid"
e2e_wait_end || fail "the program did not close"
echo "ok"
