#!/usr/bin/env bash
# End-to-end: the real program with its own files missing. Without "./splash.png",
# "./background.png", "./thumb.png", "./help.png" and "./help.txt" it runs: the main menu on
# black with no placeholder for the slot picture, the help viewer with its one line, a
# sub-menu drawn over the previous screen with black text cells. Without a keyboard skin, or
# with a skin that lacks an image, it ends with status 1 and its message. Keeps
# fault_missing_files_menu.png, _help.png and _settings.png in the build folder.
. "$(dirname "$0")/lib/e2e.sh" "$1"
source_dir=$(cd "$lib/../../.." && pwd)

# screen.py FILE CHECK...: what the window shows, read with the program's own font.
cat >"$work/screen.py" <<'EOF'
import re, sys
from PIL import Image

glyphs = {}
for m in re.finditer(r"\{((?:0x[0-9A-F]{2}, ){9}0x[0-9A-F]{2})\}, // 0x([0-9A-F]{2})",
                     open(sys.argv[1]).read()):
    if 0x20 <= int(m.group(2), 16) < 0x7F:
        glyphs.setdefault(tuple(int(v, 16) for v in m.group(1).split(", ")),
                          chr(int(m.group(2), 16)))
img = Image.open(sys.argv[2]).convert("RGB")
scale = max(1, img.width // 400)
px = img.load()
COLOURS = {"black": (0, 0, 0), "red": (255, 0, 0), "green": (0, 255, 0), "cyan": (0, 255, 255),
           "grey": (128, 128, 128), "white": (255, 255, 255), "pink": (255, 0, 128)}


def at(x, y):
    return px[x * scale + scale // 2, y * scale + scale // 2]


def near(p, colour):
    return all(abs(a - b) <= 8 for a, b in zip(p, colour))


def text(x, y, n, colour):
    return "".join(glyphs.get(tuple(sum(1 << (5 - c) for c in range(6)
                                        if near(at(x + 6 * i + c, y + r), colour))
                                    for r in range(10)), "?") for i in range(n))


# Checks: "text X Y COLOUR STRING" (the string in that colour, on black cells),
# "black X0 Y0 X1 Y1" (every pixel black), "only COLOUR,COLOUR..." (no other colour anywhere).
args, ok = sys.argv[3:], True
while args:
    what = args.pop(0)
    if what == "text":
        x, y, colour, want = int(args[0]), int(args[1]), COLOURS[args[2]], args[3]
        args = args[4:]
        got = text(x, y, len(want), colour)
        cells = [at(x + c, y + r) for r in range(10) for c in range(6 * len(want))]
        if got != want:
            print(f"at ({x}, {y}): {got!r}, not {want!r}")
            ok = False
        elif not all(near(p, colour) or near(p, COLOURS["black"]) for p in cells):
            print(f"at ({x}, {y}): {want!r} is not on black")
            ok = False
    elif what == "black":
        x0, y0, x1, y1 = (int(v) for v in args[:4])
        args = args[4:]
        bad = sum(not near(at(x, y), COLOURS["black"]) for y in range(y0, y1) for x in range(x0, x1))
        if bad:
            print(f"{bad} pixels not black in ({x0}, {y0})..({x1}, {y1})")
            ok = False
    elif what == "only":
        allowed = [COLOURS[c] for c in args.pop(0).split(",")]
        bad = sum(not any(near(at(x, y), c) for c in allowed)
                  for y in range(240) for x in range(400))
        if bad:
            print(f"{bad} pixels of other colours")
            ok = False
sys.exit(0 if ok else 1)
EOF
screen() { "$python" "$work/screen.py" "$source_dir/src/frontend/font_6x10.cpp" "$@"; }

e2e_run_folder
rm -f "$run"/{splash,background,thumb,help}.png "$run/help.txt"
e2e_start
await_first_menu
shot menu
keep menu
# Black everywhere but the menu's text; nothing where the placeholder would be.
screen "$work/menu.png" only black,grey,cyan,green,red,pink,white \
  black 230 115 400 240 black 0 0 48 240 \
  text 50 225 red "Exit" text 50 75 green "Help" || fail "the main menu is not on black"

for _ in 1 2 3 4 5; do key Down; done
key Control_L # A on "Help"
await_with help screen "$work/help.png" only black,cyan text 40 0 cyan "no help file found !" \
  black 0 10 400 240
keep help

key Escape # back to the main menu, the cursor on "Help"
key Tab    # the settings menu, over the main menu's picture
# Its lines with black cells; where it writes nothing, the main menu stays: the first line
# (y 5) and "Exit".
await_with settings screen "$work/settings.png" text 50 15 cyan "Sound enabled" \
  text 50 25 grey "Music FM-PAC" text 50 5 grey "Save Screenshot" text 50 225 red "Exit"
keep settings
key Shift_L # Y: leave without applying
await menu_again menu
key Escape  # back to the emulation
await emulation emulation
kill -KILL "$msx_pid"
wait "$msx_pid" 2>/dev/null || true
msx_pid=""

# The exits: the program alone, on SDL's dummy video, in a run folder without a skin and in
# one whose skin lacks an image (a sanitizer build does not check its exit for leaks, as in
# lib/e2e.sh).
exits_with() {
  local want_status=$1 stream=$2 want=$3 status=0
  (cd "$run" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 \
    env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" \
    >"$work/out.log" 2>"$work/err.log") || status=$?
  [ "$status" = "$want_status" ] || fail "status $status, not $want_status ($(cat "$work"/*.log))"
  grep -qxF "$want" "$work/$stream.log" || fail "no \"$want\" in: $(cat "$work/$stream.log")"
  echo "status $status: $want"
}
e2e_run_folder
rm -f "$run/graphics/default/nums_s.png"
exits_with 1 out "can't load image ./graphics/default//nums_s.png"
rm -rf "$run/graphics"
exits_with 1 err "no keyboard skin in ./graphics/ directory !"
echo "missing files behave"
