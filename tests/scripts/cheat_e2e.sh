#!/usr/bin/env bash
# End-to-end: the real program under Xvfb, driven with desktop key presses. A small cartridge
# keeps a "lives" byte in RAM, shows it as the backdrop colour of a blanked screen and takes a
# life whenever SPACE (the B button, left Alt) is pressed. The cheat menu's RAM search finds the
# byte (8 in the snapshot, 7 now), "Add Cheat" pokes 0x0A into it, and from then on every frame
# shows colour 10 however often a life is taken; "Save cheat" writes cht/carta.cht. Then a
# comment is typed on the on-screen keyboard in the text editor, saved as txt/carta.txt, the
# main menu says "View comment", and the file selector shows the comment next to the game.
# The screenshots of each screen stay in the build folder as cheat_e2e_*.png.
set -euo pipefail
build=$(cd "${1:?usage: cheat_e2e.sh BUILD_DIR}" && pwd)
program="$build/msx"
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
python=/usr/bin/python3
command -v z80asm >/dev/null || { echo "needs Debian's z80asm"; exit 1; }

work=$(mktemp -d)
xvfb_pid="" msx_pid=""
cleanup() {
  [ -n "$msx_pid" ] && kill -KILL "$msx_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/msx.log" ] && sed 's/^/msx: /' "$work/msx.log" | tail -20; exit 1; }

# The cartridge. Lives start at 8 at 0C123h, page 3, which C-BIOS maps to RAM segment 0: RAM
# offset 0123h. The display is blanked so that the backdrop (register 7) fills the screen.
cat >"$work/lives.asm" <<'EOF'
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
z80asm -o "$work/lives.rom" "$work/lives.asm" || fail "the cartridge does not assemble"

run="$work/run"
mkdir -p "$run"/{save,kbd,joy,cht,set,txt,scr,roms,disk}
cp /usr/share/cbios/cbios_main_msx2.rom "$run/msx2.rom"
cp /usr/share/cbios/cbios_sub.rom "$run/msx2ext.rom"
cp "$build"/assets/*.png "$run/"
cp -r "$build/assets/graphics" "$run/"
cp "$work/lives.rom" "$run/carta.rom"     # the cartridge of the start, game "carta"
cp "$work/lives.rom" "$run/roms/carta.rom" # what the file selector lists

# What a screenshot of the window shows. The window is the 400 x 240 screen at twice the size;
# positions below are screen positions.
cat >"$work/look.py" <<'EOF'
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
scale = img.width // 400
px = img.load()

# Colours come through the 16-bit screen: compare with a tolerance.
def near(a, b):
    return all(abs(p - q) <= 8 for p, q in zip(a, b))

def count(colour, x0, y0, x1, y1):
    n = 0
    for y in range(y0 * scale, y1 * scale):
        for x in range(x0 * scale, x1 * scale):
            if near(px[x, y], colour):
                n += 1
    return n

def dominant():
    n, colour = max(img.getcolors(1 << 20))
    return colour if n * 2 > img.width * img.height else None

GREY, CYAN, YELLOW, PINK = (128, 128, 128), (0, 255, 255), (255, 255, 0), (255, 0, 128)
def label(y, colours=(GREY, CYAN)):
    return sum(count(c, 50, y, 110, y + 10) for c in colours) > 20 * scale * scale
main_menu = label(225, ((255, 0, 0), CYAN)) and label(75, ((0, 255, 0), CYAN))
cheat_menu = label(15) and label(225) and count(YELLOW, 50, 135, 104, 145) > 20 * scale * scale
what = sys.argv[2]
c = dominant()
if what == "red":        # colour 8, medium red
    ok = c is not None and c[0] > 160 and c[1] < 120 and c[2] < 120
elif what == "cyan":     # colour 7
    ok = c is not None and c[0] < 120 and c[1] > 160 and c[2] > 160
elif what == "yellow":   # colour 10, dark yellow
    ok = c is not None and c[0] > 150 and c[1] > 150 and c[2] < 120
elif what == "main":
    ok = main_menu
elif what == "cursor":   # the main menu's cyan line at label y
    ok = main_menu and count(CYAN, 50, int(sys.argv[3]), 110, int(sys.argv[3]) + 10) > 20 * scale * scale
elif what == "cheats":
    ok = cheat_menu
elif what == "cheat_line":  # cyan cursor on the cheat menu line at y
    ok = cheat_menu and count(CYAN, 50, int(sys.argv[3]), 110, int(sys.argv[3]) + 10) > 20 * scale * scale
elif what == "pink_cheat":  # the selected cheat listed (pink) in the first row
    ok = cheat_menu and count(PINK, 130, 65, 330, 75) > 40 * scale * scale
elif what == "editor":   # cyan text in the editor's first row, the keyboard at (250, 90)
    ok = (not main_menu and count(CYAN, 2, 0, 100, 10) > 10 * scale * scale
          and len(img.crop((250 * scale, 90 * scale, 400 * scale, 240 * scale)).getcolors(1 << 20)) > 4)
elif what == "comment":  # the file selector's yellow comment line at (10, 230)
    ok = count(YELLOW, 10, 230, 200, 240) > 20 * scale * scale
else:
    sys.exit("unknown check " + what)
sys.exit(0 if ok else 1)
EOF
look() { "$python" "$work/look.py" "$@"; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(cat "$work/display")"

(cd "$run" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" >"$work/msx.log" 2>&1) &
msx_pid=$!

geometry=""
for _ in $(seq 100); do
  geometry=$(xwininfo -root -tree 2>/dev/null | awk '/"MSX"/ { print $(NF-1); exit }')
  [ -n "$geometry" ] && break
  kill -0 "$msx_pid" 2>/dev/null || fail "the program ended early"
  sleep 0.1
done
[ -n "$geometry" ] || fail "no MSX window appeared"
xdotool search --name '^MSX$' windowfocus 2>/dev/null || true

shot() { import -window root -crop "$geometry" +repage "$work/$1.png"; }
keep() { cp "$work/$1.png" "$build/cheat_e2e_$1.png"; }
# A press the way a person makes one: down, a short hold, up, then a pause longer than the
# 150 ms repeat.
key() { xdotool keydown "$1"; sleep 0.08; xdotool keyup "$1"; sleep 0.3; }
keys() { local k=$1 n=$2; for _ in $(seq "$n"); do key "$k"; done; }
await() {
  local name=$1; shift
  for _ in $(seq 40); do
    kill -0 "$msx_pid" 2>/dev/null || fail "the program died waiting for: $*"
    shot "$name"
    look "$work/$name.png" "$@" && return 0
    sleep 0.25
  done
  keep "$name"
  fail "the window never showed: $*"
}

# 1. The main menu opens at the first frame; SELECT (Escape) starts the game: red, 8 lives.
for _ in $(seq 60); do
  shot start
  look "$work/start.png" main && break
  sleep 0.25
done
await menu main
key Escape
await lives_8 red
keep lives_8
echo "the game runs with 8 lives"

# 2. The first opening of the cheat menu takes the RAM snapshot: main menu line 11, A.
key Escape
await menu_2 main
keys Down 11
await on_cheats cursor 155
key Control_L
await cheats_first cheats
keep cheats_first
key Escape
await menu_3 main
key Escape
await lives_8_again red

# 3. A life is lost: 7, cyan.
key Alt_L
await lives_7 cyan
keep lives_7
echo "a life lost"

# 4. Search: Scan Old 08, Scan New 07, Poke Value 0A; the one match; Add Cheat.
key Escape
await menu_4 main
key Control_L
await cheats_search cheat_line 15
keys Right 8
key Down
keys Right 7
key Down
keys Right 10
key Down
await on_add cheat_line 45
keep on_add
key Control_L
await added pink_cheat
keep added
echo "cheat added"

# 5. "Save cheat" (line 12): DOWN from "Add Cheat" (3) nine times, A.
keys Down 9
await on_save cheat_line 195
key Control_L
sleep 1.3
expected="1,123,a,Cheat 0123"
[ "$(cat "$run/cht/carta.cht" 2>/dev/null)" = "$expected" ] ||
  fail "cht/carta.cht holds '$(cat "$run/cht/carta.cht" 2>/dev/null)', not '$expected'"
echo "cht/carta.cht: $expected"

# 6. Back to the game: every frame shows the poked value however many lives are taken.
key Escape
await menu_5 main
key Escape
await cheat_applied yellow
keep cheat_applied
for _ in 1 2 3; do key Alt_L; done
sleep 0.5
shot after_presses
look "$work/after_presses.png" yellow || { keep after_presses; fail "a life was taken despite the cheat"; }
keep after_presses
echo "the cheat holds the byte at every frame"

# 7. The comment: main menu line 10 ("New comment"), A opens the editor; START (Return) opens
#    the on-screen keyboard; UP+RIGHT selects the cell "! g h i": B (left Alt) types "h",
#    A (left Ctrl) "i"; START closes the keyboard, SELECT leaves and saves.
key Escape
await menu_6 main
key Up
await on_comment cursor 145
keep on_comment
key Control_L
sleep 0.5
key Return
sleep 0.3
xdotool keydown Up keydown Right
sleep 0.2
key Alt_L
key Control_L
xdotool keyup Right keyup Up
sleep 0.3
await editor editor
keep editor
key Return
sleep 0.3
key Escape
await menu_7 cursor 145
keep menu_7
[ "$(cat "$run/txt/carta.txt" 2>/dev/null)" = "hi" ] ||
  fail "txt/carta.txt holds '$(cat "$run/txt/carta.txt" 2>/dev/null)', not 'hi'"
echo "comment saved: txt/carta.txt"

# 8. The file selector lists roms/ with the game's comment under the cursor: "Load Rom" is
#    line 6, four lines up; the list starts with "..", the game is next.
keys Up 4
await on_load_rom cursor 95
key Control_L
sleep 0.5
key Down
await selector comment
keep selector
echo "the file selector shows the comment"
key Escape
await menu_8 main

kill -TERM "$msx_pid"
status=""
for _ in $(seq 50); do
  if ! kill -0 "$msx_pid" 2>/dev/null; then
    wait "$msx_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not close"
msx_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "done"
