#!/usr/bin/env bash
# The benchmark on the handheld's processor (bench/run.sh --mips runs it): builds the handheld
# build (into build-handheld/ unless told otherwise) and our qemu plugin
# (tools/qemu-plugin/insn_count.c), runs each scenario of bench/run.sh with the mipsel headless
# runner under qemu-user, every frame rendered, and prints per emulated frame the MIPS
# instructions and the misses of a 16 KB 4-way 32-byte-line instruction and data cache: two runs
# of 300 and 600 frames, the difference divided by 300, so start-up cancels out. Then the
# floating-point instructions executed from start to the first frame (our code must have none),
# the renderers' instructions per output pixel (tests/video/render_bench_test.cpp), and for each
# scenario the functions that cost the most per frame.
#   bench/mips.sh [--quick] [--build DIR] [--profile N] [--pgo]
#     --pgo: the build with profile-guided optimisation (build-handheld-pgo/ unless told otherwise)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
dir=build-handheld
rows_per_profile=12
pgo=()
dir_given=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --build) dir=$2; dir_given=1; shift 2 ;;
    --pgo) pgo=(--pgo); shift ;;
    --profile) rows_per_profile=$2; shift 2 ;;
    "") shift ;;
    *) echo "usage: bench/mips.sh [--quick] [--build DIR] [--profile N] [--pgo]" >&2; exit 2 ;;
  esac
done
if [ ${#pgo[@]} -gt 0 ] && [ $dir_given = 0 ]; then dir=build-handheld-pgo; fi
./scripts/build.sh "$dir" --handheld "${pgo[@]}" --target msx-headless --target demo --target bench_roms \
  --target test_video >/dev/null
B=$PWD/$dir
sysroot=$PWD/sysroot-mipsel
plugin=$B/libmsx-insn-count.so
if [ ! -e "$plugin" ] || [ tools/qemu-plugin/insn_count.c -nt "$plugin" ] ||
   [ tools/qemu-plugin/qemu_plugin_api.h -nt "$plugin" ]; then
  cc -O2 -Wall -Wextra -shared -fPIC -o "$plugin" tools/qemu-plugin/insn_count.c
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cbios=/usr/share/cbios
cp "$cbios/cbios_main_msx1.rom" "$work/msx.rom"
cp "$cbios/cbios_main_msx2.rom" "$work/msx2.rom"
cp "$cbios/cbios_main_msx2+.rom" "$work/msx2p.rom"
cp "$cbios/cbios_sub.rom" "$work/msx2ext.rom"
cp "$cbios/cbios_sub.rom" "$work/msx2pext.rom"

from=300
to=600
if [ $quick = 1 ]; then from=200; to=250; fi
span=$((to - from))

# One run under the plugin; its report goes to $work/$1.
measure() {
  local out=$1; shift
  qemu-mipsel -L "$sysroot" -plugin "$plugin,out=$work/$out,profile=200" \
    "$B/msx-headless" --dir "$work" "$@" >/dev/null
}
field() { sed -n "s/.*\b$2=\([0-9]*\).*/\1/p" "$work/$1" | head -1; }

rows=()
profiles=()
fp_report=()
scenario() {
  local name=$1; shift
  measure "$name.a" --frames "$from" "$@"
  measure "$name.b" --frames "$to" "$@"
  measure "$name.start" --frames 1 "$@"
  local insn imiss dmiss
  insn=$(( ($(field "$name.b" instructions) - $(field "$name.a" instructions)) / span ))
  imiss=$(( ($(field "$name.b" icache_misses) - $(field "$name.a" icache_misses)) / span ))
  dmiss=$(( ($(field "$name.b" dcache_misses) - $(field "$name.a" dcache_misses)) / span ))
  # Share of the 336 MHz processor at 50 frames a second, one instruction a cycle (a floor:
  # every cache miss costs tens of cycles more).
  local share
  share=$(awk -v i="$insn" 'BEGIN { printf "%.1f%%", i * 50 / 336e6 * 100 }')
  rows+=("$(printf '%-18s %12s %10s %10s %8s' "$name" "$insn" "$imiss" "$dmiss" "$share")")
  # Our code's floating point from start to the first frame (named functions are ours; "?"
  # is the C library's).
  local ours libs
  ours=$(awk '/^fp / && $2 != "?" { n += $3 } END { print n + 0 }' "$work/$name.start")
  libs=$(awk '/^fp / && $2 == "?" { n += $3 } END { print n + 0 }' "$work/$name.start")
  fp_report+=("$(printf '%-18s %8s %8s' "$name" "$ours" "$libs")")
  profiles+=("$name:")
  while IFS= read -r line; do profiles+=("$line"); done < <(
    awk -v span="$span" -v rows="$rows_per_profile" '
      FNR == 1 { file++ }
      /^function / {
        name = $2; for (i = 3; i < NF - 1; i++) name = name " " $i
        if (file == 1) { ai[name] = $(NF - 1); am[name] = $NF }
        else { bi[name] = $(NF - 1); bm[name] = $NF }
      }
      END {
        for (n in bi) { d = (bi[n] - ai[n]) / span; if (d > 0) printf "%d\t%d\t%s\n", d, (bm[n] - am[n]) / span, n }
      }' "$work/$name.a" "$work/$name.b" | sort -t$'\t' -k1,1nr | head -"$rows_per_profile" |
      c++filt | awk -F'\t' '{ printf "  %10s %8s  %s\n", $1, $2, substr($3, 1, 90) }')
  echo "  $name done" >&2
}

demo=$B/demo/demo.rom
screen8=$B/bench/screen8.rom
echo "Running the scenarios under qemu-user with the cache model..." >&2
scenario cbios-idle --model 1
scenario demo-msx2 --model 1 --rom "$demo" --draw-percent 100 --wav "$work/demo.wav"
scenario demo-fm --model 1 --rom "$demo" --draw-percent 100 --fm --msx-audio --wav "$work/demo.wav"
scenario screen8-commands --model 1 --rom "$screen8" --draw-percent 100

# The renderers alone (tests/video/render_bench_test.cpp, as bench/run.sh counts them on x86):
# 100 frames of 212 SCREEN 5 or SCREEN 8 lines, the instructions of the renderer files' functions
# divided by the 320 x 240 output pixels, and their instruction-cache misses per frame.
render_rows=()
for c in Screen5Sprites16 Screen5Sprites8 Screen5NoSprites Screen8Sprites16 Screen8Sprites8 Screen8NoSprites; do
  (cd "$B/tests" && qemu-mipsel -L "$sysroot" -plugin "$plugin,out=$work/render,profile=100" \
    ./test_video --gtest_filter="*RenderBench*/$c" >/dev/null)
  render_rows+=("$(c++filt <"$work/render" | awk -v c="$c" '
    /^function / {
      name = $2; for (i = 3; i < NF - 1; i++) name = name " " $i
      if (name ~ /^(render_|sprite_detail::|sprite_status_line|\(anonymous namespace\)::(fill_|update_byte_pairs|select_|build_from))/) {
        n += $(NF - 1); m += $NF
      }
    }
    END { printf "%-18s %6.2f %10d", c, n / (100 * 320 * 240), m / 100 }')")
done

echo
echo "mipsel (MIPS32, qemu-user), per emulated frame:"
printf '%-18s %12s %10s %10s %8s\n' scenario instructions I-misses D-misses "of 336M"
for r in "${rows[@]}"; do echo "$r"; done
echo
echo "Floating-point instructions executed from start to the first frame:"
printf '%-18s %8s %8s\n' scenario "our code" "C library"
for r in "${fp_report[@]}"; do echo "$r"; done
echo
echo "The renderers per output pixel (RenderBench frames):"
printf '%-18s %6s %10s\n' renderer instr/px I-misses/frame
for r in "${render_rows[@]}"; do echo "$r"; done
echo
echo "Costliest functions per frame (instructions, I-cache misses):"
for r in "${profiles[@]}"; do echo "$r"; done
