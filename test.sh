#!/usr/bin/env bash
# Sets everything up and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 1800

# The audio thread against the emulation thread, under ThreadSanitizer.
./scripts/build.sh build-tsan -DMSX_TSAN=ON --target test_sound
SDL_AUDIODRIVER=dummy TSAN_OPTIONS="halt_on_error=1" \
  ./build-tsan/tests/test_sound --gtest_filter='AudioStress.*'
