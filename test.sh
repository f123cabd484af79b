#!/usr/bin/env bash
# Sets everything up and runs every test: the whole suite (the end-to-end scripts side by side,
# each on its own display), the same suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (without the soak, which runs once, above), the audio stress test
# and 30 seconds of the whole program under ThreadSanitizer, the handheld build's tests under
# qemu-user, and every fuzz target for a short while on its corpus (scripts/fuzz.sh --long runs
# them longer; SOAK_SEED=random gives the soak a new seed). Each stage's time is printed at
# the end.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

stage_times=()
# stage NAME COMMAND...: runs the command and notes its wall time.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  stage_times+=("$(printf '%-28s %5d s' "$name" $((SECONDS - start)))")
}
report_times() {
  [ ${#stage_times[@]} -gt 0 ] || return 0
  echo "stage times:"
  printf '  %s\n' "${stage_times[@]}"
}
trap report_times EXIT

sanitized_ctest() {
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800 -E '^script_soak$'
}
tsan_tests() {
  TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/test_frontend --gtest_filter='AudioStress.*'
  # The whole program under ThreadSanitizer for 30 seconds, playing music while it is driven.
  ./tests/tsan/whole_program.sh build-tsan
}

stage setup ./scripts/setup.sh

stage "release build" ./scripts/build.sh build
stage "release unit tests" ctest --test-dir build --output-on-failure -j"$jobs" --timeout 1800 -E '^script_'
stage "release end-to-end" ctest --test-dir build --output-on-failure -j"$jobs" --timeout 1800 -R '^script_'

stage "ASan build" ./scripts/build.sh build-asan -DMSX_SANITIZE=ON
stage "ASan ctest" sanitized_ctest

stage "TSan build" ./scripts/build.sh build-tsan -DMSX_TSAN=ON --target test_frontend --target msx
stage "TSan tests" tsan_tests

# The handheld build (mipsel, cross-compiled): the FPU scan, its tests under qemu-user, and its
# frames and sound against this x86 build's.
stage "handheld (qemu)" ./scripts/test-handheld.sh build

# Every fuzz target at once, 20 seconds each (FUZZ_SECONDS to change it).
stage fuzz ./scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
