#!/usr/bin/env bash
# Prepares a run folder for the emulator from a build folder: the per-game folders, the system
# ROMs from C-BIOS, and what the build made (images, help text, keyboard skins, the demo
# cartridge, the disk boot ROM). Nothing the user put or saved there is overwritten: system ROMs
# are copied only when missing, and a file the build made is refreshed only while it is still
# the copy an earlier run made.
# Usage: prepare_run.sh [BUILD_DIR] [RUN_DIR]   (default: build and run)
set -euo pipefail
build=${1:-build}
run=${2:-run}
mkdir -p "$run"
for d in save kbd joy cht set txt scr roms disk; do mkdir -p "$run/$d"; done

# System ROMs from C-BIOS, under the names the machine looks for.
cbios=/usr/share/cbios
while read -r source target; do
  if [ ! -e "$run/$target" ] && [ -e "$cbios/$source" ]; then cp "$cbios/$source" "$run/$target"; fi
done <<'ROMS'
cbios_main_msx1.rom msx.rom
cbios_main_msx2.rom msx2.rom
cbios_main_msx2+.rom msx2p.rom
cbios_sub.rom msx2ext.rom
cbios_sub.rom msx2pext.rom
cbios_music.rom fmpac.rom
ROMS

# What the build made: the images, the help text and the keyboard skins (graphics/<skin>/),
# sub-folders included. The manifest remembers the checksum of each copy this script made; a
# file whose checksum differs was changed (or put there) by the user and stays.
manifest="$run/.installed-assets"
touch "$manifest"
install_asset() {
  local source=$1 name=$2 target="$run/$2" recorded current
  [ -e "$source" ] || return 0
  if [ -e "$target" ]; then
    recorded=$(awk -v n="$name" '$2 == n { print $1 }' "$manifest")
    current=$(sha256sum "$target" | cut -d' ' -f1)
    [ "$recorded" = "$current" ] || return 0
  fi
  mkdir -p "$(dirname "$target")"
  cp "$source" "$target"
  awk -v n="$name" '$2 != n' "$manifest" >"$manifest.new"
  echo "$(sha256sum "$target" | cut -d' ' -f1) $name" >>"$manifest.new"
  mv "$manifest.new" "$manifest"
}
assets=$build/assets
if [ -d "$assets" ]; then
  while IFS= read -r -d '' file; do
    name=${file#"$assets"/}
    case "$name" in CMakeFiles/* | *.cmake | Makefile) continue ;; esac
    install_asset "$file" "$name"
  done < <(find "$assets" -type f ! -path '*/CMakeFiles/*' -print0)
fi

# The demo cartridge is the default cartridge; a carta.rom the user put there stays.
install_asset "$build/demo/demo.rom" carta.rom
# Our disk boot ROM starts disks on the free system ROMs; a disk.rom the user put there stays.
install_asset "$build/src/storage/diskboot.rom" disk.rom
