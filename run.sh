#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder run/ and starts the emulator in it.
# Drop games into run/roms/ and disk images into run/disk/. Nothing the user put or saved in
# run/ is overwritten (scripts/prepare_run.sh says how).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh build
./scripts/prepare_run.sh build run
cd run
exec ../build/msx
