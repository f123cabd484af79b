#!/usr/bin/env bash
# End-to-end: starting the program from anywhere. --help and --version; started where nothing
# can be found, one line saying what is missing and where it looked; `msx game.rom` from
# another folder prepares the run folder in the user's data folder (XDG_DATA_HOME) without
# replacing what is there, and starts that game, named in the window's title.
. "$(dirname "$0")/lib/e2e.sh" "$1"
demo="$build/demo/demo.rom"
[ -s "$demo" ] || fail "no demo cartridge at $demo"

"$program" --help | grep -q -- "--dir RUNDIR" || fail "--help shows no usage"
"$program" --version | grep -qE '^msx [0-9]' || fail "--version shows no version"
if "$program" --scale 9 2>"$work/err"; then fail "--scale 9 was taken"; fi
grep -q "scale" "$work/err" || fail "a bad --scale is not explained"

# Nothing to be found: a copy of the program alone, an empty data folder.
mkdir -p "$work/lonely/bin" "$work/nowhere"
cp "$program" "$work/lonely/bin/msx"
status=0
(cd "$work/nowhere" && XDG_DATA_HOME="$work/empty" "$work/lonely/bin/msx" >"$work/out" 2>&1) || status=$?
cat "$work/out"
[ "$status" -eq 1 ] || fail "started without its files, it ended with status $status"
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "more than one line about what is missing"
grep -q "missing.*background.png.*looked in $work/empty/msx" "$work/out" || fail "the line does not say what is missing and where"

# msx game.rom from another folder.
mkdir -p "$work/games" "$work/elsewhere" "$work/data/msx"
cp "$demo" "$work/games/game.rom"
echo "my own help" >"$work/data/msx/help.txt"
e2e_xvfb
(cd "$work/elsewhere" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/data" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program" ../games/game.rom >>"$work/msx.log" 2>&1) &
msx_pid=$!
e2e_await_window "MSX - game"
await_first_menu
key Escape
await game emulation
keep game
for f in msx2.rom msx.rom background.png graphics save kbd roms; do
  [ -e "$work/data/msx/$f" ] || fail "the data folder lacks $f"
done
[ "$(cat "$work/data/msx/help.txt")" = "my own help" ] || fail "the user's help.txt was replaced"
alive
e2e_close
echo "the program starts from anywhere"
