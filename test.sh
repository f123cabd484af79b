#!/usr/bin/env bash
# Sets everything up and runs every test: the whole suite, the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the audio stress test and 30 seconds of the
# whole program under ThreadSanitizer, the handheld build's tests under qemu-user, and every
# fuzz target for a short while on its corpus (scripts/fuzz.sh --long runs them longer).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)

./scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 1800

./scripts/build.sh build-asan -DMSX_SANITIZE=ON
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800

./scripts/build.sh build-tsan -DMSX_TSAN=ON --target test_frontend --target msx
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/test_frontend --gtest_filter='AudioStress.*'
# The whole program under ThreadSanitizer for 30 seconds, playing music while it is driven.
./tests/tsan/whole_program.sh build-tsan

# The handheld build (mipsel, cross-compiled): the FPU scan, its tests under qemu-user, and its
# frames and sound against this x86 build's.
./scripts/test-handheld.sh build

# Every fuzz target at once, 20 seconds each (FUZZ_SECONDS to change it).
./scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
