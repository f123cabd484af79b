#!/usr/bin/env bash
# Installs what is missing, builds, prepares the run folder run/ and starts the emulator in it.
# Drop games into run/roms/ and disk images into run/disk/. Nothing the user put or saved in
# run/ is overwritten: system ROMs are copied only when missing, and an image is refreshed only
# while it is still the copy an earlier run.sh made.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh build

run=run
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
# sub-folders included. The manifest remembers the checksum of each copy run.sh made; a file
# whose checksum differs was changed by the user and stays.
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
assets=build/assets
while IFS= read -r -d '' file; do
  name=${file#"$assets"/}
  case "$name" in CMakeFiles/* | *.cmake | Makefile) continue ;; esac
  install_asset "$file" "$name"
done < <(find "$assets" -type f ! -path '*/CMakeFiles/*' -print0)

# The demo cartridge is the default cartridge; a carta.rom the user put there stays.
install_asset build/demo/demo.rom carta.rom

cd "$run"
exec ../build/msx
