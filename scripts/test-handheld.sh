#!/usr/bin/env bash
# The handheld's code path on its own processor: cross-builds for mipsel (build-handheld/),
# scans our objects for floating point, runs the core (the Z80 exercisers included), video,
# sound, storage and front-end test programs under qemu-user, and checks that the mipsel headless
# runner's frames and sound equal the x86 build's for the benchmark scenarios.
#   scripts/test-handheld.sh [X86_BUILD_DIR]     (default build/, built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
x86=${1:-build}
hh=build-handheld
jobs=${MSX_JOBS:-$(nproc)}

MSX_JOBS=$jobs ./scripts/build.sh "$hh" --handheld
[ -x "$x86/msx-headless" ] || MSX_JOBS=$jobs ./scripts/build.sh "$x86"
sysroot=$PWD/sysroot-mipsel
run() { qemu-mipsel -L "$sysroot" "$@"; }

tests/handheld/fpu_scan.sh mipsel-linux-gnu-objdump mipsel-linux-gnu-nm \
  "$hh/libmsxcore.a" "$hh/libmsxinput.a" "$hh/libmsxfront.a" "$hh/msx"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# The longest first, so the parallel runs end together.
programs=(core video frontend sound storage input)
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} sh -c '
  cd "'"$hh"'/tests" &&
  if qemu-mipsel -L "'"$sysroot"'" ./test_{} --gtest_brief=1 >"'"$logs"'/{}.log" 2>&1; then echo "mipsel test_{}: passed"; else echo "mipsel test_{}: FAILED"; fi' |
  tee "$logs/summary"
failed=0
for p in "${programs[@]}"; do
  if grep -q "test_$p: FAILED" "$logs/summary"; then
    failed=1
    echo "---- mipsel test_$p ----"
    tail -60 "$logs/$p.log"
  fi
done

# The same frames and the same sound as on x86, at two points of each scenario.
work=$(mktemp -d)
trap 'rm -rf "$logs" "$work"' EXIT
cbios=/usr/share/cbios
for pair in "cbios_main_msx1.rom msx.rom" "cbios_main_msx2.rom msx2.rom" \
  "cbios_main_msx2+.rom msx2p.rom" "cbios_sub.rom msx2ext.rom" "cbios_sub.rom msx2pext.rom"; do
  set -- $pair
  cp "$cbios/$1" "$work/$2"
done
compare() {
  local name=$1 frames=$2; shift 2
  "$x86/msx-headless" --dir "$work" --frames "$frames" "$@" \
    --screenshot "$work/x86.png" --wav "$work/x86.wav" >/dev/null
  run "$hh/msx-headless" --dir "$work" --frames "$frames" "$@" \
    --screenshot "$work/mips.png" --wav "$work/mips.wav" >/dev/null
  if cmp -s "$work/x86.png" "$work/mips.png" && cmp -s "$work/x86.wav" "$work/mips.wav"; then
    echo "mipsel frames and sound: $name at frame $frames same as x86"
  else
    echo "mipsel frames and sound: $name at frame $frames DIFFER from x86"
    failed=1
  fi
}
# The demo cartridge and the SCREEN 8 benchmark cartridge are those the x86 build assembled.
for frames in 150 600; do
  compare cbios-idle "$frames" --model 1
  compare demo-msx2 "$frames" --model 1 --rom "$x86/demo/demo.rom" --draw-percent 100
  compare demo-fm "$frames" --model 1 --rom "$x86/demo/demo.rom" --draw-percent 100 --fm --msx-audio
  compare screen8-commands "$frames" --model 1 --rom "$x86/bench/screen8.rom" --draw-percent 100
done
exit $failed
