#!/usr/bin/env bash
# Configures and builds into DIR (default build/). Further arguments go to cmake's configure
# step, except "--target NAME", which limits the build to that target, and "--handheld", which
# cross-builds for the handheld (mipsel, Debian's cross compiler and a folder of Debian's mipsel
# libraries, see cmake/mipsel-handheld.cmake) with the handheld's platform services, and
# "--pgo", which builds with profile-guided optimisation: an instrumented build runs the
# benchmark scenarios first (under qemu-user for the handheld), then everything is rebuilt with
# that profile. MSX_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
configure=()
build=()
pgo=0
while [ $# -gt 0 ]; do
  case "$1" in
    --target) build+=(--target "$2"); shift 2 ;;
    --handheld)
      ./scripts/setup.sh --handheld
      ./scripts/handheld-sysroot.sh sysroot-mipsel
      configure+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mipsel-handheld.cmake"
        -DMSX_SYSROOT="$PWD/sysroot-mipsel" -DMSX_HANDHELD=ON)
      shift ;;
    --pgo) pgo=1; shift ;;
    *) configure+=("$1"); shift ;;
  esac
done
jobs=${MSX_JOBS:-$(nproc)}
if [ $pgo = 1 ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}" -DMSX_PGO=generate \
    -DMSX_PGO_DIR="$PWD/$dir/pgo-data" >/dev/null
  cmake --build "$dir" -j"$jobs" --target msx-headless --target demo --target bench_roms
  rm -rf "$dir/pgo-data"
  runner=$dir/msx-headless
  [ -x "$dir/msx-headless-run" ] && runner=$dir/msx-headless-run
  train=$(mktemp -d)
  for pair in "cbios_main_msx2.rom msx2.rom" "cbios_sub.rom msx2ext.rom"; do
    set -- $pair
    cp "/usr/share/cbios/$1" "$train/$2"
  done
  # The benchmark's scenarios (bench/run.sh), 300 frames each.
  "$runner" --dir "$train" --model 1 --frames 300 >/dev/null
  "$runner" --dir "$train" --model 1 --rom "$dir/demo/demo.rom" --frames 300 --wav "$train/a.wav" >/dev/null
  "$runner" --dir "$train" --model 1 --rom "$dir/demo/demo.rom" --frames 300 --fm --msx-audio \
    --wav "$train/a.wav" >/dev/null
  "$runner" --dir "$train" --model 1 --rom "$dir/bench/screen8.rom" --frames 300 >/dev/null
  rm -rf "$train"
  configure+=(-DMSX_PGO=use)
else
  configure+=(-DMSX_PGO=)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
cmake --build "$dir" -j"$jobs" "${build[@]}"
