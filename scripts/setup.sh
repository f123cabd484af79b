#!/usr/bin/env bash
# Installs what the build, the tests and the program need on a Debian machine (idempotent).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev googletest
  libsdl1.2-compat-dev libsdl-image1.2-dev libpng-dev zlib1g-dev libminizip-dev
  cbios z80asm python3 python3-pil xfonts-base
  xvfb xdotool imagemagick x11-utils mtools gzip
  openbox # a window manager under Xvfb: the full-screen test
  clang libclang-rt-14-dev valgrind
  retroarch # the libretro core's end-to-end test: the front-end alone, no cores
)
# --handheld adds the cross build for the handheld and qemu-user to run its programs.
EXTRA=()
for a in "$@"; do
  case "$a" in
    --handheld) EXTRA+=(g++-mipsel-linux-gnu libc6-dev-mipsel-cross binutils-mipsel-linux-gnu
                        qemu-user) ;;
    *) EXTRA+=("$a") ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}" "${EXTRA[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
