#!/usr/bin/env bash
# Fills a folder with Debian's mipsel libraries the handheld build links against and runs with
# under qemu-user: SDL 1.2, SDL_image, libpng, zlib, minizip and GoogleTest, with the headers
# and the run-time libraries they need (glibc, libstdc++ and SDL's own dependencies).
#   scripts/handheld-sysroot.sh [DIR]     (default: sysroot-mipsel/ in the checkout)
#
# The packages are fetched with `apt-get download` through a private apt state that knows only
# the mipsel architecture, and unpacked with `dpkg-deb -x`: nothing is installed on this machine
# and no foreign architecture is added to it. (Co-installing Multi-Arch packages of another
# architecture fails whenever Debian's mipsel archive lags the host's and the shared packages'
# versions differ; a folder of its own has no such skew.) Running it again with the same
# package versions does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-sysroot-mipsel}")
arch=mipsel
triplet=mipsel-linux-gnu

# Libraries the program and the tests load at run time; apt works out what they depend on.
RUNTIME=(libsdl1.2debian libsdl-image1.2 libpng16-16 zlib1g libminizip1 libstdc++6 libc6)
# Headers, link-time symlinks, pkg-config and CMake files (their own dependencies are not needed:
# nothing links statically against SDL's back-ends).
DEVEL=(libsdl1.2-dev libsdl-image1.2-dev libpng-dev zlib1g-dev libminizip-dev libgtest-dev)

work=$root.apt
mkdir -p "$work/etc/sources.list.d" "$work/etc/preferences.d" "$work/state/lists/partial" \
  "$work/cache/archives/partial" "$work/debs"
: >"$work/status"
# The machine's own Debian sources, so the same mirror serves both architectures.
rm -f "$work/etc/sources.list.d/"*
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  grep -qi 'debian' "$f" || continue
  cp "$f" "$work/etc/sources.list.d/$(basename "$f" | sed 's/^sources\.list$/main.list/')"
done
apt_opts=(
  -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/etc/sources.list.d"
  -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$work/etc/preferences.d"
  -o "Dir::State=$work/state" -o "Dir::State::status=$work/status" -o "Dir::Cache=$work/cache"
  -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch" -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=$(id -un)" -o "Acquire::Languages=none"
)
apt-get "${apt_opts[@]}" -qq update

# The packages a plain install of the run-time set would bring, then the development ones.
mapfile -t closure < <(apt-get "${apt_opts[@]}" -s --no-install-recommends install "${RUNTIME[@]}" |
  awk '/^Inst / { print $2 }')
if [ ${#closure[@]} -eq 0 ]; then
  echo "handheld-sysroot: no $arch packages found in this machine's Debian sources" >&2
  exit 1
fi
wanted=("${closure[@]}" "${DEVEL[@]}")
manifest=$(apt-cache "${apt_opts[@]}" show --no-all-versions "${wanted[@]/%/:$arch}" |
  awk '/^Package:/ { p = $2 } /^Version:/ { print p "=" $2 }' | sort -u)
if [ -f "$root/.packages" ] && [ "$(cat "$root/.packages")" = "$manifest" ]; then
  exit 0
fi

echo "handheld-sysroot: fetching ${#wanted[@]} $arch packages into $root"
rm -rf "$root" "$work/debs"
mkdir -p "$root" "$work/debs"
(cd "$work/debs" && apt-get "${apt_opts[@]}" -qq download $(sed 's/=/:'$arch'=/' <<<"$manifest"))
for deb in "$work/debs"/*.deb; do
  dpkg-deb -x "$deb" "$root"
done

# Debian's file systems have /lib as a link to /usr/lib; the packages still put some files in
# /lib, so merge them and keep the link.
for d in lib lib32 lib64 bin sbin; do
  if [ -d "$root/$d" ] && [ ! -L "$root/$d" ]; then
    mkdir -p "$root/usr/$d"
    cp -a "$root/$d/." "$root/usr/$d/"
    rm -rf "${root:?}/$d"
  fi
  [ -e "$root/usr/$d" ] && ln -sfn "usr/$d" "$root/$d"
done
# Absolute links (libz.so -> /lib/mipsel-linux-gnu/libz.so.1...) would point into the host.
find "$root" -type l | while read -r link; do
  target=$(readlink "$link")
  case "$target" in
    /*) ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link" ;;
  esac
done
# The dynamic loader's search path inside the folder, as qemu-user resolves it with -L.
[ -e "$root/usr/lib/$triplet/ld.so.1" ] || [ -e "$root/usr/lib/ld.so.1" ] || {
  echo "handheld-sysroot: no dynamic loader in $root" >&2
  exit 1
}
# An empty loader cache of its own: without one the mipsel loader under qemu-user reads the
# host's /etc/ld.so.cache and tries the host's libraries first.
mkdir -p "$root/etc"
: >"$root/etc/ld.so.cache"
echo "$manifest" >"$root/.packages"
