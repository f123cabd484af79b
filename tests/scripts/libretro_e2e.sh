#!/usr/bin/env bash
# End-to-end: Debian's retroarch under Xvfb loads our libretro core with the demo cartridge and
# C-BIOS from its system folder; screenshots are asked for through its network command
# interface until one shows the demo's first screen, which must be the picture the headless
# runner makes of it and the reference image kept in tests/libretro. Keeps
# libretro_e2e_demo.png in the build folder.
. "$(dirname "$0")/lib/e2e.sh" "$1"
core="$build/msx_libretro.so"
demo="$build/demo/demo.rom"
reference="$lib/../../libretro/retroarch_demo.png"
[ -s "$core" ] || fail "no core at $core"
[ -s "$demo" ] || fail "no demo cartridge at $demo"
command -v retroarch >/dev/null || fail "needs Debian's retroarch (scripts/setup.sh installs it)"

# retroarch's folders, all inside $work: the system folder with C-BIOS, screenshots, an empty
# core-information folder, its configuration.
ra="$work/retroarch"
mkdir -p "$ra"/{system,shots,info,saves,states,config}
cbios=/usr/share/cbios
cp "$cbios/cbios_main_msx2.rom" "$ra/system/msx2.rom"
cp "$cbios/cbios_sub.rom" "$ra/system/msx2ext.rom"
port=$((20000 + $$ % 20000))
cat >"$ra/retroarch.cfg" <<EOF
system_directory = "$ra/system"
screenshot_directory = "$ra/shots"
savefile_directory = "$ra/saves"
savestate_directory = "$ra/states"
libretro_info_path = "$ra/info"
core_options_path = "$ra/config/options.cfg"
video_driver = "gl"
audio_driver = "null"
input_driver = "x"
joypad_driver = "null"
network_cmd_enable = "true"
network_cmd_port = "$port"
video_gpu_screenshot = "false"
auto_screenshot_filename = "false"
config_save_on_exit = "false"
pause_nonactive = "false"
video_fullscreen = "false"
quit_press_twice = "false"
EOF
command_to_retroarch() {
  "$python" -c 'import socket, sys
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(sys.argv[1].encode(), ("127.0.0.1", int(sys.argv[2])))' "$1" "$port"
}

# The demo's first screen as the headless runner draws it (shown from about frame 110 on).
"$build/msx-headless" --dir "$ra/system" --model 1 --rom "$demo" --frames 200 --screenshot "$work/headless.png" \
  || fail "the headless runner failed"

e2e_checks <<'EOF'
from look import *
from PIL import Image, ImageChops

def same(p, args):
    """The same picture give or take the rounding of 16-bit colours to 24 bits."""
    other = Image.open(args[0]).convert("RGB")
    if other.size != p.img.size:
        return False
    diff = ImageChops.difference(p.img, other).convert("L").point(lambda v: 255 if v > 24 else 0)
    return diff.histogram()[255] == 0

run({"same": same})
EOF

# A core built with the sanitizers needs their run-time loaded before anything else in
# retroarch (which is not built with them); retroarch's own allocations are not checked for leaks.
preload=$(ldd "$core" | awk '/lib(asan|ubsan)\.so/ { printf "%s%s", sep, $3; sep = ":" }')
sanitizer=()
[ -n "$preload" ] && sanitizer=(LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")

e2e_xvfb
(cd "$ra" && exec env "${sanitizer[@]}" XDG_CONFIG_HOME="$ra/config" retroarch --verbose \
  --config "$ra/retroarch.cfg" -L "$core" "$demo" >>"$work/msx.log" 2>&1) &
msx_pid=$!

# A screenshot every half second until one shows the demo (C-BIOS's logo comes first).
shown=0
for _ in $(seq 60); do
  kill -0 "$msx_pid" 2>/dev/null || fail "retroarch ended"
  rm -f "$ra/shots/demo.png"
  command_to_retroarch SCREENSHOT
  for _ in $(seq 10); do [ -s "$ra/shots/demo.png" ] && break; sleep 0.1; done
  if [ -s "$ra/shots/demo.png" ] && look "$ra/shots/demo.png" same "$work/headless.png"; then
    shown=1
    break
  fi
  sleep 0.4
done
[ -s "$ra/shots/demo.png" ] && cp "$ra/shots/demo.png" "$build/${name}_demo.png"
[ $shown = 1 ] || fail "retroarch never showed the demo's first screen"
look "$ra/shots/demo.png" same "$reference" || fail "the picture is not the reference image"
grep -q 'Loading dynamic libretro core from: "'"$core"'"' "$work/msx.log" || fail "another core ran"

command_to_retroarch QUIT
e2e_wait_end || fail "retroarch did not quit"
echo "retroarch shows the demo through the core"
