#!/usr/bin/env bash
# Configures and builds into DIR (default build/). Further arguments go to cmake's configure
# step, except "--target NAME", which limits the build to that target, and "--handheld", which
# cross-builds for the handheld (mipsel, Debian's cross compiler and a folder of Debian's mipsel
# libraries, see cmake/mipsel-handheld.cmake) with the handheld's platform services.
# MSX_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
configure=()
build=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target) build+=(--target "$2"); shift 2 ;;
    --handheld)
      ./scripts/setup.sh --handheld
      ./scripts/handheld-sysroot.sh sysroot-mipsel
      configure+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mipsel-handheld.cmake"
        -DMSX_SYSROOT="$PWD/sysroot-mipsel" -DMSX_HANDHELD=ON)
      shift ;;
    *) configure+=("$1"); shift ;;
  esac
done
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
cmake --build "$dir" -j"${MSX_JOBS:-$(nproc)}" "${build[@]}"
