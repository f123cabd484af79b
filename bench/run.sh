#!/usr/bin/env bash
# The benchmark: builds the release binaries (into build-bench/ unless told otherwise), runs
# each scenario with the headless runner for a fixed number of frames, and prints one table:
# scenario, frames, wall speed (times real time) and host instructions per emulated frame. The
# instruction figure comes from valgrind's callgrind, which counts instructions rather than
# seconds, so it is the same on a busy machine: two runs of the same scenario with different
# frame counts, and the difference divided by the extra frames (start-up cost cancels out).
#   bench/run.sh [--quick] [--build DIR] [--mips [--pgo]]
#     --quick: fewer frames, for a smoke run; --build: the build folder (default build-bench,
#     build-handheld with --mips); --mips: the handheld build instead (bench/mips.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
dir=build-bench
mips=0
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --build) dir=$2; shift 2 ;;
    --mips) mips=1; shift ;;
    --pgo) shift ;; # bench/mips.sh reads it
    *) echo "usage: bench/run.sh [--quick] [--build DIR] [--mips [--pgo]]" >&2; exit 2 ;;
  esac
done
if [ $mips = 1 ]; then exec bench/mips.sh "${args[@]/--mips/}"; fi
./scripts/setup.sh valgrind libz80ex-dev
./scripts/build.sh "$dir" >/dev/null
B=$PWD/$dir

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cbios=/usr/share/cbios
cp "$cbios/cbios_main_msx1.rom" "$work/msx.rom"
cp "$cbios/cbios_main_msx2.rom" "$work/msx2.rom"
cp "$cbios/cbios_main_msx2+.rom" "$work/msx2p.rom"
cp "$cbios/cbios_sub.rom" "$work/msx2ext.rom"
cp "$cbios/cbios_sub.rom" "$work/msx2pext.rom"

frames=3000
cg_from=300
cg_to=600
if [ $quick = 1 ]; then frames=600; cg_from=200; cg_to=250; fi

# Host instructions of one callgrind run of the headless runner.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$B/msx-headless" --dir "$work" "$@" \
    >/dev/null 2>"$work/cg.err"
  awk '/^(summary|totals):/ { print $2; exit }' "$work/cg.out"
}

rows=()
scenario() {
  local name=$1; shift
  local stats speed a b per_frame
  stats=$("$B/msx-headless" --dir "$work" --frames "$frames" --stats "$@" 2>&1 >/dev/null | tail -1)
  speed=$(sed -n 's/.*speed=\([0-9.]*\)x.*/\1/p' <<<"$stats")
  a=$(instructions --frames "$cg_from" "$@")
  b=$(instructions --frames "$cg_to" "$@")
  per_frame=$(( (b - a) / (cg_to - cg_from) ))
  rows+=("$(printf '%-18s %7s %10sx %12s' "$name" "$frames" "$speed" "$per_frame")")
  echo "  $name done" >&2
}

demo=$B/demo/demo.rom
screen8=$B/bench/screen8.rom

# Every scenario renders every frame (draw percent 100); the demo scenarios also render their
# sound, in emulated time, as the audio callback would.
echo "Running the scenarios (callgrind runs take a while)..." >&2
scenario cbios-idle --model 1
if [ -e "$demo" ]; then
  scenario demo-msx2 --model 1 --rom "$demo" --draw-percent 100 --wav "$work/demo.wav"
  # The same as demo-msx2 with the program's rewind states taken (every half second, into
  # memory): its cost is the difference to demo-msx2.
  scenario demo-rewind --model 1 --rom "$demo" --draw-percent 100 --wav "$work/demo.wav" --rewind
  rewind_line=$("$B/msx-headless" --dir "$work" --frames "$frames" --model 1 --rom "$demo" --rewind 2>&1 >/dev/null | grep '^rewind:')
  scenario demo-fm --model 1 --rom "$demo" --draw-percent 100 --fm --msx-audio --wav "$work/demo.wav"
else
  echo "  (no demo cartridge at $demo: demo scenarios skipped)" >&2
fi
scenario screen8-commands --model 1 --rom "$screen8" --draw-percent 100

# The Z80 alone: zexdoc in the CP/M harness, beside the same program on z80ex.
zex=tests/data/z80/zexdoc.com
tests=4
[ $quick = 1 ] && tests=1
ours=$("$B/tools/cpm/msx-cpm" --tests $tests --stats "$zex" 2>&1 >/dev/null | tail -1)
peer=$("$B/bench/z80ex-cpm" --tests $tests --stats "$zex" 2>&1 >/dev/null | tail -1)
ours_mhz=$(sed -n 's/.*emulated_mhz=\([0-9.]*\).*/\1/p' <<<"$ours")
peer_mhz=$(sed -n 's/.*mhz=\([0-9.]*\).*/\1/p' <<<"$peer")
z80_instructions=$("$B/bench/z80ex-cpm" --tests 1 --stats "$zex" 2>&1 >/dev/null | sed -n 's/.*instructions=\([0-9]*\).*/\1/p')
valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$B/tools/cpm/msx-cpm" --tests 1 "$zex" >/dev/null 2>"$work/cg.err"
host=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/cg.out")
per_insn=$(awk -v h="$host" -v n="$z80_instructions" 'BEGIN { printf "%.2f", h / n }')
ratio=$(awk -v a="$ours_mhz" -v b="$peer_mhz" 'BEGIN { printf "%.1f", a / b }')

# The renderers alone: 100 frames of 212 SCREEN 5 or SCREEN 8 lines, with eight sprites on every
# line or none, counted inside the two renderers and divided by the 320 x 240 output pixels; as
# the processor runs them (AVX2 where it has it) and with the plain loops (MSX_BENCH_PLAIN=1).
render_ir() {
  env "$@" valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    --toggle-collect='render_graphic4*' --toggle-collect='render_graphic7*' "$B/tests/test_video" \
    --gtest_filter="*RenderBench*/$c" >/dev/null 2>"$work/cg.err"
  awk '/^(summary|totals):/ { print $2; exit }' "$work/cg.out"
}
render_rows=()
for c in Screen5Sprites16 Screen5Sprites8 Screen5NoSprites Screen8Sprites16 Screen8Sprites8 Screen8NoSprites; do
  ir=$(render_ir)
  plain=$(render_ir MSX_BENCH_PLAIN=1)
  render_rows+=("$(awk -v c="$c" -v ir="$ir" -v p="$plain" \
    'BEGIN { printf "%-18s %6.2f %6.2f", c, ir / (100 * 320 * 240), p / (100 * 320 * 240) }')")
done

echo
printf '%-18s %7s %11s %12s\n' scenario frames "wall speed" "instr/frame"
for r in "${rows[@]}"; do echo "$r"; done
[ -n "${rewind_line:-}" ] && echo "rewind states after $frames frames of the demo: ${rewind_line#rewind: }"
echo
echo "zexdoc (first $tests tests): $ours_mhz emulated MHz here, $peer_mhz MHz on z80ex ($ratio times faster);"
echo "  $per_insn host instructions per Z80 instruction (first test, $z80_instructions Z80 instructions)"
echo
printf '%-18s %6s %6s\n' renderer instr/pixel plain
for r in "${render_rows[@]}"; do echo "$r"; done
