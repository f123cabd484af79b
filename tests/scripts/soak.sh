#!/usr/bin/env bash
# Soak test: the real program under Xvfb with the demo cartridge, driven by a bounded random
# sequence of button presses through the emulation, the main menu, every screen it opens and
# the on-screen keyboard, until 10 minutes of emulated time have passed at unlimited speed. The
# program must never end or hang (every return to the emulation succeeds and the window keeps
# changing) and its resident memory must stay flat: the end may lie at most 20 % or 20 MB
# above the size after warm-up, whichever is larger.
#
# Emulated time is counted from the program's own frames-per-second line (carta.set turns it
# on): between two looks at the running emulation, the frames shown by the later one times the
# seconds between them; time in the menus counts nothing, as the machine stands still there.
# The driver reads the screen with the program's own font, and keeps away from what would end
# the run or change its speed: B is never pressed while "press B to confirm !" is shown (the
# exit and the file selector's delete), the settings are left with Y and never applied (no
# SELECT or RTRIGGER there, no action on its file and "Back to Menu" lines), the joystick
# menu gets no RTRIGGER (which resets the settings), no key goes in while a menu message is
# shown (the menus queue key presses behind it), and the left-layer Y (the fps hotkey) is
# never held. Three buttons are never held together (START + both triggers end the program).
#
# Loading a ROM or a disk, ejecting, saving and loading states, cheats, comments and key
# mappings are all part of the walk (roms/ and disk/ hold the demo and a blank disk). One
# picture of each kind of screen met, the last one and the key log stay in the build folder
# (soak_kind_*.png, soak_end.png, soak_keys.log). When the emulated time falls behind the
# budget, the menu visits get shorter.
#
# SOAK_SEED, SOAK_EMULATED_SECONDS and SOAK_WALL_SECONDS override the seed (printed at the
# start), the emulated time and the wall-time budget of the driving loop. The seed is fixed (1)
# so that a run repeats the one before it; SOAK_SEED=random takes a new one each time, for long
# runs that walk further (test.sh runs the soak once, in the release build). In a sanitizer build
# the emulated time is 5 minutes and the memory check is off (the sanitizers' quarantine and
# shadow memory grow by design); a memory error ends the program there, which fails the run.
. "$(dirname "$0")/lib/e2e.sh" "$1"
source_dir=$(cd "$lib/../../.." && pwd)
demo="$build/demo/demo.rom"
[ -s "$demo" ] || fail "no demo cartridge at $demo"

sanitized=0
grep -q '^MSX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitized=1
if [ $sanitized = 1 ]; then default_emulated=300; else default_emulated=600; fi
emulated=${SOAK_EMULATED_SECONDS:-$default_emulated}
wall=${SOAK_WALL_SECONDS:-270}
seed=${SOAK_SEED:-1}
[ "$seed" = random ] && seed=$(date +%s)

rm -f "$build"/soak_kind_*.png "$build"/soak_end.png "$build"/soak_last.png
e2e_run_folder
cp "$demo" "$run/carta.rom"
cp "$demo" "$run/roms/demo.rom" # what the ROM selector offers
head -c 737280 /dev/zero >"$run/disk/blank.dsk"
printf 'msx_speed_limiter=0\nmsx_view_fps=1\nmsx_ntsc=0\n' >"$run/set/carta.set"

started=$(date +%s)
e2e_start
await_first_menu
echo "seed $seed, target $emulated emulated seconds, driving budget $wall s"

set +e
"$python" - "$work" "$geometry" "$msx_pid" "$source_dir/src/frontend/font_6x10.cpp" \
  "$emulated" "$wall" "$seed" "$sanitized" <<'EOF'
import os, random, re, subprocess, sys, time
from PIL import Image

work, geometry, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
font_file, target_s, budget_s = sys.argv[4], float(sys.argv[5]), float(sys.argv[6])
seed, sanitized = int(sys.argv[7]), sys.argv[8] == "1"
rng = random.Random(seed)
FRAME_RATE = 50  # PAL, as carta.set asks
WARM_UP_S = 30
STALE_LIMIT_S = 40

# The program's 6 x 10 font: glyph rows (bit 5 the leftmost pixel) -> character.
glyphs = {}
for m in re.finditer(r"\{((?:0x[0-9A-F]{2}, ){9}0x[0-9A-F]{2})\}, // 0x([0-9A-F]{2})",
                     open(font_file).read()):
    code = int(m.group(2), 16)
    if 0x20 <= code < 0x7F:
        glyphs.setdefault(tuple(int(v, 16) for v in m.group(1).split(", ")), chr(code))

WHITE, RED, YELLOW = (255, 255, 255), (255, 0, 0), (255, 255, 0)
CYAN, GREY, GREEN = (0, 255, 255), (128, 128, 128), (0, 255, 0)
w, h = (int(v) for v in geometry.split("+")[0].split("x"))
scale = max(1, w // 400)


class Shot:
    def __init__(self):
        raw = subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage",
                              "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        self.raw, self.time = raw, time.monotonic()
        self.img = Image.frombytes("RGB", (w, h), raw)
        self.px = self.img.load()

    def at(self, x, y):
        return self.px[x * scale + scale // 2, y * scale + scale // 2]

    def text(self, x, y, n, colours):
        """The text at (x, y) in one of the colours, '?' for a cell that is no glyph."""
        out = ""
        for i in range(n):
            found = "?"
            for colour in colours:
                rows = tuple(sum(1 << (5 - c) for c in range(6)
                                 if all(abs(a - b) <= 8 for a, b in
                                        zip(self.at(x + 6 * i + c, y + r), colour)))
                             for r in range(10))
                g = glyphs.get(rows)
                if g is not None and (g != " " or found == "?"):
                    found = g
                    if g != " ":
                        break
            out += found
        return out

    def has_colour(self, x, y, n, colours):
        for yy in range(y, y + 10):
            for xx in range(x, x + 6 * n):
                p = self.at(xx, yy)
                if any(all(abs(a - b) <= 8 for a, b in zip(p, c)) for c in colours):
                    return True
        return False

    def fps(self):
        m = re.match(r"\d{3} +(\d+)", self.text(0, 0, 8, [WHITE]))
        return int(m.group(1)) if m else None

    def prompt(self):
        return any(self.text(x, y, 20, [RED]) == "press B to confirm !"
                   for x, y in ((50, 135), (170, 80)))

    # Where the menus show their one-second messages.
    def message(self):
        return any(self.has_colour(x, y, 18, [RED, YELLOW])
                   for x, y in ((50, 135), (50, 175), (210, 110), (220, 80), (190, 180)))

    def screen(self):
        label = self.text(50, 15, 13, [CYAN, GREY])
        if label == "Sound enabled":
            return "settings"
        if label.startswith("Swap Analog"):
            return "joystick"
        if label.startswith("Scan Old"):
            return "cheats"
        if self.text(50, 5, 4, [CYAN, GREY]) == "Skin":
            return "keyboard"
        if self.text(50, 225, 4, [RED, CYAN]) == "Exit":
            return "main"
        if self.has_colour(0, 15, 1, [CYAN, GREY]):
            return "selector"
        if sum(self.has_colour(40, y, 53, [CYAN]) for y in range(0, 240, 10)) >= 3:
            return "help"
        return "other"

    SETTINGS_Y = [15 + 10 * i for i in range(13)] + [145, 155, 165, 185]
    MAIN_Y = [5, 15, 35, 45, 55, 75, 95, 105, 115, 125, 135, 145, 155, 165, 175, 185, 205, 215,
              225]

    def cursor_line(self, ys):
        """The menu line drawn in the cursor's colour."""
        for i, y in enumerate(ys):
            if self.has_colour(50, y, 3, [CYAN]):
                return i
        return None


KEYS = {"SELECT": "Escape", "START": "Return", "A": "Control_L", "B": "Alt_L",
        "X": "space", "Y": "Shift_L", "LT": "Tab", "RT": "BackSpace",
        "UP": "Up", "DOWN": "Down", "LEFT": "Left", "RIGHT": "Right"}
FACE = ["A", "B", "X", "Y"]
ARROWS = ["UP", "DOWN", "LEFT", "RIGHT"]
log = open(os.path.join(work, "keys.log"), "w")
presses = {"emulation": 0, "menus": 0}
t0 = time.monotonic()


def failed(why):
    print("FAIL:", why, flush=True)
    sys.exit(1)


def alive():
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    with open(f"/proc/{pid}/stat") as s:
        return s.read().split(") ")[1][0] != "Z"


def press(buttons, where):
    if not alive():
        failed("the program ended (last keys in keys.log)")
    names = [KEYS[b] for b in buttons]
    cmd = ["xdotool"]
    for n in names:
        cmd += ["keydown", n]
    cmd += ["sleep", "0.08"]
    for n in reversed(names):
        cmd += ["keyup", n]
    subprocess.run(cmd, check=True)
    log.write(f"{time.monotonic() - t0:8.2f} {where:9s} {'+'.join(buttons)}\n")
    in_game = where in ("emulation", "lost fps")
    presses["emulation" if in_game else "menus"] += 1
    # The menus get the time to act and draw before the next look decides the next key.
    time.sleep(0.15 if in_game else 0.25)


frames = 0.0
last_emulation = None  # time of the previous look at the running emulation
last_raw, last_change = None, time.monotonic()
kept = set()
seen = {}  # looks at each kind of screen


def look(where=""):
    """A screenshot, with the emulated time it proves and the hang check."""
    global frames, last_emulation, last_raw, last_change
    s = Shot()
    if s.raw != last_raw:
        last_raw, last_change = s.raw, s.time
    elif s.time - last_change > STALE_LIMIT_S:
        failed(f"the window did not change for {STALE_LIMIT_S} s")
    f = s.fps()
    if f is not None:
        if last_emulation is not None:
            frames += f * (s.time - last_emulation)
        last_emulation = s.time
    else:
        last_emulation = None
    kind = "emulation" if f is not None else s.screen()
    seen[kind] = seen.get(kind, 0) + 1
    if kind not in kept:  # one picture of each kind of screen for the record
        kept.add(kind)
        s.img.save(os.path.join(work, f"kind_{kind}.png"))
    return s, kind


def settled():
    """A look once no menu message is shown (at most 4 s)."""
    for _ in range(12):
        s, kind = look()
        if kind == "emulation" or s.prompt() or not s.message():
            return s, kind
        time.sleep(0.3)
    return s, kind


MAIN_WEIGHTS = {"UP": 5, "DOWN": 5, "A": 3, "B": 2, "SELECT": 1, "Y": 1, "LEFT": 1, "RIGHT": 1,
                "X": 1, "LT": 1, "RT": 1, "START": 1}
OTHER_WEIGHTS = {"SELECT": 1, "Y": 1}


def menu_choice(s, kind):
    if s.prompt():
        return ["DOWN"]  # anything but B says no
    if kind == "emulation":  # left the menus already, or typing on the on-screen keyboard
        return ["SELECT"] if rng.random() < 0.4 else emulation_choice()
    if kind == "settings":
        line = s.cursor_line(Shot.SETTINGS_Y)
        allowed = ["UP", "DOWN", "UP", "DOWN", "X", "LT", "START", "Y"]
        if line is not None and line < 12:
            allowed += ["LEFT", "RIGHT", "A", "B"]
        return [rng.choice(allowed)]
    # The main menu's screenshot, reset and "Back to MSX" lines leave it: mostly moved past.
    if kind == "main" and s.cursor_line(Shot.MAIN_Y) in (0, 16, 17) and rng.random() < 0.85:
        return [rng.choice(["UP", "DOWN"])]
    # SELECT and Y leave most screens: rarer, so that the walk gets deeper. The main menu's
    # cursor moves more often, so that its lines all get their turn.
    weights = MAIN_WEIGHTS if kind == "main" else OTHER_WEIGHTS
    every = [k for k in KEYS for _ in range(weights.get(k, 3))]
    if kind == "joystick":
        every = [k for k in every if k != "RT"]
    if kind != "main" and rng.random() < 0.15:  # a trigger held with another button
        triggers = ["LT"] if kind == "joystick" else ["LT", "RT"]
        return [rng.choice(triggers), rng.choice(ARROWS + FACE + ["SELECT"])]
    return [rng.choice(every)]


def emulation_choice():
    r = rng.random()
    if r < 0.15:  # the hotkeys of the two layers, except the fps line's
        t = rng.choice(["LT", "RT"])
        other = rng.choice(["A", "B", "X"] if t == "LT" else ARROWS + FACE)
        return [t, other]
    return [rng.choice(ARROWS + FACE + ["LT", "RT"])]


def back_to_emulation():
    previous = None
    for _ in range(40):
        s, kind = settled()
        if kind == "emulation":
            return s
        if previous == "main" and kind == "other":
            # SELECT left the main menu, yet no frames-per-second line: a remapped key or the
            # on-screen keyboard's typing may have reached the hotkey. Its default buttons
            # bring the line back.
            press(["LT", "Y"], "lost fps")
        elif s.prompt():
            press(["DOWN"], kind)
        elif kind == "settings":
            press(["Y"], kind)  # leaves without applying
        else:
            press(["SELECT"], kind)
        previous = kind
    failed("could not get back to the emulation in 40 presses (last screen kept)")


def rss_kb():
    out = subprocess.run(["ps", "-o", "rss=", "-p", str(pid)], capture_output=True, text=True)
    return int(out.stdout.strip() or 0)


rss_first = rss_kb()
rss_warm = None
rss_max = rss_first
episodes = 0
while frames / FRAME_RATE < target_s:
    elapsed = time.monotonic() - t0
    if elapsed > budget_s:
        failed(f"only {frames / FRAME_RATE:.0f} emulated seconds in {elapsed:.0f} s of driving")
    back_to_emulation()
    rss = rss_kb()
    rss_max = max(rss_max, rss)
    if rss_warm is None and elapsed >= WARM_UP_S:
        rss_warm = rss
    episodes += 1
    if episodes % 5 == 0:
        print(f"{elapsed:5.0f} s: {frames / FRAME_RATE:5.0f} emulated s, rss {rss} kB", flush=True)
    # The running game, played for a few seconds.
    end = time.monotonic() + rng.uniform(5, 10)
    while time.monotonic() < end:
        press(emulation_choice(), "emulation")
        if time.monotonic() - (last_emulation or 0) > 1:  # a look a second is enough
            look()
    # The menus or the on-screen keyboard, a bounded number of presses; fewer when the
    # emulated time falls behind what the rest of the budget needs (a busy machine).
    elapsed = time.monotonic() - t0
    need = (target_s - frames / FRAME_RATE) / max(budget_s - elapsed, 1)
    pace = (frames / FRAME_RATE) / max(elapsed, 1)
    settled_pace = elapsed > WARM_UP_S
    if settled_pace and need > 1.5 * pace:
        continue  # far behind: the game only
    press([rng.choice(["SELECT"] * 4 + ["START"])], "emulation")
    short = settled_pace and need > 1.1 * pace
    for _ in range(rng.randint(3, 8) if short else rng.randint(12, 32)):
        s, kind = settled()
        press(menu_choice(s, kind), kind)

s = back_to_emulation()
elapsed = time.monotonic() - t0
rss_end = rss_kb()
rss_max = max(rss_max, rss_end)
if rss_warm is None:
    rss_warm = rss_first
print(f"emulated {frames / FRAME_RATE:.0f} s in {elapsed:.0f} s of driving, {episodes} episodes, "
      f"{presses['emulation']} presses in the emulation and {presses['menus']} in the menus; "
      f"looks at the screens: {', '.join(f'{k} {n}' for k, n in sorted(seen.items()))}")
print(f"resident memory: {rss_first} kB at the first menu, {rss_warm} kB after warm-up, "
      f"{rss_end} kB at the end, {rss_max} kB at most", flush=True)
s.img.save(os.path.join(work, "end.png"))
growth = rss_end - rss_warm
if not sanitized and growth > max(0.2 * rss_warm, 20 * 1024):
    failed(f"resident memory grew by {growth} kB")
EOF
driver=$?
set -e
for kind in "$work"/kind_*.png "$work"/end.png; do
  [ -f "$kind" ] && cp "$kind" "$build/soak_$(basename "$kind")"
done
[ -f "$work/keys.log" ] && cp "$work/keys.log" "$build/soak_keys.log"
if [ $driver != 0 ]; then
  shot last 2>/dev/null && keep last
  fail "the soak stopped (seed $seed)"
fi

# The program still answers: a window manager's close ends it with status 0 (in a sanitizer
# build a leak would change that status).
kill -TERM "$msx_pid"
status=""
for _ in $(seq 100); do
  if ! kill -0 "$msx_pid" 2>/dev/null; then
    wait "$msx_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
msx_pid_done=$msx_pid
msx_pid=""
[ -n "$status" ] || { msx_pid=$msx_pid_done; fail "the program did not end on SIGTERM"; }
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "soak passed in $(( $(date +%s) - started )) s of wall time"
